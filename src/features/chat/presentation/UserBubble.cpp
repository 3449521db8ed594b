/*
 * Draws a plain text message in a rounded bubble and works out its size from its own line
 * breaking. lines() is the single source for width, height and painting, so what is measured
 * matches what is drawn as long as all three use the same font and padding. Text and font size
 * changes invalidate the geometry as well as the picture, because both size hints depend on them.
 */
#include "features/chat/presentation/UserBubble.h"

#include "features/chat/presentation/MessageAccessibility.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

UserBubble::UserBubble(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("chat-user-bubble"));
    installMessageAccessibility();
    setFont(tokens::font(m_fontSize));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The widget's height depends on how the text wraps, so layouts have to ask for it per width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void UserBubble::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void UserBubble::setFontSize(int pixels) {
    if (pixels == m_fontSize) return;
    m_fontSize = pixels;
    // The font and m_fontSize change together: the font decides where lines break, m_fontSize how
    // tall each one is.
    setFont(tokens::font(pixels));
    updateGeometry();
    update();
}

QList<UserBubble::Line> UserBubble::lines(int textWidth) const {
    QList<Line> result;
    // Each paragraph on its own lines; a line break of the text starts a new one.
    for (const QString& paragraph : m_text.split(u'\n')) {
        // A blank line is kept as an empty entry so that it takes up height: "a\n\nb" gives three
        // lines. Empty text also gives one entry.
        if (paragraph.isEmpty()) {
            result.append(Line{});
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length and natural width are read, since it
            // decides where the line ends. The floor of 1 covers a widget narrower than its
            // padding.
            line.setLineWidth(std::max(1, textWidth));
            result.append(
                Line{paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    return result;
}

qreal UserBubble::naturalWidth() const {
    qreal widest = 0;
    // At this huge width only the text's own line breaks split it, so the result is the longest
    // paragraph unwrapped.
    for (const Line& line : lines(QWIDGETSIZE_MAX / 2)) widest = std::max(widest, line.width);
    return widest;
}

QSize UserBubble::sizeHint() const {
    // Rounded up, as losing a fraction of a pixel could wrap the last word.
    const int width = int(std::ceil(naturalWidth())) + 2 * paddingX;
    return {width, heightForWidth(width)};
}

// The height is that of the unwrapped text: a layout that sums minimum heights would otherwise
// reserve the height of one character per line; the real height comes from heightForWidth.
QSize UserBubble::minimumSizeHint() const {
    return {2 * paddingX + m_fontSize, sizeHint().height()};
}

int UserBubble::heightForWidth(int width) const {
    const int count = std::max<int>(1, int(lines(width - 2 * paddingX).size()));
    // At 17 px a line takes 21.25 px. Rounding happens once, on the sum: three lines are 63.75, so
    // 64 plus 20 of padding makes 84.
    return int(std::ceil(count * m_fontSize * lineHeight)) + 2 * paddingY;
}

void UserBubble::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(bubble, p.userBubble);
    painter.setPen(p.textPrimary);
    painter.setFont(font());
    const qreal step = m_fontSize * lineHeight;
    qreal y = paddingY;
    for (const Line& line : lines(width() - 2 * paddingX)) {
        // The text is already wrapped, so each line is drawn as a single line, centred in its own
        // step.
        painter.drawText(QRectF(paddingX, y, width() - 2 * paddingX, step),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        y += step;
    }
}

}  // namespace vorlane
