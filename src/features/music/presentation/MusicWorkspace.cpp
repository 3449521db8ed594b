/*
 * Runs the music page: it shows the track list or an empty state above the composer and turns
 * clicks into controller calls, downloads and playback. Changes of state mark m_sync dirty, and
 * sync() then rebuilds what is shown from the controller and the page's own fields. Longer work
 * runs in coroutines that hold a guard from m_scope and test it after waiting, before they touch
 * the page. The row actions share m_busyKey, so one at a time does its work, while m_openSerial
 * and m_openEnded tell whether the player's latest open still counts.
 */
#include "features/music/presentation/MusicWorkspace.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"
#include "core/text/Text.h"
#include "features/music/presentation/MusicExtendDialog.h"
#include "features/music/presentation/MusicLook.h"
#include "media/MediaPlayer.h"
#include "media/VoiceInput.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/EmployeeHeroGraphic.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

const QColor kDanger = QColor::fromRgba(0xFFE94B4B);
const QColor kFootnoteGrey = QColor::fromRgba(0xFF949494);
constexpr int kFooterHeight = 28;
constexpr int kErrorHeight = 24;
constexpr int kEmptyClearance = 24;  // at least this much free above and below the empty state

// Being a coroutine, it stores the exception in its task, so the caller meets it at co_await like
// a failed transcription and not at the call. The co_return after the throw is what makes it a
// coroutine.
QCoro::Task<QString> studioGone() {
    throw StateException(QStringLiteral("The music studio is gone."));
    co_return QString();
}

}  // namespace

const QStringList& MusicWorkspace::styleChips() { return MusicSettingsPanel::styleChips(); }

