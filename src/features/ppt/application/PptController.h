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

class PptRepository;

// The slides studio: the template catalogue, the user's own templates and the current run, over
// the repository it is given (the demonstration's has eight built-in templates). Emits changed()
// after every change; failures become texts in errorMessage().
class PptController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit PptController(std::shared_ptr<PptRepository> repository, QObject* parent = nullptr);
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
    // Never fails: a failure keeps the lists and sets "PPT选项或模板加载失败". Nothing for a
    // built-in catalogue.
    QCoro::Task<> load();
    // Shows the empty editor.
    void showEditor();

    // SessionController: the first load is load.
    QCoro::Task<> firstLoad() override { return load(); }
    // Forgets the signed-in user's templates and resets the studio; nothing when the templates
    // are no user's.
    void clearRemoteState() override;
    // Abandons the loads in flight and drops every listener.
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
        QList<PptTemplateItem> templates;
        QList<PptTemplateItem> customTemplates;
        bool uploadingTemplate = false;
    };

    SessionState initialState() const;

    std::shared_ptr<PptRepository> m_repository;
    SessionState m_state;
    SessionScope m_session;
};

}  // namespace vorlane
