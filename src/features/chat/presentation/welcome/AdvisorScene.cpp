#include "features/chat/presentation/welcome/AdvisorScene.h"

#include "core/async/TimerSource.h"
#include "features/chat/presentation/welcome/AdvisorAvatar.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/FrameClock.h"
#include "ui/animation/MotionPreference.h"
#include "ui/assets/AppAssets.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/PaintBands.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {
const QString kBackground = QStringLiteral("assets/images/original/agent_bg.png");
const QString kFigure = QStringLiteral("assets/images/original/agent_avatar.png");
constexpr QRgb kGlow = 0x241689F4;
constexpr qreal kGlowBlur = 14;
constexpr qreal kGlowSpread = 2;
constexpr qreal kBackgroundFade = 24;  // the background's edges fade over this height
// The glow's square: the ring, its spread and its blur on each side of the picture's centre.
constexpr int haloSide =
    2 * (AdvisorAvatar::side / 2 + AdvisorScene::ringWidth + int(kGlowSpread) + int(kGlowBlur)) + 2;

QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
}  // namespace

struct AdvisorScene::Timers {
    Timer pulse;
    Timer firstPulse;
};

AdvisorScene::AdvisorScene(QWidget* parent)
    : QWidget(parent),
      m_avatar(new AdvisorAvatar(this)),
      m_timers(std::make_unique<Timers>()),
      m_curve(easeInOut()) {
    setObjectName(QStringLiteral("advisor-scene"));
    setFixedSize(sceneWidth, sceneHeight);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
    m_avatar->move((sceneWidth - AdvisorAvatar::side) / 2, avatarTop);
    startRhythm();
}

AdvisorScene::~AdvisorScene() {
    m_timers->pulse.cancel();
    m_timers->firstPulse.cancel();
    // Released before the widget goes, so a running pulse ends without its callback.
    delete m_controller;
    m_controller = nullptr;
}

void AdvisorScene::setAdvisor(const Advisor& advisor) {
    m_avatar->setAdvisor(advisor);
    if (m_advisorId == advisor.id) return;
    const bool first = !m_advisorId;
    m_advisorId = advisor.id;
    if (first) return;
    // Another advisor: a welcome of its own, pulsing from its first frame.
    startRhythm();
    if (m_firstFrameDrawn) {
        m_firstFrameDrawn = false;
        update();
    }
}

void AdvisorScene::startRhythm() {
    m_timers->firstPulse.cancel();
    m_timers->pulse = TimerSource::current().periodic(std::chrono::milliseconds(pulseIntervalMs),
                                                      [this] { pulse(); });
}

AnimatedValue& AdvisorScene::controller() {
    if (!m_controller) {
        m_controller = new AnimatedValue(0, this);
        // A pulse under way waits while the scene cannot be seen (its window minimised).
        m_controller->setRunsOnlyWhileShown(true);
        m_controller->setFrameInterval(pulseFrameMs);
        // The pulse is slow: most frames would move the figure by a tenth of a pixel. The scene
        // is drawn again only once the drawing has moved by a visible step, and at rest; the
        // frames come when such a step is due.
        connect(m_controller, &AnimatedValue::valueChanged, this, [this] {
            const double progress = pulseProgress();
            if (progress != m_stepProgress && (std::abs(progress - m_stepProgress) >= pulseStep ||
                                               progress == 0 || progress == 1)) {
                m_stepProgress = progress;
                m_stepMs = FrameClock::current().nowMs();
                update();
            }
            scheduleStep();
        });
    }
    return *m_controller;
}

