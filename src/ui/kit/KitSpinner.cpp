/*
 * Turns elapsed time into a moving arc. Showing the widget puts an endless simulation on m_phase,
 * each new value asks for a repaint, and paintEvent() derives both the arc's angle and its length
 * from that single value. Hiding stops the simulation.
 */
#include "ui/kit/KitSpinner.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

namespace vorlane {

namespace {

// Time itself, in milliseconds, from a starting phase: never done.
class EndlessClock final : public Simulation {
public:
    explicit EndlessClock(double from) : m_from(from) {}
    // `t` is in seconds and the result in milliseconds: from 400, half a second later gives 900.
    double x(double t) const override { return m_from + t * 1000.0; }
    double dx(double) const override { return 1000.0; }
    bool isDone(double) const override { return false; }
    // A clock has no resting value, so the starting one is reported.
    double end() const override { return m_from; }
    bool endless() const override { return true; }

private:
    double m_from;
};

}  // namespace

KitSpinner::KitSpinner(int diameter, qreal stroke, Role role, QWidget* parent)
    : Themed<QWidget>(parent),
      m_diameter(diameter),
      m_stroke(stroke),
      m_role(role),
      // A third into the cycle, so the first frame already shows a good length of arc.
      m_phase(new AnimatedValue(tokens::motion::spinnerTurn / 3.0, this)) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_phase, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void KitSpinner::setRole(Role role) {
    m_role = role;
    update();
}

QColor KitSpinner::color() const { return AppPalette::of(this).*m_role; }

double KitSpinner::phase() const { return m_phase->value(); }

bool KitSpinner::isTurning() const { return m_phase->isAnimating(); }

void KitSpinner::setFrameInterval(int intervalMs) { m_phase->setFrameInterval(intervalMs); }

QSize KitSpinner::sizeHint() const { return {m_diameter, m_diameter}; }

void KitSpinner::start() {
    // Without animation the phase keeps its initial third of a cycle, so a still arc of 207.5
    // degrees is painted.
    if (MotionPreference::current().animationsDisabled()) return;
    // Seeded with the current value, so showing the spinner again carries on from that phase
    // instead of restarting at zero.
    m_phase->animateWith(std::make_unique<EndlessClock>(m_phase->value()));
}

void KitSpinner::showEvent(QShowEvent*) { start(); }

void KitSpinner::hideEvent(QHideEvent*) { m_phase->stop(); }

void KitSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color(), m_stroke, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    // The pen is centred on its path; without this inset the outer half of the stroke would be
    // clipped at the widget's edge.
    const qreal inset = m_stroke / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc turns once per cycle and its length breathes between 20 and 270 degrees.
    const double cycle = std::fmod(m_phase->value(), double(tokens::motion::spinnerTurn)) /
                         tokens::motion::spinnerTurn;
    // The cosine eases the length both ways: 20 degrees at cycle 0, 270 at 0.5 and 20 again at 1.
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * cycle));
    const double start = -360.0 * cycle * 1.5;
    // Qt counts angles in 1/16 degree, anticlockwise.
    p.drawArc(r, int(start * 16), int(-sweep * 16));
}

}  // namespace vorlane
