/*
 * Shows one generation job from queue to finished media, with its prompt, full-size viewer and
 * download. GenerationJobView::setResult hands each result to the prompt and to the media frame;
 * the frame keeps a running notice or an open player where it can, otherwise builds new content,
 * and then places it under the badge and the download button. Loading a picture and downloading
 * run as coroutines that check, once resumed, that their widget still exists. The player, the
 * picture loader and the download service get an address only after isWebAddress has accepted it.
 */
#include "features/employees/presentation/GenerationResultView.h"

#include "features/employees/presentation/GenerationGlyphs.h"

#include "core/async/Spawn.h"
#include "core/files/FileDownloadService.h"
#include "media/MediaPlayer.h"
#include "media/VideoView.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSlider.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Contrast.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/SoftShadow.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorlane {

namespace generation {

// Input that cannot be read gives a square: "16:9" is about 1.78, while "16", "a:b" and "4:0" are
// 1.0. GenerationMediaFrame::heightForWidth divides by the result, so it has to stay finite and
// above zero.
double parseRatio(const QString& ratio) {
    const QStringList parts = ratio.split(u':');
    if (parts.size() != 2) return 1.0;
    bool okFirst = false;
    bool okSecond = false;
    const double first = parts[0].toDouble(&okFirst);
    const double second = parts[1].toDouble(&okSecond);
    if (!okFirst || !okSecond || second == 0 || !std::isfinite(first) || !std::isfinite(second)) {
        return 1.0;
    }
    const double result = first / second;
    // Finite parts can still overflow when divided, and "-4:3" would give the frame a negative
    // height.
    return std::isfinite(result) && result > 0 ? result : 1.0;
}

// Both widths are minimums and minutes do not roll over into hours: 75 gives "01:15" and 3725
// gives "62:05".
QString formatElapsed(int seconds) {
    const int minutes = seconds / 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The foreground texts ignore the phase, and the foreground video text alone uses the count. A
// tick of the timer therefore changes the text in that one case, and a new phase changes it only
// for a notice inside the media frame.
QString progressText(bool isVideo, GenerationPhase phase, bool foreground, int elapsedSeconds) {
    if (foreground) {
        return isVideo ? QStringLiteral("正在努力生成视频...（已等待 ") +
                             formatElapsed(elapsedSeconds) + QStringLiteral("）")
                       : QStringLiteral("正在为您生成图片...");
    }
    if (phase == GenerationPhase::queued) return QStringLiteral("任务排队中...");
    return isVideo ? QStringLiteral("正在加载视频...") : QStringLiteral("正在生成图片...");
}

bool isWebAddress(const std::optional<QString>& url) {
    if (!url) return false;
    const QUrl parsed(*url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https");
}

// "a\b/c.png" gives "c.png"; a path that ends in a separator gives an empty name.
QString assetFileName(const QString& asset) {
    QString path = asset;
    path.replace(u'\\', u'/');
    return path.section(u'/', -1);
}

}  // namespace generation

namespace {

using namespace std::chrono_literals;

const QString kInputIcon = QStringLiteral("assets/images/original/input_icon.png");
// Below this width the volume bar narrows.
constexpr int kNarrowPlayer = 480;

const QString kDownloadIcon = QStringLiteral("assets/images/original/download.png");
// The fill has to stay opaque: the progress notice paints it under itself while it tells Qt that
// it covers its whole rectangle.
const QColor kFrameFill = QColor::fromRgba(0xFFE9E9E9);
const QColor kErrorRed = QColor::fromRgba(0xFFF05E62);
const QColor kControlFill = QColor::fromRgba(0xFF303133);
constexpr int kPulseMs = 900;
constexpr int kTimeTextSize = 12;
// About 30 frames a second, so one run of 900 ms has about 27 of them.
constexpr int kPulseFrameMs = 33;

// Read from the theme at each call and not stored, so that a theme change shows up as a new colour
// in the key of the notice's cached picture.
QColor noticeColor() {
    return AppThemeState::instance().isDark() ? QColor::fromRgba(0xFF696B70)
                                              : QColor::fromRgba(0xFFC7C7C7);
}

// Text on the frame's fixed light grey keeps its theme colour, darkened where it would not read.
constexpr double kTextContrast = 4.5;
// Used twice in badgeColor, for the badge against the frame and for the white text against the
// badge.
constexpr double kBadgeContrast = 3.0;

QColor onFrame(const QColor& colour) { return readableOn(colour, kFrameFill, kTextContrast); }

// A round control of the viewer: a 38 px dark circle with a white 22 px icon.
class ViewerControl : public QWidget {
public:
    ViewerControl(QChar glyph, QString asset, QWidget* parent)
        : QWidget(parent), m_glyph(glyph), m_asset(std::move(asset)) {
        setFixedSize(38, 38);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kControlFill);
        painter.drawEllipse(rect());
        // Centred in the circle: (38 - 22) / 2 leaves 8 px on each side.
        const QRectF box(8, 8, 22, 22);
        // An asset takes precedence over the glyph, so a control built with an asset can pass an
        // empty QChar.
        if (!m_asset.isEmpty()) {
            painter.drawImage(
                box, AssetIcon::render(m_asset, box.size(), Qt::white, devicePixelRatioF()));
            return;
        }
        KitGlyph::paint(painter, box, m_glyph, Qt::white);
    }

private:
    QChar m_glyph;
    QString m_asset;
};

// The round download button of the media frame: a 34 px circle in the surface colour at 64 %
// with the 19 px download icon in the accent colour.
class FrameDownloadButton : public Themed<QWidget> {
public:
    explicit FrameDownloadButton(QWidget* parent) : Themed<QWidget>(parent) {
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A copy, because the palette's own surface colour must stay as it is; at 64 % the circle
        // lets some of the picture through.
        QColor fill = p.surface;
        fill.setAlphaF(0.64);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.drawImage(QRectF(7, 7, 19, 19), AssetIcon::render(kDownloadIcon, QSizeF(19, 19),
                                                                  p.accent, devicePixelRatioF()));
    }
};

// The red circle with "!" of the failure notice.
class ErrorMark : public QWidget {
public:
    explicit ErrorMark(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kErrorRed);
        painter.drawEllipse(rect());
        QFont font = this->font();
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("!"));
    }
};

