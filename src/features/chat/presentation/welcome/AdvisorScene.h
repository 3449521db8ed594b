#pragma once

#include "features/advisors/Advisor.h"

#include <QEasingCurve>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace vorlane {

class AdvisorAvatar;
class AnimatedValue;

// The small animated picture at the top of an advisor's welcome, 236 by 110: a background and an
// agent figure that breathe, and the advisor's round picture in front. A pulse (1400 ms up, 1400
// ms down, never two at once) runs once after the first frame and then every 8 s while nothing
// covers the window's page: no open ModalBarrier and no modal window over it, and the window is
// not minimised (a pulse under way waits there). Destroying the scene stops its timer and its
// animation.
class AdvisorScene : public QWidget {
    Q_OBJECT

public:
    static constexpr int sceneWidth = 236;
    static constexpr int sceneHeight = 110;
    static constexpr int pulseHalfMs = 1400;
    static constexpr int pulseIntervalMs = 8000;
    static constexpr int figureSize = 124;
    static constexpr int avatarTop = 36;
    static constexpr int ringWidth = 2;
    // The change of the eased pulse that draws the scene again (under 2 of 255 levels of the
    // background and a fifth of a pixel of the figure), and the shortest time between two
    // steps: the pulse asks for a frame only when its next step is due.
    static constexpr double pulseStep = 1.0 / 24;
    static constexpr int pulseFrameMs = 40;

    explicit AdvisorScene(QWidget* parent = nullptr);
    ~AdvisorScene() override;

    // Updates the picture in place; another advisor starts the pulse rhythm afresh.
    void setAdvisor(const Advisor& advisor);
    AdvisorAvatar* avatar() const { return m_avatar; }

    // The pulse's linear value (0 at rest, 1 at its top) and the eased value the drawing uses.
    double pulseValue() const;
    double pulseProgress() const;
    bool isPulsing() const;
    bool hasPulseTimer() const;
    bool hasAnimation() const { return m_controller != nullptr; }
    // Whether the scene's page is the window's topmost: no barrier or modal window covers it.
    bool isTopmost() const;

    // The drawing at pulse value t (eased), for tests and pictures.
    double backgroundOpacity() const;
    QRectF figureRect() const;

    QSize sizeHint() const override { return {sceneWidth, sceneHeight}; }

Q_SIGNALS:
    void pulseStarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startRhythm();
    void pulse();
    void runPulse();
    // Asks for the next frame when the eased pulse reaches its next step, or at the run's end.
    void scheduleStep();
    AnimatedValue& controller();
    const QPixmap& backgroundPicture(qreal ratio);
    const QPixmap& haloPicture(qreal ratio);
    const QPixmap& figurePicture(qreal ratio);
    void paintScene(QPainter& painter, qreal ratio);

    std::optional<qint64> m_advisorId;
    AdvisorAvatar* m_avatar;
    AnimatedValue* m_controller = nullptr;  // made at the first pulse
    struct Timers;                          // the 8 s ticker and the first frame's pulse
    std::unique_ptr<Timers> m_timers;
    bool m_firstFrameDrawn = false;
    QEasingCurve m_curve;
    double m_stepProgress = 0;  // the pulse as last asked to be drawn
    qint64 m_stepMs = 0;        // the frame clock's time of that step
    bool m_rising = true;       // the run under way goes out
    QPixmap m_background;       // cropped and faded, at the last pixel ratio and theme
    bool m_backgroundDark = false;
    QPixmap m_halo;    // the glow and the ring, at the last pixel ratio
    QPixmap m_figure;  // the figure at its largest size, at the last pixel ratio
};

}  // namespace vorlane