void AdvisorScene::scheduleStep() {
    if (!m_controller || !m_controller->isAnimating()) return;
    const double value = std::clamp(m_controller->value(), 0.0, 1.0);
    const double endMs = std::abs((m_rising ? 1.0 : 0.0) - value) * pulseHalfMs;
    // The value at which the eased drawing has moved a step on from the one last asked for.
    const double next = m_stepProgress + (m_rising ? pulseStep : -pulseStep);
    double waitMs = endMs;
    if (next > 0 && next < 1) {
        double low = 0;
        double high = 1;
        for (int i = 0; i < 32; ++i) {
            const double mid = (low + high) / 2;
            (m_curve.valueForProgress(mid) < next ? low : high) = mid;
        }
        waitMs = std::min(endMs, std::abs((m_rising ? high : low) - value) * pulseHalfMs);
    }
    // No sooner than a frame after the last step, and at the run's end at the latest.
    const qint64 sinceStep = FrameClock::current().nowMs() - m_stepMs;
    int interval = std::max(int(std::ceil(waitMs)) + 1, int(pulseFrameMs - sinceStep));
    interval = std::min(interval, std::max(1, int(std::ceil(endMs))));
    m_controller->setFrameInterval(interval);
}

bool AdvisorScene::hasPulseTimer() const { return m_timers->pulse.isActive(); }

double AdvisorScene::pulseValue() const { return m_controller ? m_controller->value() : 0.0; }

double AdvisorScene::pulseProgress() const {
    return m_curve.valueForProgress(std::clamp(pulseValue(), 0.0, 1.0));
}

bool AdvisorScene::isPulsing() const { return m_controller && m_controller->isAnimating(); }

bool AdvisorScene::isTopmost() const {
    const QWidget* top = window();
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal && modal != top && !modal->isAncestorOf(this))
        return false;
    const auto barriers = top->findChildren<ModalBarrier*>();
    for (const ModalBarrier* barrier : barriers) {
        if (barrier->isOpen() && barrier->isVisible() && !barrier->isAncestorOf(this)) return false;
    }
    return true;
}

void AdvisorScene::pulse() {
    if (isPulsing() || !AnimatedValue::isShown(this) || !isTopmost()) return;
    if (MotionPreference::current().animationsDisabled()) return;
    runPulse();
}

void AdvisorScene::runPulse() {
    Q_EMIT pulseStarted();
    AnimatedValue& value = controller();
    // Each way's first frame comes a frame after it starts; the steps then set the frames.
    m_rising = true;
    value.setFrameInterval(pulseFrameMs);
    value.animateTo(1, pulseHalfMs, QEasingCurve::Linear, [this] {
        // Only a finished rise gets here: the scene deletes its controller before it goes.
        m_rising = false;
        controller().setFrameInterval(pulseFrameMs);
        controller().animateTo(0, pulseHalfMs);
    });
}

double AdvisorScene::backgroundOpacity() const { return 0.34 + 0.16 * pulseProgress(); }

