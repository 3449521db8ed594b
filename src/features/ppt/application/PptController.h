#pragma once

#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "features/ppt/domain/PptTemplateItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatApi;
class FileApi;
class PptApi;
class PptRepository;

// The slides studio: the template catalogue, the user's own templates and the current run.
// Without a slide service it runs on the demonstration repository's eight templates and sends
// nothing. Emits changed() after every change; failures become texts in errorMessage().
class PptController : public QObject, public SessionController {
    Q_OBJECT

public:
    // Every service may be null (no backend); they must outlive the controller.
    PptController(PptApi* ppt, ChatApi* chat, FileApi* files, QObject* parent = nullptr);
    ~PptController() override;

    PptPhase phase() const { return m_state.phase; }
    bool loading() const { return m_state.loading; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    QString outline() const { return m_state.outline; }
    QString resultUrl() const { return m_state.resultUrl; }
    QList<PptTemplateItem> templates() const { return m_state.templates; }
    QList<PptTemplateItem> customTemplates() const { return m_state.customTemplates; }
    bool uploadingTemplate() const { return m_state.uploadingTemplate; }

    // Loads the catalogue and the user's own templates; a call during a load is dropped.
    // Never fails: a failure keeps the lists and sets "PPT选项或模板加载失败". Nothing in
    // demonstration mode.
    QCoro::Task<> load();
    // Abandons any run and shows the empty editor.
    void showEditor();

    // SessionController: the first load is load.
    QCoro::Task<> firstLoad() override { return load(); }
    // Forgets the signed-in user's templates and resets the studio; nothing in demonstration
    // mode.
    void clearRemoteState() override;
    // Abandons any run and the loads in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        PptPhase phase = PptPhase::idle;
        bool loading = false;
        std::optional<QString> errorMessage;
        QString outline;
        QString resultUrl;
        QString taskId;
        QList<PptTemplateItem> templates;
        QList<PptTemplateItem> customTemplates;
        bool uploadingTemplate = false;
    };

    SessionState initialState() const;

    std::shared_ptr<PptRepository> m_repository;
    ChatApi* m_chat = nullptr;
    FileApi* m_files = nullptr;
    SessionState m_state;
    // Every increment makes the run in flight stale.
    int m_runId = 0;
    SessionScope m_session;
};

}  // namespace vorlane
