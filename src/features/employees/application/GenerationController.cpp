#include "features/employees/application/GenerationController.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/ChatApi.h"
#include "core/network/FileApi.h"
#include "core/network/StorageApi.h"
#include "core/text/Text.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/data/DemoGenerationRepository.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace vorlane {

namespace {

using namespace std::chrono_literals;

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

const QString kDeleteFailed = QStringLiteral("生成记录删除失败");
const QString kStorageLoadFailed = QStringLiteral("素材加载失败，请重试");
const QString kStorageUploadFailed = QStringLiteral("素材上传失败，请重试");
const QString kStorageDeleteFailed = QStringLiteral("素材删除失败，请重试");
const QString kLocalStoragePrefix = QStringLiteral("local-storage-");
const QString kCoffee = QStringLiteral("assets/images/original/generated_coffee.png");

constexpr const char* kMediaKeys[] = {"localUrl", "url",         "videoUrl",
                                      "imageUrl", "originalUrl", "output"};
constexpr const char* kTaskKeys[] = {"taskId", "requestId", "id"};
constexpr const char* kUploadKeys[] = {"url", "fileUrl", "ossUrl", "path"};

constexpr int kDemoTicks = 8;
constexpr int kMaxPolls = 60;

std::shared_ptr<GenerationRepository> makeRepository(CompletionApi* completions,
                                                     MaterialApi* materials) {
    if (completions && materials) {
        return std::make_shared<ApiGenerationRepository>(completions, materials);
    }
    return std::make_shared<DemoGenerationRepository>(completions, materials);
}

// A whole number as the material log numbers its records.
bool isWholeNumber(const QString& id) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    return number.match(id).hasMatch();
}

