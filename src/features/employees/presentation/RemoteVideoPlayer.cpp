#include "features/employees/presentation/RemoteVideoPlayer.h"

#include "features/employees/presentation/GenerationGlyphs.h"
#include "features/employees/presentation/GenerationResult.h"

#include "core/async/Spawn.h"
#include "media/MediaPlayer.h"
#include "media/VideoView.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSlider.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// Below this width the volume bar narrows.
constexpr int kNarrowPlayer = 480;
// The room between the controls of the bar, and the volume bar's length from knob edge to knob
// edge, wide and narrow.
constexpr int kGap = 8;
constexpr int kVolumeLength = 80;
constexpr int kNarrowVolumeLength = 48;
constexpr int kTimeTextSize = 12;

// The seek and volume bars: the kit's slider, its overlays light on the dark control bar.
class ValueBar : public KitSlider {
public:
    explicit ValueBar(QWidget* parent) : KitSlider(parent) {
        interaction().setOverlayBase(Qt::white);
    }
};

QString clock(double seconds) { return generation::formatElapsed(int(std::max(0.0, seconds))); }

}  // namespace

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
    m_bar->setAutoFillBackground(true);
    m_bar->setFixedHeight(controlsHeight);
    QPalette dark = m_bar->palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0, 200));
    m_bar->setPalette(dark);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 4, 8, 4);
    m_play = KitIconButton::glyph(generationglyph::play, 18, 30, m_bar);
    m_play->setObjectName(QStringLiteral("generation-video-play"));
    m_play->setColor(QColor(Qt::white));
    m_play->setToolTip(QStringLiteral("播放"));
    row->addWidget(m_play);
    auto* seek = new ValueBar(m_bar);
    // Each gap of the row has a bar on one side, whose widget reaches its spill past the knob
    // into it: the gaps give that room back, so the knobs keep kGap from their neighbours.
    row->setSpacing(kGap - seek->spill());
    seek->setObjectName(QStringLiteral("generation-video-seek"));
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
    volume->setFixedWidth(kVolumeLength + 2 * volume->spill());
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
        if (p.duration() > 0) p.seek(value * p.duration());
    };
    volume->onChanged = [this](double value) {
        m_video->player().setVolume(int(std::lround(value * 100)));
    };
    connect(m_fullScreen, &QAbstractButton::clicked, this, &RemoteVideoPlayer::toggleFullScreen);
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
        delete window;
    }
    if (m_video) m_video->release();
}

VideoView* RemoteVideoPlayer::video() const { return m_video; }

void RemoteVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A narrow player gives the seek bar the volume's room.
    auto* volume = static_cast<ValueBar*>(m_volume);
    volume->setFixedWidth((width() < kNarrowPlayer ? kNarrowVolumeLength : kVolumeLength) +
                          2 * volume->spill());
}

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
    if (m_shown) return;
    m_shown = true;
    openUrl();
}

void RemoteVideoPlayer::openUrl() {
    // Only web addresses reach the player: anything else is a frame without a video.
    if (!generation::isWebAddress(m_url) || m_video->isReleased()) return;
    ++m_opens;
    spawn(m_video->player().open(m_url, false), [](std::exception_ptr) {});
}

void RemoteVideoPlayer::syncControls() {
    if (!m_video || !m_bar) return;
    MediaPlayer& player = m_video->player();
    const bool playing = !m_video->isReleased() && player.playing();
    m_play->setGlyph(playing ? generationglyph::pause : generationglyph::play);
    m_play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    const double duration = player.duration();
    static_cast<ValueBar*>(m_seek)->setValue(duration > 0 ? player.position() / duration : 0);
    static_cast<ValueBar*>(m_volume)->setValue(player.volume() / 100.0);
    m_time->setText(clock(player.position()) + QStringLiteral(" / ") + clock(duration));
}

void RemoteVideoPlayer::leaveFullScreen() {
    QWidget* window = m_fullScreenWindow.data();
    m_fullScreenWindow = nullptr;
    if (m_video) {
        m_video->setParent(this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_video, 1);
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
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("generation-video-fullscreen-window"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
        toggleFullScreen();
        return true;
    }
    if (watched == m_fullScreenWindow && event->type() == QEvent::Close) {
        // Back once the close is done, unless full screen has ended meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QWidget>(m_fullScreenWindow)] {
                if (window && window == m_fullScreenWindow) leaveFullScreen();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vorlane
