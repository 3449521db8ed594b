/*
 * Places items in rows and starts a new row when the next item does not fit. The single pass in
 * arrange serves both heightForWidth, which only measures, and setGeometry, which also moves the
 * items, so the reported height and the real placement follow the same rules. The layout owns the
 * items in its list until takeAt hands one over, and the destructor deletes whatever is left.
 */
#include "ui/kit/KitWrapLayout.h"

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

void KitWrapLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    // The clamp turns a negative index into the front and one past the end into an append.
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem* KitWrapLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int KitWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize KitWrapLayout::sizeHint() const {
    // One line of everything; the height for a width comes from heightForWidth.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    if (shown > 1) width += (shown - 1) * m_spacing;
    return {width, height};
}

QSize KitWrapLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void KitWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int KitWrapLayout::arrange(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    bool any = false;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The minimum may widen the item again, but only up to the row's width and never beyond
        // the height already chosen.
        hint = hint.expandedTo(item->minimumSize().boundedTo(QSize(rect.width(), hint.height())));
        // QRect::right() is one less than x plus width, hence the + 1. In a row 100 wide with
        // spacing 8, two items of 46 end exactly at 100 and share it. The first item never wraps,
        // so no empty row comes first.
        if (any && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + m_runSpacing;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        lineHeight = std::max(lineHeight, hint.height());
        any = true;
    }
    // y is absolute, so the rect's top is taken off again; with every item hidden the height is 0.
    return any ? y + lineHeight - rect.y() : 0;
}

}  // namespace vorlane