bool isAddress(boost::json::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

// A "taskId", "requestId" or "id" anywhere, depth first in member order.
std::optional<QString> findKeyedTaskId(const boost::json::value& value) {
    if (const auto* object = value.if_object()) {
        for (const char* key : kTaskKeys) {
            if (auto text = json::optText(*object, key); text && !text->isEmpty()) return text;
        }
        for (const auto& entry : *object) {
            if (auto found = findKeyedTaskId(entry.value())) return found;
        }
    } else if (const auto* list = value.if_array()) {
        for (const auto& element : *list) {
            if (auto found = findKeyedTaskId(element)) return found;
        }
    }
    return std::nullopt;
}

// The first text that is not an address, untrimmed.
std::optional<QString> findBareTaskId(const boost::json::value& value) {
    if (const auto* s = value.if_string()) {
        if (s->empty() || isAddress(*s)) return std::nullopt;
        return json::toQString(*s);
    }
    if (const auto* object = value.if_object()) {
        for (const auto& entry : *object) {
            if (auto found = findBareTaskId(entry.value())) return found;
        }
    } else if (const auto* list = value.if_array()) {
        for (const auto& element : *list) {
            if (auto found = findBareTaskId(element)) return found;
        }
    }
    return std::nullopt;
}

// The address of an uploaded file: a text, or the first named member that is not blank.
std::optional<QString> uploadedUrl(const boost::json::value& result) {
    if (const auto* s = result.if_string()) {
        const QString url = text::trim(json::toQString(*s));
        if (!url.isEmpty()) return url;
        return std::nullopt;
    }
    if (const auto* object = result.if_object()) {
        for (const char* key : kUploadKeys) {
            const QString url = text::trim(json::optText(*object, key).value_or(QString()));
            if (!url.isEmpty()) return url;
        }
    }
    return std::nullopt;
}

// A list of one text, moved in (an initializer list would copy it).
boost::json::array listOf(boost::json::string text) {
    boost::json::array list;
    list.emplace_back(std::move(text));
    return list;
}

bool isFailedStatus(const QString& status) {
    return status.contains(u"fail") || status.contains(u"error") || status == u"3";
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
        const QString url = text::trim(json::toQString(*s));
        if (!looksLikeMediaUrl(url)) return std::nullopt;
        try {
            return m_repository->resolveMediaUrl(url);
        } catch (const FormatException&) {
            return std::nullopt;  // not an address: the search goes on
        }
    }
    if (const auto* list = value->if_array()) {
        for (const auto& element : *list) {
            if (auto found = findMediaUrl(&element, depth + 1)) return found;
        }
        return std::nullopt;
    }
    if (const auto* object = value->if_object()) {
        for (const char* key : kMediaKeys) {
            if (auto found = findMediaUrl(object->if_contains(key), depth + 1)) return found;
        }
        // The named keys were searched already; a second walk would find nothing new.
        for (const auto& entry : *object) {
            const bool named = std::any_of(std::begin(kMediaKeys), std::end(kMediaKeys),
                                           [&](const char* key) { return entry.key() == key; });
            if (named) continue;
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
    for (GenerationKind kind : kKinds) {
        std::optional<boost::json::array> records;
        bool failed = false;
        const quint64 load = ++of(kind).historyLoads;
        try {
            records = co_await repository->historyRecords(kind);
        } catch (...) {
            failed = true;
        }
        // Signed out meanwhile: the answer belongs to the previous session.
        if (!guard) co_return;
        // A later load has asked for this kind: its answer counts.
        if (load != of(kind).historyLoads) continue;
        // A failure is swallowed: the kind keeps its list, nothing is shown, the other kind
        // still loads.
        if (failed || !records) continue;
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

const GenerationJob* GenerationController::find(GenerationKind kind, const QString& id) const {
    for (const auto& job : of(kind).jobs) {
        if (job.id == id) return &job;
    }
    return nullptr;
}

template <class Change>
void GenerationController::replace(GenerationKind kind, const QString& id, Change change) {
    auto& jobs = of(kind).jobs;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (jobs.at(i).id != id) continue;
        GenerationJob job = jobs.at(i);
        change(job);
        jobs[i] = std::move(job);
        Q_EMIT jobChanged(kind, id);
        Q_EMIT changed();
        return;
    }
}

std::optional<GenerationJob> GenerationController::activeJobFor(GenerationKind kind) const {
    const auto& active = of(kind).activeJobId;
    if (!active) return std::nullopt;
    if (const GenerationJob* job = find(kind, *active)) return *job;
    return std::nullopt;
}

bool GenerationController::isForegroundGenerating(GenerationKind kind) const {
    const auto job = activeJobFor(kind);
    if (!job || job->id != of(kind).foregroundJobId) return false;
    return job->phase == GenerationPhase::queued || job->phase == GenerationPhase::generating;
}

GenerationController::PageForm GenerationController::pageFormFor(GenerationKind kind) const {
    if (!activeJobFor(kind)) return PageForm::editor;
    if (isForegroundGenerating(kind)) return PageForm::editorWithProgress;
    return PageForm::result;
}

void GenerationController::selectJob(GenerationKind kind, const QString& id) {
    if (!find(kind, id)) return;
    KindState& state = of(kind);
    if (state.activeJobId == id && !state.foregroundJobId) return;
    state.foregroundJobId.reset();
    state.activeJobId = id;
    Q_EMIT changed();
}

void GenerationController::showEditor(GenerationKind kind) {
    KindState& state = of(kind);
    if (!state.activeJobId) return;
    state.activeJobId.reset();
    state.foregroundJobId.reset();
    Q_EMIT changed();
}

void GenerationController::renameJob(GenerationKind kind, const QString& id, const QString& title) {
    const QString trimmed = text::trim(title);
    if (trimmed.isEmpty()) return;
    replace(kind, id, [&](GenerationJob& job) { job.title = trimmed; });
}

QCoro::Task<> GenerationController::deleteJob(GenerationKind kind, QString id) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    m_state.errorMessage.reset();
    if (repository->deletesRecords() && isWholeNumber(id)) {
        bool failed = false;
        try {
            co_await repository->deleteRecord(id);
        } catch (...) {
            failed = true;
        }
        if (!guard) co_return;
        if (failed) {
            m_state.errorMessage = kDeleteFailed;
            Q_EMIT changed();
            co_return;
        }
    }
    m_state.progressTimers.erase(id);
    KindState& state = of(kind);
    if (state.jobs.removeIf([&](const GenerationJob& job) { return job.id == id; }) == 0) {
        co_return;
    }
    if (state.activeJobId == id) state.activeJobId.reset();
    if (state.foregroundJobId == id) state.foregroundJobId.reset();
    Q_EMIT jobsReset(kind);
    Q_EMIT changed();
}

void GenerationController::start(GenerationKind kind, GenerationRequest request) {
    const QString id = QStringLiteral("generation-%1").arg(++m_sequence);
    GenerationJob job;
    job.id = id;
    job.kind = kind;
    job.title = historyTitle(request.prompt);
    job.prompt = request.prompt;
    job.ratio = request.ratio;
    job.quality = request.quality;
    job.durationSeconds = request.durationSeconds;
    job.generateAudio = request.generateAudio;
    KindState& state = of(kind);
    state.jobs.prepend(std::move(job));
    state.activeJobId = id;
    state.foregroundJobId = id;
    Q_EMIT jobsReset(kind);
    Q_EMIT changed();
    if (m_repository->isLocal()) {
        // Held with the progress timers, so that deleting the job cancels the delay too.
        m_state.progressTimers[id] = TimerSource::current().singleShot(
            700ms, [this, kind, id] { startDemonstration(kind, id); });
    } else {
        spawn(runRemote(kind, id, std::move(request)));
    }
}

void GenerationController::startDemonstration(GenerationKind kind, QString id) {
    const GenerationJob* job = find(kind, id);
    if (!job || job->phase != GenerationPhase::queued) {
        m_state.progressTimers.erase(id);
        return;
    }
    replace(kind, id, [](GenerationJob& j) {
        j.phase = GenerationPhase::generating;
        j.progress = 0.0;
    });
    startProgress(kind, id);
}

void GenerationController::startProgress(GenerationKind kind, const QString& id) {
    // The source may run a copy of the callback, so the count lives outside it.
    auto ticks = std::make_shared<int>(0);
    m_state.progressTimers[id] = TimerSource::current().periodic(
        260ms, [this, kind, id, ticks] { progressTick(kind, id, ++*ticks); });
}

void GenerationController::progressTick(GenerationKind kind, QString id, int tick) {
    const GenerationJob* job = find(kind, id);
    if (!job || job->phase != GenerationPhase::generating) {
        m_state.progressTimers.erase(id);
        return;
    }
    if (tick < kDemoTicks) {
        replace(kind, id, [tick](GenerationJob& j) { j.progress = double(tick) / kDemoTicks; });
        return;
    }
    m_state.progressTimers.erase(id);
    if (of(kind).foregroundJobId == id) of(kind).foregroundJobId.reset();
    replace(kind, id, [kind](GenerationJob& j) {
        j.phase = GenerationPhase::completed;
        j.progress = 1.0;
        if (kind == GenerationKind::image) j.mediaAsset = kCoffee;
    });
}

boost::json::string GenerationController::imageDataUrl(const QByteArray& bytes) {
    static constexpr char prefix[] = "data:image/png;base64,";
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::size_t prefixSize = sizeof(prefix) - 1;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    // Written in place: no Base64 copy besides the body's own text.
    boost::json::string out;
    out.resize(prefixSize + (n + 2) / 3 * 4);
    char* o = out.data();
    std::copy_n(prefix, prefixSize, o);
    o += prefixSize;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = alphabet[v >> 6 & 63];
        *o++ = alphabet[v & 63];
    }
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = alphabet[v >> 6 & 63];
        *o++ = '=';
    }
    return out;
}

