#include "features/employees/presentation/GenerationProgressNotice.h"

#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationResult.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/FrameClock.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlane {

namespace {

using namespace std::chrono_literals;

const QString kInputIcon = QStringLiteral("assets/images/original/input_icon.png");
constexpr int kPulseMs = 900;
constexpr int kPulseFrameMs = 33;

QColor noticeColor() {
    return AppThemeState::instance().isDark() ? QColor::fromRgba(0xFF696B70)
                                              : QColor::fromRgba(0xFFC7C7C7);
}

}  // namespace

GenerationProgressNotice::GenerationProgressNotice(bool isVideo, GenerationPhase phase,
                                                   bool foreground, QWidget* parent)
    : Themed<QWidget>(parent),
      m_isVideo(isVideo),
      m_phase(phase),
      m_foreground(foreground),
      m_pulse(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("generation-progress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncText();
    connect(m_pulse, &AnimatedValue::valueChanged, this, &GenerationProgressNotice::onPulseFrame);
    // The pulse repeats without end: it stands still while its window is minimised. It asks
    // for at most 30 frames a second, each on the same curve and time.
    m_pulse->setRunsOnlyWhileShown(true);
    m_pulse->setFrameInterval(kPulseFrameMs);
    syncBackground();
}

std::optional<QColor> GenerationProgressNotice::ground() const {
    if (m_foreground) return AppPalette::of(this).background;
    if (testAttribute(Qt::WA_OpaquePaintEvent)) return GenerationMediaFrame::fillColor();
    return std::nullopt;
}

int GenerationProgressNotice::levels() const {
    // The levels the colour spans over what lies under it, or over anything when that is not
    // known.
    const std::optional<QColor> under = ground();
    if (!under) return 255;
    const QColor colour = color();
    return std::max({std::abs(colour.red() - under->red()),
                     std::abs(colour.green() - under->green()),
                     std::abs(colour.blue() - under->blue()), 1});
}

QRegion GenerationProgressNotice::pulseRegion() const {
    // A pixel of room around the glyphs' antialiased edges.
    const QRect icon((width() - 36) / 2 - 1, 0, 38, 37);
    const int textWidth = QFontMetrics(textFont()).horizontalAdvance(m_text) + 4;
    const QRect text((width() - textWidth) / 2 - 1, 45, textWidth + 2, height() - 45);
    // One rectangle: the window sends each rectangle of a region to the X server on its own.
    return QRegion(icon.united(text) & rect());
}

void GenerationProgressNotice::onPulseFrame() {
    // A frame repaints only once the opacity has moved by a step that shows: a level of the
    // colour over what lies under it.
    if (qRound(opacity() * levels()) != m_drawnLevel) {
        m_stepMs = FrameClock::current().nowMs();
        update(pulseRegion());
    }
    scheduleStep();
}

void GenerationProgressNotice::scheduleStep() {
    if (!m_pulse->isAnimating() || MotionPreference::current().animationsDisabled()) return;
    const QEasingCurve& curve = standardEasing();
    const double value = std::clamp(m_pulse->value(), 0.0, 1.0);
    const double turnMs = std::abs((m_forwards ? 1.0 : 0.0) - value) * kPulseMs;
    // The opacity that shows the next level, in the run's direction, and the value that gives it.
    const int count = levels();
    const double level = qRound((0.45 + 0.55 * curve.valueForProgress(value)) * count);
    const double next = ((level + (m_forwards ? 0.5 : -0.5)) / count - 0.45) / 0.55;
    double waitMs = turnMs;
    if (next > 0 && next < 1) {
        double low = 0;
        double high = 1;
        for (int i = 0; i < 32; ++i) {
            const double mid = (low + high) / 2;
            (curve.valueForProgress(mid) < next ? low : high) = mid;
        }
        waitMs = std::min(turnMs, std::abs((m_forwards ? high : low) - value) * kPulseMs);
    }
    // No sooner than a frame after the last step, and on the turn at the latest.
    const qint64 sinceStep = FrameClock::current().nowMs() - m_stepMs;
    int interval = std::max(int(std::ceil(waitMs)) + 1, int(kPulseFrameMs - sinceStep));
    interval = std::min(interval, std::max(1, int(std::ceil(turnMs))));
    m_pulse->setFrameInterval(interval);
}

GenerationProgressNotice::~GenerationProgressNotice() = default;

void GenerationProgressNotice::setPhase(GenerationPhase phase) {
    if (m_phase == phase) return;
    m_phase = phase;
    syncText();
}

QColor GenerationProgressNotice::color() const {
    return m_foreground ? noticeColor() : GenerationMediaFrame::readableOnFill(noticeColor());
}

double GenerationProgressNotice::opacity() const {
    if (MotionPreference::current().animationsDisabled()) return 1.0;
    return 0.45 + 0.55 * standardEasing().valueForProgress(std::clamp(m_pulse->value(), 0.0, 1.0));
}

QFont GenerationProgressNotice::textFont() const {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

void GenerationProgressNotice::syncText() {
    const QString text = generation::progressText(m_isVideo, m_phase, m_foreground, m_elapsed);
    if (text == m_text) return;
    // The counting text repaints where it was and where it is, not the whole strip.
    const QRegion before = pulseRegion();
    m_text = text;
    updateGeometry();
    update(before + pulseRegion());
}

QSize GenerationProgressNotice::sizeHint() const {
    const QFontMetrics metrics(textFont());
    // Room for the longest count the video text may reach, so the row does not jump.
    const int textWidth = metrics.horizontalAdvance(m_text) + 24;
    return {std::max(36, textWidth), 36 + 10 + metrics.height()};
}

void GenerationProgressNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncBackground();
    // The pulse breathes while the notice shows; with animations off it stands at full.
    if (!m_pulse->isAnimating() && !MotionPreference::current().animationsDisabled()) {
        pulse(m_pulse->value() < 0.5);
    }
    if (m_started) return;
    m_started = true;
    if (m_foreground && m_isVideo) {
        m_elapsedTimer = TimerSource::current().periodic(1s, [this] {
            ++m_elapsed;
            syncText();
        });
    }
}

void GenerationProgressNotice::pulse(bool forwards) {
    const QPointer<GenerationProgressNotice> self(this);
    m_forwards = forwards;
    m_pulse->animateTo(forwards ? 1.0 : 0.0, kPulseMs, QEasingCurve::Linear, [self, forwards] {
        if (self && self->isVisible()) self->pulse(!forwards);
    });
    scheduleStep();
}

const QPixmap& GenerationProgressNotice::picture() {
    // Drawn once per text, size, colour and pixel ratio; each pulse frame only draws it at its
    // opacity.
    const QColor colour = color();
    const qreal ratio = devicePixelRatioF();
    if (!m_picture.isNull() && m_pictureColor == colour.rgba() && m_pictureText == m_text &&
        m_picture.deviceIndependentSize() == QSizeF(size()) &&
        qFuzzyCompare(m_picture.devicePixelRatio(), ratio))
        return m_picture;
    m_pictureColor = colour.rgba();
    m_pictureText = m_text;
    m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon((width() - 36) / 2.0, 0, 36, 36);
    painter.drawImage(icon, AssetIcon::render(kInputIcon, icon.size(), colour, ratio));
    painter.setPen(colour);
    painter.setFont(textFont());
    painter.drawText(QRectF(0, 46, width(), height() - 46), Qt::AlignHCenter | Qt::AlignTop,
                     m_text);
    return m_picture;
}

void GenerationProgressNotice::syncBackground() {
    // Inside the media frame's fill (clear of its rounded corners) the notice paints that fill
    // itself, and the editor's on the page paints the page, so a pulse frame repaints nothing
    // under it.
    bool onFill = m_foreground;
    const auto* frame = qobject_cast<const GenerationMediaFrame*>(
        parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!m_foreground && frame) {
        const QRect inFrame(mapTo(frame, QPoint()), size());
        const int corner = int(std::ceil(GenerationMediaFrame::radius)) + 2;
        onFill = frame->rect().adjusted(corner, 2, -corner, -2).contains(inFrame) ||
                 frame->rect().adjusted(2, corner, -2, -corner).contains(inFrame);
    }
    if (onFill != testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent, onFill);
}

void GenerationProgressNotice::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncBackground();
}

void GenerationProgressNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncBackground();
}

void GenerationProgressNotice::paintEvent(QPaintEvent*) {
    const QPixmap& shown = picture();
    QPainter painter(this);
    if (const std::optional<QColor> under = ground();
        under && testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), *under);
    const double shownOpacity = opacity();
    m_drawnLevel = qRound(shownOpacity * levels());
    painter.setOpacity(shownOpacity);
    painter.drawPixmap(0, 0, shown);
}

}  // namespace vorlane
