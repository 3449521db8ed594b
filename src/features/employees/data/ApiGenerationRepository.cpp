/*
 * Carries out generation work and file storage through the backend services. A run is a spawned
 * coroutine that builds the request body, sends it and takes the media address from the answer, or
 * polls the task named there until an address turns up. The caller owns only a handle; the
 * coroutine shares a flag with it and tests that flag after its awaits, so no report follows once
 * the handle is destroyed. Errors inside a run become a failed update, whereas those of the other
 * calls travel to whoever awaits them.
 */
#include "features/employees/data/ApiGenerationRepository.h"

#include "core/async/Spawn.h"
#include "core/async/TimerSource.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/BackendServices.h"
#include "core/network/ChatApi.h"
#include "core/network/CompletionApi.h"
#include "core/network/FileApi.h"
#include "core/network/MaterialApi.h"
#include "core/network/StorageApi.h"
#include "core/network/dto/DtoFields.h"
#include "core/text/Text.h"
#include "features/employees/domain/GenerationAnswers.h"

#include <QRegularExpression>

#include <chrono>

namespace vorlane {

namespace {

using namespace std::chrono_literals;

// With the 2 s delay before each poll this allows at least 120 s of waiting, plus the time the
// requests take.
constexpr int kMaxPolls = 60;
// Tried in this order. With a blank "url" and a filled "path", the path is taken.
constexpr const char* kUploadKeys[] = {"url", "fileUrl", "ossUrl", "path"};

// A whole number as the material log numbers its records.
bool isWholeNumber(const QString& id) {
    // Accepts "42" and "-7" but not "generation-3" or "remote-5", the ids the controller makes up
    // itself.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    return number.match(id).hasMatch();
}

// The address of an uploaded file: a text, or the first named member that is not blank.
std::optional<QString> uploadedUrl(const boost::json::value& result) {
    if (const auto* s = result.if_string()) {
        const QString url = text::trim(json::toQString(*s));
        if (!url.isEmpty()) return url;
        // A blank text is no address, and callers turn that into an error of their own.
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
    // The text may be a whole picture as a data URL, so a copy would be costly.
    list.emplace_back(std::move(text));
    return list;
}

// A run on the backend; its coroutine stops at the next step once the run is destroyed.
class RemoteRun final : public GenerationRun {
public:
    // Writes through the shared pointer, so a coroutine that outlives this object still reads the
    // flag and sees false.
    ~RemoteRun() override { *m_alive = false; }
    std::shared_ptr<bool> alive() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The services a run uses; they outlive every run.
struct RunServices {
    CompletionApi* completions;
    MaterialApi* materials;
    FileApi* files;
};

// Not a coroutine itself: it hands on the service's task, and a failure surfaces where runRemote
// awaits it, inside its try block.
QCoro::Task<boost::json::value> create(CompletionApi* completions, GenerationKind kind,
                                       boost::json::object body) {
    return kind == GenerationKind::image ? completions->createImage(std::move(body))
                                         : completions->createVideo(std::move(body));
}

QCoro::Task<boost::json::object> status(MaterialApi* materials, GenerationKind kind,
                                        QString taskId) {
    return kind == GenerationKind::image ? materials->imageStatus(std::move(taskId))
                                         : materials->videoStatus(std::move(taskId));
}

generation::MediaResolver resolverOf(CompletionApi* completions) {
    // Captures the service pointer by value, so the resolver does not depend on the frame that
    // made it.
    return [completions](const QString& url) { return completions->resolveMediaUrl(url); };
}

QCoro::Task<QString> uploadReferenceVideo(FileApi* files, QByteArray bytes, QString fileName) {
    const boost::json::value result = co_await files->upload(
        std::move(bytes), QStringLiteral("video/reference"), fileName, QStringLiteral("video"));
    if (auto url = uploadedUrl(result)) co_return *url;
    // Ends the run as failed rather than sending a request without the video it was given.
    throw FormatException(QStringLiteral("Upload response did not contain a video URL."));
}

// A status request that failed on the way and may well answer at the next turn: no connection,
// a reset, a time-out, too many requests or a server error. A failed envelope, a refused sign-in
// or an answer of the wrong shape is no such failure.
bool isTransient(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to learn the type of a held exception; nothing leaves this
        // function.
        std::rethrow_exception(error);
    } catch (const NetworkException&) {
        return true;
    } catch (const TimeoutException&) {
        return true;
    } catch (const ApiException& e) {
        // An error without a status code counts as 0 and so as final. 429 and 503 are worth
        // another turn, 404 is not.
        const int status = e.statusCode().value_or(0);
        return status == 429 || (status >= 500 && status <= 599);
    } catch (...) {
        return false;
    }
}

// The job's media address from its state, polled every 2 s; none when the run stopped. A status
// request that fails for a passing reason spends its turn and the next one asks again.
QCoro::Task<std::optional<QString>> pollMaterial(RunServices services, GenerationKind kind,
                                                 QString taskId, std::shared_ptr<bool> alive,
                                                 GenerationRepository::Report report) {
    for (int n = 1;; ++n) {
        // Checked before the delay, so after the 60th fruitless poll the run fails without waiting
        // again. The exception is thrown outside the inner try block and is therefore not mistaken
        // for a passing time-out of one request.
        if (n > kMaxPolls) {
            throw TimeoutException(generationKindName(kind) +
                                   QStringLiteral(" generation timed out."));
        }
        co_await TimerSource::current().delay(2s);
        // Spares the request if the run was stopped during the delay.
        if (!*alive) co_return std::nullopt;
        boost::json::object state;
        std::exception_ptr error;
        try {
            state = co_await status(services.materials, kind, taskId);
        } catch (...) {
            // Held until the flag has been tested, so that a stopped run ends quietly instead of
            // failing.
            error = std::current_exception();
        }
        if (!*alive) co_return std::nullopt;
        if (error) {
            if (!isTransient(error)) std::rethrow_exception(error);
            // Still counts as a turn, since n goes up: a connection that stays down ends in the
            // time-out above. No progress is reported for such a turn.
            continue;
        }
        const boost::json::value whole(state);
        // The address is looked for before the status, so a state that has one is a success
        // whatever its status says.
        if (auto url = generation::findMediaUrl(&whole, resolverOf(services.completions));
            url && !url->isEmpty()) {
            co_return url;
        }
        if (generation::isFailedStatus(generation::findStatus(state))) {
            throw FormatException(QStringLiteral("Video generation failed."));
        }
        // Grows from about 0.17 at the first poll to 0.56 at the 30th and 0.96 at the 60th, which
        // leaves 1.0 to the completed report. The cast keeps the division from being cut to whole
        // numbers.
        report({.progress = 0.16 + double(n) / 75});
    }
}

QCoro::Task<> runRemote(RunServices services, GenerationKind kind, GenerationRequest request,
                        std::shared_ptr<bool> alive, GenerationRepository::Report report) {
    // Needs no test of the flag, as nothing has been awaited yet. Reports further down come after
    // an await and must follow a test.
    report({.phase = GenerationPhase::generating, .progress = 0.08});
    std::optional<QString> mediaUrl;
    std::optional<QString> taskId;
    bool failed = false;
    // Covers the preparation, the upload, the request and the polling, so that an error in any of
    // them reaches the single failed report below.
    try {
        boost::json::string reference;
        // Picked bytes win over an address. With neither, the text stays empty and the body gets
        // no reference field at all.
        if (request.referenceImageBytes) {
            reference = generation::imageDataUrl(*request.referenceImageBytes);
        } else if (request.referenceImageUrl) {
            reference = json::fromQString(*request.referenceImageUrl);
        }
        boost::json::object body;
        body["prompt"] = json::fromQString(request.prompt);
        if (kind == GenerationKind::image) {
            body["image_size"] = json::fromQString(request.ratio);
            body["quality"] = json::fromQString(request.quality);
            // A job holds a single media address, and one picture is asked for to match.
            body["batch_size"] = 1;
            body["save_to_oss"] = true;
            body["enable_prompt_optimization"] = false;
            if (!reference.empty()) body["images"] = listOf(std::move(reference));
        } else {
            std::optional<QString> videoUrl = request.referenceVideoUrl;
            if (request.referenceVideoBytes) {
                QString name =
                    request.referenceVideoName.value_or(QStringLiteral("reference-video.mp4"));
                // The address of the uploaded bytes replaces the one given in the request.
                videoUrl = co_await uploadReferenceVideo(
                    services.files, *request.referenceVideoBytes, std::move(name));
                // Stops before the generation itself is ordered, if the job went away during the
                // upload.
                if (!*alive) co_return;
            }
            body["ratio"] = json::fromQString(request.ratio);
            body["duration"] = std::int64_t(request.durationSeconds);
            body["resolution"] = json::fromQString(request.quality);
            body["generate_audio"] = request.generateAudio;
            body["mode"] = json::fromQString(request.mode);
            // The mode decides which reference fields are sent: first and last picture as single
            // values here, picture and video as lists below. For any other mode the body carries
            // none of them.
            if (request.mode == u"first_last_frame") {
                if (!reference.empty()) body["image"] = std::move(reference);
                if (request.lastFrameBytes) {
                    body["last_frame_image"] = generation::imageDataUrl(*request.lastFrameBytes);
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
        const boost::json::value data =
            co_await create(services.completions, kind, std::move(body));
        if (!*alive) co_return;
        // The answer may already carry the address. The run then skips polling and completes
        // straight away.
        mediaUrl = generation::findMediaUrl(&data, resolverOf(services.completions));
        taskId = generation::findTaskId(data);
        // A page of text or JSON text names no task: without a media URL the run fails below.
        if (taskId && !dto::isWellFormedId(*taskId)) taskId.reset();
        if (!mediaUrl && taskId) {
            // Tells the job its task id before the long wait, and sets the progress from which
            // pollMaterial counts on.
            report({.progress = 0.16, .taskId = taskId});
            mediaUrl = co_await pollMaterial(services, kind, *taskId, alive, report);
            // pollMaterial gives no address only when the run was stopped. Without this test that
            // would count as a missing media URL.
            if (!*alive) co_return;
        }
        if (!mediaUrl || mediaUrl->isEmpty()) {
            throw FormatException(QStringLiteral("Generation response has no media URL."));
        }
    } catch (...) {
        // Only the fact is kept. The report below carries no message, so the job shows that it
        // failed but not why.
        failed = true;
    }
    // Also reached after an exception, which may have come once the run was stopped; then nothing
    // is reported.
    if (!*alive) co_return;
    if (failed) {
        report({.phase = GenerationPhase::failed, .leavesAnyForeground = true});
        co_return;
    }
    // The task id is empty if the address came with the first answer, and apply then leaves the
    // job's own as it is.
    report({.phase = GenerationPhase::completed,
            .progress = 1.0,
            .taskId = taskId,
            .mediaUrl = mediaUrl,
            .leavesAnyForeground = true});
}

QCoro::Task<std::optional<StorageFileDto>> addFile(FileApi* files, StorageApi* storage,
                                                   QByteArray bytes, QString fileName,
                                                   QString fileType, SessionScope::Guard session) {
    // Read before the bytes are moved into the upload, after which their size is no longer known
    // here.
    const qint64 size = bytes.size();
    const boost::json::value result = co_await files->upload(
        std::move(bytes), QStringLiteral("storage/materials"), fileName, fileType);
    // The file of an ended session is never registered, least of all under the next one.
    if (!session) co_return std::nullopt;
    const QString url = uploadedUrl(result).value_or(QString());
    // Thrown before the registration, so no entry without an address gets into the library.
    if (url.isEmpty()) throw FormatException(QStringLiteral("Upload response has no URL."));
    co_await storage->create(fileName, size, fileType, url);
    // No file is handed back, which makes uploadStorageFile reload the library and so pick up the
    // new entry.
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> ApiGenerationRepository::historyRecords(
    GenerationKind kind) {
    MaterialApi& materials = m_services.materials();
    CompletionApi* completions = &m_services.completions();
    const boost::json::object page = co_await materials.page(generationKindName(kind).toUpper());
    const auto* records = page.if_contains("records");
    // No list is not the same as an empty one: the controller keeps its jobs on the former and
    // clears them on the latter.
    if (records == nullptr || !records->is_array()) co_return std::nullopt;
    const auto resolve = resolverOf(completions);
    QList<GenerationHistoryRecord> out;
    for (const auto& element : records->get_array()) {
        // Entries that are not objects are skipped, so a list of two records and a number gives
        // two records.
        if (const auto* record = element.if_object()) {
            out.append(GenerationHistoryRecord::fromJson(*record, resolve));
        }
    }
    co_return out;
}

std::optional<QCoro::Task<>> ApiGenerationRepository::deleteRecord(QString id) {
    // Tells the controller that there is nothing to wait for, and it removes the job on its own
    // side. An id such as "42" goes to the material log instead.
    if (!isWholeNumber(id)) return std::nullopt;
    return m_services.materials().remove(QStringList{id});
}

std::unique_ptr<GenerationRun> ApiGenerationRepository::run(GenerationKind kind,
                                                            GenerationRequest request,
                                                            Report report) {
    auto run = std::make_unique<RemoteRun>();
    const RunServices services{&m_services.completions(), &m_services.materials(),
                               &m_services.files()};
    // The coroutine gets the flag and not the run, so the caller's pointer stays the sole owner
    // and destroying it is enough to stop the work.
    spawn(runRemote(services, kind, std::move(request), run->alive(), std::move(report)));
    return run;
}

QCoro::Task<QString> ApiGenerationRepository::polish(GenerationKind kind, QString prompt) {
    return m_services.completions().polish(generationKindName(kind), std::move(prompt));
}

QCoro::Task<QString> ApiGenerationRepository::transcribeAudio(QByteArray bytes) {
    return m_services.chat().audioToText(std::move(bytes));
}

std::optional<QCoro::Task<QList<StorageFileDto>>> ApiGenerationRepository::storageFiles(
    std::optional<QString> fileType) {
    // The optional is filled here in any case, so the controller takes its loading path and not
    // the one for a library kept in the client.
    return m_services.storage().files(std::move(fileType));
}

QCoro::Task<std::optional<StorageFileDto>> ApiGenerationRepository::addStorageFile(
    QByteArray bytes, QString fileName, QString fileType, SessionScope::Guard session) {
    return addFile(&m_services.files(), &m_services.storage(), std::move(bytes),
                   std::move(fileName), std::move(fileType), std::move(session));
}

QCoro::Task<> ApiGenerationRepository::deleteStorageFile(QString id) {
    // Ends as a success without asking the backend, and the controller then drops the file from
    // its list.
    if (id.startsWith(QLatin1String(kClientStorageFilePrefix))) co_return;
    StorageApi& storage = m_services.storage();
    co_await storage.remove(std::move(id));
}

}  // namespace vorlane