std::optional<QString> GenerationController::findTaskId(const boost::json::value& value) {
    if (auto keyed = findKeyedTaskId(value)) return keyed;
    return findBareTaskId(value);
}

QCoro::Task<std::optional<QString>> GenerationController::uploadReferenceVideo(QByteArray bytes,
                                                                               QString fileName) {
    if (!m_files) co_return std::nullopt;
    const boost::json::value result = co_await m_files->upload(
        std::move(bytes), QStringLiteral("video/reference"), fileName, QStringLiteral("video"));
    if (auto url = uploadedUrl(result)) co_return url;
    throw FormatException(QStringLiteral("Upload response did not contain a video URL."));
}

QCoro::Task<std::optional<QString>> GenerationController::pollMaterial(GenerationKind kind,
                                                                       QString id, QString taskId) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    for (int n = 1;; ++n) {
        if (n > kMaxPolls) {
            throw TimeoutException(generationKindName(kind) +
                                   QStringLiteral(" generation timed out."));
        }
        co_await TimerSource::current().delay(2s);
        if (!guard || !find(kind, id)) co_return std::nullopt;
        const boost::json::object status = co_await repository->status(kind, taskId);
        if (!guard) co_return std::nullopt;
        const boost::json::value whole(status);
        if (auto url = findMediaUrl(&whole); url && !url->isEmpty()) co_return url;
        if (isFailedStatus(findStatus(status))) {
            throw FormatException(QStringLiteral("Video generation failed."));
        }
        replace(kind, id, [n](GenerationJob& job) { job.progress = 0.16 + double(n) / 75; });
    }
}

