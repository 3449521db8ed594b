/*
 * Paints one infographic item as a rounded box and works out how tall that box must be.
 * layoutFor() places icon, value, label and description for a given width and font;
 * heightForWidth() takes its height from it, and painting reuses its rects through a cache keyed
 * by the widget's width, so measuring and drawing agree. Whatever else changes the layout, a new
 * item or font, has to reset that cache. Label and description are drawn through
 * InfographicWrappedText, which keeps their broken lines between paints and lays them out again
 * when text, font, direction or size differ.
 */
#include "features/chat/presentation/InfographicTile.h"

#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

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

// Height of `text` wrapped at `width`, measured with the same flags it is later drawn with. An
// empty text still counts as one line, so an item without a label keeps a row of normal height.
// The width is raised to at least 1, and the rect is made very tall so that the width alone shapes
// the result.
int wrappedHeight(const QFont& font, const QString& text, int width) {
    const QFontMetrics fm(font);
    if (text.isEmpty()) return fm.height();
    return fm
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), InfographicWrappedText::wrapFlags,
                      text)
        .height();
}

}  // namespace

InfographicWrappedText::InfographicWrappedText() = default;
InfographicWrappedText::~InfographicWrappedText() = default;

void InfographicWrappedText::draw(QPainter& painter, const QRect& rect, const QString& text) {
    if (text.isEmpty() || painter.pen().style() == Qt::NoPen) return;
    // Length variants and right-to-left lines are left to drawText's own placing.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::RightToLeft || text.contains(u'\x9c')) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | wrapFlags, text);
        return;
    }
    const QFont& font = painter.font();
    // The comparison covers the rect's size but not its position: line positions are relative to
    // (0, 0) and the origin is added while drawing, so a text that merely moved keeps its lines.
    if (!m_layout || rect.size() != m_size || text != m_text || font != m_font ||
        direction != m_direction) {
        layOut(text, font, direction, rect.size());
    }
    if (m_clip) {
        painter.save();
        // Intersecting keeps a clip the painter already has; replacing it would let the text paint
        // outside that area.
        painter.setClipRect(QRectF(rect), Qt::IntersectClip);
    }
    const QPointF origin(rect.topLeft());
    for (int i = 0; i < m_layout->lineCount(); ++i) m_layout->lineAt(i).draw(&painter, origin);
    if (m_clip) painter.restore();
}

void InfographicWrappedText::layOut(const QString& text, const QFont& font,
                                    Qt::LayoutDirection direction, const QSize& size) {
    ++m_layouts;
    m_text = text;
    m_font = font;
    m_direction = direction;
    m_size = size;
    // As drawText: breaks become line separators, carriage returns and tabs spaces.
    QString shown = text;
    for (QChar& c : shown) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    m_layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAnywhere);
    m_layout->setTextOption(option);
    // The shaped glyphs stay with the layout after endLayout(), so later draws need not shape the
    // text again.
    m_layout->setCacheEnabled(true);
    // Lines on whole pixels, laid out until the rect is full.
    const qreal lineWidth = std::max(0, size.width());
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal width = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(lineWidth);
        height = qCeil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        // Checked after the line is placed, so a line cut by the bottom edge is still kept and
        // shows in part. Text beyond it gets no line at all.
        if (height >= size.height()) break;
    }
    m_layout->endLayout();
    // Clipped to the rect unless the lines' bounds fit in it, as drawText clips.
    const QRectF bounds(0, 0, width, height);
    m_clip = !QRectF(QPointF(0, 0), QSizeF(size)).contains(bounds);
}

InfographicTile::InfographicTile(InfographicItem item, int colorIndex, QWidget* parent)
    : Themed<QWidget>(parent), m_item(std::move(item)), m_colorIndex(colorIndex) {
    setObjectName(QStringLiteral("infographic-tile"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool InfographicTile::setItem(const InfographicItem& item, int colorIndex) {
    if (colorIndex == m_colorIndex && item == m_item) {
        // The same item from a later document: its texts are shared from now on, so that the
        // next comparison need not read them.
        if (!item.sharesTextsWith(m_item)) m_item = item;
        return false;
    }
    m_item = item;
    m_colorIndex = colorIndex;
    // -1 can't equal a widget's width, so the next layout() call computes the rects again.
    m_layoutWidth = -1;
    update();
    return true;
}

void InfographicTile::changeEvent(QEvent* event) {
    Themed<QWidget>::changeEvent(event);
    // The cached layout is compared by width alone, so a font change at the same width would
    // otherwise keep rects measured with the old font.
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
    // Adding n after the first remainder brings negative indexes into range, as % keeps the sign
    // in C++: -1 gives 4, and 7 gives 2.
    return QColor::fromRgba(colors[std::size_t(((colorIndex % n) + n) % n)]);
}

QColor InfographicTile::accent() const { return accentColor(m_colorIndex); }

// Places the parts from the outside in: the icon at the left, the value against the right edge,
// and the label in what remains between them. At width 240 the content starts at 16 and is 212
// wide, so a long value gets 106 px from x = 122, and without an icon the label runs from 16 to
// 114, 98 px wide. The fonts must be the ones paintEvent() sets, or the texts no longer fit their
// rects.
InfographicTile::Layout InfographicTile::layoutFor(const InfographicItem& item, int width,
                                                   const QFont& base) {
    Layout l;
    const int left = borderWidth + padding;
    // A tile too narrow for its padding still gets a content width of 1. Half of that is 0, so the
    // value's rect is then empty and paintEvent() skips it.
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
    // The row is as tall as its tallest part. All three start at the top padding, so a label that
    // wraps grows downwards beside the icon and the value.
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

// Computed afresh instead of through layout(), because a parent may ask about widths the tile
// doesn't have, and that must not replace the cached rects.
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
    // The stripe is a plain rectangle; clipping it to the rounded shape makes its outer corners
    // follow the box. The restore below lifts the clip before the texts are drawn.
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
    m_labelText.draw(painter, l.label, m_item.label);
    if (!l.value.isEmpty()) {
        painter.setFont(valueFont(font()));
        painter.setPen(accent());
        // The value stays on one line and is elided when layoutFor() capped it at half the row.
        // The value font must already be set, since fontMetrics() reads the painter's current
        // font.
        const QString value =
            painter.fontMetrics().elidedText(m_item.value, Qt::ElideRight, l.value.width());
        painter.drawText(l.value, Qt::AlignRight | Qt::AlignTop, value);
    }
    if (!l.desc.isEmpty()) {
        painter.setFont(descFont(font()));
        painter.setPen(p.textSecondary);
        m_descText.draw(painter, l.desc, m_item.desc);
    }
}

}  // namespace vorlane
