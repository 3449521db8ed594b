#pragma once

#include "core/navigation/AppDestination.h"

#include <QWidget>

class QGraphicsOpacityEffect;

namespace vorlane {

class AnimatedValue;

// Holds one destination's workspace and plays its entrance once: over 220 ms on
// Cubic(0.2, 0.8, 0.2, 1.0) the workspace moves in from 7 px to the right with opacity
// 0.92 + 0.08 t. Instant when animations are switched off. The page makes a new one for every
// change of destination.
class DestinationTransition : public QWidget {
    Q_OBJECT

public:
    static constexpr int durationMs = 220;
    static constexpr qreal shift = 7;

    DestinationTransition(AppDestination destination, QWidget* child, QWidget* parent = nullptr);

    AppDestination destination() const { return m_destination; }
    QWidget* child() const { return m_child; }
    // Progress of the entrance, 0 to 1 (eased).
    double progress() const;
    // The child's shift to the right and its opacity now.
    qreal offset() const;
    qreal opacity() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    AppDestination m_destination;
    QWidget* m_child;
    AnimatedValue* m_progress;
    QGraphicsOpacityEffect* m_effect = nullptr;
};

}  // namespace vorlane