// The failure text, in the secondary text colour as it reads on the frame.
class FrameText : public KitText {
public:
    FrameText(const QString& text, QWidget* parent)
        : KitText(text, 12, QFont::Normal, &AppPalette::textSecondary, parent) {
        // Called here because virtual calls made by the KitText constructor do not reach this
        // class yet; without it the text would start in a colour not adjusted to the frame.
        themeChanged();
    }

protected:
    void themeChanged() override {
        // The adjusted colour is derived from the palette, so it has to be worked out again at
        // each theme change.
        setFixedColor(onFrame(AppPalette::of(this).textSecondary));
        update();
    }
};

// The failure notice: the red mark over the kind's text.
QWidget* errorState(bool isVideo, QWidget* parent) {
    // The stretches above and below keep the mark and the text in the middle at any frame height.
    // The box belongs to `parent`; the media frame deletes it when its content changes.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("generation-error"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(new ErrorMark(box), 0, Qt::AlignHCenter);
    auto* text =
        new FrameText(isVideo ? QStringLiteral("生成的视频可能涉及版权限制，请修改输入内容后重试")
                              : QStringLiteral("图片生成失败，请修改提示词后重试"),
                      box);
    text->setObjectName(QStringLiteral("generation-error-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

// The seek and volume bars: the kit's slider, its overlays light on the dark control bar.
class ValueBar : public KitSlider {
public:
    explicit ValueBar(QWidget* parent) : KitSlider(parent) {
        interaction().setOverlayBase(Qt::white);
    }
};

// A negative time counts as zero and fractions are cut off: 59.9 gives "00:59".
QString clock(double seconds) { return generation::formatElapsed(int(std::max(0.0, seconds))); }

}  // namespace

// ---- progress notice ----

GenerationProgressNotice::GenerationProgressNotice(bool isVideo, GenerationPhase phase,
                                                   bool foreground, QWidget* parent)
    : Themed<QWidget>(parent),
      m_isVideo(isVideo),
      m_phase(phase),
      m_foreground(foreground),
      m_pulse(new AnimatedValue(0, this)) {
    setObjectName(QStringLiteral("generation-progress"));
    // Clicks go through to the widget under the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncText();
    // A frame repaints only once the opacity has moved by a step that shows: a level of the
    // colour over what lies under it.
    connect(m_pulse, &AnimatedValue::valueChanged, this, [this] {
        // With 100 levels, opacities of 0.612 and 0.614 both round to level 61, so the second
        // frame asks for no repaint. paintEvent records the level it drew.
        if (qRound(opacity() * m_levels) != m_drawnLevel) update();
    });
    // The pulse repeats without end: it stands still while its window is minimised. It asks
    // for 30 frames a second, each on the same curve and time.
    m_pulse->setRunsOnlyWhileShown(true);
    m_pulse->setFrameInterval(kPulseFrameMs);
}

GenerationProgressNotice::~GenerationProgressNotice() = default;

// The pulse and the count go on undisturbed. In the foreground the text does not depend on the
// phase, so syncText then finds nothing to change.
void GenerationProgressNotice::setPhase(GenerationPhase phase) {
    if (m_phase == phase) return;
    m_phase = phase;
    syncText();
}

QColor GenerationProgressNotice::color() const {
    // In the foreground the theme colour is used as it is; elsewhere the notice stands on the
    // frame's grey and is adjusted to it.
    return m_foreground ? noticeColor() : onFrame(noticeColor());
}

double GenerationProgressNotice::opacity() const {
    if (MotionPreference::current().animationsDisabled()) return 1.0;
    // The animation runs linearly and the easing is applied here to its value, so a falling run
    // passes through the same opacities as a rising one, in reverse. A value of 0 gives 0.45 and a
    // value of 1 gives full opacity.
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
    // The same text needs no new layout. A changed one can have another width, which sizeHint
    // depends on, so it asks for new geometry as well as a repaint.
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

QSize GenerationProgressNotice::sizeHint() const {
    const QFontMetrics metrics(textFont());
    // Room for the longest count the video text may reach, so the row does not jump.
    const int textWidth = metrics.horizontalAdvance(m_text) + 24;
    // The icon's 36 px, a gap of 10 and one line of text; picture() draws the text from 46 down
    // and relies on this sum. The width does not go below that of the icon.
    return {std::max(36, textWidth), 36 + 10 + metrics.height()};
}

void GenerationProgressNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncBackground();
    // The pulse breathes while the notice shows; with animations off it stands at full.
    if (!m_pulse->isAnimating() && !MotionPreference::current().animationsDisabled()) {
        // A value in the lower half rises and one in the upper half falls. The first show starts
        // at 0 and so brightens, while a notice hidden at full opacity starts by fading.
        pulse(m_pulse->value() < 0.5);
    }
    // What follows runs at the first show only: showing the notice again must neither start a
    // second timer nor begin the count anew. Hiding does not stop the timer, so the seconds spent
    // hidden count too.
    if (m_started) return;
    m_started = true;
    if (m_foreground && m_isVideo) {
        m_elapsedTimer = TimerSource::current().periodic(1s, [this] {
            ++m_elapsed;
            syncText();
        });
    }
}

// Each finished run starts the opposite one, which makes the pulse endless. A run that ends while
// the notice is hidden breaks the chain, and showEvent picks it up again from the value reached.
void GenerationProgressNotice::pulse(bool forwards) {
    const QPointer<GenerationProgressNotice> self(this);
    // The callback holds a QPointer, so a run that finishes after the notice has gone does
    // nothing.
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
    // Each part of the key can change by itself: the colour with the theme, the text with the
    // count or phase, the ratio with the screen. The background belongs to it because m_levels,
    // set below, depends on it and is refreshed only on a redraw.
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
        // The widest channel difference is the number of steps that can show. A colour of (105,
        // 107, 112) over the fill's 233 differs by 128, 126 and 121, so it has 128 levels. The 1
        // keeps the count above zero for a colour equal to the fill.
        m_levels = std::max({std::abs(colour.red() - kFrameFill.red()),
                             std::abs(colour.green() - kFrameFill.green()),
                             std::abs(colour.blue() - kFrameFill.blue()), 1});
    }
    m_pictureText = m_text;
    // The pixmap is sized in device pixels: a notice of 120 x 60 at a ratio of 1.5 needs 180 x 90.
    // With the ratio set on it, the drawing below can use widget coordinates.
    m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
    m_picture.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the icon and the text are drawn.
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
    // The frame is the notice's grandparent, because rebuild() puts a layout box between them. In
    // any other place the cast gives null and the notice stays translucent.
    const auto* frame = qobject_cast<const GenerationMediaFrame*>(
        parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!m_foreground && frame) {
        const QRect inFrame(mapTo(frame, QPoint()), size());
        const int corner = int(std::ceil(GenerationMediaFrame::radius)) + 2;
        // Two overlapping bands cover the frame except its corners: one between the left and right
        // corners, one between the upper and lower ones. A radius of 12 would give an inset of 14.
        // A notice wholly inside either band has plain fill under it, and the 2 px keep it off the
        // smoothed edge.
        onFill = frame->rect().adjusted(corner, 2, -corner, -2).contains(inFrame) ||
                 frame->rect().adjusted(2, corner, -2, -corner).contains(inFrame);
    }
    if (onFill != testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent, onFill);
}

void GenerationProgressNotice::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The answer depends on where the notice lies in the frame, so both a move and a new size can
    // change it.
    syncBackground();
}

