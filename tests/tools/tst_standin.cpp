#include "StandinRoutes.h"

#include "app/shell/SidebarHistoryEntry.h"
#include "core/files/FileTestSupport.h"
#include "core/json/Json.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/ApiEnvelope.h"
#include "core/network/AuthApi.h"
#include "core/network/ChatApi.h"
#include "core/network/ChatExportApi.h"
#include "core/network/CompletionApi.h"
#include "core/network/FileApi.h"
#include "core/network/FolderApi.h"
#include "core/network/MaterialApi.h"
#include "core/network/MemoryApi.h"
#include "core/network/SessionApi.h"
#include "core/network/StorageApi.h"
#include "core/network/VersionApi.h"
#include "core/network/dto/DtoFields.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/presentation/composer/ChatComposer.h"
#include "features/chat/presentation/composer/ComposerIcon.h"
#include "features/downloads/application/DownloadController.h"
#include "features/downloads/data/ApiDownloadRepository.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/RemoteVideoPlayer.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/data/ApiProjectRepository.h"
#include "media/VoiceInput.h"
#include "media/WavFile.h"
#include "support/FakeEndpoints.h"
#include "support/FakeVoiceRecorder.h"
#include "support/ManualTimerSource.h"
#include "support/PointerEvents.h"
#include "ui/kit/KitTextArea.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/ViewSync.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const QString kAccount = QStringLiteral("tester@vorlane.local");
const QString kPassword = QString::fromUtf8("s3cret-口令");

// The routes' logging callback appends to lines while a test may be reading them, so both sides
// take the mutex. It is mutable because reading is const.
struct LogLines {
    mutable std::mutex mutex;
    std::vector<std::string> lines;

    // Hands out a copy made under the lock, so the caller can walk the lines without holding up
    // the server's next log entry.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    // Compares whole lines, status included: "GET /api/admin/front/aiAgent/list 200" is not found
    // when the same request was answered 401. It looks once and does not wait for a line still to
    // come.
    bool has(const std::string& line) const {
        const auto copy = all();
        return std::find(copy.begin(), copy.end(), line) != copy.end();
    }
};

