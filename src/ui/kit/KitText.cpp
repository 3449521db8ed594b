/*
 * Paints a plain-text label in a palette role that is looked up at each paint, or in a fixed
 * colour that outranks the role until setRole() clears it. Pictures are left to QLabel.
 */
#include "ui/kit/KitText.h"

#include "ui/theme/DesignTokens.h"

#include <QPainter>

namespace vorlane {

KitText::KitText(const QString& text, int pixelSize, QFont::Weight weight, Role role,
                 QWidget* parent)
    : Themed<QLabel>(parent), m_role(role) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(tokens::font(pixelSize, weight));
}

void KitText::setRole(Role role) {
    m_role = role;
    m_fixed.reset();
    update();
}

void KitText::setFixedColor(const QColor& color) {
    m_fixed = color;
    update();
}

QColor KitText::color() const { return m_fixed.value_or(AppPalette::of(this).*m_role); }

void KitText::paintEvent(QPaintEvent* event) {
    // A picture shows as the label draws it.
    if (!pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(color());
    painter.setFont(font());
    // Alignment and text flags share one integer in drawText(), so wrapping is simply added to the
    // alignment bits.
    int flags = int(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    painter.drawText(contentsRect(), flags, text());
}

}  // namespace vorlane
