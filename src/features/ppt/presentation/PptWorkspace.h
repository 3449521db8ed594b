#pragma once

#include "features/ppt/application/PptController.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspacePage.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QStackedWidget;
class QVBoxLayout;

namespace vorlane {

class AnimatedValue;
class ComposerFilePicker;
class FileDownloadService;
class KitButton;
class KitIconButton;
class KitMenu;
class KitText;
class KitTextArea;
class KitWrapLayout;
class InteractiveScale;
class KitPicture;
class PptModeChip;
class VoiceInput;
class VoiceRecorder;
class WorkspaceHeader;

// What the slides page reaches outside the program; the system's forms by default.
struct PptWorkspaceEnvironment {
    std::shared_ptr<ComposerFilePicker> picker;
    // Makes the page's recorder; none: the program's.
    std::function<std::unique_ptr<VoiceRecorder>()> recorder;
    // The folder of recordings; none: the program's.
    std::function<QString()> voiceFolder;
    // Milliseconds since the epoch for the deck's file name; none: the system clock.
    std::function<qint64()> clock;
};

// The slides studio page: the header, then the result view for a finished deck or the editor (a
// hero or a progress note above the composer: picked documents, the prompt, the toolbar, and the
// settings panel when open). Follows the controller once per event-loop turn. Loads the
// catalogue when created; prompt, documents and settings live as long as the page.
class PptWorkspace : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr int maxFiles = 5;
    static constexpr int promptLimit = 1000;
    static constexpr int composerClosedHeight = 105;
    static constexpr int composerOpenHeight = 609;
    static constexpr int composerMs = 160;

    PptWorkspace(PptController* controller, FileDownloadService* downloads,
                 std::function<void()> onToggleSidebar, bool sidebarVisible,
                 PptWorkspaceEnvironment environment = {}, QWidget* parent = nullptr);
    ~PptWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    // For screens and tests.
    const PptSettings& settings() const { return m_settings; }
    PptMode mode() const { return m_mode; }
    QStringList files() const { return m_files; }
    bool settingsOpen() const { return m_settingsOpen; }
    bool downloading() const { return m_downloading; }
    VoiceInput* voice() const { return m_voice; }
    PptSettingsPanel* settingsPanel() const { return m_panel; }
    KitMenu* modeMenu() const;
    void openModeMenu();
    // The picked documents become the first maxFiles of `paths`.
    void setPickedFiles(const QStringList& paths);
    void setSettingsOpen(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEditor();
    void buildComposer();
    void buildToolbar(QVBoxLayout* column);
    void buildResult();
    void sync();
    void syncChips();
    void placeComposer();
    // The outline box: as high as the outline, at most 260 px.
    void fitOutline();
    void showMessage(const QString& text);

    QCoro::Task<> generate();
    QCoro::Task<> pickFiles();
    QCoro::Task<> downloadResult();
    QCoro::Task<> uploadCustomTemplate();
    QCoro::Task<> downloadCustomTemplate(PptTemplateItem item);
    QCoro::Task<> renameCustomTemplate(PptTemplateItem item);
    QCoro::Task<> deleteCustomTemplate(PptTemplateItem item);

    QPointer<PptController> m_controller;
    FileDownloadService* m_downloads;
    std::shared_ptr<ComposerFilePicker> m_picker;
    std::function<qint64()> m_clock;
    ViewSync m_sync;

    // The page's state.
    QStringList m_files;
    PptMode m_mode = PptMode::smart;
    PptSettings m_settings;
    bool m_settingsOpen = false;
    bool m_downloading = false;

    QStackedWidget* m_faces = nullptr;
    QWidget* m_editor = nullptr;
    QWidget* m_hero = nullptr;
    QWidget* m_progress = nullptr;
    KitText* m_progressText = nullptr;
    QWidget* m_composer = nullptr;
    AnimatedValue* m_composerHeight = nullptr;
    PptSettingsPanel* m_panel = nullptr;
    QWidget* m_closedBody = nullptr;
    QWidget* m_chips = nullptr;
    KitWrapLayout* m_chipLayout = nullptr;
    KitTextArea* m_prompt = nullptr;
    PptModeChip* m_modeChip = nullptr;
    QPointer<KitMenu> m_modeMenu;
    KitIconButton* m_pickFiles = nullptr;
    KitIconButton* m_settingsToggle = nullptr;
    KitText* m_counter = nullptr;
    KitIconButton* m_voiceButton = nullptr;
    KitText* m_recordLabel = nullptr;
    KitIconButton* m_recordCancel = nullptr;
    KitIconButton* m_recordConfirm = nullptr;
    KitPicture* m_sendPicture = nullptr;
    InteractiveScale* m_send = nullptr;
    QWidget* m_result = nullptr;
    KitText* m_outline = nullptr;
    QWidget* m_outlineBox = nullptr;
    QWidget* m_outlineScroll = nullptr;
    KitButton* m_download = nullptr;
    VoiceInput* m_voice = nullptr;
    QString m_sendAsset;
};

}  // namespace vorlane
