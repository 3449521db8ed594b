#include "features/chat/presentation/InfographicTile.h"

#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <utility>

namespace vorlane {

namespace {

QFont sized(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont iconFont(const QFont& base) { return sized(base, 18); }
QFont labelFont(const QFont& base) { return sized(base, 13, QFont::Medium); }
QFont valueFont(const QFont& base) { return sized(base, 15, QFont::DemiBold); }
QFont descFont(const QFont& base) { return sized(base, 12); }

constexpr int wrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

int wrappedHeight(const QFont& font, const QString& text, int width) {
    const QFontMetrics fm(font);
    if (text.isEmpty()) return fm.height();
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 100000), wrapFlags, text).height();
}

}  // namespace

InfographicTile::InfographicTile(InfographicItem item, int colorIndex, QWidget* parent)
    : Themed<QWidget>(parent), m_item(std::move(item)), m_colorIndex(colorIndex) {
    setObjectName(QStringLiteral("infographic-tile"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool InfographicTile::setItem(const InfographicItem& item, int colorIndex) {
    if (colorIndex == m_colorIndex && item == m_item) return false;
    m_item = item;
    m_colorIndex = colorIndex;
    m_layoutWidth = -1;
    update();
    return true;
}

void InfographicTile::changeEvent(QEvent* event) {
    Themed<QWidget>::changeEvent(event);
    if (event->type() == QEvent::FontChange) m_layoutWidth = -1;
}

const InfographicTile::Layout& InfographicTile::layout() const {
    if (m_layoutWidth != width()) {
        m_layout = layoutFor(m_item, width(), font());
        m_layoutWidth = width();
    }
    return m_layout;
}

QString InfographicTile::shownIcon(const InfographicItem& item) {
    return item.icon.isEmpty() || item.icon.contains(QLatin1String("://")) ? QString() : item.icon;
}

QColor InfographicTile::accentColor(int colorIndex) {
    static const std::array<QRgb, 5> colors = {0xFF2D6CDF, 0xFFE35D6A, 0xFF269E83, 0xFFF0A43A,
                                               0xFF7B61A8};
    const int n = int(colors.size());
    return QColor::fromRgba(colors[std::size_t(((colorIndex % n) + n) % n)]);
}

QColor InfographicTile::accent() const { return accentColor(m_colorIndex); }

InfographicTile::Layout InfographicTile::layoutFor(const InfographicItem& item, int width,
                                                   const QFont& base) {
    Layout l;
    const int left = borderWidth + padding;
    const int inner = std::max(1, width - left - padding);
    int x = left;
    int rowHeight = 0;
    const QString icon = shownIcon(item);
    if (!icon.isEmpty()) {
        const QFontMetrics fm(iconFont(base));
        l.icon = QRect(x, padding, fm.horizontalAdvance(icon), fm.height());
        x += l.icon.width() + iconGap;
        rowHeight = l.icon.height();
    }
    int valueWidth = 0;
    if (!item.value.isEmpty()) {
        const QFontMetrics fm(valueFont(base));
        // A value never takes more than half of the row.
        // One pixel over the advance: a fractional width must not make it wrap.
        valueWidth = std::min(fm.horizontalAdvance(item.value) + 1, inner / 2);
        const int valueHeight = fm.height();
        l.value = QRect(left + inner - valueWidth, padding, valueWidth, valueHeight);
        rowHeight = std::max(rowHeight, valueHeight);
    }
    const int labelRight = item.value.isEmpty() ? left + inner : l.value.left() - valueGap;
    const int labelWidth = std::max(1, labelRight - x);
    l.label = QRect(x, padding, labelWidth, wrappedHeight(labelFont(base), item.label, labelWidth));
    rowHeight = std::max(rowHeight, l.label.height());
    int y = padding + rowHeight;
    if (!item.desc.isEmpty()) {
        y += descGap;
        l.desc = QRect(left, y, inner, wrappedHeight(descFont(base), item.desc, inner));
        y += l.desc.height();
    }
    l.height = y + padding;
    return l;
}

int InfographicTile::heightForWidth(int width) const {
    return layoutFor(m_item, width, font()).height;
}

QSize InfographicTile::sizeHint() const { return {240, heightForWidth(240)}; }

void InfographicTile::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    const Layout& l = layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, p.surfaceMuted);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, borderWidth, height()), accent());
    painter.restore();

    const QString icon = shownIcon(m_item);
    if (!icon.isEmpty()) {
        painter.setFont(iconFont(font()));
        painter.setPen(p.textPrimary);
        painter.drawText(l.icon, Qt::AlignLeft | Qt::AlignTop, icon);
    }
    painter.setFont(labelFont(font()));
    painter.setPen(p.textPrimary);
    painter.drawText(l.label, Qt::AlignLeft | Qt::AlignTop | wrapFlags, m_item.label);
    if (!l.value.isEmpty()) {
        painter.setFont(valueFont(font()));
        painter.setPen(accent());
        const QString value =
            painter.fontMetrics().elidedText(m_item.value, Qt::ElideRight, l.value.width());
        painter.drawText(l.value, Qt::AlignRight | Qt::AlignTop, value);
    }
    if (!l.desc.isEmpty()) {
        painter.setFont(descFont(font()));
        painter.setPen(p.textSecondary);
        painter.drawText(l.desc, Qt::AlignLeft | Qt::AlignTop | wrapFlags, m_item.desc);
    }
}

}  // namespace vorlane