void GenerationProgressNotice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncBackground();
}

void GenerationProgressNotice::paintEvent(QPaintEvent*) {
    // This call has to come first: it may refresh m_levels, in which the drawn level below is
    // counted.
    const QPixmap& shown = picture();
    QPainter painter(this);
    // Once the widget is marked opaque Qt no longer paints what lies under it, so without this
    // fill earlier pulse frames would show through the translucent picture.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) painter.fillRect(rect(), kFrameFill);
    const double shownOpacity = opacity();
    m_drawnLevel = qRound(shownOpacity * m_levels);
    painter.setOpacity(shownOpacity);
    painter.drawPixmap(0, 0, shown);
}

// ---- video player ----

RemoteVideoPlayer::RemoteVideoPlayer(QString url, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)) {
    setObjectName(QStringLiteral("generation-video-player"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_video = new VideoView(this);
    m_video->setObjectName(QStringLiteral("generation-video-surface"));
    layout->addWidget(m_video, 1);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("generation-video-controls"));
    // The dark palette colour set below shows because the bar fills its own background.
    m_bar->setAutoFillBackground(true);
    m_bar->setFixedHeight(controlsHeight);
    QPalette dark = m_bar->palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0, 200));
    m_bar->setPalette(dark);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_play = KitIconButton::glyph(generationglyph::play, 18, 30, m_bar);
    m_play->setObjectName(QStringLiteral("generation-video-play"));
    m_play->setColor(QColor(Qt::white));
    m_play->setToolTip(QStringLiteral("播放"));
    row->addWidget(m_play);
    auto* seek = new ValueBar(m_bar);
    seek->setObjectName(QStringLiteral("generation-video-seek"));
    // syncControls casts m_seek, and m_volume further down, back to ValueBar, so no other kind of
    // widget may be stored in them.
    m_seek = seek;
    row->addWidget(seek, 1);
    auto* clockText =
        new KitText(QString(), kTimeTextSize, QFont::Normal, &AppPalette::textPrimary, m_bar);
    clockText->setObjectName(QStringLiteral("generation-video-time"));
    clockText->setFixedColor(Qt::white);
    m_time = clockText;
    row->addWidget(m_time);
    auto* volume = new ValueBar(m_bar);
    volume->setObjectName(QStringLiteral("generation-video-volume"));
    volume->setFixedWidth(80);
    volume->setToolTip(QStringLiteral("音量"));
    m_volume = volume;
    row->addWidget(volume);
    m_fullScreen = KitIconButton::glyph(generationglyph::maximize, 18, 30, m_bar);
    m_fullScreen->setObjectName(QStringLiteral("generation-video-fullscreen"));
    m_fullScreen->setColor(QColor(Qt::white));
    m_fullScreen->setToolTip(QStringLiteral("全屏"));
    row->addWidget(m_fullScreen);
    layout->addWidget(m_bar);

    MediaPlayer& player = m_video->player();
    // The click changes the player alone; the glyph and the tooltip follow when playingChanged
    // reaches syncControls.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        MediaPlayer& p = m_video->player();
        if (p.playing()) {
            p.pause();
        } else {
            p.resume();
        }
    });
    seek->onChanged = [this](double value) {
        MediaPlayer& p = m_video->player();
        // The bar's value is a share of the clip: 0.25 of 40 seconds seeks to 10. While the
        // duration is 0 there is nothing to take a share of, and the drag has no effect.
        if (p.duration() > 0) p.seek(value * p.duration());
    };
    volume->onChanged = [this](double value) {
        // The bar runs from 0 to 1 and the player from 0 to 100, rounded to the nearest step:
        // 0.347 sets 35. syncControls divides by 100 on the way back.
        m_video->player().setVolume(int(std::lround(value * 100)));
    };
    connect(m_fullScreen, &QAbstractButton::clicked, this, &RemoteVideoPlayer::toggleFullScreen);
    // The four signals share one handler that reads the player's whole state again, so the order
    // in which they arrive does not matter.
    connect(&player, &MediaPlayer::playingChanged, this, &RemoteVideoPlayer::syncControls);
    connect(&player, &MediaPlayer::positionChanged, this, &RemoteVideoPlayer::syncControls);
    connect(&player, &MediaPlayer::durationChanged, this, &RemoteVideoPlayer::syncControls);
    connect(&player, &MediaPlayer::volumeChanged, this, &RemoteVideoPlayer::syncControls);
    syncControls();
}

RemoteVideoPlayer::~RemoteVideoPlayer() {
    m_scope.end();
    // The window owns the clip and its controls while full screen: they come back first.
    if (QWidget* window = m_fullScreenWindow) {
        leaveFullScreen();
        // leaveFullScreen has cleared the member and only scheduled the window's deletion, hence
        // the saved pointer. Deleting it here removes the window along with the player, and Qt
        // drops the pending deferred deletion.
        delete window;
    }
    if (m_video) m_video->release();
}

