#include "features/employees/application/GenerationController.h"

#include "core/json/Json.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/data/DemoGenerationRepository.h"

#include <QRegularExpression>
#include <QUrl>

namespace vorlane {

namespace {

constexpr GenerationKind kKinds[] = {GenerationKind::image, GenerationKind::video};

QString historyTitle(const QString& text) {
    constexpr qsizetype limit = 18;
    if (text.size() <= limit) return text;
    // Never cut a surrogate pair in half.
    const qsizetype cut = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

// The first of the status keys that has a value, lower-cased; "" when none has.
QString findStatus(const boost::json::object& record) {
    for (const char* key : {"materialStatus", "status", "state", "taskStatus"}) {
        if (const auto value = json::optText(record, key)) return value->toLower();
    }
    return QString();
}

bool looksLikeMediaUrl(const QString& text) {
    if (text.startsWith(u"http://") || text.startsWith(u"https://") || text.startsWith(u'/')) {
        return true;
    }
    static const QRegularExpression extension(
        QStringLiteral("\\.(png|jpe?g|webp|gif|mp4|mov|webm|m4v)$"));
    const QUrl url(text, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path() : text;
    return extension.match(path.toLower()).hasMatch();
}

bool isDone(const QString& status) {
    return status.contains(u"success") || status.contains(u"complete") || status == u"2";
}

const QString kLoadFailed = QStringLiteral("生成记录加载失败");

std::shared_ptr<GenerationRepository> makeRepository(CompletionApi* completions,
                                                     MaterialApi* materials) {
    if (completions && materials) {
        return std::make_shared<ApiGenerationRepository>(completions, materials);
    }
    return std::make_shared<DemoGenerationRepository>();
}

}  // namespace

GenerationController::GenerationController(ChatApi* chat, CompletionApi* completions,
                                           FileApi* files, MaterialApi* materials,
                                           StorageApi* storage, QObject* parent)
    : QObject(parent),
      m_chat(chat),
      m_files(files),
      m_storage(storage),
      m_repository(makeRepository(completions, materials)),
      m_state(initialState()) {}

GenerationController::~GenerationController() = default;

GenerationController::SessionState GenerationController::initialState() const {
    SessionState state;
    for (GenerationKind kind : kKinds) {
        state.kinds[size_t(kind)].jobs = m_repository->initialJobs(kind);
    }
    return state;
}

std::optional<QString> GenerationController::findMediaUrl(const boost::json::value* value,
                                                          int depth) const {
    if (depth > 8 || value == nullptr) return std::nullopt;
    if (const auto* s = value->if_string()) {
        const QString text = json::toQString(*s).trimmed();
        if (!looksLikeMediaUrl(text)) return std::nullopt;
        return m_repository->resolveMediaUrl(text);
    }
    if (const auto* list = value->if_array()) {
        for (const auto& element : *list) {
            if (auto found = findMediaUrl(&element, depth + 1)) return found;
        }
        return std::nullopt;
    }
    if (const auto* object = value->if_object()) {
        for (const char* key :
             {"localUrl", "url", "videoUrl", "imageUrl", "originalUrl", "output"}) {
            if (auto found = findMediaUrl(object->if_contains(key), depth + 1)) return found;
        }
        for (const auto& entry : *object) {
            if (auto found = findMediaUrl(&entry.value(), depth + 1)) return found;
        }
    }
    return std::nullopt;
}

GenerationJob GenerationController::jobFromRecord(GenerationKind kind,
                                                  const boost::json::object& record) {
    const QString prompt =
        json::optText(record, "prompt")
            .value_or(json::optText(record, "originalPrompt").value_or(QString()));
    const QString status = findStatus(record);
    GenerationJob job;
    job.kind = kind;
    if (auto id = json::optText(record, "id")) {
        job.id = *id;
    } else if (auto taskId = json::optText(record, "taskId")) {
        job.id = *taskId;
    } else {
        job.id = QStringLiteral("remote-%1").arg(++m_sequence);
    }
    if (const auto sessionName = json::optText(record, "sessionName")) {
        job.title = *sessionName;
    } else {
        job.title = historyTitle(prompt.isEmpty() ? QStringLiteral("未命名任务") : prompt);
    }
    job.prompt = prompt;
    const bool failed = status.contains(u"fail") || status == u"3";
    job.phase = failed           ? GenerationPhase::failed
                : isDone(status) ? GenerationPhase::completed
                                 : GenerationPhase::generating;
    job.progress = isDone(status) ? 1.0 : 0.4;
    job.ratio = QStringLiteral("1:1");
    job.quality = kind == GenerationKind::image ? QStringLiteral("1K") : QStringLiteral("普清480p");
    const boost::json::value whole(record);
    job.mediaUrl = findMediaUrl(&whole);
    job.taskId = json::optText(record, "taskId");
    return job;
}

QCoro::Task<> GenerationController::loadHistories() {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    if (m_state.errorMessage) {
        m_state.errorMessage.reset();
        Q_EMIT changed();
    }
    for (GenerationKind kind : kKinds) {
        std::optional<boost::json::array> records;
        bool failed = false;
        try {
            records = co_await repository->historyRecords(kind);
        } catch (...) {
            failed = true;
        }
        // Signed out meanwhile: the answer belongs to the previous session.
        if (!guard) co_return;
        if (failed) {
            // The kind keeps its list; the other kind still loads.
            m_state.errorMessage = kLoadFailed;
            Q_EMIT changed();
            continue;
        }
        if (!records) continue;
        QList<GenerationJob> jobs;
        for (const auto& element : *records) {
            if (const auto* record = element.if_object()) jobs.append(jobFromRecord(kind, *record));
        }
        of(kind).jobs = std::move(jobs);
        Q_EMIT jobsReset(kind);
        Q_EMIT changed();
        if (!guard) co_return;
    }
}

void GenerationController::clearRemoteState() {
    // The demonstration has no signed-in user's jobs to forget.
    if (m_repository->isLocal()) return;
    m_session.end();
    m_state = initialState();
    for (GenerationKind kind : kKinds) Q_EMIT jobsReset(kind);
    Q_EMIT changed();
}

void GenerationController::dispose() {
    m_session.end();
    m_state.progressTimers.clear();
    disconnect();
}

}  // namespace vorlane
