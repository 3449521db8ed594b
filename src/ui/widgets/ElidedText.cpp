/*
 * Breaks plain text into a limited number of lines for a given width and paints them, the last one
 * cut with an ellipsis if need be. linesFor does the breaking afresh on each call; the height, the
 * painting and shownLines all rest on it, so they agree for the same width.
 */
#include "ui/widgets/ElidedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

ElidedText::ElidedText(const QString& text, int pixelSize, int maxLines, QFont::Weight weight,
                       Role role, QWidget* parent)
    : KitText(text, pixelSize, weight, role, parent), m_maxLines(std::max(1, maxLines)) {
    // The width hint is ignored, so a layout may make the text narrower or wider than it; the
    // height follows the width only when more than one line is allowed.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

QStringList ElidedText::linesFor(int width) const {
    QStringList lines;
    const QString all = text();
    if (all.isEmpty() || width <= 0) return lines;
    const QFontMetricsF fm(font());
    if (m_maxLines == 1) {
        QString flat = all;
        flat.replace(u'\n', u' ');
        lines.append(fm.elidedText(flat, Qt::ElideRight, width));
        return lines;
    }
    QTextLayout layout(all, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last allowed line takes all the text from its start, not just what fits, so that
        // elidedText sees the overflow and adds the ellipsis. With two lines allowed and text for
        // three, the second and third go in together and come out cut to one.
        if (lines.size() == m_maxLines - 1) {
            QString rest = all.mid(line.textStart());
            rest.replace(u'\n', u' ');
            lines.append(fm.elidedText(rest, Qt::ElideRight, width));
        } else {
            lines.append(all.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics fm(font());
    QString flat = text();
    flat.replace(u'\n', u' ');
    const QMargins m = contentsMargins();
    // The exact advance rounded up, so that just this width never cuts the text.
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(flat)));
    return {advance + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
}

QSize ElidedText::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {0, QFontMetrics(font()).height() + m.top() + m.bottom()};
}

int ElidedText::heightForWidth(int width) const {
    // A layout may ask at a width beyond the maximum; the text is laid out at most that wide.
    width = std::min(width, maximumWidth());
    const QMargins m = contentsMargins();
    // Empty text or no room gives no lines, yet one line's height is kept. Three lines of 18 with
    // margins of 4 above and below give 62.
    const int lines = std::max<int>(1, int(linesFor(width - m.left() - m.right()).size()));
    return lines * QFontMetrics(font()).height() + m.top() + m.bottom();
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color());
    painter.setFont(font());
    const QRect area = contentsRect();
    const int lineHeight = QFontMetrics(font()).height();
    int y = area.top();
    for (const QString& line : linesFor(area.width())) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        // The same line height as in heightForWidth, so the lines painted fill just the height
        // asked for.
        y += lineHeight;
    }
}

}  // namespace vorlane