// "" stands for none.
std::optional<QString> given(const QString& text) {
    // isEmpty() is true of a null string as well as of "", so a data row may use either for an
    // argument left out.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The stand-in on a free port with the program's services pointed at it.
struct Standin {
    // The conversations filed directly in a folder, through the program's repository.
    QList<ProjectSessionItem> filed(const QString& folderId, const QString& category = {},
                                    const QString& keyword = {}) {
        ApiProjectRepository repository(&services.folders());
        return awaitTask(*repository.searchSessions(folderId, given(keyword), given(category)));
    }
    QList<ConversationFolderDto> tree() { return awaitTask(services.folders().list()); }

    // The settings are built by a lambda that is called on the spot, while both parameters still
    // exist, so capturing them by reference is enough. Port 0 asks for a free port, which lets
    // several of these run at once; tokenDiffersPerStart depends on that.
    explicit Standin(std::string rejectOnce = {},
                     const std::function<void(standin::StandinSettings&)>& adjust = {})
        : routes(
              0,
              [&rejectOnce, &adjust] {
                  standin::StandinSettings s;
                  s.account = kAccount.toStdString();
                  s.password = kPassword.toStdString();
                  // A short pause between events keeps a streamed answer well inside the 10 s that
                  // the stream tests wait for its end.
                  s.eventPause = 5ms;
                  s.rejectOnce = std::move(rejectOnce);
                  // Runs after the fields above are set, so a test can override any of them as
                  // well as fill in further ones.
                  if (adjust) adjust(s);
                  return s;
              }(),
              [this](const std::string& line) {
                  std::lock_guard lock(log.mutex);
                  log.lines.push_back(line);
              }),
          server(routes.server()),
          services(server.config(5s), [this] {
              auto p = std::make_unique<MemoryTokenPersistence>();
              persistence = p.get();
              return p;
          }()) {}

    // Returns the token that login() also puts into the token store, so later calls through
    // services carry it by themselves. A request made with a plain httplib client has to send it
    // in its own Authorization header.
    QString signIn() { return awaitTask(services.auth().login(kAccount, kPassword)); }

    // The order of these members matters. The routes' callback writes to log, server refers into
    // routes, and services is configured from server, so each must stand below what it uses.
    // Destruction runs the other way, and log outlives the routes that write to it.
    LogLines log;
    standin::StandinRoutes routes;
    FakeBackend& server;
    // Assigned while services is being constructed, so it has to be declared above it: further
    // down, its nullptr initialiser would run afterwards and wipe the pointer.
    MemoryTokenPersistence* persistence = nullptr;
    BackendServices services;
};

// Gives no value in three cases: no error at all, an error that is not an ApiException, and an
// ApiException without an HTTP status, which is how a failed envelope sent with status 200
// arrives. A test that expects no status therefore checks separately that there was a failure.
std::optional<int> statusOf(std::exception_ptr e) {
    const auto api = errorAs<ApiException>(e);
    return api ? api->statusCode() : std::nullopt;
}

// An ApiException gives its bare text. Other errors go through describe(), which adds their kind,
// as in "std::exception: unknown op", and no error gives an empty string.
QString messageOf(std::exception_ptr e) {
    const auto api = errorAs<ApiException>(e);
    return api ? api->message() : describe(e);
}

// The folder with `id` anywhere in `level`, and its depth (top level 0).
std::optional<std::pair<ConversationFolderDto, int>> findFolder(
    const QList<ConversationFolderDto>& level, const QString& id, int depth = 0) {
    // Goes depth first: a folder is compared before its children, and those before its next
    // sibling. For 2111, which lies in 2011 inside 2001, the depth grows 0, 1, 2. The folder is
    // returned as a copy with its subtree, so it stays valid after the searched tree is gone.
    for (const auto& f : level) {
        if (f.id == id) return std::pair(f, depth);
        if (auto found = findFolder(f.children, id, depth + 1)) return found;
    }
    return std::nullopt;
}

// The folders under `parentId` ("" for the top level) as served.
QList<ConversationFolderDto> levelOf(const QList<ConversationFolderDto>& tree,
                                     const QString& parentId) {
    // An unknown parent gives an empty list, just as a project without children does, so a test
    // that needs to tell them apart looks the parent up with findFolder().
    if (parentId.isEmpty()) return tree;
    const auto parent = findFolder(tree, parentId);
    return parent ? parent->first.children : QList<ConversationFolderDto>();
}

// Stays on the one level it is given, in the order served; the children's ids are not included.
QStringList idsOf(const QList<ConversationFolderDto>& level) {
    QStringList out;
    for (const auto& f : level) out << f.id;
    return out;
}

// Visits the whole tree whatever pick says: a folder that is not picked still has its children
// counted. With a pick that always returns true it gives the number of folders, which tests
// compare before and after a change.
int countWhere(const QList<ConversationFolderDto>& level,
               const std::function<bool(const ConversationFolderDto&, int)>& pick, int depth = 0) {
    int n = 0;
    for (const auto& f : level) {
        if (pick(f, depth)) ++n;
        n += countWhere(f.children, pick, depth + 1);
    }
    return n;
}

// Every level in listing order, each child naming its parent: a failure text, "" when right.
QString treeFault(const QList<ConversationFolderDto>& level, const QString& parentId) {
    // Returns at the first fault, so one bad entry gives one short text and not a list that
    // follows from it. An empty level is right by definition.
    for (qsizetype i = 0; i < level.size(); ++i) {
        const auto& f = level.at(i);
        if (f.parentId != parentId) return f.id + QStringLiteral(": parent ") + f.parentId;
        if (i > 0) {
            const auto& prev = level.at(i - 1);
            // Pinned folders come first, the latest pinTime on top, then the unpinned ones by
            // falling sortOrder. After one with pinTime 9 may come an unpinned one or one with 5,
            // but not one with 9 or 12; after an unpinned one no pinned one may follow. Equal
            // values count as a fault, because they would leave the order open.
            const bool ordered = prev.pinTime > 0 ? f.pinTime <= 0 || prev.pinTime > f.pinTime
                                                  : f.pinTime <= 0 && prev.sortOrder > f.sortOrder;
            if (!ordered) return f.id + QStringLiteral(" listed after ") + prev.id;
        }
        // The folder's own id becomes the parent its children must name, so the check of parentId
        // holds at any depth.
        const QString below = treeFault(f.children, f.id);
        if (!below.isEmpty()) return below;
    }
    return {};
}

// These are the conversations' ids, such as 1101, and not the ids of the session entries, such as
// 601, that moveSession() takes.
QStringList conversationIds(const QList<ProjectSessionItem>& items) {
    QStringList out;
    for (const auto& item : items) out << item.conversationId;
    return out;
}

QStringList conversationIds(const QList<SessionSummaryDto>& items) {
    QStringList out;
    for (const auto& item : items) out << item.conversationId;
    return out;
}

// The memories as a fresh memory page shows them.
QList<MemoryEntryDto> memoriesShown(Standin& s, std::optional<QString> query = std::nullopt) {
    MemoryController memories(std::make_shared<ApiMemoryRepository>(&s.services.memory()));
    awaitTask(memories.load(std::move(query), true));
    // load() puts a failure into errorMessage() and does not throw, so without this line a failed
    // read would look like an empty list.
    if (memories.errorMessage()) qWarning() << *memories.errorMessage();
    return memories.entries();
}

// The result points into list and lasts only as long as it does. Given a temporary list, it may be
// used within the same expression but not kept.
const MemoryEntryDto* findMemory(const QList<MemoryEntryDto>& list, const QString& id) {
    for (const auto& m : list) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

QStringList memoryIds(const QList<MemoryEntryDto>& list) {
    QStringList out;
    for (const auto& m : list) out << m.id;
    return out;
}

// A plain fill is enough here, since callers compare the encoded bytes or the decoded size with
// what is served back. Different sizes give pictures that can be told apart.
QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x16, 0x89, 0xF4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a stream delivered up to its end. The listeners hold a reference to it, so it is declared
// before the stream. A failure shows only through error, which therefore must be given a text that
// is not empty, or ended() stays false until the wait runs out.
struct Collected {
    std::vector<CompletionEvent> events;
    QString error;
    bool done = false;
    bool ended() const { return done || !error.isEmpty(); }
};

// What the stand-in hears in every WAV recording.
const QString kTranscript = QString::fromUtf8("请帮我梳理一下下个季度的经营重点。");

// A WAV recording as the program's recorder writes it: 16 kHz, mono, 16-bit.
QByteArray wavOf(const QByteArray& samples) {
    // The header takes the length in bytes, and a 16-bit mono sample has two: the four bytes used
    // in speechToText_data() are two samples.
    return wavHeader(PcmFormat{16000, 1, 16}, quint32(samples.size())) + samples;
}

// A file the stand-in serves, fetched without a token.
struct Served {
    int status = 0;
    QString contentType;
    QByteArray bytes;
};

Served fetch(Standin& s, const QString& address) {
    const QString path =
        address.startsWith(s.server.origin()) ? address.mid(s.server.origin().size()) : address;
    httplib::Client http("127.0.0.1", s.server.port());
    const auto answer = http.Get(path.toStdString());
    if (!answer) return {};
    return {answer->status, qs(answer->get_header_value("Content-Type")),
            QByteArray(answer->body.data(), qsizetype(answer->body.size()))};
}

// The ids of a material page's records, in order.
QStringList recordIds(const boost::json::object& page) {
    // A page without "records" or a record without "id" makes at() throw, so a reply of the wrong
    // shape cannot pass as an empty page.
    QStringList out;
    for (const auto& r : page.at("records").as_array()) out << json::text(r.as_object().at("id"));
    return out;
}

QStringList jobIds(const QList<GenerationJob>& jobs) {
    QStringList out;
    for (const auto& j : jobs) out << j.id;
    return out;
}

QStringList fileIds(const QList<StorageFileDto>& files) {
    QStringList out;
    for (const auto& f : files) out << f.id;
    return out;
}

// A text in place of the enum value lets a failed comparison print the phase by name. The switch
// has no default, so that a compiler can point out a phase added later; the return after it covers
// a value outside the enumerators.
const char* phaseText(GenerationPhase phase) {
    switch (phase) {
        case GenerationPhase::queued:
            return "queued";
        case GenerationPhase::generating:
            return "generating";
        case GenerationPhase::completed:
            return "completed";
        case GenerationPhase::failed:
            return "failed";
    }
    return "?";
}

// The studios of the program over the stand-in, on a clock the test moves.
struct Studio {
    explicit Studio(Standin& s)
        : controller(std::make_shared<ApiGenerationRepository>(s.services)), standin(s) {}

    // The job comes back as a copy, a snapshot of this moment. To see new progress after the clock
    // moved, ask again.
    std::optional<GenerationJob> job(GenerationKind kind, const QString& id) const {
        for (const auto& j : controller.jobsFor(kind)) {
            if (j.id == id) return j;
        }
        return std::nullopt;
    }
    // A job that is no longer listed counts as finished, so that the waits below end at once and
    // do not run into their time limit.
    bool finished(GenerationKind kind, const QString& id) const {
        const auto j = job(kind, id);
        return !j || j->phase == GenerationPhase::completed || j->phase == GenerationPhase::failed;
    }
    // Waits for the run to wait on its clock, then moves it 2 s; false when the run ended or
    // stalled instead.
    bool nextPoll(GenerationKind kind, const QString& id) {
        // The clock may move only when the run has a timer pending. Moved earlier, the 2 s would
        // pass before there was anything to fire, and the run would then wait for a step that
        // never comes. qWaitFor() runs the event loop, which brings in the replies the run needs
        // to get that far.
        if (!QTest::qWaitFor([&] { return finished(kind, id) || clock.pendingCount() > 0; },
                             5000)) {
            return false;
        }
        // The wait also ends when the job is done, and then there is no poll left to start. A
        // caller that loops on the result stops here and checks finished() to tell the end from a
        // stall.
        if (finished(kind, id)) return false;
        clock.advance(2000);
        return true;
    }
    int statusPolls(GenerationKind kind) const {
        const std::string_view path = kind == GenerationKind::image
                                          ? "/api/admin/aiMaterialLog/image/status"
                                          : "/api/admin/aiMaterialLog/video/status";
        int n = 0;
        for (const auto& r : standin.server.requests()) n += r.path == path ? 1 : 0;
        return n;
    }

    // Stands above controller, so the manual clock is there before the controller is made and
    // until after it is gone.
    ManualTimerSource clock;
    GenerationController controller;
    // A reference, so a test declares its Standin before its Studio.
    Standin& standin;
};

// Every recorder the program makes is a scripted one for as long as this lives.
struct ScriptedMicrophone {
    // The current factory is saved before it is replaced, and the destructor puts it back, also
    // when a failed check leaves the test early. The scripted one has to be in place before the
    // composer asks for a recorder.
    ScriptedMicrophone() : saved(voiceRecorderFactory()) {
        voiceRecorderFactory() = [c = control] { return std::make_unique<FakeVoiceRecorder>(c); };
    }
    ~ScriptedMicrophone() { voiceRecorderFactory() = saved; }
    // Shared with each recorder the factory makes: the test sets the samples here beforehand and
    // finds the started paths and the written bytes afterwards, even when the recorder itself is
    // gone.
    std::shared_ptr<FakeVoiceRecorder::Control> control =
        std::make_shared<FakeVoiceRecorder::Control>();
    VoiceRecorderFactory saved;
};

// One call of the studio services by name, its data shown as text. Each argument is made before
// the call it goes to: GCC 12 mishandles temporaries of a conditional inside a co_await.
QCoro::Task<QString> studioCall(Standin* s, QString op, QString arg) {
    // op and arg are taken by value because a coroutine keeps its parameters while it is
    // suspended; a reference to a caller's temporary could dangle by then. The Standin comes as a
    // pointer and must outlive the task.
    BackendServices& api = s->services;
    if (op == u"page") {
        std::optional<QString> type;
        if (!arg.isEmpty()) type = arg;
        const auto page = co_await api.materials().page(type, 100);
        co_return recordIds(page).join(u',');
    }
    if (op == u"remove") {
        QStringList ids;
        // Splitting an empty string gives a list with one empty id. An empty arg is therefore left
        // as an empty list, which is what the "none" row of materialDeletes means to send.
        if (!arg.isEmpty()) ids = arg.split(u',');
        co_await api.materials().remove(ids);
        co_return QStringLiteral("done");
    }
    if (op == u"imageStatus") {
        const auto state = co_await api.materials().imageStatus(arg);
        co_return json::text(state.at("materialStatus"));
    }
    if (op == u"videoStatus") {
        const auto state = co_await api.materials().videoStatus(arg);
        co_return json::text(state.at("materialStatus"));
    }
    if (op == u"createImage" || op == u"createVideo") {
        boost::json::object body;
        // Tests for null and not for empty: a null arg leaves "prompt" out of the body, while ""
        // or blanks are sent as they are. studioRefusals() needs both forms.
        if (!arg.isNull()) body["prompt"] = json::fromQString(arg);
        boost::json::value data;
        if (op == u"createImage") {
            data = co_await api.completions().createImage(body);
        } else {
            data = co_await api.completions().createVideo(body);
        }
        // A reply without a task id gives an empty text here, so a test sees it when it compares
        // or polls and not as an exception.
        co_return generation::findTaskId(data).value_or(QString());
    }
    if (op == u"polishImage")
        co_return co_await api.completions().polish(QStringLiteral("image"), arg);
    if (op == u"polishVideo")
        co_return co_await api.completions().polish(QStringLiteral("video"), arg);
    if (op == u"files") {
        const QList<StorageFileDto> files = co_await api.storage().files(arg);
        co_return fileIds(files).join(u',');
    }
    if (op == u"addFile") {
        // name|type|url|size
        const QStringList f = arg.split(u'|');
        QString url = f.value(2);
        url.replace(QStringLiteral("{origin}"), s->server.origin());
        const StorageFileDto file =
            co_await api.storage().create(f.value(0), f.value(3).toLongLong(), f.value(1), url);
        co_return file.fileName;
    }
    if (op == u"removeFile") {
        co_await api.storage().remove(arg);
        co_return QStringLiteral("done");
    }
    if (op == u"audio") {
        const QByteArray audio = arg.toUtf8();
        co_return co_await api.chat().audioToText(audio);
    }
    // Inside a coroutine this reaches the caller when the task is awaited. A misspelt op in a data
    // row then fails with "std::exception: unknown op" and does not pass as some answer.
    throw std::logic_error("unknown op");
}

// The same call sent as it is, its envelope read: the data's text, or the refusal.
QString rawCall(Standin& s, const QString& method, const QString& path, const QString& body) {
    boost::json::value b = nullptr;
    // Parsed outside the try block, so a data row with broken JSON throws out of the helper and is
    // not mistaken for a refusal. Without a body the value stays null.
    if (!body.isEmpty()) b = boost::json::parse(body.toStdString());
    auto& client = s.services.client();
    try {
        const boost::json::value answer = method == u"POST"
                                              ? awaitTask(client.postJson(path, std::move(b)))
                                              : awaitTask(client.deleteJson(path, std::move(b)));
        // A refusal may come with status 200 and a failing code in the envelope. unwrapApiData()
        // turns that into an exception, so both kinds of refusal end in the handler below.
        const boost::json::value data = unwrapApiData(answer);
        return dto::valueText(&data);
    } catch (...) {
        const auto e = std::current_exception();
        // Status 0 marks a refusal that came in an envelope: deleting a library file twice gives
        // "0 素材不存在", while a missing parameter gives "400" and its text.
        return QStringLiteral("%1 %2").arg(statusOf(e).value_or(0)).arg(messageOf(e));
    }
}

}  // namespace

// Qt Test runs the private slots one after another, and a slot with a _data partner once for each
// of its rows. The class has no fields, so what a test needs it makes itself and no test relies on
// one before it.
class TestStandin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedPort() {
        int port = 0;
        {
            // The probe takes a free port, and the end of this scope closes it again. Without the
            // scope the port would still be in use when the next server asks for it.
            FakeBackend probe;
            port = probe.port();
        }
        FakeBackend fixed("127.0.0.1", port);
        QCOMPARE(fixed.port(), port);
        // fixed still holds the port, so a second server on it has to fail while it is constructed
        // and must not share it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FakeBackend("127.0.0.1", port));
    }

    void signIn_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << kAccount << kPassword << true;
        // Blanks around the account are dropped before it is compared, since they come in easily
        // when an address is pasted.
        QTest::newRow("account with blanks around it")
            << QStringLiteral("  ") + kAccount + u' ' << kPassword << true;
        QTest::newRow("wrong password") << kAccount << QStringLiteral("vorlane-demo") << false;
        // In a password a blank counts as a character, so one at the end makes it a wrong
        // password. It is not trimmed as the account is.
        QTest::newRow("password with a blank") << kAccount << kPassword + u' ' << false;
        QTest::newRow("empty password") << kAccount << QString() << false;
        QTest::newRow("other account")
            << QStringLiteral("demo@vorlane.local") << kPassword << false;
    }
    void signIn() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        Standin s;
        // The error is kept and not left to end the test, because the refused rows have to look at
        // its text and status.
        std::exception_ptr failure;
        QString token;
        try {
            token = awaitTask(s.services.auth().login(account, password));
        } catch (...) {
            failure = std::current_exception();
        }
        if (accepted) {
            QVERIFY2(!failure, qPrintable(describe(failure)));
            QCOMPARE(token.size(), qsizetype(32));
            QCOMPARE(s.services.tokenStore().token(), std::optional<QString>(token));
        } else {
            QCOMPARE(messageOf(failure), QString::fromUtf8("账号或密码错误"));
            QCOMPARE(statusOf(failure), std::optional<int>(400));
            // A refused login must leave the store empty, or later requests would carry a token
            // that was never issued.
            QVERIFY(!s.services.tokenStore().token());
        }
    }

    void tokenDiffersPerStart() {
        Standin a;
        Standin b;
        QVERIFY(a.signIn() != b.signIn());
    }

    void currentUserAfterSignIn() {
        Standin s;
        s.signIn();
        const AccountProfileDto me = awaitTask(s.services.auth().currentUser());
        QCOMPARE(me.username, kAccount);
        QCOMPARE(me.displayName(), QString::fromUtf8("维澜体验官"));
    }

    void callsNeedTheToken_data() {
        QTest::addColumn<QString>("token");  // "" = none
        QTest::newRow("no token") << QString();
        QTest::newRow("forged token") << QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    void callsNeedTheToken() {
        QFETCH(QString, token);
        Standin s;
        // Puts the forged token back before each call, because a refused one is dropped from the
        // store. Without this the second and later calls would go out with no token at all, and
        // this row would only repeat the first.
        const auto hold = [&] {
            if (!token.isEmpty()) awaitTask(s.services.tokenStore().replace(token));
        };
        hold();
        QCOMPARE(statusOf(failureOf(s.services.auth().currentUser())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.agents().list())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.sessions().list())), std::optional<int>(401));
        hold();
        QCOMPARE(statusOf(failureOf(s.services.sessions().deleteSession(QStringLiteral("1001")))),
                 std::optional<int>(401));
        // The pipeline drops a refused token.
        QVERIFY(!s.services.tokenStore().token());
    }

    // The switch for trying an expired session: the first signed-in request to its path is
    // refused with 401, the next one and other paths are answered.
    void rejectsOnePathOnce_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("firstMemories");  // status of the first memory list
        QTest::addColumn<int>("firstAdvisors");
        QTest::newRow("off") << QString() << 200 << 200;
        QTest::newRow("the memory list") << "/app-user-memory/list" << 401 << 200;
        QTest::newRow("another path") << "/front/aiAgent/list" << 200 << 401;
    }
    void rejectsOnePathOnce() {
        QFETCH(QString, path);
        QFETCH(int, firstMemories);
        QFETCH(int, firstAdvisors);
        Standin s(path.toStdString());
        // Signs in again when the previous refusal dropped the token, as a user would. A request
        // without an error counts as 200, so all outcomes can be compared as one number.
        const auto statusAfterSignIn = [&s](auto request) {
            if (!s.services.tokenStore().token()) s.signIn();
            return statusOf(failureOf(request())).value_or(200);
        };
        // The lambda that is the coroutine gets the service as a parameter and captures nothing.
        // Parameters are copied into the coroutine, whereas captures would belong to a lambda
        // object that is gone when the request resumes. Dropping the list also gives both requests
        // the same task type.
        const auto memories = [&s] {
            return
                [](MemoryApi* api) -> QCoro::Task<> { co_await api->list(); }(&s.services.memory());
        };
        const auto advisors = [&s] {
            return
                [](AgentApi* api) -> QCoro::Task<> { co_await api->list(); }(&s.services.agents());
        };
        // For "the memory list" the four results are 401, 200, 200, 200: the first call uses up
        // the refusal, the advisors are never affected, and the repeated call shows that it
        // happens once.
        QCOMPARE(statusAfterSignIn(memories), firstMemories);
        QCOMPARE(statusAfterSignIn(advisors), firstAdvisors);
        QCOMPARE(statusAfterSignIn(memories), 200);
        QCOMPARE(statusAfterSignIn(advisors), 200);
    }

    // The switch for trying a slow backend: every request to its path waits before its head is
    // sent, an event stream's too, while other paths are answered at once.
    void holdsOnePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("the memory list")
            << "/app-user-memory/list" << QString() << "application/json";
        QTest::newRow("the event stream") << "/chat/msg/list"
                                          << "?key=k1"
                                          << "text/event-stream";
    }
    void holdsOnePath() {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, contentType);
        // Long enough for a request to another path to be answered in between, which is what the
        // test looks for.
        constexpr auto kHold = 700ms;
        Standin s({}, [&](standin::StandinSettings& settings) {
            settings.hold = path.toStdString();
            settings.holdFor = kHold;
        });
        const std::string token = s.signIn().toStdString();
        const httplib::Headers auth{{"Authorization", "Bearer " + token}};
        const std::string target = "/api/admin" + (path + query).toStdString();
        // A second round shows that the hold applies to each request, unlike the switches that
        // work once.
        for (int round = 0; round < 2; ++round) {
            // Written by the request's thread and read by the test while that thread still runs,
            // so it is atomic. The plain variables beside it are read only after join().
            std::atomic<bool> headSeen = false;
            qint64 headAfter = -1;
            int status = 0;
            std::string type;
            std::string body;
            QElapsedTimer clock;
            clock.start();
            // Counted before the thread starts. Taken later, the number could already include the
            // held request, and the wait below would be for one that nobody sends.
            const int before = s.server.requestCount();
            std::thread held([&] {
                httplib::Client http("127.0.0.1", s.server.port());
                http.Get(
                    target, auth,
                    [&](const httplib::Response& r) {
                        headAfter = clock.elapsed();
                        status = r.status;
                        type = r.get_header_value("Content-Type");
                        headSeen = true;
                        return true;
                    },
                    [&](const char* data, std::size_t n) {
                        body.append(data, n);
                        return true;
                    });
            });
            // The other request goes out only when the held one has arrived. Otherwise it could be
            // answered first simply by being sent first, and the test would prove nothing.
            const bool arrived = s.server.waitForRequests(before + 1);
            httplib::Client other("127.0.0.1", s.server.port());
            const auto advisors = other.Get("/api/admin/front/aiAgent/list", auth);
            const bool otherFirst = !headSeen;
            // Joined before the first check, because a failing QVERIFY returns from the function,
            // and destroying a std::thread that can still be joined ends the program.
            held.join();
            QVERIFY(arrived);
            QVERIFY(advisors);
            QCOMPARE(advisors->status, 200);
            QVERIFY(otherFirst);
            // The clock started before the request was sent, so the head cannot be seen before 700
            // ms unless the hold was skipped or cut short.
            QVERIFY2(headAfter >= kHold.count(), qPrintable(QString::number(headAfter)));
            QCOMPARE(status, 200);
            QVERIFY2(qs(type).startsWith(contentType), type.c_str());
            if (contentType == u"text/event-stream") {
                QVERIFY2(body.starts_with("data: {"), body.c_str());
                // The held stream still has to run to its normal end: the hold delays the head and
                // must not shorten what follows.
                QVERIFY(body.ends_with("data: [DONE]\n\n"));
            } else {
                QCOMPARE(boost::json::parse(body).at("code").as_int64(), std::int64_t(0));
            }
        }
    }

    // The switch for trying a failing gateway: the first request to its path, with or without a
    // token, gets nginx's HTML page; the next one and other paths are answered as usual.
    void htmlErrorPageOnce_data() {
        QTest::addColumn<int>("setStatus");  // 0: the default
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("afterwards");  // the status of the next request
        QTest::newRow("default status") << 0 << true << 502 << "502 Bad Gateway" << 200;
        QTest::newRow("given status")
            << 503 << true << 503 << "503 Service Temporarily Unavailable" << 200;
        QTest::newRow("without a token") << 504 << false << 504 << "504 Gateway Time-out" << 401;
    }
    void htmlErrorPageOnce() {
        QFETCH(int, setStatus);
        QFETCH(bool, withToken);
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(int, afterwards);
        Standin s({}, [&](standin::StandinSettings& settings) {
            settings.htmlError = "/front/aiAgent/list";
            // Left alone for 0, so that the first row sees the default, which it expects to be
            // 502.
            if (setStatus != 0) settings.htmlErrorStatus = setStatus;
        });
        httplib::Headers auth;
        if (withToken) auth.emplace("Authorization", "Bearer " + s.signIn().toStdString());
        httplib::Client http("127.0.0.1", s.server.port());
        // Asked first, while the error page is still to come: another path must neither get the
        // page nor use it up. The row without a token expects 401 here, the ordinary answer.
        const auto memories = http.Get("/api/admin/app-user-memory/list", auth);
        QVERIFY(memories);
        QCOMPARE(memories->status, afterwards);

        const auto page = http.Get("/api/admin/front/aiAgent/list", auth);
        QVERIFY(page);
        QCOMPARE(page->status, status);
        QCOMPARE(page->get_header_value("Content-Type"), std::string("text/html"));
        QVERIFY2(page->body.starts_with("<html>"), page->body.c_str());
        const std::string heading = "<center><h1>" + title.toStdString() + "</h1></center>";
        QVERIFY2(page->body.find(heading) != std::string::npos, page->body.c_str());
        QVERIFY(page->body.find("<center>nginx</center>") != std::string::npos);

        const auto next = http.Get("/api/admin/front/aiAgent/list", auth);
        QVERIFY(next);
        QCOMPARE(next->status, afterwards);
        // The next answer is JSON again even when it is a 401, so only the one page was HTML.
        QVERIFY(boost::json::parse(next->body).is_object());
    }

    // The switch for trying a broken route: every signed-in request to its path is answered 200
    // with a body that claims JSON and does not parse; without a token it is refused as usual.
    void malformedBodyAlways_data() {
        QTest::addColumn<bool>("withToken");
        QTest::newRow("signed in") << true;
        QTest::newRow("without a token") << false;
    }
    void malformedBodyAlways() {
        QFETCH(bool, withToken);
        Standin s({}, [](standin::StandinSettings& settings) {
            settings.malformed = "/app-user-memory/list";
        });
        httplib::Headers auth;
        if (withToken) auth.emplace("Authorization", "Bearer " + s.signIn().toStdString());
        httplib::Client http("127.0.0.1", s.server.port());
        for (int round = 0; round < 2; ++round) {
            // The query shows that the switch goes by the path alone: "?content=a" is no part of
            // the setting above.
            const auto answer = http.Get("/api/admin/app-user-memory/list?content=a", auth);
            QVERIFY(answer);
            QCOMPARE(answer->status, withToken ? 200 : 401);
            QVERIFY(answer->get_header_value("Content-Type").starts_with("application/json"));
            boost::json::error_code ec;
            // The overload with an error code is used because a parse failure is what one row
            // expects; the other would throw. Without a token the body is an ordinary refusal,
            // which has to parse.
            boost::json::parse(answer->body, ec);
            QVERIFY2(bool(ec) == withToken, answer->body.c_str());
        }
        const auto advisors = http.Get("/api/admin/front/aiAgent/list", auth);
        QVERIFY(advisors);
        QCOMPARE(advisors->status, withToken ? 200 : 401);
        QVERIFY(boost::json::parse(advisors->body).is_object());
    }

    void advisorsMatchTheBuiltInRoster() {
        Standin s;
        s.signIn();
        const QList<AgentDto> agents = awaitTask(s.services.agents().list());
        QVERIFY(agents.size() >= 3);
        const QList<Advisor>& builtIn = vorlaneAdvisors();
        // The program's built-in roster is the measure: a served code has to be found in it, with
        // the same name and the same id. The service gives ids as text and the roster as numbers,
        // hence the conversion.
        for (const AgentDto& a : agents) {
            const auto index = advisorIndex(builtIn, a.code);
            QVERIFY2(index, qPrintable(a.code));
            QCOMPARE(a.name, builtIn.at(*index).name);
            QCOMPARE(a.id.toLongLong(), builtIn.at(*index).id);
            QVERIFY(!a.avatar);
        }
    }

    void conversationsWithHistory() {
        Standin s;
        s.signIn();
        const QList<SessionSummaryDto> sessions = awaitTask(s.services.sessions().list());
        QVERIFY(sessions.size() >= 2);
        int pinned = 0;
        int markdownAnswers = 0;
        // Collects the conversation ids so that the size can be compared with the list's: a
        // duplicate would make the set smaller.
        QSet<QString> ids;
        for (const SessionSummaryDto& c : sessions) {
            ids.insert(c.conversationId);
            QVERIFY(advisorIndex(vorlaneAdvisors(), c.assistantType));
            QVERIFY(c.title != QString::fromUtf8("新会话"));
            QVERIFY(c.updatedAt.has_value());
            if (c.pinTime > 0) ++pinned;
            const QList<SessionRecordDto> records =
                awaitTask(s.services.sessions().records(c.conversationId));
            QVERIFY2(!records.isEmpty(), qPrintable(c.conversationId));
            for (const SessionRecordDto& r : records) {
                QVERIFY(!r.recordId.isEmpty());
                QVERIFY(!r.questionText.isEmpty());
                QCOMPARE(r.assistantType, c.assistantType);
                QVERIFY(r.createTime.has_value());
                // An answer counts as Markdown when it opens with a heading or has bold text
                // somewhere. It is counted once even if it has both.
                if (r.answerText.startsWith(u"## ") || r.answerText.contains(u"**")) {
                    ++markdownAnswers;
                }
            }
            QVERIFY(awaitTask(s.services.sessions().attachments(c.conversationId)).isEmpty());
        }
        QCOMPARE(ids.size(), sessions.size());
        QCOMPARE(pinned, 1);
        QVERIFY(markdownAnswers >= 2);
        // An unknown conversation is answered with an empty list and not with a refusal, so
        // opening it shows no turns.
        const auto none = awaitTask(s.services.sessions().records(QStringLiteral("no-such-one")));
        QVERIFY(none.isEmpty());
    }

    void conversationChangesAccepted() {
        Standin s;
        s.signIn();
        auto& api = s.services.sessions();
        // Two kinds of id are in use here. 1001 is a conversation's id, while 501 is that of its
        // entry on the server, which pinning and sorting take; a session summary carries both.
        awaitTask(api.rename(QStringLiteral("1001"), QString::fromUtf8("新名字")));
        awaitTask(api.renameById(QStringLiteral("501"), QString::fromUtf8("新名字")));
        awaitTask(api.setPinned(QStringLiteral("502"), true));
        awaitTask(api.setPinned(QStringLiteral("501"), false));
        awaitTask(api.sort(QStringLiteral("501"), QStringLiteral("503"), QStringLiteral("after")));
        awaitTask(api.deleteRecord(QStringLiteral("9002")));
        awaitTask(api.deleteSession(QStringLiteral("1003")));
        // awaitTask() throws on a refusal, so getting here already means that the changes were
        // accepted. The log shows in addition that they went out with the right method and path.
        QVERIFY(s.log.has("PUT /api/admin/session/user/502/pin 200"));
        QVERIFY(s.log.has("DELETE /api/admin/front/aiAgent/session/1003 200"));
    }

    void folderTreeAsServed() {
        Standin s;
        s.signIn();
        const QList<ConversationFolderDto> tree = s.tree();
        QCOMPARE(treeFault(tree, QString()), QString());
        QCOMPARE(idsOf(tree), (QStringList{"2001", "2002", "2003", "2004"}));
        const auto deepest = [](const ConversationFolderDto&, int depth) { return depth == 2; };
        const auto deeper = [](const ConversationFolderDto&, int depth) { return depth > 2; };
        QCOMPARE(countWhere(tree, deepest), 1);
        QCOMPARE(countWhere(tree, deeper), 0);
        // Returns a predicate for one level. It holds level by value, because the parameter is
        // gone when the returned lambda is called.
        const auto pinnedAt = [](int level) {
            return [level](const ConversationFolderDto& f, int depth) {
                return depth == level && f.pinTime > 0;
            };
        };
        QCOMPARE(countWhere(tree, pinnedAt(0)), 1);
        QCOMPARE(countWhere(tree, pinnedAt(1)), 1);
        QCOMPARE(countWhere(tree, pinnedAt(2)), 0);
        QVERIFY(tree.first().pinTime > 0);
        QCOMPARE(tree.first().folderName, QString::fromUtf8("年度经营规划"));
        // The pinned sub-project is listed before its unpinned sibling.
        QCOMPARE(idsOf(tree.first().children), (QStringList{"2012", "2011"}));
        QVERIFY(tree.first().children.first().pinTime > 0);
        const auto third = findFolder(tree, QStringLiteral("2111"));
        QVERIFY(third);
        QCOMPARE(third->second, 2);
        QCOMPARE(third->first.parentId, QStringLiteral("2011"));
        // U+4E00 is where the block of common Chinese characters begins, so a name has to start
        // with one at or above it. The blank check stands first because front() needs a string
        // that is not empty. Counting the named folders and comparing with the count of all covers
        // the whole tree.
        const auto named = [](const ConversationFolderDto& f, int) {
            return !f.folderName.trimmed().isEmpty() && f.folderName.front().unicode() >= 0x4E00;
        };
        QCOMPARE(countWhere(tree, named), countWhere(tree, [](auto&&, int) { return true; }));
    }

    void folderConversations_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("category");  // "" = all
        QTest::addColumn<QString>("keyword");   // "" = none
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("pinned");
        // A listing puts pinned conversations first, so 1103 comes before 1102. The last column
        // repeats only the pinned ones, in the order listed.
        QTest::newRow("both categories, pinned first")
            << "2001"
            << ""
            << "" << QStringList{"1103", "1102"} << QStringList{"1103"};
        QTest::newRow("advisor conversations") << "2001"
                                               << "ORVS"
                                               << "" << QStringList{"1102"} << QStringList{};
        QTest::newRow("digital employee conversations")
            << "2001"
            << "SZYG"
            << "" << QStringList{"1103"} << QStringList{"1103"};
        QTest::newRow("pinned in a pinned sub-project")
            << "2012"
            << ""
            << "" << QStringList{"1101"} << QStringList{"1101"};
        QTest::newRow("third level") << "2111"
                                     << ""
                                     << "" << QStringList{"1104"} << QStringList{};
        // 2002 has the sub-projects 2021 and 2022 with conversations in them, yet its own list is
        // empty: a search does not go down the tree.
        QTest::newRow("only its own, not its sub-projects'")
            << "2002"
            << ""
            << "" << QStringList{} << QStringList{};
        QTest::newRow("employee conversation in a sub-project")
            << "2022"
            << "SZYG"
            << "" << QStringList{"1106"} << QStringList{};
        QTest::newRow("no employee conversation here") << "2022"
                                                       << "ORVS"
                                                       << "" << QStringList{} << QStringList{};
        QTest::newRow("keyword in the custom name")
            << "2001"
            << "" << QString::fromUtf8("汇报") << QStringList{"1103"} << QStringList{"1103"};
        QTest::newRow("keyword in the session name")
            << "2001"
            << "" << QString::fromUtf8("增长") << QStringList{"1102"} << QStringList{};
        // 汇报 finds 1103, but that is a digital employee's conversation, so with ORVS nothing is
        // left. Both conditions have to hold.
        QTest::newRow("keyword and category")
            << "2001"
            << "ORVS" << QString::fromUtf8("汇报") << QStringList{} << QStringList{};
        QTest::newRow("empty project") << "2004"
                                       << ""
                                       << "" << QStringList{} << QStringList{};
    }
    void folderConversations() {
        QFETCH(QString, folder);
        QFETCH(QString, category);
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, pinned);
        Standin s;
        s.signIn();
        const QList<ProjectSessionItem> items = s.filed(folder, category, keyword);
        QCOMPARE(conversationIds(items), expected);
        QStringList pinnedIds;
        for (const auto& item : items) {
            QVERIFY(!item.id.isEmpty());
            QVERIFY(item.title != QString::fromUtf8("未命名会话"));
            // The advisor conversations open in the chat.
            if (category == u"ORVS") {
                QVERIFY2(advisorIndex(vorlaneAdvisors(), item.assistantType),
                         qPrintable(item.assistantType));
            }
            if (item.pinned) pinnedIds << item.conversationId;
        }
        QCOMPARE(pinnedIds, pinned);
    }

    void titleFromTheSessionNameAlone() {
        Standin s;
        s.signIn();
        // Read through the service and not the repository, because the test needs to see which
        // fields the record has before a title is made from them.
        const boost::json::object page =
            awaitTask(s.services.folders().searchSessions(QStringLiteral("2111")));
        const auto& records = page.at("records").as_array();
        QCOMPARE(records.size(), std::size_t(1));
        const auto& record = records.front().as_object();
        // Makes sure that the seeded record really lacks a custom name. If it had one, the title
        // check below would no longer test the session name.
        QVERIFY(!record.contains("customName"));
        QVERIFY(record.at("sessionName").is_string());
        QCOMPARE(s.filed(QStringLiteral("2111")).front().title,
                 QString::fromUtf8("华东区季度销售怎么拆"));
        // The others carry a custom name too, and it wins where it is set.
        const auto items = s.filed(QStringLiteral("2012"));
        QCOMPARE(items.front().title, QString::fromUtf8("全年预算模板"));
    }

    void filedConversationsOpen() {
        Standin s;
        s.signIn();
        for (const QString& folder : QStringList{"2001", "2012", "2111", "2021", "2022", "2003"}) {
            for (const ProjectSessionItem& item : s.filed(folder)) {
                // A project lists conversations that the chat's conversation list leaves out, so
                // their turns are asked for here: each must open, with the same assistant its
                // entry names.
                const auto records = awaitTask(s.services.sessions().records(item.conversationId));
                QVERIFY2(!records.isEmpty(), qPrintable(item.conversationId));
                QCOMPARE(records.front().assistantType, item.assistantType);
            }
        }
    }

    void createThenRead_data() {
        QTest::addColumn<QString>("parent");  // "" = top level
        QTest::addColumn<int>("depth");
        QTest::newRow("top level") << "" << 0;
        QTest::newRow("sub-project") << "2002" << 1;
        QTest::newRow("under the third level") << "2111" << 3;
    }
    void createThenRead() {
        QFETCH(QString, parent);
        QFETCH(int, depth);
        Standin s;
        s.signIn();
        auto& folders = s.services.folders();
        const int before = countWhere(s.tree(), [](auto&&, int) { return true; });
        // The blanks around the name must be gone in the reply and in the later listing. A second
        // project is made below to see which of the two comes first.
        const ConversationFolderDto made =
            awaitTask(folders.create(QString::fromUtf8("  季度复盘 "), given(parent)));
        QVERIFY(!made.id.isEmpty());
        QCOMPARE(made.folderName, QString::fromUtf8("季度复盘"));
        QCOMPARE(made.parentId, parent);
        QCOMPARE(made.pinTime, qint64(0));
        QVERIFY(made.children.isEmpty());
        const ConversationFolderDto second =
            awaitTask(folders.create(QString::fromUtf8("年终总结"), given(parent)));
        QVERIFY(second.id != made.id);

        const auto tree = s.tree();
        QCOMPARE(treeFault(tree, QString()), QString());
        QCOMPARE(countWhere(tree, [](auto&&, int) { return true; }), before + 2);
        const auto found = findFolder(tree, made.id);
        QVERIFY(found);
        // Compares the folder from the listing with the one create() returned, so the reply has to
        // agree with what was stored and not just echo the request.
        QCOMPARE(found->first, made);
        QCOMPARE(found->second, depth);
        // The newest comes first among the unpinned of its level.
        QStringList unpinned;
        // Pinned projects stay above new ones, so they are left out: at the top level 2001 is
        // pinned, and the second project and then the first follow it.
        for (const auto& f : levelOf(tree, parent)) {
            if (f.pinTime <= 0) unpinned << f.id;
        }
        QCOMPARE(unpinned.mid(0, 2), (QStringList{second.id, made.id}));
        QVERIFY(s.filed(made.id).isEmpty());
        // Read again: kept.
        QVERIFY(findFolder(s.tree(), second.id));
    }

    void renameKept_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("top level") << "2004";
        QTest::newRow("pinned sub-project") << "2012";
        QTest::newRow("third level") << "2111";
    }
    void renameKept() {
        QFETCH(QString, id);
        Standin s;
        s.signIn();
        const auto before = s.tree();
        // Sent with blanks around it, which must not be stored.
        awaitTask(s.services.folders().rename(id, QString::fromUtf8(" 华南区拆解 ")));
        const auto after = s.tree();
        QCOMPARE(findFolder(after, id)->first.folderName, QString::fromUtf8("华南区拆解"));
        // Nothing else changed: the same tree once the old name is put back.
        const QString old = findFolder(before, id)->first.folderName;
        awaitTask(s.services.folders().rename(id, old));
        // Comparing whole trees also covers position, pins and parents: a rename that moved the
        // project to the top would show here although the names match again.
        QCOMPARE(s.tree(), before);
    }

    void removeKept_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("freed");  // conversations back in the conversation list
        QTest::newRow("leaf") << "2004" << QStringList{"2004"} << QStringList{};
        // 2001 takes 2011, 2012 and 2111 with it. 1102 was filed in 2001 itself, 1101 in 2012 and
        // 1104 in 2111. 1103 was in 2001 too, but it belongs to a digital employee and does not
        // return to the chat's list.
        QTest::newRow("with children and grandchildren")
            << "2001" << QStringList{"2001", "2011", "2111", "2012"}
            << QStringList{"1101", "1102", "1104"};
        QTest::newRow("sub-project with its own")
            << "2011" << QStringList{"2011", "2111"} << QStringList{"1104"};
    }
    void removeKept() {
        QFETCH(QString, id);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, freed);
        Standin s;
        s.signIn();
        const int before = countWhere(s.tree(), [](auto&&, int) { return true; });
        // Taken before the deletion, because the freed conversations are expected at the end of
        // this same list with the rest unmoved.
        const QStringList listed = conversationIds(awaitTask(s.services.sessions().list()));
        awaitTask(s.services.folders().remove(id));
        const auto tree = s.tree();
        QCOMPARE(countWhere(tree, [](auto&&, int) { return true; }), before - gone.size());
        for (const QString& g : gone) {
            QVERIFY2(!findFolder(tree, g), qPrintable(g));
            // Searching a deleted project must be refused. An empty result would look like a
            // project that still exists without conversations.
            QCOMPARE(messageOf(failureOf(s.services.folders().searchSessions(g))),
                     QString::fromUtf8("项目不存在"));
        }
        QCOMPARE(messageOf(failureOf(s.services.folders().rename(id, QStringLiteral("x")))),
                 QString::fromUtf8("项目不存在"));
        // The advisor conversations of the deleted projects are back in the list.
        QCOMPARE(conversationIds(awaitTask(s.services.sessions().list())), listed + freed);
    }

    void pinKept_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("level");
        // Pinned later than 2001, so 2003 goes above it; the unpinned ones keep their order behind
        // the two.
        QTest::newRow("pin a top-level project")
            << "2003" << true << "" << QStringList{"2003", "2001", "2002", "2004"};
        // An unpinned project goes back to the place its sortOrder gives it, which for 2001 lies
        // between 2003 and 2004, and not to the top or the end.
        QTest::newRow("unpin the pinned project")
            << "2001" << false << "" << QStringList{"2002", "2003", "2001", "2004"};
        QTest::newRow("pin a sub-project")
            << "2011" << true << "2001" << QStringList{"2011", "2012"};
        QTest::newRow("unpin the pinned sub-project")
            << "2012" << false << "2001" << QStringList{"2011", "2012"};
        QTest::newRow("pin at the third level") << "2111" << true << "2011" << QStringList{"2111"};
    }
    void pinKept() {
        QFETCH(QString, id);
        QFETCH(bool, pinned);
        QFETCH(QString, parent);
        QFETCH(QStringList, level);
        Standin s;
        s.signIn();
        awaitTask(s.services.folders().setPinned(id, pinned));
        const auto tree = s.tree();
        QCOMPARE(treeFault(tree, QString()), QString());
        QCOMPARE(idsOf(levelOf(tree, parent)), level);
        QCOMPARE(findFolder(tree, id)->first.pinTime > 0, pinned);
        // Two folders are pinned at the start, 2001 and 2012, so the tree has three after one more
        // is pinned and one after one is unpinned. This also shows that no other pin changed.
        QCOMPARE(
            countWhere(tree, [](const ConversationFolderDto& f, int) { return f.pinTime > 0; }),
            pinned ? 3 : 1);
    }

    void pinLatestOnTop() {
        Standin s;
        s.signIn();
        auto& folders = s.services.folders();
        // The three are pinned right after one another, and the listing still has to tell the
        // times apart: each new pin goes on top, which gives 2003, 2002, 2004 and then 2001,
        // pinned from the start.
        for (const QString& id : QStringList{"2004", "2002", "2003"}) {
            awaitTask(folders.setPinned(id, true));
        }
        QCOMPARE(idsOf(s.tree()), (QStringList{"2003", "2002", "2004", "2001"}));
        // Takes out the one in the middle, so the remaining pins have to keep their order while
        // 2002 returns to the unpinned.
        awaitTask(folders.setPinned(QStringLiteral("2002"), false));
        QCOMPARE(idsOf(s.tree()), (QStringList{"2003", "2004", "2001", "2002"}));
    }

    void sortKept_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("level");
        // 2001 is pinned and stays first in the rows for the top level; the moves happen among
        // those behind it. 2004 in front of 2002 gives 2004, 2002, 2003.
        QTest::newRow("last before the first unpinned")
            << "2004"
            << "2002"
            << "before"
            << "" << QStringList{"2001", "2004", "2002", "2003"};
        QTest::newRow("first after the last") << "2002"
                                              << "2004"
                                              << "after"
                                              << "" << QStringList{"2001", "2003", "2004", "2002"};
        QTest::newRow("swap neighbours") << "2002"
                                         << "2003"
                                         << "after"
                                         << "" << QStringList{"2001", "2003", "2002", "2004"};
        QTest::newRow("sub-projects") << "2022"
                                      << "2021"
                                      << "before"
                                      << "2002" << QStringList{"2022", "2021"};
    }
    void sortKept() {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QString, position);
        QFETCH(QString, parent);
        QFETCH(QStringList, level);
        Standin s;
        s.signIn();
        awaitTask(s.services.folders().sort(current, target, position));
        const auto tree = s.tree();
        QCOMPARE(treeFault(tree, QString()), QString());
        QCOMPARE(idsOf(levelOf(tree, parent)), level);
        // A project made afterwards still comes first among the unpinned.
        const auto made =
            awaitTask(s.services.folders().create(QStringLiteral("x"), given(parent)));
        QStringList expected = level;
        // The place of a new project depends on the pins of its level. At the top 2001 comes
        // first, so the new one is at index 1; under 2002 nothing is pinned, so it is at index 0.
        expected.insert(parent.isEmpty() ? 1 : 0, made.id);
        QCOMPARE(idsOf(levelOf(s.tree(), parent)), expected);
    }

    void moveConversationKept_data() {
        // session is the id that the move takes, conversation the one that the lists show for the
        // same entry: 605 and 1105 belong together.
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("from");  // "" = the conversation list
        QTest::addColumn<QString>("to");    // "" = out of every project
        QTest::newRow("between projects") << "605"
                                          << "1105"
                                          << "2021"
                                          << "2003";
        QTest::newRow("into the third level") << "601"
                                              << "1101"
                                              << "2012"
                                              << "2111";
        QTest::newRow("employee conversation") << "606"
                                               << "1106"
                                               << "2022"
                                               << "2001";
        QTest::newRow("out of every project") << "607"
                                              << "1107"
                                              << "2003"
                                              << "";
        QTest::newRow("from the conversation list") << "502"
                                                    << "1002"
                                                    << ""
                                                    << "2004";
    }
    void moveConversationKept() {
        QFETCH(QString, session);
        QFETCH(QString, conversation);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Standin s;
        s.signIn();
        const auto listed = [&s] {
            return conversationIds(awaitTask(s.services.sessions().list()));
        };
        // Makes sure that the conversation is where the row says before it is moved, or the checks
        // after the move could hold without any move.
        QVERIFY(from.isEmpty() ? listed().contains(conversation)
                               : conversationIds(s.filed(from)).contains(conversation));
        awaitTask(s.services.folders().moveSession(session, given(to)));
        if (!from.isEmpty()) QVERIFY(!conversationIds(s.filed(from)).contains(conversation));
        if (!to.isEmpty()) QVERIFY(conversationIds(s.filed(to)).contains(conversation));
        // The conversation list holds what is in no project, so it must have the conversation
        // exactly when the target is empty.
        QCOMPARE(listed().contains(conversation), to.isEmpty());
        // Every project lists it at most once, and only the new one at all.
        int listings = 0;
        for (const auto& f : s.tree()) {
            // A lambda cannot call itself by name, so it is handed itself as self. That takes it
            // through every level, where a second listing left behind by the move would be
            // counted.
            const auto walk = [&](const auto& self, const ConversationFolderDto& node) -> void {
                if (conversationIds(s.filed(node.id)).contains(conversation)) ++listings;
                for (const auto& child : node.children) self(self, child);
            };
            walk(walk, f);
        }
        QCOMPARE(listings, to.isEmpty() ? 0 : 1);
    }

    void refusals_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query");  // "name=value"
        QTest::addColumn<QString>("body");       // JSON, "" = none
        QTest::addColumn<int>("status");         // 0: a failed envelope with status 200
        QTest::addColumn<QString>("message");
        const QString noFolder = QString::fromUtf8("项目不存在");
        const QString noName = QString::fromUtf8("缺少参数 folderName");
        const QString noId = QString::fromUtf8("缺少项目 id");
        // The rows show two kinds of refusal. A request that lacks something or is malformed gets
        // status 400, while one that is well formed but names something that does not exist gets
        // status 200 with a failed envelope, written as 0. A route that does not exist gets 404.
        QTest::newRow("rename unknown")
            << "PUT"
            << "/conversationFolder/9999" << QStringList{"folderName=a"} << "" << 0 << noFolder;
        QTest::newRow("rename without a name")
            << "PUT"
            << "/conversationFolder/2001" << QStringList{} << "" << 400 << noName;
        QTest::newRow("rename to blanks")
            << "PUT"
            << "/conversationFolder/2001" << QStringList{"folderName=   "} << "" << 400
            << QString::fromUtf8("项目名称不能为空");
        QTest::newRow("create without a name")
            << "POST"
            << "/conversationFolder/create" << QStringList{} << "" << 400 << noName;
        QTest::newRow("create under an unknown parent")
            << "POST"
            << "/conversationFolder/create" << QStringList{"folderName=a", "parentId=9999"} << ""
            << 0 << QString::fromUtf8("上级项目不存在");
        QTest::newRow("delete unknown")
            << "DELETE"
            << "/conversationFolder/abc" << QStringList{} << "" << 0 << noFolder;
        QTest::newRow("pin unknown")
            << "PUT"
            << "/conversationFolder/9999/pin" << QStringList{} << "" << 0 << noFolder;
        QTest::newRow("unknown folder action")
            << "PUT"
            << "/conversationFolder/2001/star" << QStringList{} << "" << 404
            << QString::fromUtf8("演示后端没有这个接口");
        QTest::newRow("sort without a body") << "POST"
                                             << "/conversationFolder/sort" << QStringList{} << ""
                                             << 400 << QString::fromUtf8("缺少参数 currentId");
        QTest::newRow("sort without a target") << "POST"
                                               << "/conversationFolder/sort" << QStringList{}
                                               << "{\"currentId\":2002,\"position\":\"before\"}"
                                               << 400 << QString::fromUtf8("缺少参数 targetId");
        // One id is a number and the other a string, and the answer is about the position, so both
        // forms were accepted as ids.
        QTest::newRow("sort with a bad position")
            << "POST"
            << "/conversationFolder/sort" << QStringList{}
            << "{\"currentId\":2002,\"targetId\":\"2003\",\"position\":\"inside\"}" << 400
            << QString::fromUtf8("position 只能是 before 或 after");
        // 2011 lies under 2001 and 2002 at the top. Sorting changes the order among siblings and
        // is no way to move a project to another parent.
        QTest::newRow("sort across levels")
            << "POST"
            << "/conversationFolder/sort" << QStringList{}
            << "{\"currentId\":2011,\"targetId\":2002,\"position\":\"before\"}" << 0
            << QString::fromUtf8("项目只能在同一层级内排序");
        QTest::newRow("sort against an unknown one")
            << "POST"
            << "/conversationFolder/sort" << QStringList{}
            << "{\"currentId\":2002,\"targetId\":9999,\"position\":\"after\"}" << 0 << noFolder;
        QTest::newRow("sort an id of the wrong kind")
            << "POST"
            << "/conversationFolder/sort" << QStringList{}
            << "{\"currentId\":[2002],\"targetId\":2003,\"position\":\"after\"}" << 400
            << QString::fromUtf8("缺少参数 currentId");
        QTest::newRow("move an unknown conversation")
            << "PUT"
            << "/session/user/999/folder" << QStringList{"folderId=2001"} << "" << 0
            << QString::fromUtf8("会话不存在");
        // The target is checked before the conversation is taken out of its project, so a refused
        // move must leave it where it was.
        QTest::newRow("move into an unknown project")
            << "PUT"
            << "/session/user/601/folder" << QStringList{"folderId=9999"} << "" << 0
            << QString::fromUtf8("目标项目不存在");
        QTest::newRow("search an unknown project")
            << "GET"
            << "/session/user/folder/9999/search" << QStringList{} << "" << 0 << noFolder;
    }
    void refusals() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Standin s;
        s.signIn();
        const auto tree = s.tree();
        // 601 is filed in 2012, and one row tries to move it to a project that does not exist.
        // Comparing this list afterwards shows that it did not get lost on the way.
        const auto filed = s.filed(QStringLiteral("2012"));
        QueryMap q;
        for (const QString& pair : query) {
            // Splits at the first equals sign and keeps the rest untouched, so "folderName=   "
            // sends a name of three blanks.
            q.emplace_back(pair.section(u'=', 0, 0), json::fromQString(pair.section(u'=', 1)));
        }
        boost::json::value b = nullptr;
        if (!body.isEmpty()) b = boost::json::parse(body.toStdString());
        auto& client = s.services.client();
        std::exception_ptr failure;
        try {
            boost::json::value answer;
            if (method == u"GET") answer = awaitTask(client.getJson(path, std::move(q)));
            if (method == u"POST") {
                answer = awaitTask(client.postJson(path, std::move(b), std::move(q)));
            }
            if (method == u"PUT") {
                answer = awaitTask(client.putJson(path, std::move(b), std::move(q)));
            }
            if (method == u"DELETE") answer = awaitTask(client.deleteJson(path));
            // A refusal in an envelope arrives with status 200, so the call itself succeeds.
            // Unwrapping is what raises it; without this line those rows would end with no
            // failure.
            unwrapApiData(answer);
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(messageOf(failure), message);
        QCOMPARE(statusOf(failure), status == 0 ? std::nullopt : std::optional<int>(status));
        // Nothing changed, and the stand-in still answers.
        QCOMPARE(s.tree(), tree);
        QCOMPARE(s.filed(QStringLiteral("2012")), filed);
    }

    // Requests the program never sends (it refuses an empty id itself), sent as they are.
    void emptyIdsRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString noId = QString::fromUtf8("缺少项目 id");
        // The id is missing where the path has a doubled or a closing slash. The route must still
        // be recognised, so that the answer names the missing id and is not the 404 of an unknown
        // route.
        QTest::newRow("rename") << "PUT"
                                << "/conversationFolder/?folderName=a" << noId;
        QTest::newRow("delete") << "DELETE"
                                << "/conversationFolder/" << noId;
        QTest::newRow("unpin") << "PUT"
                               << "/conversationFolder//unpin" << noId;
        QTest::newRow("search") << "GET"
                                << "/session/user/folder//search" << noId;
        QTest::newRow("move") << "PUT"
                              << "/session/user//folder?folderId=2001"
                              << QString::fromUtf8("缺少会话 id");
    }
    void emptyIdsRefused() {
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, message);
        Standin s;
        const std::string token = s.signIn().toStdString();
        const auto tree = s.tree();
        httplib::Client http("127.0.0.1", s.server.port());
        const httplib::Headers auth{{"Authorization", "Bearer " + token}};
        const std::string path = "/api/admin" + target.toStdString();
        httplib::Result answer = method == u"GET"      ? http.Get(path, auth)
                                 : method == u"DELETE" ? http.Delete(path, auth)
                                                       : http.Put(path, auth, "", "text/plain");
        QVERIFY(answer);
        // The refusal carries 400 twice, as the HTTP status and as the envelope's code, and its
        // data is null.
        QCOMPARE(answer->status, 400);
        const boost::json::object body = boost::json::parse(answer->body).as_object();
        QCOMPARE(body.at("code").as_int64(), std::int64_t(400));
        QCOMPARE(qs(std::string(body.at("msg").as_string())), message);
        QVERIFY(body.at("data").is_null());
        QCOMPARE(s.tree(), tree);
    }

    void foldersNeedTheToken() {
        Standin s;
        QCOMPARE(statusOf(failureOf(s.services.folders().list())), std::optional<int>(401));
        QCOMPARE(statusOf(failureOf(s.services.folders().create(QStringLiteral("x")))),
                 std::optional<int>(401));
        s.signIn();
        // The four seeded projects and no more: the create() that was refused above left nothing
        // behind.
        QCOMPARE(s.tree().size(), qsizetype(4));
    }

    void concurrentChangesAllKept() {
        Standin s;
        const std::string token = s.signIn().toStdString();
        constexpr int kThreads = 8;
        constexpr int kEach = 40;
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client http("127.0.0.1", s.server.port());
                // One connection per thread, so that the requests really overlap.
                http.set_keep_alive(true);
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                for (int i = 0; i < kEach; ++i) {
                    const std::string name = "batch-" + std::to_string(t) + "-" + std::to_string(i);
                    const auto made =
                        http.Post("/api/admin/conversationFolder/create?folderName=" + name, auth,
                                  "", "application/json");
                    const auto read = http.Get("/api/admin/conversationFolder/list", auth);
                    // A failed check macro would only leave this lambda, so the threads count what
                    // went wrong and the test looks at the number after they have ended.
                    if (!made || made->status != 200 || !read || read->status != 200) ++failures;
                }
            });
        }
        // The threads use failures and s by reference, so they have to end before the test looks
        // at the result or returns early.
        for (auto& t : threads) t.join();
        QCOMPARE(failures.load(), 0);
        const auto tree = s.tree();
        // 8 threads with 40 projects each add 320 to the 4 seeded ones. A create that overwrote
        // another's change would leave fewer.
        QCOMPARE(tree.size(), qsizetype(4 + kThreads * kEach));
        QSet<QString> ids;
        QSet<QString> names;
        for (const auto& f : tree) {
            ids.insert(f.id);
            names.insert(f.folderName);
        }
        QCOMPARE(ids.size(), tree.size());
        QCOMPARE(names.size(), tree.size());
        // Needs a different sortOrder for each unpinned project, so two creates that were given
        // the same place would show here although both are listed.
        QCOMPARE(treeFault(tree, QString()), QString());
    }

    void projectControllerAgainstTheStandin() {
        Standin s;
        s.signIn();
        ProjectController projects(std::make_shared<ApiProjectRepository>(&s.services.folders()));
        awaitTask(projects.load());
        QCOMPARE(projects.errorMessage().value_or(QString()), QString());
        // The controller's list is flat, with sub-projects: four at the top, then 2011, 2012,
        // 2021, 2022 and 2111.
        QCOMPARE(projects.folders().size(), qsizetype(9));

        awaitTask(projects.create(QString::fromUtf8("季度复盘"), QStringLiteral("2011")));
        QCOMPARE(projects.errorMessage().value_or(QString()), QString());
        const auto made = projects.selectedFolder();
        QVERIFY(made);
        QCOMPARE(made->folderName, QString::fromUtf8("季度复盘"));
        QCOMPARE(projects.folderDepth(made->id), 2);

        // Drag the last top-level project in front of the first unpinned one.
        const auto flat = projects.folders();
        // reorderFolders() takes positions in the flat list and not ids, so they are looked up in
        // the copy made just before. An unknown id would give the list's length.
        const auto at = [&flat](const QString& id) {
            return int(std::find_if(flat.begin(), flat.end(),
                                    [&id](const auto& f) { return f.id == id; }) -
                       flat.begin());
        };
        awaitTask(projects.reorderFolders(at(QStringLiteral("2004")), at(QStringLiteral("2002"))));
        QCOMPARE(projects.errorMessage().value_or(QString()), QString());
        QCOMPARE(idsOf(projects.rootFolders()), (QStringList{"2001", "2004", "2002", "2003"}));

        awaitTask(projects.openFolder(QStringLiteral("2001")));
        QCOMPARE(conversationIds(projects.sessions()), (QStringList{"1103", "1102"}));
        awaitTask(projects.moveSession(projects.sessions().last(), QStringLiteral("2004")));
        QCOMPARE(projects.errorMessage().value_or(QString()), QString());
        QCOMPARE(conversationIds(projects.sessions()), (QStringList{"1103"}));
        awaitTask(projects.openFolder(QStringLiteral("2001")));
        QCOMPARE(conversationIds(projects.sessions()), (QStringList{"1103"}));
        awaitTask(projects.openFolder(QStringLiteral("2004")));
        QCOMPARE(conversationIds(projects.sessions()), (QStringList{"1102"}));

        // 2004 is the project that is open at this moment, so deleting it must also clear the
        // selection, which the last check looks at.
        awaitTask(projects.remove(QStringLiteral("2004")));
        QCOMPARE(projects.errorMessage().value_or(QString()), QString());
        awaitTask(projects.load());
        QVERIFY(!findFolder(projects.rootFolders(), QStringLiteral("2004")));
        QVERIFY(!projects.selectedFolderId());
    }

    void memoriesAsServed() {
        Standin s;
        s.signIn();
        MemoryController memories(std::make_shared<ApiMemoryRepository>(&s.services.memory()));
        awaitTask(memories.load(std::nullopt, true));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());
        const auto shown = memories.entries();
        QVERIFY2(shown.size() >= 24, qPrintable(QString::number(shown.size())));
        QVERIFY(memories.memoryEnabled());
        QVERIFY(memories.historyEnabled());
        QSet<QString> ids;
        QSet<QString> categories;
        int conflicts = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const MemoryEntryDto& m = shown.at(i);
            ids.insert(m.id);
            categories.insert(m.category);
            QVERIFY(m.content.front().unicode() >= 0x4E00);
            QVERIFY(!m.category.isEmpty());
            QVERIFY2(m.createTime && dto::parseDate(*m.createTime), qPrintable(m.id));
            if (i > 0) {
                // Newest first. Equal times are allowed, so only a step from an older to a newer
                // memory counts as wrong.
                QVERIFY(*dto::parseDate(*shown.at(i - 1).createTime) >=
                        *dto::parseDate(*m.createTime));
            }
            // A memory in conflict names the one it disagrees with. That one has to be in the same
            // list and of the same category and must not be in conflict itself, so a conflict is
            // always between two and never a chain.
            if (m.hasConflict()) {
                ++conflicts;
                QVERIFY(m.conflictWithId);
                const MemoryEntryDto* former = findMemory(shown, *m.conflictWithId);
                QVERIFY2(former, qPrintable(*m.conflictWithId));
                QVERIFY(!former->hasConflict());
                QCOMPARE(former->category, m.category);
            } else {
                QVERIFY(!m.conflictWithId);
            }
        }
        QCOMPARE(ids.size(), shown.size());
        QCOMPARE(conflicts, 2);
        QVERIFY(categories.size() >= 6);
    }

    void memorySearchAndOrder_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("a word of the content") << QString::fromUtf8("门店") << 2;
        // The word is found in the category as well as in the content, and blanks around it are
        // ignored.
        QTest::newRow("a category, with blanks around it") << QString::fromUtf8(" 偏好 ") << 4;
        QTest::newRow("nothing matches") << QString::fromUtf8("火星") << 0;
    }
    void memorySearchAndOrder() {
        QFETCH(QString, query);
        QFETCH(int, atLeast);
        Standin s;
        s.signIn();
        MemoryController memories(std::make_shared<ApiMemoryRepository>(&s.services.memory()));
        awaitTask(memories.load(query, true));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());
        const auto newest = memories.entries();
        QVERIFY(newest.size() >= atLeast);
        // The row that expects nothing needs this line, since "at least 0" would accept any
        // result.
        if (atLeast == 0) QVERIFY(newest.isEmpty());
        const QString word = query.trimmed();
        for (const auto& m : newest) {
            QVERIFY2(m.content.contains(word) || m.category.contains(word), qPrintable(m.content));
        }
        // The server orders as asked, so the client's sort keeps its order.
        ApiMemoryRepository repository(&s.services.memory());
        const MemoryListing oldest = awaitTask(repository.list(query, MemorySortOrder::oldest));
        QCOMPARE(memoryIds(oldest.shown),
                 memoryIds(MemoryController::sorted(oldest.shown, MemorySortOrder::oldest)));
        awaitTask(memories.toggleSort(query));
        QCOMPARE(memories.sortOrder(), MemorySortOrder::oldest);
        // The oldest-first list is expected to be the exact reverse, so memories made at the same
        // time would have to change places as well.
        QStringList reversed = memoryIds(newest);
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(memoryIds(memories.entries()), reversed);
        QCOMPARE(memoryIds(oldest.shown), reversed);
    }

    void memoryChangesKeptForTheRun() {
        Standin s;
        s.signIn();
        MemoryController memories(std::make_shared<ApiMemoryRepository>(&s.services.memory()));
        awaitTask(memories.load(std::nullopt, true));
        const qsizetype total = memories.entries().size();

        awaitTask(memories.setMemoryEnabled(false));
        awaitTask(memories.setHistoryEnabled(false));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());

        // Taken by position, so the test does not depend on a seeded id. The entry stays in the
        // list after its correction.
        const QString id = memories.entries().at(3).id;
        awaitTask(memories.update(id, QString::fromUtf8("  用户的门店改为 6 家 ")));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());
        QCOMPARE(findMemory(memories.entries(), id)->content,
                 QString::fromUtf8("用户的门店改为 6 家"));

        const QString gone = memories.entries().at(5).id;
        awaitTask(memories.remove(gone));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());

        // The two conflicts: one taken, one dismissed.
        QStringList conflicting;
        QStringList formers;
        for (const auto& m : memories.entries()) {
            if (m.hasConflict()) {
                conflicting << m.id;
                formers << *m.conflictWithId;
            }
        }
        // Also shows that the memory removed above was neither of the two in conflict, which the
        // count further down relies on.
        QCOMPARE(conflicting.size(), 2);
        // Accepting keeps the new memory and drops the former one; dismissing in the next line
        // does the opposite.
        awaitTask(memories.resolveConflict(conflicting.at(0), true));
        awaitTask(memories.resolveConflict(conflicting.at(1), false));
        QCOMPARE(memories.errorMessage().value_or(QString()), QString());

        // A fresh page, as after reopening the dialog, sees every change.
        MemoryController reopened(std::make_shared<ApiMemoryRepository>(&s.services.memory()));
        awaitTask(reopened.load(std::nullopt, true));
        const auto shown = reopened.entries();
        QVERIFY(!reopened.memoryEnabled());
        QVERIFY(!reopened.historyEnabled());
        // Three are gone: the one removed, the former of the accepted conflict and the new one of
        // the dismissed conflict. A correction changes a memory but does not add or remove one.
        QCOMPARE(shown.size(), total - 3);
        const MemoryEntryDto* corrected = findMemory(shown, id);
        QVERIFY(corrected);
        QCOMPARE(corrected->content, QString::fromUtf8("用户的门店改为 6 家"));
        // A correction also changes where the memory is said to come from, so it can be told from
        // one that was never edited.
        QCOMPARE(corrected->source, QStringLiteral("user_correction"));
        QVERIFY(!findMemory(shown, gone));
        QVERIFY(findMemory(shown, conflicting.at(0)));
        QVERIFY(!findMemory(shown, conflicting.at(0))->hasConflict());
        QVERIFY(!findMemory(shown, formers.at(0)));
        QVERIFY(!findMemory(shown, conflicting.at(1)));
        QVERIFY(findMemory(shown, formers.at(1)));
        for (const auto& m : shown) QVERIFY(!m.hasConflict());

        awaitTask(reopened.clear());
        QCOMPARE(reopened.errorMessage().value_or(QString()), QString());
        QVERIFY(memoriesShown(s).isEmpty());
    }

    void memoryRefusals_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");  // 0: an envelope refusal
        QTest::addColumn<QString>("message");
        const QString noMemory = QString::fromUtf8("记忆不存在");
        // Holds an ordinary blank and the wide one used in Chinese text, so a check for ASCII
        // blanks alone would let it through.
        QTest::newRow("blank correction")
            << "PUT"
            << "/app-user-memory/7001" << QString::fromUtf8("{\"content\":\" 　\"}") << 400
            << QString::fromUtf8("记忆内容不能为空");
        // One character more than the limit named in the message, so this is the first length that
        // is refused.
        QTest::newRow("correction of 501 characters")
            << "PUT"
            << "/app-user-memory/7001"
            << QStringLiteral("{\"content\":\"") + QString(501, QChar(0x8BB0)) +
                   QStringLiteral("\"}")
            << 400 << QString::fromUtf8("记忆内容不能超过 500 个字");
        QTest::newRow("correction without content")
            << "PUT"
            << "/app-user-memory/7001"
            << "{\"text\":\"x\"}" << 400 << QString::fromUtf8("缺少参数 content");
        QTest::newRow("correction of an unknown memory") << "PUT"
                                                         << "/app-user-memory/9999"
                                                         << "{\"content\":\"x\"}" << 0 << noMemory;
        QTest::newRow("deletion of an unknown memory") << "DELETE"
                                                       << "/app-user-memory/9999"
                                                       << "" << 0 << noMemory;
        QTest::newRow("settling a memory without conflict")
            << "PUT"
            << "/app-user-memory/7001/resolve"
            << "{\"resolution\":\"accept\"}" << 0 << QString::fromUtf8("这条记忆没有冲突");
        QTest::newRow("settling with an odd word")
            << "PUT"
            << "/app-user-memory/7002/resolve"
            << "{\"resolution\":\"maybe\"}" << 400
            << QString::fromUtf8("resolution 只能是 accept 或 dismiss");
        // The text "false" is not taken for the value false. The next row sends one switch alone,
        // which is refused as well, so a request always states both.
        QTest::newRow("switches as text")
            << "PUT"
            << "/app-user-memory/setting"
            << "{\"memoryEnabled\":\"false\",\"historyEnabled\":true}" << 400
            << QString::fromUtf8("memoryEnabled 和 historyEnabled 必须是布尔值");
        QTest::newRow("one switch only")
            << "PUT"
            << "/app-user-memory/setting"
            << "{\"memoryEnabled\":false}" << 400
            << QString::fromUtf8("memoryEnabled 和 historyEnabled 必须是布尔值");
        QTest::newRow("an odd order")
            << "GET"
            << "/app-user-memory/list?orderBy=sideways"
            << "" << 400 << QString::fromUtf8("orderBy 只能是 newest 或 oldest");
        QTest::newRow("an unknown memory route")
            << "PUT"
            << "/app-user-memory/7002/pin"
            << "{}" << 404 << QString::fromUtf8("演示后端没有这个接口");
    }
    void memoryRefusals() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Standin s;
        s.signIn();
        const auto before = memoriesShown(s);
        const auto settings = awaitTask(s.services.memory().settings());
        auto& client = s.services.client();
        std::exception_ptr failure;
        try {
            boost::json::value b = nullptr;
            if (!body.isEmpty()) b = boost::json::parse(body.toStdString());
            boost::json::value answer;
            // The client takes the query apart from the path, so "/list?orderBy=sideways" is split
            // at the question mark, and the pair then at its equals sign.
            const QString route = path.section(u'?', 0, 0);
            QueryMap q;
            if (path.contains(u'?')) {
                const QString pair = path.section(u'?', 1);
                q.emplace_back(pair.section(u'=', 0, 0), json::fromQString(pair.section(u'=', 1)));
            }
            if (method == u"GET") answer = awaitTask(client.getJson(route, std::move(q)));
            if (method == u"PUT") answer = awaitTask(client.putJson(route, std::move(b)));
            if (method == u"DELETE") answer = awaitTask(client.deleteJson(route));
            unwrapApiData(answer);
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(messageOf(failure), message);
        QCOMPARE(statusOf(failure), status == 0 ? std::nullopt : std::optional<int>(status));
        // The whole lists are compared, contents and conflicts included, so a refusal that had
        // already changed part of an entry would show.
        QCOMPARE(memoriesShown(s), before);
        QCOMPARE(awaitTask(s.services.memory().settings()), settings);
    }

    void memoriesNeedTheToken() {
        Standin s;
        QCOMPARE(statusOf(failureOf(s.services.memory().list())), std::optional<int>(401));
        QCOMPARE(statusOf(failureOf(s.services.memory().clear())), std::optional<int>(401));
        s.signIn();
        QVERIFY(memoriesShown(s).size() >= 24);
    }

    // Several clients changing memories at once lose nothing.
    void concurrentMemoryChanges() {
        Standin s;
        const std::string token = s.signIn().toStdString();
        const auto before = memoriesShown(s);
        constexpr int kThreads = 6;
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client http("127.0.0.1", s.server.port());
                http.set_keep_alive(true);
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                // Each thread rewrites a memory of its own, so the final text is known. Threads
                // that shared one would leave the last writer to chance.
                const std::string id = before.at(t).id.toStdString();
                for (int i = 0; i < 20; ++i) {
                    const std::string content = "{\"content\":\"改写 " + std::to_string(t) + "-" +
                                                std::to_string(i) + "\"}";
                    const auto put = http.Put("/api/admin/app-user-memory/" + id, auth, content,
                                              "application/json");
                    const auto read = http.Get("/api/admin/app-user-memory/list", auth);
                    if (!put || put->status != 200 || !read || read->status != 200) ++failures;
                }
            });
        }
        for (auto& t : threads) t.join();
        QCOMPARE(failures.load(), 0);
        const auto after = memoriesShown(s);
        QCOMPARE(after.size(), before.size());
        // A thread sends its 20 changes one after another, so its memory has to end with number
        // 19. Another text would mean that a change was lost or landed in another's entry.
        for (int t = 0; t < kThreads; ++t) {
            const MemoryEntryDto* m = findMemory(after, before.at(t).id);
            QVERIFY(m);
            QCOMPARE(m->content, QString::fromUtf8("改写 %1-19").arg(t));
        }
    }

    // The avatar the profile dialog uploads becomes the profile's picture and is served back.
    void avatarUploadIsServed() {
        Standin s;
        s.signIn();
        const AccountProfileDto before = awaitTask(s.services.auth().currentUser());
        QVERIFY(before.avatar.isEmpty());
        const QByteArray png = pngOf(40, 30);
        const QString url =
            awaitTask(s.services.files().uploadAvatar(png, QStringLiteral("avatar-10001.png")));
        // The address is a path without a host, which is what the profile stores; the program adds
        // the origin when it shows the picture.
        QVERIFY2(url.startsWith(u"/files/avatars/") && url.endsWith(u".png"), qPrintable(url));
        awaitTask(s.services.auth().updateInfo(url, before.name, QString::fromUtf8("新昵称")));
        const AccountProfileDto after = awaitTask(s.services.auth().currentUser());
        QCOMPARE(after.avatar, url);
        QCOMPARE(after.displayName(), QString::fromUtf8("新昵称"));
        QCOMPARE(after.name, before.name);

        // The address the program shows resolves to the stand-in, which serves the bytes.
        const QString resolved = s.services.client().config().resolveMediaUrl(after.avatar);
        QCOMPARE(resolved, s.server.origin() + url);
        httplib::Client http("127.0.0.1", s.server.port());
        const auto served = http.Get(url.toStdString());
        QVERIFY(served);
        QCOMPARE(served->status, 200);
        QCOMPARE(qs(served->get_header_value("Content-Type")), QStringLiteral("image/png"));
        const QByteArray bytes(served->body.data(), qsizetype(served->body.size()));
        QCOMPARE(bytes, png);
        QCOMPARE(QImage::fromData(bytes).size(), QSize(40, 30));

        // A second picture replaces it; both stay readable; an unknown one is not there.
        const QString second =
            awaitTask(s.services.files().uploadAvatar(pngOf(8, 8), QStringLiteral("b.png")));
        QVERIFY(second != url);
        awaitTask(s.services.auth().updateInfo(second, before.name, QString::fromUtf8("新昵称")));
        QCOMPARE(awaitTask(s.services.auth().currentUser()).avatar, second);
        // Replacing the picture in the profile does not delete the earlier file, so an address
        // that is still shown somewhere keeps working.
        QCOMPARE(http.Get(url.toStdString())->status, 200);
        QCOMPARE(http.Get("/files/avatars/0000000000000000.png")->status, 404);
        // A profile save without a new picture keeps it.
        awaitTask(s.services.auth().updateInfo(QString(), before.name, QString::fromUtf8("再改")));
        const AccountProfileDto kept = awaitTask(s.services.auth().currentUser());
        // An empty avatar in the save above means "no change" and must not clear the picture.
        QCOMPARE(kept.avatar, second);
        QCOMPARE(kept.displayName(), QString::fromUtf8("再改"));
    }

    void chatUploadIsServed() {
        Standin s;
        s.signIn();
        const QByteArray text = QString::fromUtf8("季度报表\n").toUtf8();
        const UploadedChatFile file =
            awaitTask(s.services.files().uploadForChat(text, QString::fromUtf8("报表.txt"), false));
        QCOMPARE(file.name, QString::fromUtf8("报表.txt"));
        QVERIFY(file.id);
        QVERIFY2(file.url.startsWith(u"/files/chat/files/"), qPrintable(file.url));
        httplib::Client http("127.0.0.1", s.server.port());
        const auto served = http.Get(file.url.toStdString());
        QVERIFY(served);
        QCOMPARE(served->status, 200);
        QCOMPARE(QByteArray(served->body.data(), qsizetype(served->body.size())), text);
    }

    void uploadRefusals() {
        Standin s;
        QCOMPARE(statusOf(failureOf(
                     s.services.files().uploadAvatar(pngOf(2, 2), QStringLiteral("a.png")))),
                 std::optional<int>(401));
        s.signIn();
        const auto e =
            failureOf(s.services.files().upload(pngOf(2, 2), QStringLiteral("../etc"),
                                                QStringLiteral("a.png"), QStringLiteral("image")));
        QCOMPARE(messageOf(e), QString::fromUtf8("上传目录不合法"));
        QCOMPARE(statusOf(e), std::optional<int>(400));
        const auto empty = failureOf(s.services.files().uploadAvatar({}, QStringLiteral("a.png")));
        QCOMPARE(messageOf(empty), QString::fromUtf8("上传的文件是空的"));
        // The name and the nickname are empty here, which is refused. An empty avatar on its own
        // is allowed, as the avatar test above shows.
        QCOMPARE(statusOf(failureOf(s.services.auth().updateInfo(QString(), QString(), QString()))),
                 std::optional<int>(400));
    }

    void unknownPathIsNotFound() {
        Standin s;
        s.signIn();
        // Signed in first, so that the answer is about the path and not about a missing token.
        const auto e = failureOf(s.services.client().getJson(QStringLiteral("/no/such/route")));
        QCOMPARE(statusOf(e), std::optional<int>(404));
    }

    void accountRecovery() {
        Standin s;
        auto& auth = s.services.auth();
        // None of these needs a signed-in user.
        awaitTask(auth.requestRegisterCode(QStringLiteral("new@vorlane.local")));
        awaitTask(auth.requestForgotCode(kAccount));
        awaitTask(auth.registerAccount(QStringLiteral("new@vorlane.local"), QStringLiteral("1234"),
                                       QStringLiteral("pw-123456"), QString::fromUtf8("新用户"),
                                       QStringLiteral("pw-123456")));
        awaitTask(
            auth.resetPassword(kAccount, QStringLiteral("1234"), QStringLiteral("pw-654321")));
        // The code must match in full: "0000" is another one, and "12345" in the next check begins
        // with the right one but is longer.
        QCOMPARE(messageOf(failureOf(auth.registerAccount(
                     QStringLiteral("new@vorlane.local"), QStringLiteral("0000"),
                     QStringLiteral("pw"), QString::fromUtf8("新用户"), QStringLiteral("pw")))),
                 QString::fromUtf8("验证码错误"));
        QCOMPARE(messageOf(failureOf(
                     auth.resetPassword(kAccount, QStringLiteral("12345"), QStringLiteral("pw")))),
                 QString::fromUtf8("验证码错误"));
    }

    void versionCheckHasNothingNewer() {
        Standin s;
        // Version 7 is told that 7 is the newest, so the program sees itself as up to date and
        // offers nothing.
        const AppVersionDto v = awaitTask(s.services.versions().check(7));
        QCOMPARE(v.hasUpdate, false);
        QCOMPARE(v.forceUpdate, false);
        QCOMPARE(v.versionCode, qint64(7));
    }

    void streamedAnswer() {
        Standin s;
        s.signIn();
        Collected got;
        Stream<CompletionEvent> stream = s.services.chat().streamAdvisorReply(
            QStringLiteral("ORVS_FINANCE"), QString::fromUtf8("现金流怎么排？"),
            QStringLiteral("1001"), {}, {});
        // The subscription is kept in a variable so that it lasts until the test ends. The three
        // listeners write into got, which was declared before it.
        auto held1 = stream.listen([&got](const CompletionEvent& e) { got.events.push_back(e); },
                                   [&got](std::exception_ptr e) { got.error = describe(e); },
                                   [&got] { got.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(got.ended(), 10000);
        QCOMPARE(got.error, QString());

        QString reasoning;
        QString text;
        QStringList phases;
        // Positions in the order of arrival, -1 while a kind has not been seen. With first and
        // last of each kind the order of the three phases can be checked by two comparisons.
        int lastReasoning = -1;
        int firstTool = -1;
        int lastTool = -1;
        int firstText = -1;
        for (int i = 0; i < int(got.events.size()); ++i) {
            const CompletionEvent& e = got.events[std::size_t(i)];
            if (e.reasoningContent) {
                reasoning += *e.reasoningContent;
                lastReasoning = i;
            }
            if (e.toolActivity) {
                phases << e.toolActivity->phase;
                QCOMPARE(e.toolActivity->tool, QStringLiteral("knowledge_search"));
                if (firstTool < 0) firstTool = i;
                lastTool = i;
            }
            if (!e.message.isEmpty()) {
                text += e.message;
                if (firstText < 0) firstText = i;
            }
        }
        QVERIFY(!reasoning.isEmpty());
        QCOMPARE(phases, (QStringList{QStringLiteral("running"), QStringLiteral("done")}));
        // The last piece of reasoning must come before the first sign of a tool, and the last of
        // those before the first text. Had no text arrived, firstText would still be -1 and the
        // second check would fail.
        QVERIFY(lastReasoning < firstTool);
        QVERIFY(lastTool < firstText);
        QVERIFY2(text.startsWith(u"## "), qPrintable(text));
        QVERIFY(text.contains(u"| --- |"));
        QVERIFY(text.contains(u"**"));
        QVERIFY(got.events.back().finish);

        // Every event carries the key of the stream, and the question was posted under it.
        const auto requests = s.server.requests();
        const auto open = std::find_if(
            requests.begin(), requests.end(),
            [](const RecordedRequest& r) { return r.path == "/api/admin/chat/msg/list"; });
        const auto post = std::find_if(
            requests.begin(), requests.end(),
            [](const RecordedRequest& r) { return r.path == "/api/admin/chat/create"; });
        QVERIFY(open != requests.end());
        QVERIFY(post != requests.end());
        // Both point into the same copy of the requests, so comparing them compares the order of
        // arrival. The stream has to be open before the question is posted, or the first events
        // could find no one listening.
        QVERIFY(open < post);
        const QString key = qs(open->rawQuery()).section(u'=', 1);
        QVERIFY(!key.isEmpty());
        for (const CompletionEvent& e : got.events) {
            QCOMPARE(e.messageKey, std::optional<QString>(key));
        }
        QVERIFY(bodyText(*post).contains(QString::fromUtf8("\"content\":\"现金流怎么排？\"")));
        // Compared as text, so that the key is seen as a bare number and as the first field of the
        // body.
        QVERIFY(bodyText(*post).startsWith(QStringLiteral("{\"messageKey\":") + key + u','));
    }

    // The measuring switches: a longer answer, in events of a given size at a given rate.
    void streamedAnswerOfAGivenSize_data() {
        QTest::addColumn<int>("answerBytes");
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<int>("rate");
        QTest::newRow("fixed answer in its pieces") << 0 << 0 << 0;
        QTest::newRow("fixed answer in 7-byte cuts") << 0 << 7 << 0;
        // At least 20000 / 100 = 200 events. At 200 a second their pauses add up to about one
        // second, which is long enough to measure.
        QTest::newRow("20 KB in 100-byte cuts at 200 a second") << 20000 << 100 << 200;
        QTest::newRow("5 KB in 1-byte cuts") << 5000 << 1 << 0;
    }
    void streamedAnswerOfAGivenSize() {
        QFETCH(int, answerBytes);
        QFETCH(int, chunkBytes);
        QFETCH(int, rate);
        Standin s({}, [&](standin::StandinSettings& settings) {
            settings.answerBytes = std::size_t(answerBytes);
            settings.chunkBytes = std::size_t(chunkBytes);
            settings.chunksPerSecond = rate;
            // Without a rate the pause would decide the time. 5000 bytes in the smallest cuts make
            // at least 1250 events, and 5 ms after each would add more than 6 s.
            if (rate == 0) settings.eventPause = 0ms;
        });
        s.signIn();
        Collected got;
        QElapsedTimer clock;
        clock.start();
        Stream<CompletionEvent> stream = s.services.chat().streamAdvisorReply(
            QStringLiteral("ORVS_FINANCE"), QString::fromUtf8("现金流怎么排？"),
            QStringLiteral("1001"), {}, {});
        auto held = stream.listen([&got](const CompletionEvent& e) { got.events.push_back(e); },
                                  [&got](std::exception_ptr e) { got.error = describe(e); },
                                  [&got] { got.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(got.ended(), 20000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(got.error, QString());

        QString text;
        int pieces = 0;
        for (const CompletionEvent& e : got.events) {
            if (e.message.isEmpty()) continue;
            ++pieces;
            text += e.message;
            // Whole characters only: a cut UTF-8 sequence would not have read at all.
            if (chunkBytes > 0) {
                const qsizetype bytes = e.message.toUtf8().size();
                // A cut never splits a character, and one in UTF-8 takes up to 4 bytes. With cuts
                // of 1 byte an event may therefore still have 4; with cuts of 100 the limit is
                // 100.
                QVERIFY2(bytes <= std::max(chunkBytes, 4), qPrintable(e.message));
            }
        }
        QVERIFY2(text.startsWith(u"## "), qPrintable(text.left(40)));
        const QByteArray bytes = text.toUtf8();
        QVERIFY(bytes.size() >= answerBytes);
        // Repeated, the fixed answer is the start of the text and comes back whole.
        const QString fixed = text.left(text.indexOf(QStringLiteral("\n\n## ")));
        // A longer answer is the fixed one repeated, so its heading has to occur at least twice.
        // Where the text holds no second heading, indexOf() gives -1 and left() returns it whole,
        // so the fixed answer is checked in full as well.
        if (answerBytes > 0) QVERIFY(text.count(QStringLiteral("## 演示回答")) >= 2);
        QVERIFY(fixed.endsWith(QString::fromUtf8("接入真实后端后才有真正的分析。")));
        // Cuts as long as allowed, less at most a character's bytes.
        if (chunkBytes >= 4) QVERIFY(pieces <= bytes.size() / (chunkBytes - 3) + 1);
        // Fewer pieces than this would mean that some were too long. For 20000 bytes in cuts of
        // 100 the two bounds allow 200 to 207 pieces, as each cut may fall up to 3 bytes short to
        // end on a whole character.
        if (chunkBytes > 0) QVERIFY(pieces >= bytes.size() / std::max(chunkBytes, 4));
        // At a rate the events come no faster than it allows.
        if (rate > 0)
            QVERIFY2(elapsed >= 1000 * (pieces - 1) / rate, qPrintable(QString::number(elapsed)));
    }

    // A conversation started against the stand-in is kept with its turns for the run, so the
    // program finds its server id (which pinning and export need) when it looks it up.
    void startedConversationsKept() {
        Standin s;
        s.signIn();
        auto repository = std::make_shared<ApiChatRepository>(s.services);
        ChatController chat(repository);
        awaitTask(chat.conversations().loadSessions());
        const int listed = int(chat.conversations().sessions().size());
        // The second question waits for the first answer to end, so both become turns of one
        // conversation.
        for (const QString& question :
             {QString::fromUtf8("新的问题"), QString::fromUtf8("接着问")}) {
            chat.transcript().send(question);
            QTRY_VERIFY_WITH_TIMEOUT(!chat.transcript().isGenerating(), 10000);
        }
        const QString id = chat.shell().selectedSessionId().value_or(QString());
        QVERIFY(!id.isEmpty());
        const QList<ChatMessage> messages = chat.transcript().messages();
        // Two questions with an answer after each. The answers are at 1 and 3.
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages.at(1).phase, MessagePhase::complete);

        // The server lists it first, named after its first question, with both turns.
        const QList<SessionSummaryDto> sessions = awaitTask(s.services.sessions().list());
        // One more than before, although two questions were sent: the second one did not start a
        // conversation of its own.
        QCOMPARE(int(sessions.size()), listed + 1);
        const SessionSummaryDto& created = sessions.first();
        QCOMPARE(created.conversationId, id);
        QVERIFY(!created.id.isEmpty());
        QCOMPARE(created.assistantType,
                 chat.shell().advisors().at(chat.shell().selectedAdvisorIndex()).code);
        QCOMPARE(created.title, QString::fromUtf8("新的问题"));
        const QList<SessionRecordDto> records = awaitTask(s.services.sessions().records(id));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).questionText, QString::fromUtf8("新的问题"));
        QCOMPARE(records.at(1).questionText, QString::fromUtf8("接着问"));
        QVERIFY(records.at(0).answerText.startsWith(u"## "));
        // Each stored turn carries the key its answer came with, which the program holds.
        QCOMPARE(std::optional<QString>(records.at(0).recordId), messages.at(0).recordId);
        // The messages alternate between question and answer, so the second turn's question is at
        // index 2, while the server keeps each turn as one record.
        QCOMPARE(std::optional<QString>(records.at(1).recordId), messages.at(2).recordId);

        // Looked up, the server id is recorded and the row offers "置顶".
        QCOMPARE(awaitTask(chat.conversations().databaseIdFor(id)),
                 std::optional<QString>(created.id));
        const ChatSession session = chat.conversations().sessions().first();
        QCOMPARE(session.id, id);
        // The lookup must also leave the id in the list's own entry, because the row decides from
        // it whether it can be pinned.
        QCOMPARE(session.remoteId, std::optional<QString>(created.id));
        QVERIFY(SidebarHistoryEntry::forConversation(id, session.title, true, session.pinned,
                                                     session.remoteId)
                    .canPin());
    }

    void streamNeedsTheToken() {
        Standin s;
        Collected got;
        Stream<CompletionEvent> stream = s.services.chat().streamAdvisorReply(
            QStringLiteral("ORVS_DESK"), QString::fromUtf8("你好"), QStringLiteral("1001"), {}, {});
        auto held2 = stream.listen([&got](const CompletionEvent& e) { got.events.push_back(e); },
                                   [&got](std::exception_ptr e) { got.error = messageOf(e); },
                                   [&got] { got.done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(got.ended(), 10000);
        QCOMPARE(got.error, QString::fromUtf8("登录已失效，请重新登录"));
        QVERIFY(got.events.empty());
        // The stream is opened first and refused, so the question must not be posted at all: there
        // would be nobody to receive its answer.
        for (const auto& r : s.server.requests()) QVERIFY(r.path != "/api/admin/chat/create");
    }

    // The material log as the download list and the studios read it: pictures drawn by the
    // stand-in, its clip, and one failed job without a file, all served without a token.
    void materialLogAsServed() {
        Standin s;
        s.signIn();
        // The export service is left out because this test loads the material source alone.
        // exportsThroughTheDownloadList() does it the other way round.
        ApiDownloadRepository downloads(&s.services.materials(), nullptr);
        const QList<DownloadItem> items = awaitTask(downloads.load(DownloadItemSource::material));
        QStringList ids;
        for (const DownloadItem& item : items) ids << item.id;
        // The failed job has no file, so the list leaves it out.
        QCOMPARE(ids, (QStringList{"3005", "3004", "3003", "3001"}));
        for (const DownloadItem& item : items) {
            QVERIFY2(item.url.startsWith(u"/files/studio/"), qPrintable(item.url));
            QVERIFY(!item.title.isEmpty() && !item.fileName.isEmpty());
            QVERIFY(item.time.has_value());
            const Served file = fetch(s, s.services.client().config().resolveMediaUrl(item.url));
            QCOMPARE(file.status, 200);
            // The size given in the log has to be that of the file itself, since the download list
            // shows it before anything is fetched.
            QCOMPARE(qint64(file.bytes.size()), item.fileSize);
            if (item.category == u"IMAGE") {
                QCOMPARE(file.contentType, QStringLiteral("image/png"));
                const QImage picture = QImage::fromData(file.bytes, "PNG");
                QCOMPARE(picture.size(), QSize(640, 640));
                // A drawing, not a plain fill.
                QSet<QRgb> colours;
                // Every 40th pixel both ways, 16 by 16 points, is enough to tell a drawing from a
                // picture of one colour without reading all 409,600.
                for (int y = 0; y < 640; y += 40)
                    for (int x = 0; x < 640; x += 40) colours.insert(picture.pixel(x, y));
                QVERIFY2(colours.size() > 3, qPrintable(item.url));
            } else {
                QCOMPARE(item.category, QStringLiteral("VIDEO"));
                // 30 frames at 10 a second make a clip of 3 s. The format is raw frames behind a
                // text header, so both can be checked without a decoder.
                QVERIFY(file.bytes.startsWith("YUV4MPEG2 W320 H180 F10:1"));
                QCOMPARE(file.bytes.count("FRAME\n"), 30);
            }
        }
        // Three distinct pictures.
        QSet<QByteArray> pictures;
        // Fetched again and compared by content: three records with three addresses could still
        // lead to the same picture.
        for (const DownloadItem& item : items) {
            if (item.category == u"IMAGE") pictures.insert(fetch(s, item.url).bytes);
        }
        QCOMPARE(pictures.size(), 3);

        // The studios: completed jobs with their files, the failed one without.
        Studio studio(s);
        awaitTask(studio.controller.loadHistories());
        const auto images = studio.controller.jobsFor(GenerationKind::image);
        const auto videos = studio.controller.jobsFor(GenerationKind::video);
        // The log is one list, and the studios split it by kind. 3002 failed and has no file, so
        // the download list above leaves it out, but the video studio shows it.
        QCOMPARE(jobIds(images), (QStringList{"3005", "3003", "3001"}));
        QCOMPARE(jobIds(videos), (QStringList{"3004", "3002"}));
        for (const auto& job : images) {
            QCOMPARE(job.phase, GenerationPhase::completed);
            QVERIFY(job.mediaUrl && job.mediaUrl->startsWith(s.server.origin() + "/files/studio/"));
            QVERIFY(!job.prompt.isEmpty());
        }
        QCOMPARE(videos.at(0).phase, GenerationPhase::completed);
        QCOMPARE(videos.at(0).mediaUrl,
                 std::optional<QString>(s.server.origin() + "/files/studio/bars.y4m"));
        QCOMPARE(videos.at(1).phase, GenerationPhase::failed);
        QCOMPARE(videos.at(1).mediaUrl, std::optional<QString>());
        // Unknown files are not there.
        QCOMPARE(fetch(s, QStringLiteral("/files/studio/none.png")).status, 404);
    }

    void materialPageOfAType_data() {
        QTest::addColumn<QString>("type");  // "" = all
        QTest::addColumn<QString>("ids");
        QTest::newRow("all") << ""
                             << "3005,3004,3003,3002,3001";
        QTest::newRow("pictures") << "IMAGE"
                                  << "3005,3003,3001";
        QTest::newRow("videos") << "VIDEO"
                                << "3004,3002";
        QTest::newRow("music is not kept here") << "MUSIC"
                                                << "";
    }
    void materialPageOfAType() {
        QFETCH(QString, type);
        QFETCH(QString, ids);
        Standin s;
        s.signIn();
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), type)), ids);
        // Asks for a page of 2, so the records are cut off while the total must still count all of
        // them.
        const auto page = awaitTask(s.services.materials().page(given(type), 2));
        QCOMPARE(recordIds(page).join(u','), ids.section(u',', 0, 1));
        // The total follows from the commas: "3005,3003,3001" has two, so three records. An empty
        // string has none either but stands for zero, hence the extra case.
        QCOMPARE(json::text(page.at("total")),
                 QString::number(ids.isEmpty() ? 0 : ids.count(u',') + 1));
    }

    // Deleting through the studio and through the service; refusals delete nothing.
    void materialDeletes_data() {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("error");  // "" when it succeeds
        QTest::addColumn<QString>("left");
        const QString all = QStringLiteral("3005,3004,3003,3002,3001");
        const QString unknown = QString::fromUtf8("素材记录不存在");
        QTest::newRow("one") << "3003"
                             << ""
                             << "3005,3004,3002,3001";
        QTest::newRow("several, the failed one too") << "3001,3002,3005"
                                                     << ""
                                                     << "3004,3003";
        QTest::newRow("an unknown one") << "9999" << unknown << all;
        // 3003 exists, but the list also names one that does not, so the whole request is refused
        // and 3003 stays. A delete is done in full or not at all.
        QTest::newRow("one unknown among known ones") << "3003,9999" << unknown << all;
        QTest::newRow("a text id") << "local-2" << unknown << all;
        QTest::newRow("none") << "" << QString::fromUtf8("400 缺少要删除的记录") << all;
    }
    void materialDeletes() {
        QFETCH(QString, ids);
        QFETCH(QString, error);
        QFETCH(QString, left);
        Standin s;
        s.signIn();
        const auto e = failureOf(studioCall(&s, QStringLiteral("remove"), ids));
        if (error.isEmpty()) {
            QVERIFY(!e);
        } else {
            QVERIFY(e);
            // The status goes in front only when there is one. That tells the 400 for an empty
            // list from the envelope refusals, which give their text alone.
            const QString got = statusOf(e)
                                    ? QStringLiteral("%1 %2").arg(*statusOf(e)).arg(messageOf(e))
                                    : messageOf(e);
            QCOMPARE(got, error);
        }
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), QString())), left);
    }

    void studioDeletesItsRecord() {
        Standin s;
        s.signIn();
        Studio studio(s);
        awaitTask(studio.controller.loadHistories());
        awaitTask(studio.controller.deleteJob(GenerationKind::video, QStringLiteral("3002")));
        // The controller reports a failed delete through errorMessage(), so this check has to come
        // before the list is looked at.
        QCOMPARE(studio.controller.errorMessage(), std::optional<QString>());
        QCOMPARE(jobIds(studio.controller.jobsFor(GenerationKind::video)), QStringList{"3004"});
        // Deleted on the stand-in too: a fresh load does not bring it back.
        awaitTask(studio.controller.loadHistories());
        QCOMPARE(jobIds(studio.controller.jobsFor(GenerationKind::video)), QStringList{"3004"});
        // A second delete of the same record is refused, and the studio says so.
        QCOMPARE(messageOf(failureOf(s.services.materials().remove({QStringLiteral("3002")}))),
                 QString::fromUtf8("素材记录不存在"));
    }

    // A job runs for a few polls, then finishes with the stand-in's picture or clip, which the
    // log then shows too.
    void generationRuns_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("media");
        QTest::newRow("picture") << int(GenerationKind::image) << QString::fromUtf8("海边的灯塔")
                                 << "/files/studio/sunrise.png";
        QTest::newRow("clip") << int(GenerationKind::video) << QString::fromUtf8("海浪拍岸")
                              << "/files/studio/bars.y4m";
    }
    void generationRuns() {
        QFETCH(int, kind);
        QFETCH(QString, prompt);
        QFETCH(QString, media);
        const auto k = GenerationKind(kind);
        Standin s;
        s.signIn();
        Studio studio(s);
        GenerationRequest request;
        request.prompt = prompt;
        // The two studios word their ratio and quality differently, and only a clip has a duration
        // and a mode. The request is filled the way the page of its kind would fill it.
        request.ratio = k == GenerationKind::image ? QStringLiteral("1:1") : QStringLiteral("16:9");
        request.quality =
            k == GenerationKind::image ? QStringLiteral("1K") : QStringLiteral("高清720p");
        request.durationSeconds = k == GenerationKind::image ? 0 : 5;
        request.mode = k == GenerationKind::image ? QString() : QStringLiteral("first_last_frame");
        studio.controller.start(k, request);
        // A new job is placed first in its studio, so it is found at index 0 right after start().
        const QString id = studio.controller.jobsFor(k).at(0).id;

        // Running for two polls, with the task id and rising progress.
        QStringList seen;
        for (int poll = 1; poll <= standin::StandinStudioStore::kRunningPolls; ++poll) {
            QVERIFY(studio.nextPoll(k, id));
            // The request is recorded when it arrives, before the studio has dealt with the reply.
            // The next wait is therefore needed as well before the job can be looked at.
            QVERIFY(QTest::qWaitFor([&] { return studio.statusPolls(k) == poll; }, 5000));
            // The mark to pass is about 0.167 after the first poll and 0.18 after the second. It
            // rises with each round, so the wait ends on new progress once the job has moved past
            // it and not just because a poll was sent.
            QVERIFY(QTest::qWaitFor(
                [&] { return studio.job(k, id)->progress > 0.16 + (poll - 0.5) / 75; }, 5000));
            const GenerationJob job = *studio.job(k, id);
            QCOMPARE(phaseText(job.phase), "generating");
            QVERIFY(job.taskId && job.taskId->startsWith(u"standin-"));
            QCOMPARE(job.mediaUrl, std::optional<QString>());
        }
        // Then done.
        QVERIFY(studio.nextPoll(k, id));
        QVERIFY(QTest::qWaitFor([&] { return studio.finished(k, id); }, 5000));
        const GenerationJob done = *studio.job(k, id);
        QCOMPARE(phaseText(done.phase), "completed");
        QCOMPARE(done.mediaUrl, std::optional<QString>(s.server.origin() + media));
        // One poll more than the running ones, the one that brought the result. The studio must
        // not go on asking after that.
        QCOMPARE(studio.statusPolls(k), standin::StandinStudioStore::kRunningPolls + 1);
        QCOMPARE(fetch(s, *done.mediaUrl).status, 200);

        // The log lists it first, finished, with the same file and the posted prompt.
        awaitTask(studio.controller.loadHistories());
        const GenerationJob listed = studio.controller.jobsFor(k).at(0);
        QCOMPARE(phaseText(listed.phase), "completed");
        QCOMPARE(listed.prompt, prompt);
        QCOMPARE(listed.mediaUrl, done.mediaUrl);
        QCOMPARE(listed.taskId, done.taskId);
        // The other studio's log is unchanged.
        const auto other =
            k == GenerationKind::image ? GenerationKind::video : GenerationKind::image;
        // The other studio still has its seeded jobs, two clips or three pictures.
        QCOMPARE(studio.controller.jobsFor(other).size(), k == GenerationKind::image ? 2 : 3);
    }

    // The image page over the stand-in as a user drives it: a prompt, send, the progress notice,
    // then the finished picture loaded into its frame; the seeded clip opens in the video page's
    // player.
    void generationPageEndToEnd() {
        Standin s;
        s.signIn();
        Studio studio(s);
        awaitTask(studio.controller.loadHistories());
        // Pictures through the signed-in pipeline, as the root sets it up.
        PictureLoader::shared().setClient(&s.services.client());
        // The loader is shared by the whole process and would keep a pointer to this test's
        // client. The guard takes it back before s is destroyed, also when a check fails and the
        // test returns early.
        const auto noLoader = qScopeGuard([] { PictureLoader::shared().setClient(nullptr); });
        QWidget window;
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page =
            new GenerationWorkspace(GenerationKind::image, &studio.controller, nullptr, {}, true);
        layout->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        page->composer()->promptField()->setPlainText(QStringLiteral("雨后的石板街"));
        // Applies the view updates that are still waiting, so the send button has seen the prompt
        // before it is tapped.
        ViewSync::flushAll();
        tapWidget(page->composer()->sendButton());
        ViewSync::flushAll();
        QCOMPARE(page->shownForm(), QStringLiteral("progress"));
        const QString id = studio.controller.jobsFor(GenerationKind::image).at(0).id;
        // The work is in the condition: each round waits for the run's next timer and moves the
        // clock. The loop also ends on a stall, so the following check makes sure that the job is
        // really done.
        while (studio.nextPoll(GenerationKind::image, id)) {
        }
        QVERIFY(QTest::qWaitFor([&] { return studio.finished(GenerationKind::image, id); }, 5000));
        QTRY_COMPARE(page->shownForm(), QStringLiteral("result"));
        GenerationJobView* view = page->jobView();
        QCOMPARE(view->frame()->shownState(), QStringLiteral("completed"));
        QVERIFY(view->frame()->picture());
        QCOMPARE(view->frame()->picture()->url(),
                 s.server.origin() + QStringLiteral("/files/studio/sunrise.png"));
        // The frame has its address at once, but the picture itself comes over HTTP, so this waits
        // for it separately.
        QTRY_VERIFY_WITH_TIMEOUT(view->frame()->picture()->hasPicture(), 10000);

        // Deleting the page also takes it out of the layout, so the video page then fills the
        // window alone. view points into the old page and must not be used from here on.
        delete page;
        page =
            new GenerationWorkspace(GenerationKind::video, &studio.controller, nullptr, {}, true);
        layout->addWidget(page);
        studio.controller.selectJob(GenerationKind::video, QStringLiteral("3004"));
        ViewSync::flushAll();
        QTRY_VERIFY(page->jobView() && page->jobView()->frame()->player());
        QCOMPARE(page->jobView()->frame()->player()->url(),
                 s.server.origin() + QStringLiteral("/files/studio/bars.y4m"));
        delete page;
    }

    // Jobs of a run each get a record; pictures take turns.
    void generationPicturesTakeTurns() {
        Standin s;
        s.signIn();
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            const QString task = awaitTask(
                studioCall(&s, QStringLiteral("createImage"), QStringLiteral("图%1").arg(i)));
            QString state;
            // Runs once more than kRunningPolls, because the poll after the running ones is the
            // one that reports success.
            for (int poll = 0; poll <= standin::StandinStudioStore::kRunningPolls; ++poll) {
                state = awaitTask(studioCall(&s, QStringLiteral("imageStatus"), task));
                QCOMPARE(state, poll < standin::StandinStudioStore::kRunningPolls
                                    ? QStringLiteral("RUNNING")
                                    : QStringLiteral("SUCCESS"));
            }
            // Asked again, it stays done.
            const auto again = awaitTask(s.services.materials().imageStatus(task));
            QCOMPARE(json::text(again.at("materialStatus")), QStringLiteral("SUCCESS"));
            files << json::text(again.at("localUrl"));
        }
        // There are three pictures, so the fourth job starts again with the first.
        QCOMPARE(files, (QStringList{"/files/studio/sunrise.png", "/files/studio/shapes.png",
                                     "/files/studio/coffee.png", "/files/studio/sunrise.png"}));
        // New records count up from 3100 and are listed newest first, ahead of the seeded ones.
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), QStringLiteral("IMAGE"))),
                 QStringLiteral("3103,3102,3101,3100,3005,3003,3001"));
    }

    void studioRefusals_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("error");  // "<status> <message>", status 0: an envelope's
        const QString noTask = QString::fromUtf8("0 任务不存在");
        QTest::newRow("status of an unknown task") << "imageStatus"
                                                   << "standin-image-99" << noTask;
        // A seeded record keeps a task name, but no job is behind it, so its status cannot be
        // asked for.
        QTest::newRow("status of a seeded record's task") << "videoStatus"
                                                          << "seed-video-2" << noTask;
        QTest::newRow("status of the other studio's task") << "videoStatus"
                                                           << "<image task>" << noTask;
        QTest::newRow("status of a deleted job") << "imageStatus"
                                                 << "<deleted task>" << noTask;
        QTest::newRow("status without a task id") << "imageStatus"
                                                  << "" << QString::fromUtf8("400 缺少参数 taskId");
        QTest::newRow("a picture without a prompt")
            << "createImage"
            << "<null>" << QString::fromUtf8("400 缺少参数 prompt");
        QTest::newRow("a clip of a blank prompt") << "createVideo" << QString::fromUtf8(" 　")
                                                  << QString::fromUtf8("400 缺少参数 prompt");
        QTest::newRow("polish a blank prompt") << "polishImage"
                                               << "  " << QString::fromUtf8("400 提示词不能为空");
        QTest::newRow("polish nothing") << "polishVideo"
                                        << "" << QString::fromUtf8("400 提示词不能为空");
    }
    void studioRefusals() {
        QFETCH(QString, op);
        QFETCH(QString, arg);
        QFETCH(QString, error);
        Standin s;
        s.signIn();
        // A row writes <null> for a prompt that is left out, because an empty string already
        // stands for one that is sent empty. The other marks in angle brackets stand for task ids
        // that exist only once the job is made.
        if (arg == u"<null>") arg = QString();
        if (arg == u"<image task>") {
            arg = awaitTask(studioCall(&s, QStringLiteral("createImage"), QStringLiteral("灯塔")));
        }
        if (arg == u"<deleted task>") {
            arg = awaitTask(studioCall(&s, QStringLiteral("createImage"), QStringLiteral("灯塔")));
            // 3100 is the id of the first new record, so this deletes the job created a line
            // before.
            awaitTask(studioCall(&s, QStringLiteral("remove"), QStringLiteral("3100")));
        }
        // Taken after the jobs above are made and deleted, so that only the refused call lies
        // between the two readings.
        const QString pageBefore = awaitTask(studioCall(&s, QStringLiteral("page"), QString()));
        const auto e = failureOf(studioCall(&s, op, arg));
        QVERIFY(e);
        QCOMPARE(QStringLiteral("%1 %2").arg(statusOf(e).value_or(0)).arg(messageOf(e)), error);
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), QString())), pageBefore);
    }

    // Requests the program never sends, sent as they are.
    void studioMalformedRequests_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        const QString notAList = QString::fromUtf8("400 请求体应为记录 id 的列表");
        QTest::newRow("delete an object") << "DELETE"
                                          << "/aiMaterialLog"
                                          << "{\"ids\":[3003]}" << notAList;
        // A missing body is refused and must not be read as an empty list or as a request to
        // delete everything.
        QTest::newRow("delete without a body") << "DELETE"
                                               << "/aiMaterialLog"
                                               << "" << notAList;
        QTest::newRow("delete a list of lists")
            << "DELETE"
            << "/aiMaterialLog"
            << "[[3003]]" << QString::fromUtf8("400 记录 id 不合法");
        QTest::newRow("create from a list")
            << "POST"
            << "/completions/image"
            << "[\"海\"]" << QString::fromUtf8("400 缺少参数 prompt");
        QTest::newRow("polish a number")
            << "POST"
            << "/completions/video/polish"
            << "{\"prompt\":5}" << QString::fromUtf8("400 提示词不能为空");
        QTest::newRow("speech from an object")
            << "POST"
            << "/chat/audio"
            << "{\"audio\":\"UklGRg==\"}" << QString::fromUtf8("400 请求体应为 Base64 编码的音频");
        QTest::newRow("speech from no body")
            << "POST"
            << "/chat/audio"
            << "" << QString::fromUtf8("400 请求体应为 Base64 编码的音频");
        // From here on the body is a JSON string as required, so the request is well formed and
        // the refusal comes in an envelope with status 0. Padding that is missing or stands in the
        // middle is refused too; the decoding is not lenient.
        QTest::newRow("speech of bad Base64")
            << "POST"
            << "/chat/audio"
            << "\"UklGR!==\"" << QString::fromUtf8("0 音频数据不是有效的 Base64");
        QTest::newRow("speech of unpadded Base64")
            << "POST"
            << "/chat/audio"
            << "\"UklGRg\"" << QString::fromUtf8("0 音频数据不是有效的 Base64");
        QTest::newRow("speech of padding inside")
            << "POST"
            << "/chat/audio"
            << "\"UQ==UklG\"" << QString::fromUtf8("0 音频数据不是有效的 Base64");
        // "RIFF\0\0\0\0WAVE", the smallest header taken.
        QTest::newRow("speech of a bare header") << "POST"
                                                 << "/chat/audio"
                                                 << "\"UklGRgAAAABXQVZF\"" << kTranscript;
    }
    void studioMalformedRequests() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, answer);
        Standin s;
        s.signIn();
        QCOMPARE(rawCall(s, method, path, body), answer);
        // Two rows name the existing record 3003 in a wrong shape, so the untouched list shows
        // that it was not deleted all the same.
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), QString())),
                 QStringLiteral("3005,3004,3003,3002,3001"));
    }

    void polishThroughTheStudio_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("polished");
        // The blanks around the prompt are dropped before the ending for pictures is added. A clip
        // gets another ending, so mixing up the two routes would show in the text.
        QTest::newRow("picture")
            << int(GenerationKind::image) << QString::fromUtf8("  白瓷咖啡杯 ")
            << QString::fromUtf8(
                   "白瓷咖啡杯，主体居中，柔和的自然光，背景简洁，细节清晰，高清质感。");
        QTest::newRow("clip") << int(GenerationKind::video) << QString::fromUtf8("海浪")
                              << QString::fromUtf8(
                                     "海浪，镜头缓慢推进，光线柔和，画面稳定流畅，节奏舒缓。");
    }
    void polishThroughTheStudio() {
        QFETCH(int, kind);
        QFETCH(QString, prompt);
        QFETCH(QString, polished);
        Standin s;
        s.signIn();
        Studio studio(s);
        QCOMPARE(awaitTask(studio.controller.polish(GenerationKind(kind), prompt)), polished);
        // The answer alone does not prove which address was used, so the path is checked as well.
        // This works because polish() sent the last request.
        QCOMPARE(s.server.lastRequest().path,
                 std::string(GenerationKind(kind) == GenerationKind::image
                                 ? "/api/admin/completions/image/polish"
                                 : "/api/admin/completions/video/polish"));
    }

    // The library as the studios load it, an upload added and deleted again.
    void libraryAsServed() {
        Standin s;
        s.signIn();
        Studio studio(s);
        awaitTask(studio.controller.loadStorageFiles());
        QCOMPARE(studio.controller.storageError(), std::optional<QString>());
        const QList<StorageFileDto> files = studio.controller.storageFiles();
        QCOMPARE(fileIds(files), (QStringList{"5003", "5002", "5001"}));
        QVERIFY(files.at(0).isVideo());
        QVERIFY(files.at(1).isImage() && files.at(2).isImage());
        QCOMPARE(files.at(0).fileUrl, s.server.origin() + "/files/studio/bars.y4m");
        for (const StorageFileDto& f : files) {
            QCOMPARE(fetch(s, f.fileUrl).status, 200);
            const Served preview = fetch(s, f.thumbnailUrl);
            QCOMPARE(preview.status, 200);
            QVERIFY(!QImage::fromData(preview.bytes, "PNG").isNull());
        }
        // The clip's preview shows its bars.
        const QImage poster = QImage::fromData(fetch(s, files.at(0).thumbnailUrl).bytes, "PNG");
        QCOMPARE(poster.size(), QSize(320, 180));
        // Seven bars over 320 pixels are about 46 wide each, so x = 10 lies in the first, white,
        // and x = 310 in the last, blue. The strip at the bottom runs the other way, so at y = 170
        // the right end is white, which a mirrored or upside-down preview would not give.
        QCOMPARE(QColor(poster.pixel(10, 10)), QColor(255, 255, 255));
        QCOMPARE(QColor(poster.pixel(310, 10)), QColor(0, 0, 255));
        QCOMPARE(QColor(poster.pixel(310, 170)), QColor(255, 255, 255));
        // The type is matched without regard to case and to blanks around it.
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("files"), QStringLiteral(" IMAGE "))),
                 QStringLiteral("5002,5001"));
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("files"), QStringLiteral("video"))),
                 QStringLiteral("5003"));

        // An upload through the studio: uploaded, registered, listed first and served.
        const QByteArray png = pngOf(24, 16);
        // One call here makes two requests, the upload and the registration. The entry that comes
        // first afterwards is the proof that both went through.
        awaitTask(studio.controller.uploadStorageFile(png, QString::fromUtf8("参考图.png"),
                                                      QStringLiteral("image")));
        const QList<StorageFileDto> after = studio.controller.storageFiles();
        QCOMPARE(after.size(), 4);
        const StorageFileDto added = after.first();
        QCOMPARE(added.fileName, QString::fromUtf8("参考图.png"));
        QVERIFY(added.isImage());
        QVERIFY2(added.fileUrl.startsWith(s.server.origin() + "/files/storage/materials/"),
                 qPrintable(added.fileUrl));
        QCOMPARE(fetch(s, added.fileUrl).bytes, png);
        // A picture serves as its own preview, while the seeded clip needs a separate one.
        QCOMPARE(added.thumbnailUrl, added.fileUrl);

        // Deleted through the studio; gone from later loads.
        awaitTask(studio.controller.deleteStorageFile(added.id));
        QCOMPARE(fileIds(studio.controller.storageFiles()), (QStringList{"5003", "5002", "5001"}));
        awaitTask(studio.controller.loadStorageFiles());
        QCOMPARE(fileIds(studio.controller.storageFiles()), (QStringList{"5003", "5002", "5001"}));
        // Deleting it again: the stand-in refuses in its envelope, which the program does not
        // look at.
        QCOMPARE(rawCall(s, QStringLiteral("DELETE"), QStringLiteral("/storage/file/") + added.id,
                         QString()),
                 QString::fromUtf8("0 素材不存在"));
        QVERIFY(!failureOf(s.services.storage().remove(added.id)));
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("files"), QString())),
                 QStringLiteral("5003,5002,5001"));
    }

    // Registering files: only files this stand-in serves, of the two types.
    void libraryRegistration_data() {
        QTest::addColumn<QString>("file");   // name|type|url|size
        QTest::addColumn<QString>("error");  // "" when it is registered under its name
        const QString badUrl = QString::fromUtf8("0 文件地址无效，请先上传文件");
        QTest::newRow("an upload") << "a.png|image|<upload>|12"
                                   << "";
        // The full address, a name with blanks and a type in capitals are all taken; the checks
        // below expect the name trimmed and the type in small letters.
        QTest::newRow("an upload behind the origin") << " b.png |IMAGE|{origin}<upload>|12"
                                                     << "";
        QTest::newRow("the stand-in's clip") << "c.y4m|video|/files/studio/bars.y4m|9"
                                             << "";
        // A name of one blank counts as missing, as an empty one would.
        QTest::newRow("no name") << " |image|<upload>|12"
                                 << QString::fromUtf8("400 缺少参数 fileName");
        QTest::newRow("a document")
            << "a.pdf|pdf|<upload>|12" << QString::fromUtf8("400 素材类型只能是 image 或 video");
        QTest::newRow("a negative size")
            << "a.png|image|<upload>|-1" << QString::fromUtf8("400 缺少参数 fileSize");
        QTest::newRow("a file never uploaded")
            << "a.png|image|/files/storage/none.png|12" << badUrl;
        QTest::newRow("another host's file")
            << "a.png|image|https://cdn.example.test/a.png|12" << badUrl;
        QTest::newRow("a path outside the files")
            << "a.png|image|/api/admin/storage/files|12" << badUrl;
        QTest::newRow("no address") << "a.png|image||12" << badUrl;
    }
    void libraryRegistration() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        Standin s;
        s.signIn();
        const boost::json::value uploaded =
            awaitTask(s.services.files().upload(pngOf(3, 3), QStringLiteral("storage/materials"),
                                                QStringLiteral("a.png"), QStringLiteral("image")));
        // The upload's address is known only now, so it is filled in here. {origin} stays in the
        // text and is replaced by studioCall().
        file.replace(QStringLiteral("<upload>"), json::text(uploaded.as_object().at("url")));
        const auto e = failureOf(studioCall(&s, QStringLiteral("addFile"), file));
        const QString files = awaitTask(studioCall(&s, QStringLiteral("files"), QString()));
        if (error.isEmpty()) {
            QVERIFY(!e);
            // The first file registered in a run gets 5100 and is listed before the seeded ones.
            QCOMPARE(files, QStringLiteral("5100,5003,5002,5001"));
            const auto listed = awaitTask(s.services.storage().files());
            QCOMPARE(listed.first().fileName, file.section(u'|', 0, 0).trimmed());
            QCOMPARE(listed.first().fileType, file.section(u'|', 1, 1).toLower());
        } else {
            QVERIFY(e);
            QCOMPARE(QStringLiteral("%1 %2").arg(statusOf(e).value_or(0)).arg(messageOf(e)), error);
            QCOMPARE(files, QStringLiteral("5003,5002,5001"));
        }
    }

    // Speech to text through the services the chat and the studios use.
    void speechToText_data() {
        QTest::addColumn<QString>("road");  // "chat" or "studio"
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QString>("answer");  // the text, or "<status> <message>"
        const QString notWav = QString::fromUtf8("0 只支持 WAV 格式的录音");
        const QByteArray wav = wavOf(QByteArray("\x01\x00\x02\x00", 4));
        QTest::newRow("a recording in the chat") << "chat" << wav << kTranscript;
        QTest::newRow("a recording in a studio") << "studio" << wav << kTranscript;
        QTest::newRow("a header without samples") << "chat" << wavOf({}) << kTranscript;
        QTest::newRow("nothing") << "chat" << QByteArray() << notWav;
        QTest::newRow("a picture") << "studio" << pngOf(4, 4) << notWav;
        // RIFF is a container for several formats, and the word at bytes 8 to 11 says which. "AVI
        // " in that place means that it is not a recording.
        QTest::newRow("another RIFF file") << "chat"
                                           << QByteArray(
                                                  "RIFF\x04\x00\x00\x00"
                                                  "AVI ",
                                                  12)
                                           << notWav;
        QTest::newRow("cut inside the header") << "chat" << wav.left(11) << notWav;
    }
    void speechToText() {
        QFETCH(QString, road);
        QFETCH(QByteArray, audio);
        QFETCH(QString, answer);
        Standin s;
        s.signIn();
        ChatController chat(std::make_shared<ApiChatRepository>(s.services));
        Studio studio(s);
        // Both controllers return the same kind of task, so the rest of the test need not know
        // which road was taken.
        auto task = road == u"chat" ? chat.transcribeAudio(audio)
                                    : studio.controller.transcribeAudio(audio);
        QString got;
        try {
            got = awaitTask(std::move(task));
        } catch (...) {
            const auto e = std::current_exception();
            got = QStringLiteral("%1 %2").arg(statusOf(e).value_or(0)).arg(messageOf(e));
        }
        QCOMPARE(got, answer);
        // The recording went as the Base64 text of its bytes.
        const auto sent = boost::json::parse(s.server.lastRequest().body);
        QCOMPARE(QByteArray::fromBase64(json::text(sent).toLatin1()), audio);
    }

    // A question spoken into the chat composer, recorded by the scripted microphone and
    // transcribed by the stand-in, lands in the input.
    void voiceQuestionInTheComposer_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("into an empty input") << true << "" << kTranscript << "";
        // The transcript is added after what was typed, with one blank between, and does not
        // replace it.
        QTest::newRow("after typed text")
            << true << QString::fromUtf8("你好") << QString::fromUtf8("你好 ") + kTranscript << "";
        // The recording works but its transcription is refused, so the typed text stays as it was
        // and a message appears.
        QTest::newRow("refused without a sign-in")
            << false << QString::fromUtf8("你好") << QString::fromUtf8("你好")
            << QString::fromUtf8("语音转文字失败");
    }
    void voiceQuestionInTheComposer() {
        QFETCH(bool, signedIn);
        QFETCH(QString, typed);
        QFETCH(QString, textAfter);
        QFETCH(QString, message);
        Standin s;
        if (signedIn) s.signIn();
        // Comes before the composer, so that any recorder the composer asks for is a scripted one
        // and no real microphone is opened.
        ScriptedMicrophone mic;
        // At two bytes a sample and 16,000 samples a second, 3200 bytes are a tenth of a second.
        mic.control->samples = QByteArray(3200, '\x10');
        ChatController chat(std::make_shared<ApiChatRepository>(s.services));
        QWidget window;
        window.resize(820, 400);
        auto* column = new QVBoxLayout(&window);
        auto* composer = new ChatComposer(false, chatComposerCallbacks(chat), &window);
        column->addStretch(1);
        column->addWidget(composer);
        window.show();
        composer->input()->setPlainText(typed);

        tapWidget(composer->findChild<ComposerIcon*>(QStringLiteral("chat-record-start")));
        QTRY_VERIFY(composer->voice().isRecording());
        // value() gives an empty path when no recording was started, and the next check then fails
        // without reading outside the list.
        const QString path = mic.control->startedPaths.value(0);
        QVERIFY(QFile::exists(path));
        tapWidget(composer->findChild<ComposerIcon*>(QStringLiteral("chat-record-confirm")));
        // Both have to be over: recording stops at the tap, but the text comes only when the
        // transcription has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(
            !composer->voice().isRecording() && !composer->voice().isTranscribing(), 10000);
        QCOMPARE(composer->text(), textAfter);
        MessageBar* bar = MessageBar::of(composer);
        QCOMPARE(bar ? bar->text() : QString(), message);
        // The temporary recording must be gone in each row, also when the transcription was
        // refused.
        QVERIFY(!QFile::exists(path));
        // What the stand-in heard is the recording the microphone made.
        const auto requests = s.server.requests();
        const auto heard = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.path == "/api/admin/chat/audio";
        });
        QVERIFY(heard != requests.end());
        // The file itself is deleted by now, so the comparison uses the bytes that the microphone
        // kept.
        QVERIFY(mic.control->fileBytes.startsWith("RIFF"));
        QCOMPARE(QByteArray::fromBase64(json::text(boost::json::parse(heard->body)).toLatin1()),
                 mic.control->fileBytes);
    }

    void studioCallsNeedTheToken_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("arg");
        QTest::newRow("material page") << "page"
                                       << "";
        QTest::newRow("delete a record") << "remove"
                                         << "3003";
        QTest::newRow("image status") << "imageStatus"
                                      << "standin-image-1";
        QTest::newRow("video status") << "videoStatus"
                                      << "standin-video-1";
        QTest::newRow("create a picture") << "createImage"
                                          << "海";
        QTest::newRow("create a clip") << "createVideo"
                                       << "海";
        QTest::newRow("polish") << "polishImage"
                                << "海";
        QTest::newRow("library") << "files"
                                 << "";
        QTest::newRow("register a file") << "addFile"
                                         << "a.png|image|/files/studio/coffee.png|1";
        QTest::newRow("speech") << "audio"
                                << "RIFF0000WAVE";
    }
    void studioCallsNeedTheToken() {
        QFETCH(QString, op);
        QFETCH(QString, arg);
        Standin s;
        QCOMPARE(statusOf(failureOf(studioCall(&s, op, arg))), std::optional<int>(401));
        // Deleting a library file fails on the status alone.
        QCOMPARE(statusOf(failureOf(s.services.storage().remove(QStringLiteral("5001")))),
                 std::optional<int>(401));
        // Signing in allows a look at the lists: the deletes and the registration that were
        // refused must have changed nothing.
        s.signIn();
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("page"), QString())),
                 QStringLiteral("3005,3004,3003,3002,3001"));
        QCOMPARE(awaitTask(studioCall(&s, QStringLiteral("files"), QString())),
                 QStringLiteral("5003,5002,5001"));
    }

    // Jobs started, polled and files registered from several threads at once are all kept.
    void concurrentStudioChanges() {
        Standin s;
        const std::string token = s.signIn().toStdString();
        constexpr int kThreads = 8;
        std::atomic<int> faults{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client http("127.0.0.1", s.server.port());
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                // Gives the envelope's data, or null when the request failed or was refused, so
                // the checks below need to test only the shape of the value.
                const auto data = [&](const httplib::Result& r) -> boost::json::value {
                    if (!r || r->status != 200) return nullptr;
                    const auto body = boost::json::parse(r->body).as_object();
                    return body.at("code").as_int64() == 0 ? body.at("data") : nullptr;
                };
                const auto created = data(http.Post(
                    "/api/admin/completions/video", auth,
                    "{\"prompt\":\"并发 " + std::to_string(t) + "\"}", "application/json"));
                // Without a task there is nothing to poll, so the thread counts the fault and
                // ends; the others go on.
                if (!created.is_object()) {
                    ++faults;
                    return;
                }
                const std::string task(created.at("taskId").as_string());
                boost::json::value state;
                // As many polls as the job keeps running and one more, which has to report
                // success.
                for (int i = 0; i <= standin::StandinStudioStore::kRunningPolls; ++i) {
                    state = data(
                        http.Get("/api/admin/aiMaterialLog/video/status?taskId=" + task, auth));
                }
                const auto* status =
                    state.is_object() ? state.as_object().if_contains("materialStatus") : nullptr;
                if (status == nullptr || !status->is_string() ||
                    status->get_string() != "SUCCESS") {
                    ++faults;
                }
                const auto file = data(http.Post(
                    "/api/admin/storage/file", auth,
                    "{\"fileName\":\"f" + std::to_string(t) +
                        ".png\",\"fileType\":\"image\",\"fileUrl\":\"/files/studio/coffee.png\","
                        "\"fileSize\":1}",
                    "application/json"));
                if (!file.is_object()) ++faults;
            });
        }
        for (auto& th : threads) th.join();
        QCOMPARE(faults.load(), 0);
        const auto videos = awaitTask(s.services.materials().page(QStringLiteral("VIDEO"), 100));
        // Two seeded clips and one for each thread. None may still be running, since each thread
        // polled its own to the end.
        QCOMPARE(int(videos.at("records").as_array().size()), 2 + kThreads);
        QSet<QString> ids;
        for (const auto& r : videos.at("records").as_array()) {
            ids.insert(json::text(r.as_object().at("id")));
            QVERIFY(json::text(r.as_object().at("materialStatus")) != u"RUNNING");
        }
        QCOMPARE(int(ids.size()), 2 + kThreads);
        const auto files = awaitTask(s.services.storage().files());
        const QStringList fileList = fileIds(files);
        // Three seeded files and one for each thread. All register the same address, so only the
        // ids tell them apart, and the next check makes sure that no two are equal.
        QCOMPARE(int(fileList.size()), 3 + kThreads);
        QCOMPARE(int(QSet<QString>(fileList.begin(), fileList.end()).size()), 3 + kThreads);
    }

    // The exports as the download list sees them: a conversation exported becomes ready over
    // three polls, opens and downloads (with and without a length); pin, retry and delete are
    // kept for the run.
    void exportsThroughTheDownloadList() {
        // Declared first, so the manual timers are there before the controller starts to poll and
        // until after it is gone.
        ManualTimerSource timers;
        Standin s;
        s.signIn();
        FileFixture files;  // the Downloads and temporary folders
        DownloadController c(
            std::make_shared<ApiDownloadRepository>(nullptr, &s.services.chatExports()),
            std::make_unique<FileDownloadService>(&s.services.client(), files.platform));
        // One line for each export: key, status and then the marks that apply. Comparing the whole
        // list checks the order and the marks at once.
        const auto stateOf = [&c] {
            QStringList out;
            for (const DownloadItem& i : c.items()) {
                out << i.key() + u' ' + i.status +
                           (i.pinned ? QStringLiteral(" pinned") : QString()) +
                           (i.ready() ? QStringLiteral(" ready") : QString());
            }
            return out;
        };
        // Looks the item up again each time, because the controller replaces its items when it
        // polls. For a key that is not there it returns a default item, whose id is empty.
        const auto find = [&c](const QString& key) {
            for (const DownloadItem& i : c.items()) {
                if (i.key() == key) return i;
            }
            return DownloadItem();
        };
        // Checks that the next poll is due in exactly 3 s, moves the clock there and waits for the
        // reply. Only then do the items show the new state.
        const auto poll = [&] {
            QCOMPARE(timers.nextDueInMs(), 3000);
            timers.advance(3000);
            QTRY_VERIFY(!c.loading());
        };
        awaitTask(c.load());
        QVERIFY(!c.errorMessage());
        QCOMPARE(stateOf(),
                 (QStringList{"chatExport:9005 SUCCESS pinned ready", "chatExport:9003 PENDING",
                              "chatExport:9002 FAILED", "chatExport:9001 SUCCESS ready",
                              "chatExport:9004 SUCCESS"}));
        QCOMPARE(find(QStringLiteral("chatExport:9002")).statusLabel(),
                 QString::fromUtf8("会话内容过长，导出失败"));
        // SUCCESS alone does not make an export ready: this one has no address, so there is
        // nothing to fetch, and the list above shows it without the mark.
        QVERIFY(find(QStringLiteral("chatExport:9004")).url.isEmpty());

        // PENDING, then GENERATING twice, then ready; the poll then stops.
        poll();
        QCOMPARE(find(QStringLiteral("chatExport:9003")).status, QStringLiteral("GENERATING"));
        poll();
        QCOMPARE(find(QStringLiteral("chatExport:9003")).status, QStringLiteral("GENERATING"));
        poll();
        const DownloadItem sheet = find(QStringLiteral("chatExport:9003"));
        QVERIFY(sheet.ready());
        QCOMPARE(sheet.extension(), QStringLiteral("xlsx"));
        // Nothing is in progress any more, so no timer may be left. Otherwise the list would go on
        // asking forever.
        QCOMPARE(timers.pendingCount(), 0);

        // Exporting a conversation: listed at once and ready after three polls.
        QVERIFY(awaitTask(c.createChatExport(QStringLiteral("1101"), QStringLiteral("md"))));
        const QString made = c.items().at(1).key();  // after the pinned one
        QCOMPARE(c.items().at(1).status, QStringLiteral("PENDING"));
        for (int i = 0; i < 3; ++i) poll();
        const DownloadItem exported = find(made);
        QVERIFY(exported.ready());
        QCOMPARE(exported.fileName, QString::fromUtf8("会话导出-1101.md"));

        // Downloading: a file with a length reports fractions; the same file again is reused.
        QList<std::optional<double>> fractions;
        // Records the progress only while the item is downloading; the signal also comes when that
        // ends, and then there is no progress to read.
        connect(&c, &DownloadController::transferChanged, this, [&](const QString& key) {
            if (c.isDownloading(find(key))) fractions << c.progressFor(find(key));
        });
        const DownloadItem word = find(QStringLiteral("chatExport:9001"));
        const auto saved = awaitTask(c.download(word));
        QVERIFY(saved && !saved->reused);
        QCOMPARE(QFileInfo(saved->file).fileName(), QString::fromUtf8("季度经营复盘.docx"));
        QCOMPARE(QFileInfo(saved->file).size(), word.fileSize);
        QVERIFY(fractions.size() >= 2);
        // No fraction is known at the start, which shows as no value and not as 0. The last one is
        // 1.0, so the count reached the announced length.
        QCOMPARE(fractions.first(), std::optional<double>());
        QCOMPARE(fractions.last(), std::optional<double>(1.0));
        // The file is still in place from the first download, so the second call returns it and
        // marks it as reused.
        QVERIFY(awaitTask(c.download(word))->reused);
        // Opening the one served without a length: no fraction while it comes in.
        fractions.clear();
        const DownloadItem notes = find(QStringLiteral("chatExport:9005"));
        const auto opened = awaitTask(c.open(notes));
        QVERIFY(opened && !opened->reused);
        QCOMPARE(QFileInfo(opened->file).size(), notes.fileSize);
        QVERIFY(!fractions.isEmpty());
        for (const auto& f : fractions) QVERIFY(!f);
        QVERIFY(awaitTask(c.open(notes))->reused);
        // Two downloads and two opens so far. Each of the four, the reused ones too, handed
        // something to the platform to open.
        QCOMPARE(files.platform->opened.size(), 4);
        QVERIFY(!c.errorMessage());

        // Pin and unpin, kept for the run.
        awaitTask(c.togglePinned(find(QStringLiteral("chatExport:9001"))));
        QVERIFY(find(QStringLiteral("chatExport:9001")).pinned);
        awaitTask(c.togglePinned(find(QStringLiteral("chatExport:9005"))));
        QVERIFY(!find(QStringLiteral("chatExport:9005")).pinned);
        // 9001 is now the only pinned one, so it has moved to the top, and 9005 lost that place
        // with its pin.
        QCOMPARE(c.items().first().key(), QStringLiteral("chatExport:9001"));

        // Retry: only the failed one starts again, and then becomes ready.
        QVERIFY(failureOf(s.services.chatExports().retry(QStringLiteral("9001"))));
        awaitTask(c.retry(find(QStringLiteral("chatExport:9002"))));
        QVERIFY(!c.errorMessage());
        // Back at the start, so it needs the same three polls as a new export.
        QCOMPARE(find(QStringLiteral("chatExport:9002")).status, QStringLiteral("PENDING"));
        for (int i = 0; i < 3; ++i) poll();
        QVERIFY(find(QStringLiteral("chatExport:9002")).ready());
        QVERIFY(awaitTask(c.download(find(QStringLiteral("chatExport:9002")))));

        // Delete, kept; unknown ids are refused with a text.
        awaitTask(c.remove(find(QStringLiteral("chatExport:9004"))));
        QVERIFY(!c.errorMessage());
        awaitTask(c.load());
        // find() returns an item without an id when the key is gone, which is how the deletion
        // shows after a fresh load.
        QVERIFY(find(QStringLiteral("chatExport:9004")).id.isEmpty());
        // Five exports at the start, one created and one deleted.
        QCOMPARE(c.items().size(), 5);
        QCOMPARE(
            messageOf(failureOf(s.services.chatExports().setPinned(QStringLiteral("1"), true))),
            QString::fromUtf8("导出记录不存在"));
        // The conversation exists, so the refusal is about the format, and a malformed request
        // gets 400.
        QCOMPARE(statusOf(failureOf(s.services.chatExports().create(QStringLiteral("1101"),
                                                                    QStringLiteral("pdf")))),
                 std::optional<int>(400));

        // The list needs the token; the files do not.
        httplib::Client http("127.0.0.1", s.server.port());
        // This client sends no token. The list is refused, but the file below is served, because a
        // download opens the address as it stands.
        QCOMPARE(http.Get("/api/admin/aiChatExport/page?current=1&size=100")->status, 401);
        const auto served = http.Get(word.url.toStdString());
        QVERIFY(served);
        QCOMPARE(served->status, 200);
        QCOMPARE(qint64(served->body.size()), word.fileSize);
        // The id is right and the file name is not, so the whole address has to match and not just
        // the number in it.
        QCOMPARE(http.Get("/standin-exports/9001/other.docx")->status, 404);
    }

    void logNamesRequestsButNoSecrets() {
        Standin s;
        const QString token = s.signIn();
        awaitTask(s.services.agents().list());
        // A refused login is included, because an error path could easily write more into the log
        // than the normal one.
        QVERIFY(failureOf(s.services.auth().login(kAccount, QStringLiteral("wrong"))));
        QVERIFY(s.log.has("POST /api/admin/oauth2/token 200"));
        QVERIFY(s.log.has("POST /api/admin/oauth2/token 400"));
        QVERIFY(s.log.has("GET /api/admin/front/aiAgent/list 200"));
        // Searches the whole line and not only the path, so a secret would be found in whatever
        // part it was written.
        for (const std::string& line : s.log.all()) {
            QVERIFY2(line.find(token.toStdString()) == std::string::npos, line.c_str());
            QVERIFY2(line.find(kPassword.toStdString()) == std::string::npos, line.c_str());
        }
    }
};

// Makes the application object that the widgets and the event loops need, then runs the slots. The
// include below brings in the generated code for Q_OBJECT, which a class declared in a source file
// needs there.
QTEST_MAIN(TestStandin)
#include "tst_standin.moc"