// Both the controller and the download service may be null: the page then shows its empty state,
// and the actions that need them return early.
MusicWorkspace::MusicWorkspace(MusicController* controller, FileDownloadService* downloadService,
                               std::function<void()> onToggleSidebar, bool sidebarVisible,
                               QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_controller(controller),
      m_downloads(downloadService),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("music-workspace"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header()->setObjectName(QStringLiteral("music-header"));
    header()->setTitle(title());
    // The button stands outside the header's layout; eventFilter() places it whenever the header
    // is resized.
    header()->installEventFilter(this);
    m_newButton = new KitButton(KitButton::Variant::outlined, QStringLiteral("新建"), header());
    m_newButton->setObjectName(QStringLiteral("music-new-button"));
    m_newButton->setIcon(musicGlyphIcon(musicglyph::plus, Qt::black, 16, 2));
    m_newButton->setRadius(17);
    m_newButton->setFixedHeight(34);
    m_newButton->setPadding(14);
    m_newButton->hide();
    connect(m_newButton, &QAbstractButton::clicked, this, [this] {
        if (m_controller) m_controller->showEditor();
    });
    root->addWidget(header());

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("music-body"));
    // The root layout gives the body its size, which can happen after the page's own
    // resizeEvent(), so the body's resize has to lead to layoutBody() as well.
    m_body->installEventFilter(this);
    root->addWidget(m_body, 1);

    m_list = new MusicTrackList(m_body);
    m_list->setColumn(composerWidth, sideMargin);
    connect(m_list, &MusicTrackList::toggleRequested, this, &MusicWorkspace::toggleTrack);
    connect(m_list, &MusicTrackList::actionRequested, this, &MusicWorkspace::runAction);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("music-empty-state"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(0);
    empty->addStretch(1);
    m_hero = new EmployeeHeroGraphic(musicAsset("music_bg"), musicAsset("g_music"), musicBlue(), 57,
                                     false, m_empty);
    m_hero->setObjectName(QStringLiteral("music-empty-picture"));
    empty->addWidget(m_hero, 0, Qt::AlignHCenter);
    // A widget and not layout spacing, so that layoutBody() can hide the gap together with the
    // picture.
    m_heroGap = new QWidget(m_empty);
    m_heroGap->setFixedHeight(8);
    empty->addWidget(m_heroGap);
    m_emptyHeading = new KitText(QString(), 22, QFont::Bold, &AppPalette::accent, m_empty);
    m_emptyHeading->setObjectName(QStringLiteral("music-empty-heading"));
    m_emptyHeading->setFixedColor(musicBlue());
    m_emptyHeading->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyHeading);
    empty->addSpacing(8);
    m_emptyText = new KitText(QString(), 14, QFont::Normal, &AppPalette::textSecondary, m_empty);
    m_emptyText->setObjectName(QStringLiteral("music-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);

    m_error = new KitText(QString(), 13, QFont::Normal, &AppPalette::textPrimary, m_body);
    m_error->setObjectName(QStringLiteral("music-error-line"));
    m_error->setFixedColor(kDanger);
    m_error->setAlignment(Qt::AlignCenter);
    // The window's bar stands above the line as above the composer.
    m_error->setProperty(MessageBar::keepClearProperty, true);
    m_error->hide();

    m_composer = new MusicComposer(m_body);
    connect(m_composer, &MusicComposer::changed, this, [this] { m_sync.markDirty(); });
    // A new height changes geometry alone, so it is laid out directly without a full sync().
    connect(m_composer, &MusicComposer::heightChanged, this, &MusicWorkspace::layoutBody);
    connect(m_composer, &MusicComposer::submitRequested, this, [this] { spawn(generate()); });
    connect(m_composer, &MusicComposer::polishRequested, this, [this] { spawn(optimizePrompt()); });

    m_footer = new KitText(QStringLiteral("内容由 AI 生成"), 11, QFont::Normal,
                           &AppPalette::textMuted, m_body);
    m_footer->setObjectName(QStringLiteral("music-footer"));
    m_footer->setFixedColor(kFootnoteGrey);
    m_footer->setAlignment(Qt::AlignCenter);

    VoiceInput::Options voice;
    voice.filePrefix = QStringLiteral("music_voice_");
    voice.startRefused = [this] { return m_controller && m_controller->generating(); };
    const QPointer<MusicController> owner = m_controller;
    // Captures the controller weakly and leaves the page out, so a request made after the
    // controller is gone fails through studioGone(). The lambda is no coroutine itself: it passes
    // the controller's task on, so its captures need not outlive the wait.
    voice.transcribe = [owner](QByteArray bytes) -> QCoro::Task<QString> {
        if (!owner) return studioGone();
        return owner->transcribeAudio(std::move(bytes));
    };
    voice.showMessage = [this](const QString& text) { showMessage(text); };
    voice.text = [this] { return m_composer->prompt()->toPlainText(); };
    voice.setText = [this](const QString& text) { m_composer->setPromptText(text); };
    m_voice = new VoiceInput(std::move(voice), this);
    m_composer->setVoice(m_voice);
    connect(m_voice, &VoiceInput::changed, this, [this] { m_sync.markDirty(); });

    if (m_controller) {
        connect(m_controller, &MusicController::changed, this, [this] { m_sync.markDirty(); });
    }
    // Stacked once: restacking repaints what moves, also when it ends where it was.
    m_list->lower();
    m_composer->raise();
    m_error->raise();
    // sync() reads the widgets built above, so the first one is asked for last.
    m_sync.markDirty();
    m_sync.flush();
}

QString MusicWorkspace::title() { return QStringLiteral("音乐员工"); }

MusicWorkspace::~MusicWorkspace() {
    // A field may hold the focus: its focus-out must not reach a half-destroyed page.
    if (m_composer) m_composer->disconnect(this);
    // Ended before the voice input and the player are let go, so a coroutine that resumes because
    // of that finds its guard false and leaves the page alone.
    m_scope.end();
    if (m_voice) m_voice->dispose();
    if (m_player) {
        // Cut off before release(), so nothing the player reports while closing reaches this page.
        m_player->disconnect(this);
        m_player->release();
    }
}

bool MusicWorkspace::lyricsMode() const { return m_composer->lyricsMode(); }

bool MusicWorkspace::settingsOpen() const { return m_composer->settingsOpen(); }

QString MusicWorkspace::vocalGender() const { return m_composer->panel()->vocalGender(); }

QStringList MusicWorkspace::selectedStyles() const { return m_composer->panel()->selectedStyles(); }

QString MusicWorkspace::styleText() const { return m_composer->panel()->styleText(); }

int MusicWorkspace::promptLimit() const { return m_composer->promptLimit(); }

int MusicWorkspace::shownComposerHeight() const { return m_composer->shownHeight(); }

// Follows busy(), where canSubmit() follows generating(). While the controller is busy but not
// generating, the two can differ, and generate() goes by canSubmit(). Without a controller the
// composer decides alone.
bool MusicWorkspace::canSend() const {
    return m_composer->canSend(m_controller && m_controller->busy());
}

bool MusicWorkspace::canSubmit() const {
    return m_composer->canSend(m_controller && m_controller->generating());
}

bool MusicWorkspace::isCurrent(const MusicTrackEntry& entry) const {
    if (m_currentAudioUrl.isEmpty()) return false;
    // A refresh may give the open track another address: its row stays the open one. Rows of
    // the open address share its state.
    if (!m_currentTrackId.isEmpty() && entry.key == m_currentTrackId) return true;
    // A row keyed by its position can match only here, because toggleTrack() leaves
    // m_currentTrackId empty for it. A row without a playable address gives "", which cannot equal
    // the address tested above.
    return playableAudioUrl(entry.track) == m_currentAudioUrl;
}

void MusicWorkspace::showMessage(const QString& text) {
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

void MusicWorkspace::setMode(bool lyrics) { m_composer->setMode(lyrics); }

// Built anew from the controller on each call, in the controller's order. Ids "a", "" and "a" get
// the keys "a", "#1" and "#2". Without a controller the list is empty.
QList<MusicTrackEntry> MusicWorkspace::entries() const {
    QList<MusicTrackEntry> out;
    if (!m_controller) return out;
    const QList<MusicTrackDto> tracks = m_controller->tracks();
    QSet<QString> used;
    for (int i = 0; i < tracks.size(); ++i) {
        MusicTrackEntry e;
        e.track = tracks.at(i);
        e.key = e.track.id;
        // An empty or repeated id takes its position, so no two rows share a key.
        if (e.key.isEmpty() || used.contains(e.key))
            e.key = QStringLiteral("#") + QString::number(i);
        used.insert(e.key);
        e.playing = m_playing && isCurrent(e);
        // m_busyKey is optional, and an unset one equals no key, not even an empty one.
        e.busy = m_busyKey == e.key;
        out << e;
    }
    return out;
}

// Searches entries() and not the controller's tracks, so that keys made from positions are found
// too. It returns a copy, which the coroutines keep across their waits even if the list changes.
std::optional<MusicTrackDto> MusicWorkspace::trackOf(const QString& key) const {
    for (const MusicTrackEntry& e : entries())
        if (e.key == key) return e.track;
    return std::nullopt;
}

// Callers mark m_sync instead of updating widgets one by one. layoutBody() comes last because it
// reads the error line's visibility, the heights of the empty state's texts and the composer's
// height, which are settled before it.
void MusicWorkspace::sync() {
    const bool generating = m_controller && m_controller->generating();
    const bool hasTracks = m_controller && !m_controller->tracks().isEmpty();
    m_newButton->setVisible(m_controller && m_controller->selectedTaskId().has_value());
    m_emptyHeading->setText(generating ? QStringLiteral("音乐生成中...")
                                       : QStringLiteral("AI音乐创作"));
    m_emptyText->setText(generating ? QStringLiteral("正在为您编排旋律与歌词")
                                    : QStringLiteral("我们将为您创作出令人惊叹的视觉效果"));
    stopPlaybackWithoutRow();
    m_list->setEntries(entries());
    m_list->setVisible(hasTracks);
    m_empty->setVisible(!hasTracks);
    // Visibility follows whether there is an error at all, so an empty message still takes up the
    // line.
    const std::optional<QString> error = m_controller ? m_controller->errorMessage() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    m_composer->sync(generating, m_controller && m_controller->busy(), m_polishing);
    layoutBody();
}

// Works upwards from the footer. In a body 700 high with a composer of 150, the footer starts at
// 672, the composer at 522 and the error line at 522 - 24 - 4 = 494. The list reaches down to 672,
// behind the composer, which is why it has padding below its last row.
void MusicWorkspace::layoutBody() {
    const int w = m_body->width();
    const int h = m_body->height();
    // A body narrower than the two margins would give a negative width, hence the lower bound of
    // 0.
    const int boxWidth = std::max(0, std::min(composerWidth, w - 2 * sideMargin));
    const int boxHeight = shownComposerHeight();
    const int x = (w - boxWidth) / 2;
    m_footer->setGeometry(0, h - kFooterHeight, w, kFooterHeight);
    const int boxTop = h - kFooterHeight - boxHeight;
    m_composer->setGeometry(x, boxTop, boxWidth, boxHeight);
    m_error->setGeometry(x, boxTop - kErrorHeight - 4, boxWidth, kErrorHeight);
    m_list->setGeometry(0, 0, w, h - kFooterHeight);
    // The empty state stands centred in the room above the composer, clear of it. Where the open
    // settings panel leaves too little room for the picture, the heading and its line show alone;
    // only where even they do not fit do they slide up behind the header.
    const int emptyBottom = std::max(0, m_error->isVisible() ? m_error->y() : boxTop);
    // Size hints are used because sync() may have just changed the texts, before their layout has
    // given them new heights.
    const int texts = m_emptyHeading->sizeHint().height() + 8 + m_emptyText->sizeHint().height();
    // With a picture 200 high and texts of 60, the room must be at least 200 + 8 + 60 + 48 = 316.
    const bool pictureFits =
        emptyBottom >= m_hero->height() + m_heroGap->height() + texts + 2 * kEmptyClearance;
    m_hero->setVisible(pictureFits);
    m_heroGap->setVisible(pictureFits);
    // When the picture fits, the empty state fills the room from 0. Otherwise it is at least as
    // high as its texts: with a room of 40 and texts of 60 it gets height 60 and top -20, so its
    // lower edge stays at 40, clear of what stands below.
    const int needed = pictureFits ? emptyBottom : texts;
    const int emptyHeight = std::max(emptyBottom, needed);
    m_empty->setGeometry(0, std::min(0, emptyBottom - emptyHeight), w, emptyHeight);
}

void MusicWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBody();
}

bool MusicWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize) layoutBody();
    if (watched == header() && event->type() == QEvent::Resize) {
        // Sized first, because the position counts back from the right edge: in a header 800 wide,
        // a button of 90 goes to 800 - 90 - 16 = 694.
        m_newButton->adjustSize();
        m_newButton->move(header()->width() - m_newButton->width() - 16,
                          (header()->height() - m_newButton->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

// Sends the composer's contents as one request and empties the composer only on success. The
// controller's task carries no result, so errorMessage() is what tells the outcome.
QCoro::Task<> MusicWorkspace::generate() {
    // While an extension or separation waits for its task id the send button is off, but Enter
    // still reaches the controller, whose refusal tells why nothing is sent.
    if (!canSubmit() || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    MusicSongRequest request;
    request.prompt = m_composer->prompt()->toPlainText();
    request.customMode = m_composer->lyricsMode();
    request.title = m_composer->titleField()->text();
    request.style = styleText();
    request.vocalGender = vocalGender();
    // Set once a polish has succeeded and kept through a failed submission, so a retry still
    // carries it.
    request.prePolishPrompt = m_prePolishPrompt;
    // The call is made first: GCC 12 mishandles temporaries inside a co_await's operands.
    QCoro::Task<> submission = controller->generate(std::move(request));
    co_await std::move(submission);
    // Page and controller can each go away during the wait, so both are tested before either is
    // used.
    if (!guard || !controller) co_return;
    // A refused or failed submission keeps every input.
    if (controller->errorMessage()) co_return;
    m_composer->clearSubmitted();
    m_prePolishPrompt.reset();
    m_sync.markDirty();
}

// Replaces the prompt with the controller's polished version. m_polishing turns away a second
// request while one is running, and a failure leaves the prompt as it is.
QCoro::Task<> MusicWorkspace::optimizePrompt() {
    const QString prompt = text::trim(m_composer->prompt()->toPlainText());
    if (prompt.isEmpty()) {
        showMessage(QStringLiteral("请先输入内容后再润色"));
        co_return;
    }
    if (m_polishing || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_polishing = true;
    m_sync.markDirty();
    QString answer;
    bool failed = false;
    try {
        answer = co_await controller->polish(prompt);
    } catch (...) {
        // Only noted here: the message needs the page, which the guard has yet to confirm.
        failed = true;
    }
    if (!guard) co_return;
    m_polishing = false;
    m_sync.markDirty();
    if (failed) {
        showMessage(QStringLiteral("AI润色失败，请稍后重试"));
        co_return;
    }
    // Holds the text that was sent, trimmed. Polishing "a" into "b" and then "b" into "c" leaves
    // "b" here. The answer replaces whatever the field holds by then.
    m_prePolishPrompt = prompt;
    m_composer->setPromptText(answer);
}

// Opens, pauses or resumes the row's track. The key is looked up afresh, so one whose row has gone
// does nothing, as does a track without a playable address.
void MusicWorkspace::toggleTrack(const QString& key) {
    const QList<MusicTrackEntry> rows = entries();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&key](const MusicTrackEntry& e) { return e.key == key; });
    if (row == rows.end()) return;
    const QString url = playableAudioUrl(row->track);
    if (url.isEmpty()) return;
    if (!m_player) {
        // The player is made at the first play and then reused. If the factory gives none, the
        // next click tries again.
        m_player = mediaPlayerFactory()();
        if (!m_player) return;
        // The one subscription: the playing state, and the end or failure of the current open.
        connect(m_player.get(), &MediaPlayer::playingChanged, this, [this](bool playing) {
            m_playing = playing;
            m_sync.markDirty();
        });
        const auto ended = [this](quint64 open) {
            // An end that belongs to an earlier open, say 3 while 4 is current, must not mark the
            // newer track as finished.
            if (!m_player || open != m_player->currentOpen()) return;
            m_openEnded = true;
            m_playing = false;
            m_sync.markDirty();
        };
        connect(m_player.get(), &MediaPlayer::ended, this, ended);
        connect(m_player.get(), &MediaPlayer::failed, this, [this](quint64 open, const QString&) {
            if (m_player && open == m_player->currentOpen()) trackFailed();
        });
    }
    // A track that ended or failed is opened again instead of resumed, even though its row is
    // still the current one.
    if (!isCurrent(*row) || m_openEnded) {
        // The address, the id and m_openEnded are set before openTrack() is called, because it
        // runs up to its first wait inside that call and a failure there reads them in
        // trackFailed().
        m_currentAudioUrl = url;
        // Keyed by the track's id where the row is; a track without one by its address.
        m_currentTrackId = row->key == row->track.id ? row->track.id : QString();
        m_openEnded = false;
        spawn(openTrack(url, ++m_openSerial));
    } else if (m_playing) {
        m_player->pause();
    } else {
        m_player->resume();
    }
    m_sync.markDirty();
}

// Both parameters are taken by value, since the coroutine can outlive the caller's variables. With
// serial 4 failing while m_openSerial is already 5, nothing is reported.
QCoro::Task<> MusicWorkspace::openTrack(QString url, quint64 serial) {
    const auto guard = m_scope.guard();
    MediaPlayer* player = m_player.get();
    try {
        co_await player->open(url, true);
    } catch (...) {
        // An open replaced by a later one is that one's business.
        if (!guard || serial != m_openSerial) co_return;
        trackFailed();
    }
}

void MusicWorkspace::trackFailed() {
    // The open and the player may both report one failure: it is told once, and only while a
    // row shows the track.
    if (m_openEnded || m_currentAudioUrl.isEmpty()) return;
    // The address is kept, so the row remains the current one, and this flag makes its next click
    // open the track again.
    m_openEnded = true;
    m_playing = false;
    showMessage(QStringLiteral("音频无法播放"));
    m_sync.markDirty();
}

void MusicWorkspace::stopPlaybackWithoutRow() {
    // An empty address means nothing is open. Since it is cleared below, later syncs return here
    // and stop() is not started again for the same open.
    if (!m_player || m_currentAudioUrl.isEmpty()) return;
    for (const MusicTrackEntry& e : entries()) {
        if (isCurrent(e)) return;
    }
    // Another task, the composer or a new song took the page: nothing on it could stop the sound.
    m_currentAudioUrl.clear();
    m_currentTrackId.clear();
    m_playing = false;
    m_openEnded = false;
    ++m_openSerial;  // an open still loading ends without a word
    spawn(m_player->stop());
}

// The values come from the row's menu. "vocal" and "stems" share one coroutine and differ in its
// flag; a value not listed here is ignored.
void MusicWorkspace::runAction(const QString& key, const QString& value) {
    if (value == u"download") {
        spawn(downloadTrack(key));
    } else if (value == u"video") {
        spawn(generateMusicVideo(key));
    } else if (value == u"extend") {
        spawn(extendMusic(key));
    } else if (value == u"vocal" || value == u"stems") {
        spawn(separateMusic(key, value == u"stems"));
    }
}

// The key is taken by value because it has to last across the wait. The refusals come before
// m_busyKey is set, so an early return leaves no row marked busy.
QCoro::Task<> MusicWorkspace::downloadTrack(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_downloads) co_return;
    const QString url = playableAudioUrl(*track);
    if (url.isEmpty()) co_return;
    const auto guard = m_scope.guard();
    m_busyKey = key;
    m_sync.markDirty();
    showMessage(QStringLiteral("音频下载中..."));
    QString message;
    try {
        const QString fileName = track->title + QStringLiteral(".mp3");
        // The task is held in a variable before it is awaited, for the reason given in generate().
        QCoro::Task<DownloadedFile> download = m_downloads->downloadAndOpen(url, fileName);
        const DownloadedFile file = co_await std::move(download);
        message =
            file.reused ? QStringLiteral("已打开下载音频") : QStringLiteral("音频已保存到下载目录");
    } catch (...) {
        // A failure becomes just another message, so both outcomes go on to the lines below that
        // free the row.
        message = QStringLiteral("音频下载失败，请稍后重试");
    }
    // With the page gone there is no message to show and no m_busyKey left to reset.
    if (!guard) co_return;
    showMessage(message);
    m_busyKey.reset();
    m_sync.markDirty();
}

QCoro::Task<> MusicWorkspace::separateMusic(QString key, bool splitStem) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_busyKey = key;
    m_sync.markDirty();
    const QString id = co_await controller->separateTrack(*track, splitStem);
    if (!guard) co_return;
    // An empty id brings no confirmation, but the row stops being busy either way.
    if (!id.isEmpty()) {
        showMessage(splitStem ? QStringLiteral("12 轨分离任务已提交")
                              : QStringLiteral("人声分离任务已提交"));
    }
    m_busyKey.reset();
    m_sync.markDirty();
}

// Takes the same course as separateMusic(): mark the row, wait for the task id, confirm only a
// non-empty one, then free the row.
QCoro::Task<> MusicWorkspace::generateMusicVideo(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || m_busyKey || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    m_busyKey = key;
    m_sync.markDirty();
    const QString id = co_await controller->generateVideo(*track);
    if (!guard) co_return;
    if (!id.isEmpty()) showMessage(QStringLiteral("MV 生成任务已提交"));
    m_busyKey.reset();
    m_sync.markDirty();
}

// The row is not marked busy while the dialog is open, so other actions remain possible until it
// is answered.
QCoro::Task<> MusicWorkspace::extendMusic(QString key) {
    const std::optional<MusicTrackDto> track = trackOf(key);
    if (!track || !m_controller) co_return;
    const auto guard = m_scope.guard();
    const QPointer<MusicController> controller = m_controller;
    const std::optional<MusicExtendRequest> request = co_await showMusicExtendDialog(this, *track);
    // m_busyKey is tested here and not before the dialog, because another action may have started
    // or finished in the meantime. Without a request there is nothing to send.
    if (!guard || !controller || !request || m_busyKey) co_return;
    m_busyKey = key;
    m_sync.markDirty();
    // Uses the copy of the track taken before the dialog opened, so a list refreshed meanwhile
    // does not change which track is extended.
    QCoro::Task<QString> extension =
        controller->extendTrack(*track, request->continueAt, request->defaultParamFlag,
                                request->prompt, request->style, request->title);
    const QString id = co_await std::move(extension);
    if (!guard) co_return;
    if (!id.isEmpty()) showMessage(QStringLiteral("音乐延长任务已提交"));
    m_busyKey.reset();
    m_sync.markDirty();
}

}  // namespace vorlane
