#pragma once

#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationResult.h"
#include "features/employees/presentation/GenerationWarningToast.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspacePage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ComposerFilePicker;
class FileDownloadService;
class GenerationJobView;
class GenerationProgressNotice;
class VoiceInput;
class WorkspaceHeader;

// The one page of the image and the video studio. Shows the active job's result, or the
// editor: the hero (or, while the page's own job runs, the progress notice) above the composer.
// Holds everything the user sets before a job starts; follows the controller once per turn, and
// only its own kind's list, the job it shows and what its page shows (jobsReset, jobChanged,
// pageChanged): a report of another job sets nothing, and an editor change sets only the composer.
class GenerationWorkspace : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr int composerMaxWidth = 732;

    GenerationWorkspace(GenerationKind kind, GenerationController* controller,
                        FileDownloadService* downloads, std::function<void()> onToggleSidebar,
                        bool sidebarVisible, QWidget* parent = nullptr);
    ~GenerationWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title(GenerationKind kind);

    // The open-file dialogs (a fake in tests).
    void setFilePicker(std::shared_ptr<ComposerFilePicker> picker);

    GenerationKind kind() const { return m_kind; }
    GenerationComposer* composer() const { return m_composer; }
    GenerationJobView* jobView() const { return m_jobView; }
    QWidget* hero() const { return m_hero; }
    GenerationProgressNotice* foregroundNotice() const { return m_notice; }
    GenerationWarningToast* warningToast() const { return m_toast; }
    VoiceInput& voice() const { return *m_voice; }
    // What the editor holds now.
    const GenerationComposerState& editorState() const { return m_editor; }
    // "editor", "progress" (the editor with the running job's notice) or "result".
    QString shownForm() const;

    // The page's operations, as the composer calls them.
    void startGeneration();
    QCoro::Task<> optimizePrompt();
    QCoro::Task<> manageMaterials();
    void selectVideoMode(const QString& mode);
    QCoro::Task<> pickReferenceImage();
    QCoro::Task<> pickLastFrameImage();
    QCoro::Task<> pickReferenceVideo();
    void removeReferenceImage();
    void removeLastFrameImage();
    void removeReferenceVideo();
    void showWarning(const QString& message);
    void hideWarning();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Slot { referenceImage, lastFrame, referenceVideo };
    QCoro::Task<> pick(Slot slot);
    void sync();
    void syncJob();
    void syncComposer();
    void layoutBody();
    // The editor changed: the composer is set again at the next sync.
    void rebuild();
    // What the controller shows on this page changed.
    void jobChanged();
    bool isVideo() const { return m_kind == GenerationKind::video; }

    GenerationKind m_kind;
    QPointer<GenerationController> m_controller;
    FileDownloadService* m_downloads;
    std::shared_ptr<ComposerFilePicker> m_picker;
    ViewSync m_sync;
    SessionScope m_scope;

    GenerationComposerState m_editor;
    bool m_jobDirty = true;
    bool m_editorDirty = true;
    // The result the job view shows.
    std::optional<GenerationResult> m_shownResult;

    QWidget* m_body;
    GenerationJobView* m_jobView = nullptr;
    QWidget* m_hero = nullptr;
    GenerationProgressNotice* m_notice = nullptr;
    GenerationComposer* m_composer;
    VoiceInput* m_voice;
    QPointer<GenerationWarningToast> m_toast;
    Timer m_warningTimer;
};

}  // namespace vorlane
