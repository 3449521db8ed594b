#pragma once

#include "core/async/SessionScope.h"
#include "features/music/application/MusicController.h"
#include "features/music/presentation/MusicComposer.h"
#include "features/music/presentation/MusicSettingsPanel.h"
#include "features/music/presentation/MusicTrackList.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspacePage.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class FileDownloadService;
class KitButton;
class KitText;
class MediaPlayer;
class VoiceInput;
class WorkspaceHeader;

// The music studio page: the header (the sidebar button while the sidebar is hidden, "音乐员工",
// "新建" while a task is selected), the body with the track list or the empty state, the error
// line, the composer at the bottom (simple or lyrics mode, the settings panel in lyrics mode,
// the toolbar with mode, settings, polish, counter, voice and send) and the footer. Follows the
// controller once per event-loop turn. Plays tracks through one audio player made at the first
// play and released with the page; the sound stops once no row shows its track. Every message
// goes to the window's bar, replacing the one shown.
class MusicWorkspace : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr int composerWidth = 732;
    static constexpr int composerHeight = MusicComposer::closedHeight;
    static constexpr int composerOpenHeight = MusicComposer::openHeight;
    static constexpr int sideMargin = 20;
    static constexpr int lyricsLimit = MusicComposer::lyricsLimit;
    static constexpr int simpleLimit = MusicComposer::simpleLimit;
    static constexpr int styleLimit = MusicSettingsPanel::styleLimit;
    static const QStringList& styleChips();

    MusicWorkspace(MusicController* controller, FileDownloadService* downloadService,
                   std::function<void()> onToggleSidebar, bool sidebarVisible,
                   QWidget* parent = nullptr);
    ~MusicWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    bool lyricsMode() const;
    bool settingsOpen() const;
    QString vocalGender() const;
    QStringList selectedStyles() const;
    std::optional<QString> prePolishPrompt() const { return m_prePolishPrompt; }
    // The style text a submission sends now.
    QString styleText() const;
    int promptLimit() const;
    // The composer's height as drawn now (it moves between the two heights).
    int shownComposerHeight() const;
    MusicTrackList* trackList() const { return m_list; }
    VoiceInput* voiceInput() const { return m_voice; }
    MediaPlayer* player() const { return m_player.get(); }
    std::optional<QString> busyKey() const { return m_busyKey; }

    void setMode(bool lyrics);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void layoutBody();
    void showMessage(const QString& text);
    // The send button's state: something to send and no task polled or waiting for its id.
    bool canSend() const;
    // What Enter and the button submit: something to send and no task polled.
    bool canSubmit() const;
    // The row shows the open track: the row of its id, or one with its address.
    bool isCurrent(const MusicTrackEntry& entry) const;
    QList<MusicTrackEntry> entries() const;
    std::optional<MusicTrackDto> trackOf(const QString& key) const;

    QCoro::Task<> generate();
    QCoro::Task<> optimizePrompt();
    void toggleTrack(const QString& key);
    void runAction(const QString& key, const QString& value);
    QCoro::Task<> downloadTrack(QString key);
    QCoro::Task<> separateMusic(QString key, bool splitStem);
    QCoro::Task<> generateMusicVideo(QString key);
    QCoro::Task<> extendMusic(QString key);
    QCoro::Task<> openTrack(QString url, quint64 serial);
    void trackFailed();
    void stopPlaybackWithoutRow();

    QPointer<MusicController> m_controller;
    FileDownloadService* m_downloads;
    ViewSync m_sync;
    SessionScope m_scope;

    // What the composer does not hold.
    bool m_polishing = false;
    std::optional<QString> m_prePolishPrompt;

    // Playback and row actions.
    std::unique_ptr<MediaPlayer> m_player;
    // The open track: its address, and its id when its row is keyed by it ("" otherwise).
    QString m_currentAudioUrl;
    QString m_currentTrackId;
    bool m_playing = false;
    // The current open ended or failed: the next press opens it again from the start.
    bool m_openEnded = false;
    // Counts the opens the page asked for; a failed open only counts while it is the latest.
    quint64 m_openSerial = 0;
    std::optional<QString> m_busyKey;

    KitButton* m_newButton = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_hero = nullptr;
    QWidget* m_heroGap = nullptr;
    KitText* m_emptyHeading = nullptr;
    KitText* m_emptyText = nullptr;
    MusicTrackList* m_list = nullptr;
    KitText* m_error = nullptr;
    MusicComposer* m_composer = nullptr;
    KitText* m_footer = nullptr;

    VoiceInput* m_voice = nullptr;
};

}  // namespace vorlane
