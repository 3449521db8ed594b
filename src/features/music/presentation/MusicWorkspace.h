#pragma once

#include "core/async/SessionScope.h"
#include "features/music/application/MusicController.h"
#include "features/music/presentation/MusicTrackList.h"
#include "ui/theme/Themed.h"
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

class AnimatedValue;
class FileDownloadService;
class InteractiveScale;
class KitButton;
class KitChoiceChip;
class KitIconButton;
class KitSpinner;
class KitText;
class KitTextArea;
class KitTextField;
class MediaPlayer;
class MusicComposerBox;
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
    static constexpr int composerHeight = 151;
    static constexpr int composerOpenHeight = 472;
    static constexpr int sideMargin = 20;
    static constexpr int lyricsLimit = 3000;
    static constexpr int simpleLimit = 500;
    static constexpr int styleLimit = 1000;
    static const QStringList& styleChips();

    MusicWorkspace(MusicController* controller, FileDownloadService* downloadService,
                   std::function<void()> onToggleSidebar, bool sidebarVisible,
                   QWidget* parent = nullptr);
    ~MusicWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    bool lyricsMode() const { return m_lyricsMode; }
    bool settingsOpen() const { return m_settingsOpen; }
    QString vocalGender() const { return m_vocalGender; }
    QStringList selectedStyles() const { return m_selectedStyles; }
    std::optional<QString> prePolishPrompt() const { return m_prePolishPrompt; }
    // The style text a submission sends now.
    QString styleText() const;
    int promptLimit() const { return m_lyricsMode ? lyricsLimit : simpleLimit; }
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
    void buildComposer();
    QWidget* buildInputs(QWidget* parent);
    QWidget* buildPanel(QWidget* parent);
    QWidget* buildToolbar(QWidget* parent);
    void sync();
    void layoutBody();
    void showMessage(const QString& text);
    bool canSend() const;
    void setPromptText(const QString& text);
    void setSettingsOpen(bool open);
    void openModeMenu();
    void toggleStyle(const QString& label);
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

    // Composer state.
    bool m_lyricsMode = false;
    // The pixel ratio the mode chip's arrow was drawn for.
    qreal m_modeIconRatio = 0;
    bool m_settingsOpen = false;
    bool m_polishing = false;
    QString m_vocalGender = QStringLiteral("f");
    std::optional<QString> m_prePolishPrompt;
    QStringList m_selectedStyles;

    // Playback and row actions.
    std::unique_ptr<MediaPlayer> m_player;
    QString m_currentAudioUrl;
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
    MusicComposerBox* m_composer = nullptr;
    KitText* m_footer = nullptr;
    AnimatedValue* m_height = nullptr;
    AnimatedValue* m_fade = nullptr;

    QWidget* m_inputs = nullptr;
    KitTextField* m_title = nullptr;
    KitTextArea* m_prompt = nullptr;
    QWidget* m_panel = nullptr;
    KitTextArea* m_style = nullptr;
    KitText* m_styleCounter = nullptr;
    KitButton* m_female = nullptr;
    KitButton* m_male = nullptr;
    QList<KitChoiceChip*> m_chips;

    KitButton* m_modeTrigger = nullptr;
    KitIconButton* m_settingsTrigger = nullptr;
    KitButton* m_polish = nullptr;
    KitText* m_counter = nullptr;
    KitText* m_recordDuration = nullptr;
    KitIconButton* m_recordCancel = nullptr;
    KitIconButton* m_recordConfirm = nullptr;
    KitIconButton* m_recordStart = nullptr;
    InteractiveScale* m_send = nullptr;
    QWidget* m_sendPicture = nullptr;
    KitSpinner* m_sendSpinner = nullptr;

    VoiceInput* m_voice = nullptr;
};

}  // namespace vorlane