VideoView* RemoteVideoPlayer::video() const { return m_video; }

void RemoteVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A narrow player gives the seek bar the volume's room.
    m_volume->setFixedWidth(width() < kNarrowPlayer ? 48 : 80);
}

// Before the first show the address is just stored, and showEvent then opens the latest one.
void RemoteVideoPlayer::setUrl(const QString& url) {
    if (url == m_url) return;
    m_url = url;
    if (m_shown) openUrl();
}

void RemoteVideoPlayer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The screen that holds the player went (not merely the window minimised): so does full
    // screen.
    if (!event->spontaneous() && m_fullScreenWindow) leaveFullScreen();
}

void RemoteVideoPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The clip is opened at the first show only; coming back into view does not open it again.
    if (m_shown) return;
    m_shown = true;
    openUrl();
}

void RemoteVideoPlayer::openUrl() {
    // Only web addresses reach the player: anything else is a frame without a video.
    if (!generation::isWebAddress(m_url) || m_video->isReleased()) return;
    ++m_opens;
    // An error while opening is dropped here, so a clip that cannot be opened brings up no
    // message.
    spawn(m_video->player().open(m_url, false), [](std::exception_ptr) {});
}

void RemoteVideoPlayer::syncControls() {
    if (!m_video || !m_bar) return;
    MediaPlayer& player = m_video->player();
    const bool playing = !m_video->isReleased() && player.playing();
    m_play->setGlyph(playing ? generationglyph::pause : generationglyph::play);
    m_play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    const double duration = player.duration();
    // A clip whose length is not known yet stands at the start, which also avoids a division by
    // zero. Position 15 of 60 gives 0.25.
    static_cast<ValueBar*>(m_seek)->setValue(duration > 0 ? player.position() / duration : 0);
    static_cast<ValueBar*>(m_volume)->setValue(player.volume() / 100.0);
    m_time->setText(clock(player.position()) + QStringLiteral(" / ") + clock(duration));
}

void RemoteVideoPlayer::leaveFullScreen() {
    QWidget* window = m_fullScreenWindow.data();
    // Cleared before anything moves, since toggleFullScreen, hideEvent and eventFilter test this
    // member: an event sent during the move cannot start leaving a second time.
    m_fullScreenWindow = nullptr;
    if (m_video) {
        m_video->setParent(this);
        // The clip goes back to index 0 with its stretch, and the bar is appended after it, which
        // restores the order built in the constructor. Both must leave the window before it is
        // deleted, because a widget deletes its children.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_video, 1);
        // setParent hides a widget, so it has to be shown again.
        m_video->show();
    }
    if (m_bar) {
        m_bar->setParent(this);
        layout()->addWidget(m_bar);
        m_bar->show();
    }
    if (window) {
        window->removeEventFilter(this);
        window->hide();
        // Deferred because this can run inside the window's own key event, when Escape is pressed;
        // deleting the window at once would destroy it while it is still handling that event.
        window->deleteLater();
    }
}

void RemoteVideoPlayer::toggleFullScreen() {
    if (m_fullScreenWindow) {
        // Back into the frame.
        leaveFullScreen();
        return;
    }
    if (!m_video || !m_bar) return;
    // The window has no parent, so leaveFullScreen or the player's destructor has to delete it.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("generation-video-fullscreen-window"));
    // Closing must not delete the window, since the clip and the controls are its children by
    // then; eventFilter brings them back first.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the widgets to this layout also takes them out of the player's own layout and makes
    // them children of the window.
    layout->addWidget(m_video, 1);
    layout->addWidget(m_bar);
    window->installEventFilter(this);
    m_fullScreenWindow = window;
    // Without a window manager nothing sizes a full-screen window: it takes the screen itself.
    if (QScreen* shown = screen()) {
        window->setScreen(shown);
        window->setGeometry(shown->geometry());
    }
    window->showFullScreen();
}

