/*
 * Runs slide generations and manages the user's templates through a repository, keeping the
 * outcome in one state struct that changed() announces. A generation goes from document uploads to
 * the outline and the deck request, and polls only when that answer carries no address. A
 * coroutine may resume after a sign-out or after the controller is gone, so the ones that write
 * state take a session guard and test it after an await before they touch members. Generations
 * also compare a run number, so showEditor() can drop a run while template work goes on.
 */
#include "features/ppt/application/PptController.h"

#include "core/async/TimerSource.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/dto/DtoFields.h"
#include "features/ppt/domain/PptRepository.h"

#include <chrono>
#include <utility>

namespace vorlane {

using namespace std::chrono_literals;

namespace {

// Bounds both waits, for the deck and for a template's processing. With the interval below, 90
// polls add up to 180 seconds of pauses, plus the time the requests take.
constexpr int kMaxPolls = 90;
constexpr auto kPollInterval = 2000ms;

// A stale run stops where it stands; the error is never shown.
struct StaleRun {};

// "fail" and "error" match inside a longer text, so "FAILED" counts, while "3" must be the whole
// text: "13" is no failure. Any other status, an empty one included, keeps poll() asking.
bool deckFailed(const QString& status) {
    const QString lower = status.toLower();
    return lower.contains(u"fail") || lower.contains(u"error") || lower == u"3";
}

// A task id of an answer: none, or a well-formed id.
void requireTaskId(const QString& taskId) {
    if (!taskId.isEmpty() && !dto::isWellFormedId(taskId))
        throw FormatException(QStringLiteral("PPT response has no valid task ID."));
}

// Says only that polling can stop, not that the upload worked; the caller asks completed() for
// that. Whole texts are compared in upper case, so "success" ends the wait, while "processing" or
// an empty status does not.
bool uploadFinal(const QString& status) {
    const QString upper = status.toUpper();
    return upper == u"SUCCESS" || upper == u"COMPLETED" || upper == u"2" || upper == u"FAILED" ||
           upper == u"FAIL" || upper == u"ERROR" || upper == u"3";
}

}  // namespace

// initialState() reads m_repository, so that member must stay declared ahead of m_state in the
// class.
PptController::PptController(std::shared_ptr<PptRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(initialState()) {
    Q_ASSERT(m_repository);
}

PptController::~PptController() = default;

// Serves both the constructor and clearRemoteState(), so a sign-out returns to the same start: the
// repository's initial templates, no custom ones, phase idle and no work marked as running.
PptController::SessionState PptController::initialState() const {
    SessionState state;
    state.templates = m_repository->initialTemplates();
    return state;
}

QCoro::Task<> PptController::load() {
    if (m_state.loading) co_return;
    // The coroutine holds its own reference, so the repository outlives the awaits even if the
    // controller is destroyed meanwhile.
    const std::shared_ptr<PptRepository> repository = m_repository;
    std::optional<QCoro::Task<PptCatalogue>> request = repository->catalogue();
    // A built-in catalogue has nothing to load.
    if (!request) co_return;
    const auto guard = m_session.guard();
    // Set before the first await, so a second call returns at the top. The exits on a failed guard
    // leave it alone, because a sign-out has already replaced the whole state.
    m_state.loading = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();

    bool failed = false;
    PptCatalogue catalogue;
    try {
        catalogue = co_await std::move(*request);
    } catch (...) {
        // Only a local is written here: members may not be touched until the guard below has been
        // tested.
        failed = true;
    }
    // Signed out meanwhile: the answer belongs to the previous session.
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("PPT选项或模板加载失败");
    } else {
        QList<PptTemplateItem> custom;
        try {
            // Fetched before any list is stored, so listeners see both lists change with one
            // changed(). This is a further await, so the guard is tested again after it.
            custom = co_await currentCustomTemplates(guard);
        } catch (...) {
            // Without the user's own templates the catalogue still shows.
        }
        if (!guard) co_return;
        m_state.customTemplates = std::move(custom);
        m_state.templates = std::move(catalogue.templates);
        m_state.seededCatalogue = catalogue.seeded;
    }
    m_state.loading = false;
    Q_EMIT changed();
}

QCoro::Task<QList<PptTemplateItem>> PptController::currentCustomTemplates(
    SessionScope::Guard guard) {
    const std::shared_ptr<PptRepository> repository = m_repository;
    for (;;) {
        // The mark must precede the request. If a template is deleted while the answer is under
        // way, the answer may still list it; the revision then differs from the mark and the loop
        // asks again. The guard is tested before the revision, since m_state may be gone or
        // replaced by then.
        const quint64 asked = m_state.customRevision.mark();
        QList<PptTemplateItem> custom = co_await repository->customTemplates();
        // After a sign-out the caller drops the answer.
        if (!guard || !m_state.customRevision.changedSince(asked)) co_return custom;
    }
}

// An object's keys are tried in order and blank ones passed over: a blank "url" with "fileUrl" set
// to "a.pdf" gives "a.pdf". Null, numbers and arrays give "".
QString PptController::fileUrl(const boost::json::value& raw) {
    if (raw.is_string()) return json::toQString(raw.get_string()).trimmed();
    if (const auto* object = raw.if_object()) {
        for (const char* key : {"url", "fileUrl", "ossUrl", "path"}) {
            const QString value = json::textOr(*object, key).trimmed();
            if (!value.isEmpty()) return value;
        }
    }
    return {};
}

// The trimmed prompt and the mode name each go out under two keys. A missing task or template id
// leaves its key out instead of sending an empty text.
boost::json::object PptController::deckBody(const PptGenerateRequest& request,
                                            const QString& taskId,
                                            const std::optional<QString>& templateId) {
    const boost::json::string prompt = json::fromQString(request.prompt.trimmed());
    const boost::json::string mode = json::fromQString(pptModeName(request.mode));
    boost::json::object body;
    body["prompt"] = prompt;
    body["prePolishPrompt"] = prompt;
    body["model"] = "docmee";
    body["slideCount"] = request.slideCount;
    body["language"] = json::fromQString(request.language);
    body["generationType"] = mode;
    body["textMode"] = mode;
    body["format"] = "pptx";
    body["textAmount"] = json::fromQString(QStringLiteral("适中"));
    body["audience"] = json::fromQString(request.audience);
    body["exportAs"] = "pptx";
    if (!taskId.isEmpty()) body["taskId"] = json::fromQString(taskId);
    if (templateId && !templateId->isEmpty()) body["templateId"] = json::fromQString(*templateId);
    return body;
}

QCoro::Task<> PptController::generate(PptGenerateRequest request) {
    if (running()) co_return;
    // The new number makes earlier runs stale. If run 4 still awaits an answer when showEditor()
    // moves the number to 5 and the next generation takes 6, run 4 compares 4 with 6 on resuming
    // and stops.
    const quint64 run = ++m_runId;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    m_state.resultUrl.clear();
    m_state.outline.clear();
    m_state.phase = PptPhase::outlining;
    Q_EMIT changed();

    const std::shared_ptr<PptRepository> repository = m_repository;
    if (repository->simulatesRuns()) {
        co_await simulateRun(request.prompt.trimmed(), run, guard);
        co_return;
    }
    // The built-in stand-ins of an empty catalogue are no templates of the server.
    std::optional<QString> templateId = request.templateId;
    if (templateId && m_state.seededCatalogue) {
        for (const auto& item : m_state.templates) {
            if (item.id == *templateId) {
                templateId.reset();
                break;
            }
        }
    }
    bool failed = false;
    try {
        const QStringList fileUrls = co_await uploadFiles(std::exchange(request.fileBytes, {}),
                                                          request.fileNames, run, guard);
        if (!current(this, run, guard)) co_return;

        const PptOutlineDto outline = co_await repository->createOutline(
            pptModeType(request.mode), request.prompt.trimmed(), fileUrls, request.language,
            request.scene, request.audience);
        if (!current(this, run, guard)) co_return;
        // Stored before the id check, so the outline stays readable even when a malformed task id
        // then fails the run.
        m_state.outline = outline.markdown;
        // An outline without a task sends none; one whose task is no id fails the run.
        requireTaskId(outline.taskId);
        m_state.taskId = outline.taskId;
        m_state.phase = PptPhase::generating;
        Q_EMIT changed();

        PptGenerationDto deck =
            co_await repository->generate(deckBody(request, outline.taskId, templateId));
        if (!current(this, run, guard)) co_return;
        requireTaskId(deck.taskId);
        // The deck's own id replaces the outline's; an empty one keeps the outline's id for
        // polling.
        if (!deck.taskId.isEmpty()) m_state.taskId = deck.taskId;
        m_state.resultUrl = deck.pptUrl;
        // An address in the deck answer skips polling. With neither an address nor a task id there
        // is nothing to ask after, and the empty result fails the run below.
        if (m_state.resultUrl.isEmpty() && !m_state.taskId.isEmpty()) {
            deck = co_await poll(m_state.taskId, run, guard);
            if (!current(this, run, guard)) co_return;
            m_state.resultUrl = deck.pptUrl;
        }
        if (m_state.resultUrl.isEmpty()) {
            throw StateException(deck.message.isEmpty() ? QStringLiteral("PPT生成结果为空")
                                                        : deck.message);
        }
        m_state.phase = PptPhase::completed;
    } catch (...) {
        // Failed requests, malformed ids, timeouts and StaleRun all end here. The check that
        // follows tells them apart: a stale run returns before it can mark the newer state as
        // failed.
        failed = true;
    }
    if (!current(this, run, guard)) co_return;
    if (failed) {
        m_state.phase = PptPhase::failed;
        m_state.errorMessage = QStringLiteral("PPT生成失败，请稍后重试");
    }
    Q_EMIT changed();
}

// Plays a run with timed steps, 1.5 seconds in all, and no requests. It ends completed with an
// empty resultUrl, so a completed phase alone does not promise an address.
QCoro::Task<> PptController::simulateRun(QString prompt, quint64 run, SessionScope::Guard guard) {
    co_await TimerSource::current().delay(600ms);
    if (!current(this, run, guard)) co_return;
    m_state.outline = QStringLiteral("# ") + prompt +
                      QStringLiteral("\n\n## 核心问题\n## 分析与洞察\n## 行动建议");
    m_state.phase = PptPhase::generating;
    Q_EMIT changed();
    co_await TimerSource::current().delay(900ms);
    if (!current(this, run, guard)) co_return;
    m_state.phase = PptPhase::completed;
    Q_EMIT changed();
}

QCoro::Task<QStringList> PptController::uploadFiles(QList<QByteArray> fileBytes,
                                                    QStringList fileNames, quint64 run,
                                                    SessionScope::Guard guard) {
    const std::shared_ptr<PptRepository> repository = m_repository;
    QStringList urls;
    // Documents go up one at a time, so the addresses keep their order. An answer without an
    // address is skipped, so three documents may yield two addresses, while an upload that throws
    // ends the whole run.
    for (qsizetype i = 0; i < fileBytes.size(); ++i) {
        // With three documents and two names, the third is sent as "ppt-source-2".
        const QString name =
            i < fileNames.size() ? fileNames.at(i) : QStringLiteral("ppt-source-%1").arg(i);
        // The bytes go with the upload: the run keeps none of them.
        const boost::json::value answer =
            co_await repository->uploadSource(std::exchange(fileBytes[i], {}), name);
        if (!current(this, run, guard)) throw StaleRun{};
        const QString url = fileUrl(answer);
        if (!url.isEmpty()) urls << url;
    }
    co_return urls;
}

// The task id is taken by value because showEditor() clears m_state.taskId while this coroutine
// may be waiting.
QCoro::Task<PptGenerationDto> PptController::poll(QString taskId, quint64 run,
                                                  SessionScope::Guard guard) {
    const std::shared_ptr<PptRepository> repository = m_repository;
    for (int attempt = 0; attempt < kMaxPolls; ++attempt) {
        // The pause comes first, so the first status request goes out two seconds after the deck's
        // answer. The run is checked after the pause too, which spares a stale run the request.
        co_await TimerSource::current().delay(kPollInterval);
        if (!current(this, run, guard))
            throw StateException(QStringLiteral("PPT generation cancelled."));
        PptGenerationDto status = co_await repository->status(taskId);
        if (!current(this, run, guard)) throw StaleRun{};
        // The address is looked at before the status text, so an answer that carries one ends the
        // polling well whatever its status says.
        if (!status.pptUrl.isEmpty()) co_return status;
        if (deckFailed(status.status)) throw StateException(status.message);
    }
    throw TimeoutException(QStringLiteral("PPT generation timed out."));
}

// Moving the run number stops a run at its next check, and the idle phase lets generate() start
// again at once. The session goes on, so a load or a template upload under way still finishes, and
// the template lists stay.
void PptController::showEditor() {
    ++m_runId;
    m_state.phase = PptPhase::idle;
    m_state.errorMessage.reset();
    m_state.resultUrl.clear();
    m_state.outline.clear();
    m_state.taskId.clear();
    Q_EMIT changed();
}

// Touches no state, so it needs no guard; the local reference keeps the repository alive until the
// text arrives.
QCoro::Task<QString> PptController::transcribeAudio(QByteArray bytes) {
    const std::shared_ptr<PptRepository> repository = m_repository;
    co_return co_await repository->transcribeAudio(std::move(bytes));
}

QCoro::Task<bool> PptController::uploadCustomTemplate(QByteArray bytes, QString fileName) {
    if (!m_repository->holdsUserData() || m_state.uploadingTemplate) co_return false;
    // Refused before the uploading flag is set, so this exit has no flag to clear.
    if (bytes.isEmpty()) {
        m_state.errorMessage = QStringLiteral("自定义模板上传失败");
        Q_EMIT changed();
        co_return false;
    }
    const std::shared_ptr<PptRepository> repository = m_repository;
    const auto guard = m_session.guard();
    m_state.uploadingTemplate = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();

    bool uploaded = false;
    try {
        PptTemplateUploadStatusDto status =
            co_await repository->uploadTemplate(std::move(bytes), std::move(fileName));
        if (!guard) co_return false;
        // Every status request asks after the upload's own task.
        const QString taskId = status.taskId;
        // Without a task id there is nothing to poll, so such an answer is accepted only when it
        // is already complete.
        if (!status.completed() && taskId.isEmpty())
            throw StateException(QStringLiteral("No upload task."));
        // Skipped when the first answer is already final. Running out of polls is not handled
        // here; the completed() test after the loop decides.
        for (int attempt = 0; !uploadFinal(status.status) && attempt < kMaxPolls; ++attempt) {
            co_await TimerSource::current().delay(kPollInterval);
            if (!guard) co_return false;
            status = co_await repository->templateUploadStatus(taskId);
            if (!guard) co_return false;
        }
        if (!status.completed()) throw StateException(status.message);
        QList<PptTemplateItem> custom = co_await currentCustomTemplates(guard);
        if (!guard) co_return false;
        m_state.customTemplates = std::move(custom);
        // A load() that asked for the list before this point may bring one without the new
        // template; the bump makes it ask again.
        m_state.customRevision.bump();
        uploaded = true;
    } catch (...) {
    }
    // Also reached after an exception, so the guard is tested once more. After a sign-out the
    // uploading flag belongs to the new state, perhaps to a new upload, and must not be cleared
    // here.
    if (!guard) co_return false;
    if (!uploaded) m_state.errorMessage = QStringLiteral("自定义模板上传失败");
    m_state.uploadingTemplate = false;
    Q_EMIT changed();
    co_return uploaded;
}

QCoro::Task<> PptController::renameCustomTemplate(PptTemplateItem item, QString name) {
    // Trimmed before the test, so a name of spaces only counts as empty and sends no request.
    name = name.trimmed();
    if (!m_repository->holdsUserData() || item.recordId.isEmpty() || name.isEmpty()) co_return;
    const std::shared_ptr<PptRepository> repository = m_repository;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->renameTemplate(item.recordId, name);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("模板重命名失败");
    } else {
        // The list changes only after the server has accepted the name. Entries are matched by
        // recordId, and the first match is rebuilt from the caller's item.
        for (auto& entry : m_state.customTemplates) {
            if (entry.recordId == item.recordId) {
                entry = item.copyWith(name);
                break;
            }
        }
        // Bumped even when no entry matched, since a list still being fetched may carry the old
        // name.
        m_state.customRevision.bump();
    }
    Q_EMIT changed();
}