QCoro::Task<> GenerationController::runRemote(GenerationKind kind, QString id,
                                              GenerationRequest request) {
    const auto guard = m_session.guard();
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    replace(kind, id, [](GenerationJob& job) {
        job.phase = GenerationPhase::generating;
        job.progress = 0.08;
    });
    std::optional<QString> mediaUrl;
    std::optional<QString> taskId;
    bool failed = false;
    try {
        boost::json::string reference;
        if (request.referenceImageBytes) {
            reference = imageDataUrl(*request.referenceImageBytes);
        } else if (request.referenceImageUrl) {
            reference = json::fromQString(*request.referenceImageUrl);
        }
        boost::json::object body;
        body["prompt"] = json::fromQString(request.prompt);
        if (kind == GenerationKind::image) {
            body["image_size"] = json::fromQString(request.ratio);
            body["quality"] = json::fromQString(request.quality);
            body["batch_size"] = 1;
            body["save_to_oss"] = true;
            body["enable_prompt_optimization"] = false;
            if (!reference.empty()) body["images"] = listOf(std::move(reference));
        } else {
            std::optional<QString> videoUrl = request.referenceVideoUrl;
            if (request.referenceVideoBytes) {
                videoUrl = co_await uploadReferenceVideo(
                    *request.referenceVideoBytes,
                    request.referenceVideoName.value_or(QStringLiteral("reference-video.mp4")));
                if (!guard) co_return;
            }
            body["ratio"] = json::fromQString(request.ratio);
            body["duration"] = std::int64_t(request.durationSeconds);
            body["resolution"] = json::fromQString(request.quality);
            body["generate_audio"] = request.generateAudio;
            body["mode"] = json::fromQString(request.mode);
            if (request.mode == u"first_last_frame") {
                if (!reference.empty()) body["image"] = std::move(reference);
                if (request.lastFrameBytes) {
                    body["last_frame_image"] = imageDataUrl(*request.lastFrameBytes);
                }
            } else if (request.mode == u"reference") {
                if (!reference.empty()) {
                    body["image_urls"] = listOf(std::move(reference));
                }
                if (videoUrl && !videoUrl->isEmpty()) {
                    body["video_urls"] = listOf(json::fromQString(*videoUrl));
                }
            }
        }
        // The picked bytes are no longer needed while the answer is awaited.
        request = GenerationRequest();
        const boost::json::value data = co_await repository->create(kind, std::move(body));
        if (!guard) co_return;
        mediaUrl = findMediaUrl(&data);
        taskId = findTaskId(data);
        if (!mediaUrl && taskId) {
            replace(kind, id, [&](GenerationJob& job) {
                job.taskId = taskId;
                job.progress = 0.16;
            });
            mediaUrl = co_await pollMaterial(kind, id, *taskId);
            if (!guard) co_return;
        }
        if (!mediaUrl || mediaUrl->isEmpty()) {
            throw FormatException(QStringLiteral("Generation response has no media URL."));
        }
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    // A job deleted or cleared meanwhile: the run ends without effect.
    if (!find(kind, id)) co_return;
    of(kind).foregroundJobId.reset();
    if (failed) {
        replace(kind, id, [](GenerationJob& job) { job.phase = GenerationPhase::failed; });
        co_return;
    }
    replace(kind, id, [&](GenerationJob& job) {
        job.phase = GenerationPhase::completed;
        job.progress = 1.0;
        job.mediaUrl = mediaUrl;
        if (taskId) job.taskId = taskId;
    });
}

QCoro::Task<QString> GenerationController::polish(GenerationKind kind, QString prompt) {
    const std::shared_ptr<GenerationRepository> repository = m_repository;
    co_return co_await repository->polish(kind, std::move(prompt));
}

QCoro::Task<QString> GenerationController::transcribeAudio(QByteArray bytes) {
    if (m_chat) co_return co_await m_chat->audioToText(std::move(bytes));
    co_return bytes.isEmpty() ? QString() : QStringLiteral("这是一段语音输入");
}

QCoro::Task<> GenerationController::loadStorageFiles(std::optional<QString> fileType) {
    const auto guard = m_session.guard();
    if (!m_storage) {
        m_state.storageError.reset();
        Q_EMIT changed();
        co_return;
    }
    const quint64 load = ++m_state.storageLoads;
    m_state.loadingStorage = true;
    m_state.storageError.reset();
    Q_EMIT changed();
    std::optional<QList<StorageFileDto>> files;
    try {
        files = co_await m_storage->files(std::move(fileType));
    } catch (...) {
    }
    // Signed out, or a later load has started: that one answers.
    if (!guard || load != m_state.storageLoads) co_return;
    if (files) {
        m_state.storageFiles = std::move(*files);
    } else {
        m_state.storageError = kStorageLoadFailed;
    }
    m_state.loadingStorage = false;
    Q_EMIT changed();
}

QCoro::Task<> GenerationController::uploadStorageFile(QByteArray bytes, QString fileName,
                                                      QString fileType) {
    const auto guard = m_session.guard();
    m_state.storageError.reset();
    if (!m_files || !m_storage) {
        StorageFileDto file;
        file.id = kLocalStoragePrefix + QString::number(++m_sequence);
        file.fileName = fileName;
        file.fileType = fileType;
        m_state.storageFiles.prepend(std::move(file));
        Q_EMIT changed();
        co_return;
    }
    std::exception_ptr error;
    try {
        const qint64 size = bytes.size();
        const boost::json::value result = co_await m_files->upload(
            std::move(bytes), QStringLiteral("storage/materials"), fileName, fileType);
        if (!guard) co_return;
        const QString url = uploadedUrl(result).value_or(QString());
        if (url.isEmpty()) throw FormatException(QStringLiteral("Upload response has no URL."));
        co_await m_storage->create(fileName, size, fileType, url);
    } catch (...) {
        error = std::current_exception();
    }
    // After a sign-out nothing is recorded or reported.
    if (!guard) co_return;
    if (error) {
        m_state.storageError = kStorageUploadFailed;
        Q_EMIT changed();
        std::rethrow_exception(error);
    }
    co_await loadStorageFiles();
}

QCoro::Task<> GenerationController::deleteStorageFile(QString id) {
    const auto guard = m_session.guard();
    m_state.storageError.reset();
    if (m_storage && !id.startsWith(kLocalStoragePrefix)) {
        std::exception_ptr error;
        try {
            co_await m_storage->remove(id);
        } catch (...) {
            error = std::current_exception();
        }
        if (!guard) co_return;
        if (error) {
            m_state.storageError = kStorageDeleteFailed;
            Q_EMIT changed();
            std::rethrow_exception(error);
        }
    }
    m_state.storageFiles.removeIf([&](const StorageFileDto& file) { return file.id == id; });
    Q_EMIT changed();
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
