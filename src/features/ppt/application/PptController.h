#pragma once

#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/network/dto/PptGenerationDto.h"
#include "core/text/SetText.h"
#include "features/ppt/domain/PptMode.h"
#include "features/ppt/domain/PptTemplateItem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class PptRepository;

// What one generation asks for.
struct PptGenerateRequest {
    QString audience;
    // The source documents and their names, in the same order.
    QList<QByteArray> fileBytes;
    QStringList fileNames;
    QString language;
    PptMode mode = PptMode::smart;
    QString prompt;
    QString scene;
    int slideCount = 12;
    std::optional<QString> templateId;
};

// The slides studio: the template catalogue, the user's own templates and the current run, over
// the repository it is given (the demonstration's has eight built-in templates and plays its
// runs in the client). Emits changed() after every change; failures become texts in
// errorMessage().
class PptController : public QObject, public SessionController {
    Q_OBJECT

public:
    explicit PptController(std::shared_ptr<PptRepository> repository, QObject* parent = nullptr);
    ~PptController() override;

    PptPhase phase() const { return m_state.phase; }
    bool loading() const { return m_state.loading; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    // The error text with the serial of its setting.
    const SetText& errorText() const { return m_state.errorMessage; }
    QString outline() const { return m_state.outline; }
    QString resultUrl() const { return m_state.resultUrl; }
    QList<PptTemplateItem> templates() const { return m_state.templates; }
    QList<PptTemplateItem> customTemplates() const { return m_state.customTemplates; }
    bool uploadingTemplate() const { return m_state.uploadingTemplate; }
    // True while an outline or a deck is being made.
    bool running() const {
        return m_state.phase == PptPhase::outlining || m_state.phase == PptPhase::generating;
    }

    // Loads the catalogue and the user's own templates; a call during a load is dropped. The
    // user's templates are asked for again when their answer arrives after an upload, a rename
    // or a deletion made meanwhile.
    // Never fails: a failure keeps the lists and sets "PPT选项或模板加载失败". Nothing for a
    // built-in catalogue.
    QCoro::Task<> load();
    // Runs one generation: the documents, the outline, the deck and its polls. Ignored while one
    // runs. Never fails: a failure, also an outline or deck answer whose task id is present but
    // not well-formed (dto::isWellFormedId), sets the phase failed and "PPT生成失败，请稍后重试".
    QCoro::Task<> generate(PptGenerateRequest request);
    // Abandons any run and shows the empty editor.
    void showEditor();
    // The text of a WAV recording; failures reach the caller.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes);

    // Uploads a template file and waits for its processing, then reloads the user's templates.
    // True only when that happened; a failure sets "自定义模板上传失败". Nothing (false) without
    // a server or while an upload runs.
    QCoro::Task<bool> uploadCustomTemplate(QByteArray bytes, QString fileName);
    // Renames with the trimmed name; nothing for a blank name or a template with no record.
    QCoro::Task<> renameCustomTemplate(PptTemplateItem item, QString name);
    QCoro::Task<> deleteCustomTemplate(PptTemplateItem item);
    // The template's download address; "" when there is none or the request failed.
    QCoro::Task<QString> downloadCustomTemplate(PptTemplateItem item);

    // The address in a document upload's answer: a text, or the first non-blank of "url",
    // "fileUrl", "ossUrl" and "path"; "" when none.
    static QString fileUrl(const boost::json::value& raw);
    // The deck request's body.
    static boost::json::object deckBody(const PptGenerateRequest& request, const QString& taskId,
                                        const std::optional<QString>& templateId);

    // SessionController: the first load is load.
    QCoro::Task<> firstLoad() override { return load(); }
    // Forgets the signed-in user's templates and resets the studio; nothing when the templates
    // are no user's.
    void clearRemoteState() override;
    // Abandons the work in flight and drops every listener.
    void dispose() override;

Q_SIGNALS:
    void changed();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        PptPhase phase = PptPhase::idle;
        bool loading = false;
        SetText errorMessage;
        QString outline;
        QString resultUrl;
        QString taskId;
        QList<PptTemplateItem> templates;
        // The templates are the built-in ones standing in for an empty catalogue.
        bool seededCatalogue = false;
        QList<PptTemplateItem> customTemplates;
        bool uploadingTemplate = false;
        // Moved by each upload, rename and deletion of the user's templates.
        ListRevision customRevision;
    };

    SessionState initialState() const;
    // The user's templates, asked again while the client changed them before the answer came.
    QCoro::Task<QList<PptTemplateItem>> currentCustomTemplates(SessionScope::Guard guard);
    QCoro::Task<> simulateRun(QString prompt, quint64 run, SessionScope::Guard guard);
    QCoro::Task<QStringList> uploadFiles(QList<QByteArray> fileBytes, QStringList fileNames,
                                         quint64 run, SessionScope::Guard guard);
    QCoro::Task<PptGenerationDto> poll(QString taskId, quint64 run, SessionScope::Guard guard);
    // Static, so that nothing of a controller gone meanwhile is read before its guard fails.
    static bool current(const PptController* self, quint64 run, const SessionScope::Guard& guard) {
        return guard && self->m_runId == run;
    }

    std::shared_ptr<PptRepository> m_repository;
    SessionState m_state;
    // Numbers the runs; a run whose number is no longer this one is stale.
    quint64 m_runId = 0;
    SessionScope m_session;
};

}  // namespace vorlane
