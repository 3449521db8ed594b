/*
 * Lays items out left to right at their size hints and starts a new row when the next one does not
 * fit. place() does the work for both measuring and moving, so heightForWidth() and setGeometry()
 * agree on the breaks. Empty items take no space.
 */
#include "core/widgets/kit/KitWrapLayout.h"

#include <QWidget>

#include <algorithm>

namespace vorlane {

KitWrapLayout::KitWrapLayout(int spacing, int runSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

KitWrapLayout::~KitWrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void KitWrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* KitWrapLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int KitWrapLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize KitWrapLayout::sizeHint() const {
    int width = 0;
    for (const auto* item : m_items) {
        if (!item->isEmpty()) width += item->sizeHint().width() + m_spacing;
    }
    // The sum holds one spacing too many: widths 50 and 30 with spacing 8 give 96, less 8 is 88.
    return {std::max(0, width - m_spacing), heightForWidth(std::max(width, 1))};
}

QSize KitWrapLayout::minimumSize() const {
    QSize size;
    for (const auto* item : m_items) size = size.expandedTo(item->minimumSize());
    return size;
}

void KitWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int KitWrapLayout::place(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    bool any = false;
    for (auto* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, so + 1 lets an item fill the row exactly. `any` keeps
        // a too wide first item from leaving an empty row above it.
        if (any && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + m_runSpacing;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        rowHeight = std::max(rowHeight, hint.height());
        any = true;
    }
    return any ? y + rowHeight - rect.y() : 0;
}

}  // namespace vorlane
