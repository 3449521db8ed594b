/*
 * Draws the arc for a known value and leaves the widget to a child spinner while there is none.
 * setValue() makes the switch: whether the optional holds a number decides which of the two shows,
 * and paintEvent() draws only in the first case.
 */
#include "ui/kit/KitProgressRing.h"

#include "ui/kit/KitSpinner.h"

#include <QPainter>

#include <algorithm>

namespace vorlane {

KitProgressRing::KitProgressRing(int diameter, qreal stroke, Role role, QWidget* parent)
    : Themed<QWidget>(parent),
      m_diameter(diameter),
      m_stroke(stroke),
      m_role(role),
      m_spinner(new KitSpinner(diameter, stroke, role, this)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitProgressRing::setValue(std::optional<double> value) {
    // Clamped before the comparison, so 1.2 after 1.0 counts as unchanged and causes no repaint.
    if (value) value = std::clamp(*value, 0.0, 1.0);
    if (value == m_value) return;
    const bool modeChanged = bool(value) != bool(m_value);
    m_value = value;
    if (modeChanged) m_spinner->setVisible(!m_value);
    update();
}

QColor KitProgressRing::color() const { return AppPalette::of(this).*m_role; }

QSize KitProgressRing::sizeHint() const { return {m_diameter, m_diameter}; }

void KitProgressRing::paintEvent(QPaintEvent*) {
    if (!m_value) return;  // the spinner draws
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(), m_stroke, Qt::SolidLine, Qt::FlatCap));
    // A pen straddles its path, so half the stroke comes off each side to keep the ring inside the
    // widget.
    const qreal inset = m_stroke / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in 1/16 degree, anticlockwise from three o'clock.
    p.drawArc(r, 90 * 16, int(-*m_value * 360 * 16));
}

}  // namespace vorlane
