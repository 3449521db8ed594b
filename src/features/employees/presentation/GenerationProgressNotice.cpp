#include "features/employees/presentation/GenerationProgressNotice.h"

#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationResult.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitInteraction.h"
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
    // A frame repaints only once the opacity has moved by a step that shows: a level of the
    // colour over what lies under it.
    connect(m_pulse, &AnimatedValue::valueChanged, this, [this] {
        if (qRound(opacity() * m_levels) != m_drawnLevel) update();
    });
    // The pulse repeats without end: it stands still while its window is minimised. It asks
    // for 30 frames a second, each on the same curve and time.
    m_pulse->setRunsOnlyWhileShown(true);
    m_pulse->setFrameInterval(kPulseFrameMs);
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
    m_text = text;
    updateGeometry();
    update();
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
    m_pulse->animateTo(forwards ? 1.0 : 0.0, kPulseMs, QEasingCurve::Linear, [self, forwards] {
        if (self && self->isVisible()) self->pulse(!forwards);
    });
}

const QPixmap& GenerationProgressNotice::picture() {
    // Drawn once per text, size, colour and pixel ratio; each pulse frame only draws it at its
    // opacity.
    const QColor colour = color();
    const qreal ratio = devicePixelRatioF();
    const bool onFill = testAttribute(Qt::WA_OpaquePaintEvent);
    if (!m_picture.isNull() && m_pictureColor == colour.rgba() && m_pictureText == m_text &&
        m_pictureOnFill == onFill && m_picture.deviceIndependentSize() == QSizeF(size()) &&
        qFuzzyCompare(m_picture.devicePixelRatio(), ratio))
        return m_picture;
    m_pictureColor = colour.rgba();
    m_pictureOnFill = onFill;
    // The levels the colour spans over the fill, or over anything when what lies under is not
    // known.
    m_levels = 255;
    if (onFill) {
        const QColor fill = GenerationMediaFrame::fillColor();
        m_levels =
            std::max({std::abs(colour.red() - fill.red()), std::abs(colour.green() - fill.green()),
                      std::abs(colour.blue() - fill.blue()), 1});
    }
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
    // itself, so a pulse frame repaints nothing under it.
    bool onFill = false;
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
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), GenerationMediaFrame::fillColor());
    const double shownOpacity = opacity();
    m_drawnLevel = qRound(shownOpacity * m_levels);
    painter.setOpacity(shownOpacity);
    painter.drawPixmap(0, 0, shown);
}

}  // namespace vorlane