bool RemoteVideoPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fullScreenWindow && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The window exists here, so the toggle takes its leaving branch. Returning true keeps the
        // key from going any further.
        toggleFullScreen();
        return true;
    }
    if (watched == m_fullScreenWindow && event->type() == QEvent::Close) {
        // Back once the close is done, unless full screen has ended meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QWidget>(m_fullScreenWindow)] {
                // The comparison matters when full screen was left and entered again before this
                // queued call ran: the member then points to a new window, which has to stay open.
                if (window && window == m_fullScreenWindow) leaveFullScreen();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- media frame ----

GenerationMediaFrame::GenerationMediaFrame(FileDownloadService* downloads, QWidget* parent)
    : Themed<QWidget>(parent), m_downloads(downloads) {
    setObjectName(QStringLiteral("generation-media-frame"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the layouts would not ask heightForWidth, and the frame would not keep its
    // ratio as the width changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_badge = new KitText(QStringLiteral("AI"), 10, QFont::Bold, &AppPalette::iconMuted, this);
    m_badge->setObjectName(QStringLiteral("generation-ai-badge"));
    m_badge->setFixedColor(Qt::white);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setContentsMargins(6, 2, 6, 2);
    m_badge->installEventFilter(this);
    auto* button = new FrameDownloadButton(nullptr);
    m_download = new InteractiveScale(
        button,
        [this] {
            // The result is read at the click, so the button serves the latest one. The coroutine
            // takes the asset and the address by value, and a later setResult does not alter a
            // download under way.
            spawn(
                downloadGenerationMedia(this, m_result.mediaAsset, m_downloads, m_result.mediaUrl));
        },
        QStringLiteral("下载"), 1.008, 0.975, this);
    m_download->setObjectName(QStringLiteral("generation-download-button"));
    m_download->setRadius(-1);
    m_download->hide();
}

int GenerationMediaFrame::heightForWidth(int width) const {
    // A clip has a fixed height whatever its ratio says. For a picture, a width of 800 at "16:9"
    // gives 450, and a ratio that cannot be read gives 800.
    if (m_result.isVideo) return videoHeight;
    return int(std::lround(width / generation::parseRatio(m_result.ratio)));
}

QSize GenerationMediaFrame::sizeHint() const {
    return {GenerationJobView::contentWidth, heightForWidth(GenerationJobView::contentWidth)};
}

// Phases other than failed and completed count as progress, the same split that rebuild() uses to
// choose the content.
QString GenerationMediaFrame::shownState() const {
    switch (m_result.phase) {
        case GenerationPhase::failed:
            return QStringLiteral("failed");
        case GenerationPhase::completed:
            return QStringLiteral("completed");
        default:
            return QStringLiteral("progress");
    }
}

void GenerationMediaFrame::setResult(const GenerationResult& result) {
    // Copied before m_result is overwritten, because rebuild() compares the old phase and kind
    // with the new ones.
    const GenerationResult previous = m_result;
    const bool first = !m_built;
    m_result = result;
    m_built = true;
    // The first call builds even when the result equals a default one, such as a queued job with
    // no fields set; comparing alone would leave the frame empty.
    if (first || previous != result) rebuild(first ? GenerationResult{} : previous);
    // The height depends on the kind and the ratio alone, so other changes need no new layout
    // around the frame.
    if (first || previous.isVideo != result.isVideo || previous.ratio != result.ratio) {
        updateGeometry();
    }
}

void GenerationMediaFrame::rebuild(const GenerationResult& previous) {
    // The existing content is kept in three cases: an unfinished job in the same phase, a player
    // that gets another address, and a step between unfinished phases of the same kind. Anything
    // else deletes the content and builds it anew.
    const bool samePhase =
        m_content && previous.phase == m_result.phase && previous.isVideo == m_result.isVideo;
    // A progress notice stays in place (its pulse and count go on) while the job runs.
    if (samePhase && m_progress && m_result.phase != GenerationPhase::completed &&
        m_result.phase != GenerationPhase::failed) {
        // The phase is the same here, so this changes nothing; the branch keeps the notice when
        // another field, such as the prompt or the ratio, has changed.
        m_progress->setPhase(m_result.phase);
    } else if (samePhase && m_player && m_result.mediaUrl &&
               generation::isWebAddress(m_result.mediaUrl)) {
        // The player stays, and with it a full-screen window that may be open. setUrl ignores an
        // address that has not changed.
        m_player->setUrl(*m_result.mediaUrl);
    } else if (m_progress && m_result.phase != GenerationPhase::completed &&
               m_result.phase != GenerationPhase::failed && !samePhase &&
               previous.isVideo == m_result.isVideo) {
        // A step such as queued to running changes the text alone. A change of kind goes to the
        // branch below, because a notice gets its kind when it is built.
        m_progress->setPhase(m_result.phase);
    } else {
        // Deleting the box deletes the notice, picture or player inside it, so the pointers to
        // them are cleared right after; place() and eventFilter test them.
        delete m_content;
        m_content = nullptr;
        m_progress = nullptr;
        m_picture = nullptr;
        m_assetPicture = nullptr;
        m_player = nullptr;
        if (m_result.phase == GenerationPhase::failed) {
            m_content = errorState(m_result.isVideo, this);
        } else if (m_result.phase == GenerationPhase::completed) {
            auto* box = new QWidget(this);
            box->setObjectName(QStringLiteral("generation-completed"));
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            if (m_result.isVideo) {
                // Without a web address a finished clip gets no player, and the box leaves the
                // plain grey frame visible.
                if (m_result.mediaUrl && generation::isWebAddress(m_result.mediaUrl)) {
                    m_player = new RemoteVideoPlayer(*m_result.mediaUrl, box);
                    layout->addWidget(m_player);
                }
            } else if (m_result.mediaUrl) {
                // An address takes precedence over an asset, as it does in the viewer and the
                // download. The widget is made even when the address is not a web address: a click
                // on it opens the viewer, which then shows its failed state.
                m_picture = new NetworkPicture(box);
                m_picture->setObjectName(QStringLiteral("generation-picture"));
                m_picture->setFit(PictureFit::cover);
                if (generation::isWebAddress(m_result.mediaUrl)) {
                    m_picture->setUrl(*m_result.mediaUrl);
                }
                m_picture->setCursor(Qt::PointingHandCursor);
                m_picture->installEventFilter(this);
                layout->addWidget(m_picture);
            } else if (m_result.mediaAsset) {
                // An empty label that carries the picture: place() gives it a pixmap cut to the
                // frame's size and does so again on each resize.
                auto* asset = new KitText(QString(), kTimeTextSize, QFont::Normal,
                                          &AppPalette::textPrimary, box);
                asset->setObjectName(QStringLiteral("generation-picture"));
                asset->setCursor(Qt::PointingHandCursor);
                asset->installEventFilter(this);
                m_assetPicture = asset;
                layout->addWidget(asset);
            }
            m_content = box;
        } else {
            auto* box = new QWidget(this);
            auto* layout = new QVBoxLayout(box);
            layout->addStretch(1);
            // `false` stands for not in the foreground, which gives the short texts and the colour
            // adjusted to the frame. The box around the notice matters too, since syncBackground
            // looks for the frame two levels up.
            m_progress = new GenerationProgressNotice(m_result.isVideo, m_result.phase, false, box);
            layout->addWidget(m_progress, 0, Qt::AlignHCenter);
            layout->addStretch(1);
            m_content = box;
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_content->show();
    }
    m_download->setVisible(m_result.phase == GenerationPhase::completed && m_result.hasMedia());
    // New content has no geometry or mask yet, and the download button's height depends on whether
    // there is a player now.
    place();
    update();
}

void GenerationMediaFrame::place() {
    if (m_content) {
        m_content->setGeometry(rect());
        // New content starts on top of its siblings and would cover the badge and the button.
        m_content->lower();
        // The content is clipped to the rounded frame.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        // A mask is made of whole pixels, so the curve is rounded to a polygon of integer points.
        // It uses the same radius as the fill in drawFrame.
        m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    if (m_picture) m_picture->setFixedPictureSize(size());
    if (m_assetPicture && m_result.mediaAsset) {
        // Cover: the asset scaled to fill the frame, cropped at the centre.
        const qreal ratio = devicePixelRatioF();
        const QPixmap source = assetPixmap(*m_result.mediaAsset, ratio);
        if (!source.isNull() && !size().isEmpty()) {
            const QSize target = size() * ratio;
            // A source of 1000 x 500 for a target of 400 x 400 grows or shrinks to 800 x 400, the
            // smallest size that covers it; the copy then starts at x = 200, leaving out as much
            // on the left as on the right.
            QPixmap scaled =
                source.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            scaled = scaled.copy((scaled.width() - target.width()) / 2,
                                 (scaled.height() - target.height()) / 2, target.width(),
                                 target.height());
            // The picture was cut in device pixels; the ratio makes it fill the frame in widget
            // coordinates.
            scaled.setDevicePixelRatio(ratio);
            static_cast<KitText*>(m_assetPicture)->setPixmap(scaled);
        }
    }
    m_badge->adjustSize();
    m_badge->move(16, 14);
    m_badge->raise();
    m_download->adjustSize();
    // Over a clip the button stands above the player's controls, clear of its bar.
    const int bottom = height() - 16 - (m_player ? RemoteVideoPlayer::controlsHeight : 0);
    m_download->move(width() - 16 - m_download->width(), bottom - m_download->height());
    m_download->raise();
}

void GenerationMediaFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool GenerationMediaFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_badge && event->type() == QEvent::Paint) {
        QPainter painter(m_badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColor());
        painter.drawRoundedRect(m_badge->rect(), 6, 6);
        // The filter runs before the label's own painting. Returning false lets the label go on
        // and draw its text over the rounded box.
        return false;
    }
    const bool picture =
        (m_picture && watched == m_picture) || (m_assetPicture && watched == m_assetPicture);
    if (picture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Opened on the release of the left button over the picture or the asset label; the event
        // then goes no further.
        openViewer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QColor GenerationMediaFrame::badgeColor() const {
    // The badge stands out from the frame and its white text from the badge.
    const QColor fill = readableOn(AppPalette::of(this).iconMuted, kFrameFill, kBadgeContrast);
    // Both the frame and the text are light, so darkening the badge for the white text does not
    // undo the contrast gained against the frame.
    return readableOn(fill, Qt::white, kBadgeContrast);
}

void GenerationMediaFrame::openViewer() {
    // Clips have no viewer, and a result without media has nothing to open.
    if (m_result.isVideo || !m_result.hasMedia()) return;
    spawn(showGenerationImageViewer(this, m_result.mediaAsset, m_downloads, m_result.mediaUrl));
}

void GenerationMediaFrame::paintEvent(QPaintEvent*) {
    // Drawn once per size and pixel ratio: the progress notice's pulse repaints what lies under it
    // on every frame.
    const qreal ratio = devicePixelRatioF();
    // The theme is not part of the key, because drawFrame uses nothing but the size, the radius
    // and a fixed fill.
    if (m_framePicture.isNull() || m_framePicture.deviceIndependentSize() != QSizeF(size()) ||
        !qFuzzyCompare(m_framePicture.devicePixelRatio(), ratio)) {
        m_framePicture = QPixmap((QSizeF(size()) * ratio).toSize());
        m_framePicture.setDevicePixelRatio(ratio);
        m_framePicture.fill(Qt::transparent);
        QPainter picture(&m_framePicture);
        drawFrame(picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_framePicture);
}

void GenerationMediaFrame::drawFrame(QPainter& painter) const {
    // The light grey fill; the shadow lies outside, drawn by the page under the frame.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, kFrameFill);
}

// ---- prompt ----

namespace {

// The prompt's lines at `width`, each box `pitch` below the last, its glyphs in the middle.
void layOutPrompt(QTextLayout& layout, qreal width, qreal pitch) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        // A line taller than the pitch gets a negative offset and reaches equally past both edges
        // of its box: 30 high at a pitch of 26.4 starts 1.8 above it.
        line.setPosition(QPointF(0, top + (pitch - line.height()) / 2));
        top += pitch;
    }
    layout.endLayout();
}

QString promptLines(QString text) {
    // QTextLayout breaks lines only at the line separator.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    // The pair has gone by now; replacing "\n" and "\r" before it would make two breaks out of
    // each "\r\n".
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

// The job view's column: it draws the media frame's shadow, which reaches past the frame.
class JobColumn : public QWidget {
public:
    // Both widgets are watched because either can shift the shadow: the frame moves within the
    // holder when the prompt grows, and the holder moves within the column when the window widens.
    void follow(GenerationMediaFrame* frame, QWidget* holder) {
        m_frame = frame;
        frame->installEventFilter(this);
        holder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                update();
                break;
            default:
                break;
        }
        // The events are only observed, so the widgets still handle them themselves.
        return false;
    }

    void paintEvent(QPaintEvent* event) override {
        if (!m_frame || !m_frame->isVisibleTo(this) || m_frame->size().isEmpty()) return;
        // Inside the frame's opaque fill (a pulse of its notice) nothing of the shadow shows.
        const QRect box(m_frame->mapTo(this, QPoint(0, 0)), m_frame->size());
        const int corner = int(std::ceil(GenerationMediaFrame::radius));
        // A repaint that reaches into the corner zone still draws the shadow, since it shows there
        // outside the rounding.
        if (box.adjusted(corner, corner, -corner, -corner).contains(event->rect())) return;
        const qreal ratio = devicePixelRatioF();
        // A move reuses the stored picture; a new size or pixel ratio makes a new one.
        if (m_shadow.isNull() || m_shadowSize != m_frame->size() ||
            !qFuzzyCompare(m_shadow.devicePixelRatio(), ratio)) {
            m_shadowSize = m_frame->size();
            m_shadow = softshadow::picture(QSizeF(m_shadowSize), GenerationMediaFrame::radius,
                                           GenerationMediaFrame::shadowBlur,
                                           GenerationMediaFrame::shadowColor(), ratio);
        }
        const int reach = softshadow::reach(GenerationMediaFrame::shadowBlur);
        QPainter painter(this);
        painter.setClipRegion(event->region());
        // The shadow extends past the frame by `reach` on each side, so it starts that much
        // further up and left: a reach of 30 and a frame at (36, 100) put it at (6, 70).
        painter.drawImage(box.topLeft() - QPoint(reach, reach), m_shadow);
    }

private:
    QPointer<GenerationMediaFrame> m_frame;
    QSize m_shadowSize;
    QImage m_shadow;
};

}  // namespace

GenerationPromptText::GenerationPromptText(QWidget* parent) : Themed<QWidget>(parent) {
    setFont(tokens::font(fontSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void GenerationPromptText::setText(const QString& text) {
    // Setting the same prompt again costs no new layout, which matters because the job view passes
    // it on with each result.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int GenerationPromptText::lineCount(int width) const {
    if (m_text.isEmpty()) return 0;
    // Wraps the whole text anew for the given width, so the count includes both the breaks in the
    // prompt and those made by wrapping.
    QTextLayout layout(promptLines(m_text), font());
    layOutPrompt(layout, width, fontSize * lineHeight);
    return layout.lineCount();
}

int GenerationPromptText::heightForWidth(int width) const {
    // Rounded up to whole pixels: 4 lines take 105.6 and give 106. An empty prompt gives 0 and
    // takes no room.
    return int(std::ceil(lineCount(width) * fontSize * lineHeight));
}

QSize GenerationPromptText::sizeHint() const {
    const int w = width() > 0 ? width() : GenerationJobView::contentWidth;
    return {w, heightForWidth(w)};
}

// A zero minimum lets the column become narrower than the text's preferred width; the text then
// wraps into more lines.
QSize GenerationPromptText::minimumSizeHint() const { return {0, 0}; }

void GenerationPromptText::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QTextLayout layout(promptLines(m_text), font());
    // The width and the pitch must match those used by heightForWidth, or the last lines would be
    // cut off or leave a gap.
    layOutPrompt(layout, width(), fontSize * lineHeight);
    QPainter painter(this);
    painter.setPen(AppPalette::of(this).textPrimary);
    layout.draw(&painter, QPointF(0, 0));
}

// ---- job view ----

GenerationJobView::GenerationJobView(FileDownloadService* downloads, QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("generation-job-view"));
    // The side and bottom padding belong to the column, so that the frame's shadow has room.
    auto* content = new JobColumn();
    content->setObjectName(QStringLiteral("generation-job-column"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 0, 36, 24);
    column->setSpacing(0);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(contentWidth);
    column->addWidget(inner, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(15);
    auto* bar = new QWidget(inner);
    bar->setFixedSize(4, 15);
    bar->setAutoFillBackground(true);
    bar->setObjectName(QStringLiteral("generation-prompt-bar"));
    heading->addWidget(bar);
    heading->addWidget(
        new KitText(QStringLiteral("提示词"), 13, QFont::Bold, &AppPalette::textPrimary, inner));
    heading->addStretch(1);
    layout->addLayout(heading);
    layout->addSpacing(20);
    m_prompt = new GenerationPromptText(inner);
    m_prompt->setObjectName(QStringLiteral("generation-job-prompt"));
    layout->addWidget(m_prompt);
    layout->addSpacing(24);
    // The service is just passed on to the frame. With a null one, a download ends in the failure
    // message.
    m_frame = new GenerationMediaFrame(downloads, inner);
    inner->setMinimumWidth(0);
    layout->addWidget(m_frame);
    // The column paints the shadow because a widget cannot draw outside its own rectangle.
    content->follow(m_frame, inner);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_scroll = new SmoothSingleChildScrollView(content, Qt::Vertical, QMargins(0, 32, 0, 0),
                                               nullptr, this);
    m_scroll->setObjectName(QStringLiteral("generation-job-scroll"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scroll);
    m_bar = bar;
    // Sets the bar's first colour. It has to come after m_bar is assigned, since themeChanged
    // reads the bar's palette.
    themeChanged();
}

void GenerationJobView::themeChanged() {
    // The accent bar follows the theme.
    QPalette palette = m_bar->palette();
    palette.setColor(QPalette::Window, AppPalette::of(this).accent);
    m_bar->setPalette(palette);
    update();
}

void GenerationJobView::setResult(const GenerationResult& result) {
    // Compared before m_result is overwritten. The ratio and the kind are left out, so a change in
    // those alone keeps the scroll position.
    const bool renew = !m_hasResult || result.prompt != m_result.prompt ||
                       result.phase != m_result.phase || result.mediaAsset != m_result.mediaAsset ||
                       result.mediaUrl != m_result.mediaUrl;
    m_result = result;
    m_hasResult = true;
    m_prompt->setText(result.prompt);
    m_frame->setResult(result);
    if (!renew) return;
    // A finished picture opens scrolled down, bringing the picture up under the header.
    const double offset =
        !result.isVideo && result.phase == GenerationPhase::completed && result.hasMedia()
            ? pictureOffset
            : 0;
    auto* next = new SmoothScrollController(offset, this);
    SmoothScrollController* old = m_controller;
    // The new controller is attached before the old one is deleted, so the scroll view does not
    // hold a deleted controller in between.
    m_scroll->setController(next);
    m_controller = next;
    delete old;
}

// ---- image viewer ----

GenerationImageViewer::GenerationImageViewer(std::optional<QString> mediaAsset,
                                             std::optional<QString> mediaUrl,
                                             FileDownloadService* downloads, QWidget* parent)
    : ImagePreview({}, parent),
      m_asset(std::move(mediaAsset)),
      m_url(std::move(mediaUrl)),
      m_downloads(downloads),
      m_zoomProgress(new AnimatedValue(1, this)) {
    setObjectName(QStringLiteral("generation-image-viewer"));
    m_download = new InteractiveScale(
        new ViewerControl(QChar(), kDownloadIcon, nullptr),
        [this] { spawn(downloadGenerationMedia(this, m_asset, m_downloads, m_url)); },
        QStringLiteral("下载"), 1.008, 0.975, this);
    m_download->setObjectName(QStringLiteral("generation-viewer-download"));
    m_download->setRadius(-1);
    connect(m_zoomProgress, &AnimatedValue::valueChanged, this, [this] {
        const double t =
            workspaceCurve().valueForProgress(std::clamp(m_zoomProgress->value(), 0.0, 1.0));
        // Zoom and pan move by the same share: from zoom 1 to 3, a t of 0.5 gives zoom 2 and half
        // of the pan.
        setTransform(m_fromZoom + (m_toZoom - m_fromZoom) * t,
                     m_fromPan + (m_toPan - m_fromPan) * t);
    });
}

bool GenerationImageViewer::isZooming() const { return m_zoomProgress->isAnimating(); }

// The address is tried first and the asset only when there is none; with neither, the viewer stays
// as it is. An address that is not a web address fails at once, without falling back to the asset.
void GenerationImageViewer::load() {
    if (m_url) {
        if (!generation::isWebAddress(m_url)) {
            setFailed(true);
            return;
        }
        setLoading(true);
        const QPointer<GenerationImageViewer> self(this);
        const auto guard = m_scope.guard();
        // At most the fitted size at the highest zoom; the loader never goes past the source.
        const QSize window = (size().isEmpty() ? QSize(1440, 900) : size());
        // In device pixels: a 1200 x 800 viewer at a ratio of 2 would ask for at most 9600 x 6400
        // if maxZoom were 4.
        const QSize limit = window * devicePixelRatioF() * maxZoom;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept
        // with the coroutine, while captures would end with the lambda object when load() returns,
        // before the picture arrives.
        auto task = [](QPointer<GenerationImageViewer> viewer, SessionScope::Guard alive,
                       QString url, QSize limit) -> QCoro::Task<> {
            QImage image = co_await PictureLoader::shared().load(url, limit, PictureFit::contain);
            // The viewer may have been closed during the load; nothing of it may be touched before
            // this check.
            if (!alive || !viewer) co_return;
            if (image.isNull()) {
                viewer->setFailed(true);
            } else {
                viewer->setImage(std::move(image));
            }
        };
        spawn(task(self, guard, *m_url, limit));
        return;
    }
    if (m_asset) {
        QPixmap pixmap = assetPixmap(*m_asset, devicePixelRatioF());
        if (pixmap.isNull()) {
            setFailed(true);
        } else {
            setImage(pixmap.toImage());
        }
    }
}

void GenerationImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    // Accepted before the button is checked, so a double click with another button is not passed
    // on to the parent either.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_tapPosition = event->position();
    handleDoubleTap();
}

void GenerationImageViewer::handleDoubleTap() {
    // The small margin lets a zoom that is off 1 by rounding still count as fitted, so the double
    // click then zooms in.
    if (zoom() > 1.01) {
        animateZoom(1.0, QPointF());
    } else {
        // Keeps the clicked point in place when points are drawn at pan + zoom * point: with a
        // tapZoom of 2 and a click at (300, 200) the pan is (-300, -200), and -300 + 2 * 300 is
        // 300 again.
        animateZoom(tapZoom, -(tapZoom - 1.0) * m_tapPosition);
    }
}

void GenerationImageViewer::animateZoom(double zoom, QPointF pan) {
    m_zoomProgress->stop();
    // The start is the transform shown at this moment, so a double click in the middle of a zoom
    // turns round from there without a jump.
    m_fromZoom = this->zoom();
    m_fromPan = this->pan();
    m_toZoom = zoom;
    m_toPan = pan;
    // Changing the value runs the handler that applies the transform, so all four end points have
    // to be set before this.
    m_zoomProgress->setValue(0);
    m_zoomProgress->animateTo(1.0, zoomMs);
}

void GenerationImageViewer::resizeEvent(QResizeEvent* event) {
    ImagePreview::resizeEvent(event);
    m_download->adjustSize();
    m_download->move(width() - 24 - m_download->width(), height() - 24 - m_download->height());
    m_download->raise();
}

QCoro::Task<> showGenerationImageViewer(QWidget* context, std::optional<QString> mediaAsset,
                                        FileDownloadService* downloads,
                                        std::optional<QString> mediaUrl) {
    if (!context) co_return;
    auto* viewer = new GenerationImageViewer(std::move(mediaAsset), std::move(mediaUrl), downloads);
    // Sized before load(), which works out from the viewer's size how large a picture to ask for.
    if (QWidget* window = context->window()) viewer->resize(window->size());
    viewer->load();
    co_await showImagePreview(context, viewer, QStringLiteral("图片预览"));
}

// ---- download ----

QCoro::Task<> downloadGenerationMedia(QWidget* context, std::optional<QString> mediaAsset,
                                      FileDownloadService* downloads,
                                      std::optional<QString> mediaUrl) {
    if (!mediaUrl && !mediaAsset) co_return;
    if (!context) co_return;
    // Taken before the first co_await, because the widget can be destroyed while the download
    // runs.
    const QPointer<QWidget> self(context);
    // The bar lives in the window; messages go there only while the view that asked is shown.
    const QPointer<QWidget> window(context->window());
    MessageBar::show(context, QStringLiteral("文件下载中..."), 4000ms, MessageBar::Mode::replace);
    bool failed = false;
    std::optional<DownloadedFile> file;
    try {
        // The failures below are thrown into the same try block, so they end in the one failure
        // message along with the errors of the service.
        if (!downloads) throw std::runtime_error("no download service");
        if (mediaUrl) {
            if (!generation::isWebAddress(mediaUrl)) throw std::runtime_error("not a web address");
            file = co_await downloads->downloadAndOpen(*mediaUrl);
        } else {
            QFile asset(assetResourcePath(*mediaAsset, 1.0));
            if (!asset.open(QIODevice::ReadOnly)) throw std::runtime_error("asset missing");
            // The asset is read whole and handed over as bytes under its bare file name:
            // "assets/a/b.png" is saved as "b.png".
            QByteArray bytes = asset.readAll();
            file = co_await downloads->saveBytesAndOpen(std::move(bytes),
                                                        generation::assetFileName(*mediaAsset));
        }
    } catch (...) {
        // Only noted here; the message waits until it is known that the widget still exists.
        failed = true;
    }
    // Without the widget there is nowhere to show a message, so the outcome goes unreported.
    if (!self) co_return;
    // A download that ends without an error but also without a file counts as failed, which makes
    // `file` valid to read below.
    if (failed || !file) {
        MessageBar::show(self, QStringLiteral("文件下载失败，请稍后重试"), 4000ms,
                         MessageBar::Mode::replace);
        co_return;
    }
    MessageBar::show(
        self,
        file->reused ? QStringLiteral("已打开下载文件") : QStringLiteral("文件已保存到下载目录"),
        MessageBar::defaultDuration, MessageBar::Mode::replace);
}

}  // namespace vorlane
