/*
 * Measures and paints the wrapped prompt with the same two steps: promptLines turns the line
 * breaks into ones QTextLayout knows, then layOutPrompt wraps and spaces the lines. Both run
 * afresh for each measurement and each paint, so the height given to the layout matches the lines
 * drawn at that width. A changed text asks for a new geometry and a repaint.
 */
#include "features/employees/presentation/GenerationPromptText.h"

#include "features/employees/presentation/GenerationJobView.h"

#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// The prompt's lines at `width`, each box `pitch` below the last, its glyphs in the middle.
void layOutPrompt(QTextLayout& layout, qreal width, qreal pitch) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, top + (pitch - line.height()) / 2));
        top += pitch;
    }
    layout.endLayout();
}

QString promptLines(QString text) {
    // QTextLayout breaks lines only at the line separator.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    // The pair must be replaced first, or "\r\n" would turn into two separators and show an empty
    // line.
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

}  // namespace

GenerationPromptText::GenerationPromptText(QWidget* parent) : Themed<QWidget>(parent) {
    setFont(tokens::font(fontSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void GenerationPromptText::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int GenerationPromptText::lineCount(int width) const {
    if (m_text.isEmpty()) return 0;
    QTextLayout layout(promptLines(m_text), font());
    layOutPrompt(layout, width, fontSize * lineHeight);
    return layout.lineCount();
}

int GenerationPromptText::heightForWidth(int width) const {
    // Rounded up so that the last line is not cut: 3 lines take 79.2 and give 80.
    return int(std::ceil(lineCount(width) * fontSize * lineHeight));
}

QSize GenerationPromptText::sizeHint() const {
    const int w = width() > 0 ? width() : GenerationJobView::contentWidth;
    return {w, heightForWidth(w)};
}

QSize GenerationPromptText::minimumSizeHint() const { return {0, 0}; }

void GenerationPromptText::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QTextLayout layout(promptLines(m_text), font());
    layOutPrompt(layout, width(), fontSize * lineHeight);
    QPainter painter(this);
    painter.setPen(AppPalette::of(this).textPrimary);
    layout.draw(&painter, QPointF(0, 0));
}

}  // namespace vorlane