QCoro::Task<> PptController::deleteCustomTemplate(PptTemplateItem item) {
    if (!m_repository->holdsUserData() || item.recordId.isEmpty()) co_return;
    const std::shared_ptr<PptRepository> repository = m_repository;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->deleteTemplate(item.recordId);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        m_state.errorMessage = QStringLiteral("模板删除失败");
    } else {
        // Removes each entry with this record; finding none is no error, as the list may have
        // changed during the request.
        m_state.customTemplates.removeIf(
            [&](const PptTemplateItem& entry) { return entry.recordId == item.recordId; });
        m_state.customRevision.bump();
    }
    Q_EMIT changed();
}

QCoro::Task<QString> PptController::downloadCustomTemplate(PptTemplateItem item) {
    if (!m_repository->holdsUserData() || item.recordId.isEmpty()) co_return QString();
    const std::shared_ptr<PptRepository> repository = m_repository;
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    QString url;
    bool failed = false;
    try {
        url = co_await repository->templateDownloadUrl(item.recordId);
    } catch (...) {
        failed = true;
    }
    // A sign-out during the request gives "" without an error text, so the previous user's failure
    // does not show in the new state.
    if (!guard) co_return QString();
    if (failed) {
        m_state.errorMessage = QStringLiteral("模板下载链接获取失败");
        Q_EMIT changed();
        co_return QString();
    }
    co_return url;
}

void PptController::clearRemoteState() {
    // Templates that are no user's stay.
    if (!m_repository->holdsUserData()) return;
    // The session ends before the state is replaced, so suspended coroutines find their guard
    // failed and cannot write the old user's data into the fresh state.
    m_session.end();
    ++m_runId;
    m_state = initialState();
    Q_EMIT changed();
}

// Unlike clearRemoteState(), this leaves the state as it is and emits nothing. disconnect()
// without arguments cuts everything connected to this object's signals.
void PptController::dispose() {
    ++m_runId;
    m_session.end();
    disconnect();
}

}  // namespace vorlane
