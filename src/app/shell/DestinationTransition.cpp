/*
 * Slides and fades one child widget in. The constructor starts an animated value, and each change
 * of it runs apply(), which turns the progress into the child's geometry and opacity. A resize
 * takes the same path, so the child keeps filling the widget after the entrance has ended.
 */
#include "app/shell/DestinationTransition.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>

namespace vorlane {

namespace {

QEasingCurve entranceCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

DestinationTransition::DestinationTransition(AppDestination destination, QWidget* child,
                                             QWidget* parent)
    : QWidget(parent),
      m_destination(destination),
      m_child(child),
      m_progress(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("destination-transition"));
    m_child->setParent(this);
    connect(m_progress, &AnimatedValue::valueChanged, this, &DestinationTransition::apply);
    if (MotionPreference::current().animationsDisabled()) {
        m_progress->setValue(1);
    } else {
        m_effect = new QGraphicsOpacityEffect(this);
        m_child->setGraphicsEffect(m_effect);
        m_progress->animateTo(1, durationMs, entranceCurve());
    }
    // Sets the first frame without waiting for a tick: at progress 0 the child sits 7 px to the
    // right at opacity 0.92.
    apply();
}

double DestinationTransition::progress() const { return m_progress->value(); }

qreal DestinationTransition::offset() const { return (1 - progress()) * shift; }

qreal DestinationTransition::opacity() const { return 0.92 + 0.08 * progress(); }

void DestinationTransition::resizeEvent(QResizeEvent*) { apply(); }

void DestinationTransition::apply() {
    m_child->setGeometry(qRound(offset()), 0, width(), height());
    if (!m_effect) return;
    if (progress() >= 1) {
        // Done: the workspace paints without the effect from now on.
        m_child->setGraphicsEffect(nullptr);
        // Taking the effect off the child deleted it, so the pointer must go too; later calls then
        // stop after the geometry.
        m_effect = nullptr;
        return;
    }
    m_effect->setOpacity(opacity());
}

}  // namespace vorlane
