/*
 * Carries chat between the app and the backend services, and turns the backend's events and
 * records into the chat's own values. A reply starts in streamReply: runReply uploads the
 * attachments, opens the event stream and passes each event through chunkFromEvent to the sink.
 * That coroutine and the stream's cancel function share one ReplyRun, so a stop works both during
 * the uploads and after them. History joins two requests, records and attachments, by record id.
 * Generated documents get the same attachment form whether they come from a streamed event or an
 * export record.
 */
#include "features/chat/data/ApiChatRepository.h"

#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/BackendServices.h"
#include "core/network/ChatApi.h"
#include "core/network/ChatExportApi.h"
#include "core/network/FileApi.h"
#include "core/network/SessionApi.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <algorithm>

#include <memory>
#include <vector>

namespace vorlane {

namespace bj = boost::json;

namespace {

// One running reply: cancelled by the subscriber, or holding the open event stream.
struct ReplyRun {
    // Set by the cancel function of streamReply and read by runReply after its waits, since a stop
    // during the uploads finds no event stream to cancel yet.
    bool cancelled = false;
    Stream<CompletionEvent> events;
    // Kept here because runReply returns right after listening, while events go on arriving.
    Subscription eventsSubscription;
};

// The uploads of one request; the first failure in time wins.
struct Uploads {
    // One slot per attachment, in the order of the request; the slot of a failed upload stays
    // empty.
    std::vector<std::optional<UploadedChatFile>> results;
    std::exception_ptr error;
};

// Runs one upload and keeps its outcome instead of throwing, so that the caller can wait for the
// whole group. The index puts the result at its attachment's place, whichever upload finishes
// first.
QCoro::Task<> settle(QCoro::Task<UploadedChatFile> upload, std::shared_ptr<Uploads> uploads,
                     std::size_t index) {
    try {
        uploads->results[index] = co_await std::move(upload);
    } catch (...) {
        // Later failures are dropped. One failure is enough to end the request, and the earliest
        // is the one shown.
        if (!uploads->error) uploads->error = std::current_exception();
    }
}

// The absolute form of an address from the backend; none when it is not an address.
std::optional<QString> resolved(const BackendConfig& config, const QString& url) {
    try {
        return config.resolveMediaUrl(url);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

// The attachment of a document that the backend generates.
ChatAttachment generatedDocument(const QString& exportId, const QString& name, const QString& url,
                                 const QString& status, qint64 fileSize,
                                 const QString& errorMessage, const BackendConfig& config) {
    ChatAttachment a;
    // Export "42" becomes attachment "export-42", from a streamed event as well as from an export
    // record, so both name the same document.
    a.id = QStringLiteral("export-") + exportId;
    a.name = name.isEmpty() ? QStringLiteral("生成文件") : name;
    a.path = url;
    a.kind = ChatAttachmentKind::file;
    a.exportId = exportId;
    // Upper case makes "failed" from the backend equal to the "FAILED" set below.
    a.status = status.toUpper();
    // A document without an address yet keeps its status and has neither path nor url.
    if (!url.isEmpty()) {
        a.url = resolved(config, url);
        // A finished document whose address is not one cannot be opened: it shows as failed
        // instead of being polled for ever.
        if (!a.url) {
            a.path.clear();
            if (!a.generating()) a.status = QStringLiteral("FAILED");
        }
    }
    a.fileSize = fileSize;
    a.errorMessage = errorMessage;
    return a;
}

// Uploads the attachments, then opens the reply stream and forwards it. Its task is not awaited by
// streamReply, so failures have to go through the sink; a thrown one would reach nobody. The
// parameters are values because the coroutine runs on after its caller has returned.
QCoro::Task<> runReply(QPointer<BackendServices> services, ChatRequest request,
                       StreamSink<ChatReplyChunk> sink, std::shared_ptr<ReplyRun> run) {
    if (!services) {
        sink.addException(StateException(QStringLiteral("Backend services are gone.")));
        co_return;
    }
    // Read before the first wait, to be compared once the uploads are done.
    const quint64 session = services->tokenStore().changeCount();
    auto uploads = std::make_shared<Uploads>();
    // Sized before the first upload starts, so that each one writes into a slot that already
    // exists and the vector never moves under them.
    uploads->results.resize(std::size_t(request.attachments.size()));
    std::vector<QCoro::Task<>> pending;
    for (qsizetype i = 0; i < request.attachments.size(); ++i) {
        const ChatAttachment& a = request.attachments.at(i);
        // A QCoro task starts when it is created, so the uploads run side by side and the loop
        // below only waits for the slowest.
        pending.push_back(settle(
            services->files().uploadForChat(a.bytes, a.name, a.kind == ChatAttachmentKind::image),
            uploads, std::size_t(i)));
    }
    // Every upload is waited for, even after one has failed; settle does not throw, so the loop is
    // not cut short.
    for (auto& task : pending) co_await std::move(task);
    // The event loop ran during the wait, so the services may have been destroyed; the QPointer is
    // null then.
    if (!services) co_return;
    // Signed out (or in again) during the uploads: the question is not the next session's.
    if (services->tokenStore().changeCount() != session) {
        if (!run->cancelled) sink.addException(StateException(QStringLiteral("Signed out.")));
        co_return;
    }
    // Tested after the session, so an upload that failed during a sign-out is reported as the
    // sign-out.
    if (uploads->error) {
        if (!run->cancelled) sink.addError(uploads->error);
        co_return;
    }
    QList<UploadedChatFile> files;
    QList<UploadedChatFile> images;
    for (qsizetype i = 0; i < request.attachments.size(); ++i) {
        // Without an error each slot is filled: settle either stores a result or leaves an error,
        // and an error has returned above. Attachments image A, file B, image C give images [A, C]
        // and files [B].
        const UploadedChatFile& uploaded = *uploads->results[std::size_t(i)];
        (request.attachments.at(i).kind == ChatAttachmentKind::image ? images : files)
            .append(uploaded);
    }
    // A copy, because the listener below keeps using it after this coroutine has ended.
    const BackendConfig config = services->client().config();
    // Stored in the run before anything listens, so a cancel from here on reaches this stream. One
    // that came earlier only reached the empty stream and set the flag, hence the test that
    // follows.
    run->events = services->chat().streamAdvisorReply(request.advisorCode, request.message,
                                                      request.conversationId, files, images);
    if (run->cancelled) {
        // Stopped during the uploads: cancelled before its head, the reply stream posts the
        // question at once, closes its connection and delivers nothing.
        Subscription opening = run->events.listen([](const CompletionEvent&) {});
        co_return;
    }
    // The callbacks hold their own copies of the sink and the config. Events that carry nothing
    // for the chat are dropped here, while errors and the end are passed on.
    run->eventsSubscription = run->events.listen(
        [sink, config](const CompletionEvent& event) {
            if (auto chunk = ApiChatRepository::chunkFromEvent(event, config)) sink.add(*chunk);
        },
        [sink](std::exception_ptr error) { sink.addError(error); }, [sink] { sink.close(); });
}

}  // namespace

// Translates one backend event; none when there is nothing in it for the chat.
std::optional<ChatReplyChunk> ApiChatRepository::chunkFromEvent(const CompletionEvent& e,
                                                                const BackendConfig& config) {
    // replaceAll, messageKey and chartType are not tested: alone they make no chunk. A new field
    // that should count by itself must be added here as well as copied below, or events with only
    // that field are lost.
    const bool empty = e.message.isEmpty() && !e.reasoningContent && e.extLinks.isEmpty() &&
                       e.answerImages.isEmpty() && e.similarQuestions.isEmpty() &&
                       !e.memoryUpdated && !e.routedAdvisorCode && !e.toolActivity &&
                       !e.confirmForm && !e.functionName && !e.path && !e.chartId &&
                       !e.infographicSyntax && !e.infographicStatus && !e.exportTask;
    if (empty) return std::nullopt;
    ChatReplyChunk c;
    c.content = e.message;
    c.replaceAll = e.replaceAll;
    c.reasoningContent = e.reasoningContent;
    for (const auto& link : e.extLinks) c.sources.append(ChatSourceLink{link.name, link.url});
    // A missing path and one of blanks both count as none.
    const QString path = e.path.value_or(QString()).trimmed();
    // The file a tool produced is listed among the sources, unless a link already has exactly that
    // address.
    if (!path.isEmpty() && std::none_of(c.sources.cbegin(), c.sources.cend(),
                                        [&](const ChatSourceLink& l) { return l.url == path; })) {
        c.sources.append(ChatSourceLink{toolFileLinkName(path), path});
    }
    // An address that is not one is skipped; the answer goes on.
    for (const auto& image : e.answerImages) {
        if (auto url = resolved(config, image)) c.answerImages.append(*url);
    }
    c.similarQuestions = e.similarQuestions;
    c.memoryUpdated = e.memoryUpdated;
    c.routedAdvisorCode = e.routedAdvisorCode;
    c.messageKey = e.messageKey;
    if (e.toolActivity) {
        const auto& t = *e.toolActivity;
        // Clamped as a 64-bit value before narrowing, so a huge number cannot wrap: 130 becomes
        // 100 and -5 becomes 0.
        c.toolActivity = ChatToolActivity{t.tool, t.label, t.phase,
                                          int(std::clamp<qint64>(t.percent, 0, 100)), t.error};
    }
    c.confirmForm = e.confirmForm;
    c.functionName = e.functionName;
    c.chartId = e.chartId;
    c.chartType = e.chartType;
    c.infographicSyntax = e.infographicSyntax;
    c.infographicStatus = e.infographicStatus;
    // The id names the attachment, and loadExportTask and retryExportTask need it to ask for the
    // document again, so a task without one makes no attachment.
    if (e.exportTask && !e.exportTask->exportId.isEmpty()) {
        const auto& t = *e.exportTask;
        c.exportAttachment = generatedDocument(t.exportId, t.name, t.url, t.status, t.fileSize,
                                               t.errorMessage, config);
    }
    return c;
}

Stream<ChatReplyChunk> ApiChatRepository::streamReply(ChatRequest request) {
    // The stream's function holds this guarded pointer and not the repository, so it can notice
    // that the services are gone.
    QPointer<BackendServices> services(&m_services);
    return Stream<ChatReplyChunk>(
        [services, request](StreamSink<ChatReplyChunk> sink) -> std::function<void()> {
            auto run = std::make_shared<ReplyRun>();
            // Runs up to its first real wait and then returns here. Dropping the task does not
            // stop the coroutine; only the shared run can.
            runReply(services, request, sink, run);
            return [run] {
                // The flag covers a stop during the uploads, the cancel one while events are
                // arriving.
                run->cancelled = true;
                run->events.cancel();
            };
        });
}

// The caller's counter is left as it is; the id is a random UUID.
QString ApiChatRepository::newConversationId(int&) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An optional task is not a coroutine type, so the work is in sessionList; here the optional is
// always filled.
std::optional<QCoro::Task<QList<ChatSessionSummary>>> ApiChatRepository::loadSessions() {
    return sessionList();
}

std::optional<QCoro::Task<QList<ChatHistoryItem>>> ApiChatRepository::loadHistory(
    QString conversationId) {
    return storedHistory(std::move(conversationId));
}

std::optional<QCoro::Task<QList<AgentDto>>> ApiChatRepository::loadAgents() {
    return m_services.agents().list();
}

QCoro::Task<QList<ChatSessionSummary>> ApiChatRepository::sessionList() {
    const QList<SessionSummaryDto> sessions = co_await m_services.sessions().list();
    QList<ChatSessionSummary> out;
    out.reserve(sessions.size());
    for (const auto& s : sessions) {
        out.append(ChatSessionSummary{s.id, s.conversationId, s.assistantType, s.title,
                                      s.pinTime > 0, s.sortOrder});
    }
    co_return out;
}

// Adds a record's uploaded files to its details under "files" and "images" without listing an
// address twice. With files [u1] in the details and uploads u1 and u2, neither an image, "files"
// becomes [u1, u2] and "images" is untouched.
bj::object ApiChatRepository::mergeAttachments(const bj::object& details,
                                               const QList<ChatAttachmentDto>& attachments) {
    if (attachments.isEmpty()) return details;
    bj::object merged = details;
    // The flag says whether the key takes the images or the other attachments.
    const std::pair<std::string_view, bool> keys[] = {{"files", false}, {"images", true}};
    for (const auto& [key, images] : keys) {
        // A member that is not a list counts as none, as every other field rule does.
        const bj::value* member = json::member(merged, key);
        // Points into merged, so it may only be read before merged is written at the end of the
        // round.
        const bj::value* current = member && member->is_array() ? member : nullptr;
        bj::array list;
        QSet<QString> known;
        if (current) {
            for (const auto& entry : current->as_array()) {
                // Entries that are not objects are left out of the new list.
                if (const auto* o = entry.if_object()) {
                    list.push_back(*o);
                    known.insert(json::textOr(*o, "url"));
                }
            }
        }
        for (const auto& a : attachments) {
            if (a.isImage() != images || a.url.isEmpty() || known.contains(a.url)) continue;
            list.push_back(bj::object{{"id", json::fromQString(a.id)},
                                      {"name", json::fromQString(a.fileName)},
                                      {"url", json::fromQString(a.url)}});
            // Also keeps a second upload with the same address from being added.
            known.insert(a.url);
        }
        // An empty list is not written, so a key without entries is neither created nor
        // overwritten.
        if (!list.empty()) merged[key] = std::move(list);
    }
    return merged;
}

// A failure to load the records reaches the caller; only the attachments may fail quietly.
QCoro::Task<QList<ChatHistoryItem>> ApiChatRepository::storedHistory(QString conversationId) {
    SessionApi& sessions = m_services.sessions();
    const QList<SessionRecordDto> records = co_await sessions.records(conversationId);
    QList<ChatAttachmentDto> attachments;
    try {
        attachments = co_await sessions.attachments(conversationId);
    } catch (...) {
        // The history still shows, only without its uploaded files.
        attachments.clear();
    }
    // Grouped once instead of searched for each record. A record without uploads gets an empty
    // list, and its details pass through unchanged.
    QHash<QString, QList<ChatAttachmentDto>> byRecord;
    for (const auto& a : attachments) byRecord[a.recordId].append(a);

    QList<ChatHistoryItem> out;
    out.reserve(records.size());
    for (const auto& r : records) {
        out.append(ChatHistoryItem{r.recordId, r.questionText, r.answerText,
                                   mergeAttachments(r.extDetails, byRecord.value(r.recordId)),
                                   r.createTime});
    }
    co_return out;
}

QCoro::Task<> ApiChatRepository::renameSession(QString conversationId, QString title) {
    co_await m_services.sessions().rename(std::move(conversationId), std::move(title));
}

// Hands on the API's own task, so its failure reaches whoever awaits it.
QCoro::Task<> ApiChatRepository::renameSessionById(QString remoteId, QString title) {
    return m_services.sessions().renameById(std::move(remoteId), std::move(title));
}

QCoro::Task<> ApiChatRepository::setSessionPinned(QString remoteId, bool pinned) {
    return m_services.sessions().setPinned(std::move(remoteId), pinned);
}

QCoro::Task<> ApiChatRepository::sortSession(QString currentId, QString targetId,
                                             QString position) {
    return m_services.sessions().sort(std::move(currentId), std::move(targetId),
                                      std::move(position));
}

QCoro::Task<> ApiChatRepository::deleteSession(QString conversationId) {
    co_await m_services.sessions().deleteSession(std::move(conversationId));
}

QCoro::Task<> ApiChatRepository::deleteRecord(QString recordId) {
    co_await m_services.sessions().deleteRecord(std::move(recordId));
}

QCoro::Task<QString> ApiChatRepository::transcribeAudio(QByteArray bytes) {
    co_return co_await m_services.chat().audioToText(std::move(bytes));
}

QCoro::Task<QString> ApiChatRepository::synthesizeSpeech(QString text, QString voice) {
    co_return co_await m_services.chat().textToSpeech(std::move(text), std::move(voice));
}

QCoro::Task<QString> ApiChatRepository::loadChart(QString chartId) {
    co_return co_await m_services.chat().chart(std::move(chartId));
}

QCoro::Task<ChatFunctionResult> ApiChatRepository::submitFunction(QString functionName,
                                                                  bj::object values) {
    // Taken before the wait, so the code after it does not read a member of the repository; the
    // services themselves must outlive the call.
    BackendServices& services = m_services;
    const AiFunctionResultDto result =
        co_await services.chat().submitFunction(std::move(functionName), std::move(values));
    const QString path = result.path.trimmed();
    // The function has run: a path that is not an address only loses its link.
    co_return ChatFunctionResult{
        result.message, path.isEmpty()
                            ? QString()
                            : resolved(services.client().config(), path).value_or(QString())};
}

}  // namespace vorlane

namespace vorlane {

ChatAttachment ApiChatRepository::exportAttachment(const ChatExportRecordDto& record,
                                                   const BackendConfig& config) {
    // The address is trimmed first, so one of blanks counts as not there yet instead of as a bad
    // address that fails the document.
    return generatedDocument(record.id, record.fileName, record.fileUrl.trimmed(), record.status,
                             record.fileSize, record.errorMessage, config);
}

QCoro::Task<std::optional<ChatAttachment>> ApiChatRepository::loadExportTask(QString exportId) {
    BackendServices& services = m_services;
    const ChatExportRecordDto record = co_await services.chatExports().detail(std::move(exportId));
    // Always holds an attachment; a failed request throws instead of giving none.
    co_return exportAttachment(record, services.client().config());
}

QCoro::Task<std::optional<ChatAttachment>> ApiChatRepository::retryExportTask(QString exportId) {
    BackendServices& services = m_services;
    const ChatExportRecordDto record = co_await services.chatExports().retry(std::move(exportId));
    // The record returned by the retry is mapped like a loaded one, so with the same export id it
    // gets the same attachment id.
    co_return exportAttachment(record, services.client().config());
}

}  // namespace vorlane