QRectF AdvisorScene::figureRect() const {
    const double t = pulseProgress();
    const qreal scale = 0.98 + 0.035 * t;
    const qreal side = figureSize * scale;
    const QPointF centre(sceneWidth / 2.0, 2 + 2 * t + figureSize / 2.0);
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

const QPixmap& AdvisorScene::backgroundPicture(qreal ratio) {
    const bool dark = AppThemeState::instance().theme().isDark;
    if (!m_background.isNull() && qFuzzyCompare(m_background.devicePixelRatio(), ratio) &&
        m_backgroundDark == dark)
        return m_background;
    m_background = QPixmap();
    m_backgroundDark = dark;
    const QPixmap natural = AppAssets::pixmap(kBackground, QSize(), ratio);
    if (natural.isNull()) return m_background;
    // Covers the scene, cropped about its centre, and fades out towards the top and bottom edges
    // so the crop leaves no hard line on a dark page.
    const QSizeF source = QSizeF(natural.size()) / ratio;
    const QSizeF cover =
        source.scaled(QSizeF(sceneWidth, sceneHeight), Qt::KeepAspectRatioByExpanding);
    const QSize shown(qCeil(cover.width()), qCeil(cover.height()));
    const QPixmap scaled = AppAssets::pixmap(kBackground, shown, ratio);
    QPixmap result(qCeil(sceneWidth * ratio), qCeil(sceneHeight * ratio));
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(
        QPointF((sceneWidth - shown.width()) / 2.0, (sceneHeight - shown.height()) / 2.0), scaled);
    QLinearGradient fade(0, 0, 0, sceneHeight);
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(kBackgroundFade / sceneHeight, Qt::black);
    fade.setColorAt(1 - kBackgroundFade / sceneHeight, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(QRectF(0, 0, sceneWidth, sceneHeight), fade);
    painter.end();
    if (dark) {
        result = QPixmap::fromImage(stageOnDarkPage(result.toImage()));
        result.setDevicePixelRatio(ratio);
    }
    m_background = result;
    return m_background;
}

const QPixmap& AdvisorScene::figurePicture(qreal ratio) {
    // Kept here rather than looked up per frame: the shared picture cache may have let it go, and
    // decoding and scaling it again on every pulse frame costs far more than drawing it.
    if (!m_figure.isNull() && qFuzzyCompare(m_figure.devicePixelRatio(), ratio)) return m_figure;
    m_figure = AppAssets::pixmap(
        kFigure, QSize(qCeil(figureSize * 1.015), qCeil(figureSize * 1.015)), ratio);
    return m_figure;
}

const QPixmap& AdvisorScene::haloPicture(qreal ratio) {
    if (!m_halo.isNull() && qFuzzyCompare(m_halo.devicePixelRatio(), ratio)) return m_halo;
    const qreal ring = AdvisorAvatar::side / 2.0 + ringWidth;
    const qreal glow = ring + kGlowSpread;
    const qreal outer = glow + kGlowBlur;
    const int side = haloSide;
    m_halo = QPixmap(qCeil(side * ratio), qCeil(side * ratio));
    m_halo.setDevicePixelRatio(ratio);
    m_halo.fill(Qt::transparent);
    QPainter painter(&m_halo);
    painter.setRenderHints(QPainter::Antialiasing);
    const QPointF centre(side / 2.0, side / 2.0);
    QRadialGradient gradient(centre, outer);
    const QColor colour = QColor::fromRgba(kGlow);
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0, colour);
    gradient.setColorAt((glow - kGlowBlur / 2) / outer, colour);
    QColor half = colour;
    half.setAlphaF(colour.alphaF() / 2);
    gradient.setColorAt(glow / outer, half);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    QColor white(Qt::white);
    white.setAlphaF(0.9f);
    painter.setPen(QPen(white, ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring - ringWidth / 2.0, ring - ringWidth / 2.0);
    return m_halo;
}

void AdvisorScene::paintEvent(QPaintEvent*) {
    if (!m_firstFrameDrawn) {
        m_firstFrameDrawn = true;
        m_timers->firstPulse =
            TimerSource::current().singleShot(std::chrono::milliseconds(0), [this] { pulse(); });
    }
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Painted on this thread: the thread pool's wake-ups cost more than this small picture on
    // every pulse frame.
    paintInBands(painter, QRect(0, 0, sceneWidth, sceneHeight), ratio,
                 [&] { paintScene(painter, ratio); });
}

void AdvisorScene::paintScene(QPainter& painter, qreal ratio) {
    const QPixmap& background = backgroundPicture(ratio);
    if (!background.isNull()) {
        painter.setOpacity(backgroundOpacity());
        painter.drawPixmap(QPointF(0, 0), background);
        painter.setOpacity(1);
    }

    // The figure, scaled about its centre; drawn from a picture rendered at its largest size.
    const QPixmap& figure = figurePicture(ratio);
    if (!figure.isNull()) painter.drawPixmap(figureRect(), figure, QRectF(figure.rect()));

    // The glow and the white ring around the advisor's picture: they do not move with the pulse.
    const QPixmap& halo = haloPicture(ratio);
    painter.drawPixmap(QRectF(m_avatar->geometry()).center() - QPointF(haloSide, haloSide) / 2,
                       halo);
}

}  // namespace vorlane
