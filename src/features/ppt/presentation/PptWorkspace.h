#pragma once

#include "features/ppt/application/PptController.h"
#include "features/ppt/presentation/PptComposer.h"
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

namespace vorlane {

class ComposerFilePicker;
class FileDownloadService;
class KitButton;
class KitMenu;
class KitText;
class VoiceInput;
class VoiceRecorder;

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
    static constexpr int maxFiles = PptComposer::maxFiles;
    static constexpr int promptLimit = PptComposer::promptLimit;
    static constexpr int composerClosedHeight = PptComposer::closedHeight;
    static constexpr int composerOpenHeight = PptComposer::openHeight;
    static constexpr int composerMs = PptComposer::heightMs;

    PptWorkspace(PptController* controller, FileDownloadService* downloads,
                 std::function<void()> onToggleSidebar, bool sidebarVisible,
                 PptWorkspaceEnvironment environment = {}, QWidget* parent = nullptr);
    ~PptWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    // For screens and tests.
    const PptSettings& settings() const { return m_settings; }
    PptMode mode() const { return m_composer->mode(); }
    QStringList files() const { return m_composer->files(); }
    bool settingsOpen() const { return m_composer->settingsOpen(); }
    bool downloading() const { return m_downloading; }
    VoiceInput* voice() const { return m_voice; }
    PptSettingsPanel* settingsPanel() const { return m_composer->settingsPanel(); }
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
    void buildResult();
    void sync();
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

    // The page's state beside what the composer holds.
    PptSettings m_settings;
    bool m_downloading = false;

    QStackedWidget* m_faces = nullptr;
    QWidget* m_editor = nullptr;
    QWidget* m_hero = nullptr;
    QWidget* m_progress = nullptr;
    KitText* m_progressText = nullptr;
    PptComposer* m_composer = nullptr;
    QWidget* m_result = nullptr;
    KitText* m_outline = nullptr;
    QWidget* m_outlineBox = nullptr;
    QWidget* m_outlineScroll = nullptr;
    KitButton* m_download = nullptr;
    VoiceInput* m_voice = nullptr;
};

}  // namespace vorlane
