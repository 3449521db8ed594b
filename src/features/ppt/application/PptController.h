#pragma once

#include "features/ppt/domain/PptTemplateItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <boost/json.hpp>

#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class ChatApi;
class FileApi;
class PptApi;

// The slides studio: the template catalogue, the user's own templates and the current run.
// Without a slide service it runs on eight demonstration templates and sends nothing.
// Emits changed() after every change; failures become texts in errorMessage().
class PptController : public QObject {
    Q_OBJECT

public:
    // Every service may be null (no backend); they must outlive the controller.
    PptController(PptApi* ppt, ChatApi* chat, FileApi* files, QObject* parent = nullptr);
    ~PptController() override;

    PptPhase phase() const { return m_phase; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString outline() const { return m_outline; }
    QString resultUrl() const { return m_resultUrl; }
    QList<PptTemplateItem> templates() const { return m_templates; }
    QList<PptTemplateItem> customTemplates() const { return m_customTemplates; }
    bool uploadingTemplate() const { return m_uploadingTemplate; }

    // Loads the catalogue and the user's own templates; a call during a load is dropped.
    // Never fails: a failure keeps the lists and sets "PPT选项或模板加载失败".
    QCoro::Task<> load();
    // Abandons any run and shows the empty editor.
    void showEditor();
    // Forgets the signed-in user's templates and resets the studio; nothing without a slide
    // service.
    void clearRemoteState();
    // Abandons any run and releases the listeners.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void seedTemplates();
    QList<PptTemplateItem> parseTemplates(const boost::json::object& page) const;

    PptApi* m_ppt = nullptr;
    ChatApi* m_chat = nullptr;
    FileApi* m_files = nullptr;
    PptPhase m_phase = PptPhase::idle;
    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    QString m_outline;
    QString m_resultUrl;
    QString m_taskId;
    QList<PptTemplateItem> m_templates;
    QList<PptTemplateItem> m_customTemplates;
    bool m_uploadingTemplate = false;
    // Every increment makes the run in flight stale.
    int m_runId = 0;
    // Raised by clearRemoteState and dispose: answers of loads started before are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
