/*
 * Paints a toolbar button with a glyph, an optional text and a spinner that replaces both while
 * busy. The setters ignore an unchanged value; otherwise they start an animation or ask for a new
 * layout and a repaint. Two animated values drive the painting: one scales the selection fill, the
 * other the opacity of the content.
 */
#include "features/employees/presentation/GenerationToolButton.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSpinner.h"
#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlane {

namespace {

// Alpha 0x15 is 21 of 255, about 8 %; paintBackground() scales it further.
const QColor kSelectedFill = QColor::fromRgba(0x151877F2);

}  // namespace

GenerationToolButton::GenerationToolButton(QChar glyph, int glyphSize, QString text, QColor colour,
                                           QWidget* parent)
    : KitPressable(parent),
      m_glyph(glyph),
      m_glyphSize(glyphSize),
      m_text(std::move(text)),
      m_colour(colour),
      m_selection(new AnimatedValue(0, this)),
      m_enabled(new AnimatedValue(1, this)),
      m_spinner(new KitSpinner(18, 2, &AppPalette::accent, this)) {
    setRadius(8);
    setFixedHeight(34);
    m_spinner->hide();
    QFont f = font();
    // Set on the widget itself, so that sizeHint() measures with the same font that paintContent()
    // draws with.
    f.setPixelSize(13);
    setFont(f);
    // Each animation step repaints the button; qOverload picks the update() without arguments from
    // its overloads.
    connect(m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_enabled, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void GenerationToolButton::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    m_selection->animateTo(selected ? 1 : 0, 90);
}

void GenerationToolButton::setText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    updateGeometry();
    update();
}

void GenerationToolButton::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    // Centred for the current size; paintContent() repeats this, because the changed size hint may
    // resize the button later.
    m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
    updateGeometry();
    update();
}

double GenerationToolButton::contentOpacity() const {
    // Maps 0 to 0.45, 0.5 to 0.725 and 1 to 1; the clamp keeps an overshooting value in range.
    return 0.45 + 0.55 * std::clamp(m_enabled->value(), 0.0, 1.0);
}

QSize GenerationToolButton::sizeHint() const {
    // 5 px on either side of the glyph. A 16 px glyph with a text 30 px wide gives 10 + 16 + 4 +
    // 30 = 60; busy gives 28 whatever the text.
    int width = 10 + (m_busy ? 18 : m_glyphSize);
    if (!m_busy && !m_text.isEmpty()) width += 4 + fontMetrics().horizontalAdvance(m_text);
    return {width, 34};
}

void GenerationToolButton::changeEvent(QEvent* event) {
    KitPressable::changeEvent(event);
    // Reacting to the event also covers a button that is disabled through its parent.
    if (event->type() == QEvent::EnabledChange) m_enabled->animateTo(isEnabled() ? 1 : 0, 90);
}

void GenerationToolButton::paintBackground(QPainter& painter, const KitControlState&) {
    QColor fill = kSelectedFill;
    fill.setAlphaF(fill.alphaF() * std::clamp(m_selection->value(), 0.0, 1.0));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);
}

void GenerationToolButton::paintContent(QPainter& painter, const KitControlState&) {
    if (m_busy) {
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
        return;
    }
    painter.setOpacity(contentOpacity());
    // An invalid colour stands for the theme's text colour, read at each paint.
    const QColor colour = m_colour.isValid() ? m_colour : AppPalette::of(this).textPrimary;
    KitGlyph::paint(painter, QRectF(5, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize),
                    m_glyph, colour);
    if (m_text.isEmpty()) return;
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(5 + m_glyphSize + 4, 0, width(), height()), Qt::AlignVCenter, m_text);
}

}  // namespace vorlane
