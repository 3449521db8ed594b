/*
 * Drives the application root from start to disposal against a fake HTTP backend, an in-memory
 * token storage and controller doubles that write their calls into one log. Most tests set canned
 * answers, start the whole window or the session state alone, wait for the restore to settle, then
 * check the phase, the stored token, the log and the requests sent. The log and the backend
 * outlive a restart within a test, so counts add up over several starts. The last test leaves the
 * root out and drives the program's own controllers directly.
 */
#include "app/AppControllers.h"
#include "app/VorlaneApp.h"
#include "app/shell/sidebar/AccountBar.h"
#include "core/async/SessionController.h"
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "core/network/BackendServices.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/MockChatRepository.h"
#include "features/downloads/application/DownloadController.h"
#include "features/employees/application/GenerationController.h"
#include "features/memory/application/MemoryController.h"
#include "features/music/application/MusicController.h"
#include "features/ppt/application/PptController.h"
#include "features/profile/application/AccountController.h"
#include "features/projects/application/ProjectController.h"
#include "support/FakeEndpoints.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/PictureLoader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const char* kProfile =
    R"({"code":0,"data":{"appUser":{"userId":"u7","username":"li","name":"李雷","nickname":"","avatar":"/img/a.png"}}})";
// Differs from the profile above in two ways: the fields lie directly under data, without an
// appUser object, and the account has no name.
const char* kProfileNoName =
    R"({"code":0,"data":{"userId":"u8","username":"han","name":"","avatar":"/img/b.png"}})";
const char* kOk = R"({"code":0,"data":null})";

// Controller doubles that write what the root asks of them into one log, in order.
struct ControllerLog {
    // Entries are a verb and a name, such as "start chat" or "clear music"; the tests filter them
    // by the verb.
    QStringList entries;
    // Zero skips the sleep altogether, so such a load ends without waiting for the event loop.
    std::chrono::milliseconds loadTime{0};
    QString failingLoad;  // the load that fails, if any
    // The load whose request the backend rejects with 401; it keeps the failure to itself, as
    // the real controllers do.
    QString rejectedLoad;
    // Set by the controllers factory of Root. While it is null a rejected load sends no request.
    BackendServices* services = nullptr;
};

// Name and log are taken by value because the coroutine may be suspended after its caller has
// returned; its frame then holds its own copies.
QCoro::Task<> recordLoad(QString name, std::shared_ptr<ControllerLog> log) {
    log->entries << QStringLiteral("start ") + name;
    if (log->loadTime.count() > 0) co_await QCoro::sleepFor(log->loadTime);
    if (name == log->rejectedLoad && log->services) {
        try {
            // The answer is a 401. The exception stops here, so the root can learn of the ended
            // session only by way of the services, not from this load.
            co_await log->services->client().getJson(QStringLiteral("/first-load"));
        } catch (const ApiException&) {
        }
    }
    // Written before the throw, so a failing load also counts as ended.
    log->entries << QStringLiteral("end ") + name;
    if (name == log->failingLoad) throw ApiException(QStringLiteral("加载失败"));
}

// Stands for one entry of the root's list. With loads set to false it falls back to the base
// class's first load and writes no start or end entry.
class RecordingController final : public SessionController {
public:
    RecordingController(QString name, bool loads, std::shared_ptr<ControllerLog> log)
        : m_name(std::move(name)), m_loads(loads), m_log(std::move(log)) {}

    QCoro::Task<> firstLoad() override {
        return m_loads ? recordLoad(m_name, m_log) : SessionController::firstLoad();
    }
    void clearRemoteState() override { m_log->entries << QStringLiteral("clear ") + m_name; }
    void dispose() override { m_log->entries << QStringLiteral("dispose ") + m_name; }

private:
    QString m_name;
    bool m_loads;
    std::shared_ptr<ControllerLog> m_log;
};

// The root's list in its order; every controller but memory has a first load.
const QStringList kControllers{"chat", "generation", "memory",   "music",
                               "ppt",  "projects",   "downloads"};

// What the root asks of each controller in one round, in the list's order.
QStringList round(const QString& verb) {
    QStringList out;
    for (const QString& name : kControllers) out << verb + u' ' + name;
    return out;
}

// Gives the root the doubles through the two overridden methods, while the inherited accessors
// still return the real controllers that the main window reads.
class RecordingControllers final : public AppControllers {
public:
    // Without windowServices the base class gets a null backend, so the real controllers add no
    // requests to the counts the tests compare.
    RecordingControllers(std::shared_ptr<ControllerLog> log, std::shared_ptr<ChatRepository> repo,
                         BackendServices* windowServices = nullptr)
        : AppControllers(windowServices, std::move(repo)), m_log(std::move(log)) {
        for (const QString& name : kControllers) {
            m_doubles.push_back(
                std::make_unique<RecordingController>(name, name != u"memory", m_log));
            // The list holds plain pointers into m_doubles. They stay valid when that vector
            // grows, since growth moves the owning pointers and not the controllers.
            m_list.push_back(m_doubles.back().get());
        }
    }

    // The advisors are no entry of kControllers, so they add a seventh load to the six of the list
    // but never a clear or dispose entry.
    QCoro::Task<> loadAdvisors() override { return recordLoad(QStringLiteral("advisors"), m_log); }
    const std::vector<SessionController*>& sessionControllers() const override { return m_list; }

private:
    // The main window reads the real controllers, without a backend unless given one; the root's
    // calls go to the doubles.
    std::shared_ptr<ControllerLog> m_log;
    std::vector<std::unique_ptr<RecordingController>> m_doubles;
    std::vector<SessionController*> m_list;
};

// A root over the fake backend, the token kept in memory, and recording controllers: the window
// (start) or the session state alone (startState).
struct Root {
    struct {
        FakeBackend server;
    } f;
    // Holds the removal marker file. The directory lives as long as this Root, so a marker written
    // in one start is found by the next.
    QTemporaryDir configDir;
    std::shared_ptr<ControllerLog> log = std::make_shared<ControllerLog>();
    // Not owned: it points to the storage made for the latest start. It must not be used after
    // stop(), which destroys the owner.
    MemoryTokenPersistence* persistence = nullptr;
    bool removalFails = false;     // the next storage made fails to remove
    bool windowOnBackend = false;  // the main window's controllers talk to the fake backend
    // Filled in when the root calls the controllers factory, and like the storage pointer valid
    // only until stop().
    BackendServices* services = nullptr;
    QString buildNumber = QStringLiteral("7");
    // These two are declared last and so destroyed first, while the server, the log and the
    // directory they use still exist.
    std::unique_ptr<VorlaneApp> app;
    std::unique_ptr<VorlaneAppState> session;

    // Builds the settings for one start. The factories capture this, so the Root must stay where
    // it is while the app or session runs. A new storage begins with storedToken, not with what
    // the previous one held; a test that restarts therefore passes in what the device would still
    // have stored.
    VorlaneAppEnvironment environment(std::optional<QString> storedToken) {
        VorlaneAppEnvironment env;
        BackendConfig config;
        config.apiBaseUrl = f.server.origin() + QStringLiteral("/api/admin");
        config.oauthClientId = QStringLiteral("vorlane-client");
        config.requestTimeout = 3s;
        env.config = config;
        env.tokenPersistence = [this, storedToken] {
            auto p = std::make_unique<MemoryTokenPersistence>();
            p->stored = storedToken;
            p->failRemove = removalFails;
            // Taken before the move below hands the ownership to the root.
            persistence = p.get();
            return std::unique_ptr<AccessTokenPersistence>(std::move(p));
        };
        env.tokenRemovalMarker = marker();
        env.controllers =
            [this](BackendServices* s,
                   std::shared_ptr<ChatRepository> repo) -> std::unique_ptr<AppControllers> {
            services = s;
            log->services = s;
            // The real controllers get the backend only on request; the doubles have it through
            // the log in either case.
            return std::make_unique<RecordingControllers>(log, std::move(repo),
                                                          windowOnBackend ? s : nullptr);
        };
        // Reads the field at the time of the call, not at the time the environment is built.
        env.buildNumber = [this] { return buildNumber; };
        return env;
    }
    // Also serves as the disposal under test: destroying the root is what makes the controllers
    // write their dispose entries.
    void stop() {
        app.reset();
        session.reset();
    }
    // The old root must be gone before the new one is built. A plain assignment would construct
    // the new one first, and both would for a moment share the picture loader and the marker file.
    void start(std::optional<QString> storedToken) {
        stop();
        app = std::make_unique<VorlaneApp>(environment(storedToken));
        app->resize(900, 640);
    }
    // Does the same without any widgets, so message(), find() and the other helpers that read app
    // cannot be used after it.
    void startState(std::optional<QString> storedToken) {
        stop();
        session = std::make_unique<VorlaneAppState>(environment(storedToken));
    }
    // Needs a running root: after stop() both pointers are null.
    VorlaneAppState& state() const { return app ? app->state() : *session; }
    QString marker() const {
        return configDir.filePath(QString::fromLatin1(RemovalMarkedTokenPersistence::kMarkerName));
    }
    // True for signed in and signed out alike, so a test that waits for it still has to check
    // which of the two was reached.
    bool settled() const { return state().phase() != VorlaneAppState::Phase::restoring; }
    QStringList clears() const { return log->entries.filter(QStringLiteral("clear ")); }
    // Without a message bar the result is empty, so "no message" and "no bar" look the same to a
    // test.
    QString message() const {
        const MessageBar* bar = MessageBar::of(app.get());
        return bar ? bar->text() : QString();
    }
    // Returns null when the widget is absent, which lets a test wait for it to appear or to go.
    template <class W>
    W* find(const char* name) const {
        return app->findChild<W*>(QString::fromLatin1(name));
    }
    // The name in the main window's account bar; empty without the main window.
    QString shownName() const {
        auto* bar = app->findChild<AccountBar*>();
        return bar ? bar->displayName() : QString();
    }
    // Signs out as a user does: the account bar, "退出登录" in the account dialog, then "退出".
    void signOut() const {
        openAccountDialog();
        confirmSignOut();
    }
    void openAccountDialog() const {
        // The account bar belongs to the main window, which may still be under construction when
        // the phase has already changed.
        QTRY_VERIFY(find<InteractiveScale>("open-account-settings"));
        find<InteractiveScale>("open-account-settings")->activate();
        QTRY_VERIFY(signOutButton());
    }
    // The dialog's sign-out of its layout in effect.
    QAbstractButton* signOutButton() const {
        for (const char* key : {"profile-sign-out", "profile-sign-out-compact"}) {
            auto* button = find<QAbstractButton>(key);
            // Both buttons may exist at once, so the visible one is chosen. Visibility is asked
            // relative to the window because most tests never show it, and isVisible() would then
            // be false for both.
            if (button && button->isVisibleTo(app.get())) return button;
        }
        return nullptr;
    }
    void confirmSignOut() const {
        QVERIFY(signOutButton());
        QTest::mouseClick(signOutButton(), Qt::LeftButton);
        // The first click only opens the confirmation; the sign-out begins with the second.
        QTRY_VERIFY(find<QAbstractButton>("app-confirm-confirm"));
        QTest::mouseClick(find<QAbstractButton>("app-confirm-confirm"), Qt::LeftButton);
    }
    // Counts by part of the path over the whole life of the server. A count of 1 after a second
    // start thus means that the second start sent no such request.
    int requestsTo(const std::string& part) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace

namespace {
const char* kSessionExpired = R"({"msg":"登录过期"})";
// The body expected for a new name alone: the account's name stays, the nickname changes, and the
// picture goes back as the relative path the backend gave.
const char* kInfoNewName = R"({"name":"李雷","nickname":"小李","avatar":"/img/a.png"})";
// With no account name to keep, the new name is sent as both name and nickname.
const char* kInfoNoAccountName = R"({"name":"小李","nickname":"小李","avatar":"/img/b.png"})";
// The picture address here is the one from the upload's answer, so the upload has to finish before
// this body can be built.
const char* kInfoNewPicture =
    R"({"name":"李雷","nickname":"小李","avatar":"https://f.test/new.png"})";
const char* kAvatarUploaded = R"({"code":0,"data":{"url":"https://f.test/new.png"}})";
const char* kPasswordBody = R"({"newpassword1":"new-pass","mobileCode":"1234"})";
const char* kNoUpdate = R"({"code":0,"data":{}})";
const char* kTokenAnswer = R"({"access_token":"tok-9"})";
const char* kRemovalFailed = "退出登录时未能清除本机保存的登录信息";
}  // namespace

// Tests come in three groups: those with the window, those with the session state alone, and one
// for the real controllers.
class TestVorlaneApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window: the screen it shows for the state.

    void unconfiguredShowsTheUnavailableScreen_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("clientId");
        QTest::newRow("no base address") << ""
                                         << "vorlane-client";
        // A client id of one blank must count as missing.
        QTest::newRow("no client id") << "https://b.test/api/admin"
                                      << " ";
    }
    void unconfiguredShowsTheUnavailableScreen() {
        QFETCH(QString, base);
        QFETCH(QString, clientId);
        auto log = std::make_shared<ControllerLog>();
        // Starts as true so that the later check for false also proves that the factory was
        // called, and called with null.
        bool gotServices = true;
        VorlaneAppEnvironment env;
        BackendConfig config;
        config.apiBaseUrl = base;
        config.oauthClientId = clientId;
        env.config = config;
        bool persistenceMade = false;
        env.tokenPersistence = [&] {
            persistenceMade = true;
            return std::unique_ptr<AccessTokenPersistence>(new MemoryTokenPersistence);
        };
        bool localRepository = false;
        env.controllers =
            [&](BackendServices* s,
                std::shared_ptr<ChatRepository> repo) -> std::unique_ptr<AppControllers> {
            gotServices = s != nullptr;
            // Without a backend the root has to pass in the local demonstration repository; the
            // cast tells the two kinds apart.
            localRepository = dynamic_cast<MockChatRepository*>(repo.get()) != nullptr;
            return std::make_unique<RecordingControllers>(log, std::move(repo));
        };
        VorlaneApp app(env);
        QCOMPARE(app.screen(), VorlaneApp::Screen::unavailable);
        QVERIFY(!app.findChild<QWidget*>(QStringLiteral("restoring-screen")));
        QVERIFY(!gotServices);
        QVERIFY(localRepository);
        // An unconfigured program must not touch the token storage at all, not even create it.
        QVERIFY(!persistenceMade);
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("unavailable-title"))->text(),
                 QStringLiteral("VorlaneAI 暂不可用"));
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("unavailable-text"))->text(),
                 QStringLiteral("客户端服务配置不完整，请联系管理员。"));
        // Gives anything queued by the constructor time to run, so a late change of screen or a
        // late load would be noticed.
        QTest::qWait(50);
        QCOMPARE(app.screen(), VorlaneApp::Screen::unavailable);
        QVERIFY(log->entries.isEmpty());
    }

    void firstSizeFitsTheScreen_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("large screen") << QSize(1920, 1040) << QSize(1280, 800);
        QTest::newRow("800x600") << QSize(800, 570) << QSize(800, 570);
        // Width and height are limited separately: 1024 is below 1280 and is taken, 900 is above
        // 800 and is cut to 800.
        QTest::newRow("narrow") << QSize(1024, 900) << QSize(1024, 800);
        // A default QSize is invalid, with -1 for both sides. It must lead to the full first size
        // and not to a negative one.
        QTest::newRow("unknown") << QSize() << QSize(1280, 800);
    }
    void firstSizeFitsTheScreen() {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(VorlaneApp::firstSize(available), expected);
    }

    void windowIconIsTheLogo() {
        VorlaneAppEnvironment env;
        BackendConfig config;
        env.config = config;
        VorlaneApp app(env);
        const QIcon icon = app.windowIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        // An opaque or partly opaque centre shows that a picture was really drawn, since a blank
        // pixmap would pass the size check as well.
        QVERIFY(qAlpha(image.pixel(16, 16)) > 0);
    }

    void noStoredTokenGoesToSignInWithoutRequests() {
        Root r;
        r.start(std::nullopt);
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        // Waited for, because the old screen may be deleted a little after the new one is shown.
        QTRY_VERIFY(!r.find<QWidget>("restoring-screen"));
        QCOMPARE(r.f.server.requestCount(), 0);
        QVERIFY(r.log->entries.isEmpty());
    }

    void restoreAcceptsTheProfileAfterTheFirstLoads() {
        Root r;
        // The pause keeps the loads open long enough for their order to show: loads run one after
        // another would give "end chat" before "start generation".
        r.log->loadTime = 30ms;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        // Checked before the event loop has run, so the restoring screen must already exist when
        // the constructor returns.
        QVERIFY(r.find<QWidget>("restoring-screen"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        // The advisors first and alone, then the rest started together in order.
        QCOMPARE(r.log->entries.mid(0, 8),
                 QStringList({"start advisors", "end advisors", "start chat", "start generation",
                              "start music", "start ppt", "start projects", "start downloads"}));
        // Seven loads with a start and an end each: the advisors and six controllers. Memory has
        // no first load and adds nothing.
        QCOMPARE(r.log->entries.size(), 14);
        // The nickname in this profile is empty, so the name is shown instead.
        QCOMPARE(r.state().account().displayName(), QStringLiteral("李雷"));
        // A relative picture path is completed with the origin of the server, without the
        // /api/admin part of the base address.
        QCOMPARE(r.state().account().avatarUrl(),
                 std::optional<QString>(r.f.server.origin() + QStringLiteral("/img/a.png")));
        QCOMPARE(r.state().account().profile()->userId, QStringLiteral("u7"));
        QTRY_COMPARE(r.shownName(), QStringLiteral("李雷"));
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 1);
    }

    void signOutClearsOnce() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        // The main window's own loads (the account picture, also in the account dialog) come
        // first.
        r.openAccountDialog();
        // Lets those picture requests reach the server before they are counted, otherwise one
        // arriving late would look like a request of the sign-out.
        QTest::qWait(150);
        const int before = r.f.server.requestCount();
        r.confirmSignOut();
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        // Leaves time for a second round of clearing, which the exact comparison below would
        // reveal.
        QTest::qWait(50);
        // Every controller once, in the root's order.
        QCOMPARE(r.clears(), round(QStringLiteral("clear")));
        // The name shown when no account is present.
        QCOMPARE(r.state().account().displayName(), QStringLiteral("Vorlane用户"));
        QVERIFY(!r.state().account().profile() && !r.state().account().avatarUrl() &&
                !r.state().account().avatarBytes());
        QVERIFY(!r.persistence->stored);
        // The marker stands for a removal still owed, so none may be left after one that
        // succeeded.
        QVERIFY(!QFileInfo::exists(r.marker()));
        QCOMPARE(r.message(), QString());
        QCOMPARE(r.f.server.requestCount(), before);  // signing out sends nothing
    }

    // The shared picture loader has the pipeline exactly while a user is signed in.
    void picturesLoadOnlyWhileSignedIn() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        // No event has been processed yet, so the restore cannot have signed the user in.
        QVERIFY(!PictureLoader::shared().client());
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        // The loader must share the very client of the session, and with it the token.
        QCOMPARE(PictureLoader::shared().client(), &r.services->client());
        r.signOut();
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QVERIFY(!PictureLoader::shared().client());

        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        QVERIFY(PictureLoader::shared().client());
        // This time the root is destroyed while signed in. The loader is shared by the process and
        // outlives it, so it must not keep a pointer to the destroyed client.
        r.stop();
        QVERIFY(!PictureLoader::shared().client());
    }

    // A sign-out whose stored token cannot be removed: the user is told, and no later start
    // signs them back in; each start tries the removal again until it succeeds.
    void signOutWhoseRemovalFails_data() {
        QTest::addColumn<bool>("retryFails");
        QTest::newRow("the next start removes it") << false;
        QTest::newRow("the next start fails to remove it too") << true;
    }
    void signOutWhoseRemovalFails() {
        QFETCH(bool, retryFails);
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        // Set on the storage already in use; removalFails would affect only the next one made.
        r.persistence->failRemove = true;
        r.signOut();
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTRY_COMPARE(r.message(), QString::fromUtf8(kRemovalFailed));
        // The controllers are cleared even though the token could not be removed: the failure must
        // not leave the user's data behind.
        QCOMPARE(r.clears(), round(QStringLiteral("clear")));
        QVERIFY(!r.state().signedIn());
        QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok")));
        // The marker file is what carries the sign-out over to the next start, since the token
        // itself is still there.
        QVERIFY(QFileInfo::exists(r.marker()));

        // The next start finds the token still stored.
        r.removalFails = retryFails;
        r.start(QStringLiteral("tok"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        // The log of calls belongs to the new storage, so it covers this start alone. With the
        // marker present the root goes straight to the removal and never reads the token.
        QCOMPARE(r.persistence->calls, QStringList({"remove"}));  // not read
        // The one request comes from the first start; this one must not ask for a profile with the
        // old token.
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 1);
        // Token and marker go together: both remain if the removal failed again, and both are gone
        // if it worked.
        QCOMPARE(r.persistence->stored.has_value(), retryFails);
        QCOMPARE(QFileInfo::exists(r.marker()), retryFails);
        if (!retryFails) return;

        // And the one after that, with a storage that works again.
        r.removalFails = false;
        r.start(QStringLiteral("tok"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        // A marker kept by the failed second start leads to another removal here, again without a
        // read.
        QCOMPARE(r.persistence->calls, QStringList({"remove"}));
        QVERIFY(!r.persistence->stored);
        QVERIFY(!QFileInfo::exists(r.marker()));
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 1);
    }

    void signInThroughThePage_data() {
        QTest::addColumn<QString>("failingLoad");
        QTest::addColumn<QString>("rejectedLoad");
        QTest::addColumn<QString>("errorText");  // "" when signed in
        QTest::newRow("accepted") << ""
                                  << ""
                                  << "";
        QTest::newRow("a first load fails") << "projects"
                                            << ""
                                            << "加载失败";
        // Music's own load swallows its 401 and ends normally, so no load reports an error. The
        // sign-in must still fail, with the general message, because the session has ended
        // meanwhile.
        QTest::newRow("the session ends during a first load") << ""
                                                              << "music"
                                                              << "请求失败，请检查网络后重试";
    }
    void signInThroughThePage() {
        QFETCH(QString, failingLoad);
        QFETCH(QString, rejectedLoad);
        QFETCH(QString, errorText);
        Root r;
        r.log->failingLoad = failingLoad;
        r.log->rejectedLoad = rejectedLoad;
        r.f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, kTokenAnswer));
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        // Answered in every row but asked for only when a load is set to be rejected.
        r.f.server.onApi("GET", "/first-load", FakeBackend::json(401, kSessionExpired));
        r.start(std::nullopt);
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTRY_VERIFY(r.find<QLineEdit>("login-account-field"));
        r.find<QLineEdit>("login-account-field")->setText(QStringLiteral("li@vorlane.cn"));
        r.find<QLineEdit>("login-password-field")->setText(QStringLiteral("secret1"));
        r.find<QAbstractButton>("login-agreement-checkbox")->setChecked(true);
        QTest::mouseClick(r.find<QAbstractButton>("login-submit-button"), Qt::LeftButton);
        if (errorText.isEmpty()) {
            QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
            QCOMPARE(r.state().account().displayName(), QStringLiteral("李雷"));
            // The token of the sign-in answer must have reached the storage, or the next start
            // would ask for a sign-in again.
            QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok-9")));
        } else {
            QTRY_COMPARE(r.find<QLabel>("auth-error-text")->text(), errorText);
            QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
            QVERIFY(!r.state().signedIn());
        }
        if (!rejectedLoad.isEmpty()) {
            // The 401 ends the session itself, so the token is dropped and the controllers are
            // cleared. After a load that merely fails, the test expects nothing about either.
            QVERIFY(!r.services->tokenStore().token());
            QTRY_COMPARE(r.clears(), round(QStringLiteral("clear")));
        }
    }

    // The backend accepts the sign-in but the keyring cannot keep it: the page says so and
    // keeps what was typed.
    void signInWithoutAKeyring() {
        Root r;
        r.f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, kTokenAnswer));
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(std::nullopt);
        // Can be set only after the start, since the storage does not exist before it. The write
        // takes place later, on submitting the page.
        r.persistence->failWrite = true;
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTRY_VERIFY(r.find<QLineEdit>("login-account-field"));
        r.find<QLineEdit>("login-account-field")->setText(QStringLiteral("li@vorlane.cn"));
        r.find<QLineEdit>("login-password-field")->setText(QStringLiteral("secret1"));
        r.find<QAbstractButton>("login-agreement-checkbox")->setChecked(true);
        QTest::mouseClick(r.find<QAbstractButton>("login-submit-button"), Qt::LeftButton);
        QTRY_COMPARE(
            r.find<QLabel>("auth-error-text")->text(),
            QStringLiteral("系统钥匙串不可用，无法保存登录状态，请确认系统密钥环服务已启动后重试"));
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QCOMPARE(r.find<QLineEdit>("login-account-field")->text(), QStringLiteral("li@vorlane.cn"));
        QCOMPARE(r.find<QLineEdit>("login-password-field")->text(), QStringLiteral("secret1"));
        // The refused write must leave no token behind, and the page stays although the backend
        // accepted the account.
        QVERIFY(!r.persistence->stored);
    }

    // The session state alone, without a window.

    // A 401 to the account dialog's memory load: the sign-in page shows, and no dialog, barrier
    // or menu of the signed-in screen is left over it.
    void sessionEndClosesTheAccountDialog() {
        Root r;
        // The dialog's memory page uses the real memory controller, which would otherwise have no
        // backend to receive the 401 from.
        r.windowOnBackend = true;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(401, kSessionExpired));
        r.start(QStringLiteral("tok"));
        r.app->resize(1280, 800);
        // The window has to be shown here: in a hidden one isVisible() is false for all children,
        // and the checks at the end would prove nothing.
        r.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.app.get()));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        r.openAccountDialog();
        QVERIFY(r.find<QWidget>("profile-dialog"));
        auto* memory = r.find<QWidget>("profile-nav-memory");
        // The dialog has a navigation entry in one layout and a chip in the other, so the test
        // takes the one in view.
        if (!memory || !memory->isVisibleTo(r.app.get()))
            memory = r.find<QWidget>("profile-chip-memory");
        QVERIFY(memory);
        QTest::mouseClick(memory, Qt::LeftButton, {}, memory->rect().center());
        // Waits until the request has arrived, so that the change of screen below is known to
        // follow from its 401.
        QTRY_COMPARE(r.requestsTo("/app-user-memory/list"), 1);
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QCOMPARE(r.state().phase(), VorlaneAppState::Phase::signedOut);
        // Nothing of the old screen shows from the first turn on, and it all goes.
        for (auto* barrier : r.app->findChildren<ModalBarrier*>()) QVERIFY(!barrier->isVisible());
        // Menus and popups are windows of their own and not found among the children of the app,
        // hence the look at all top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(w == r.app.get() || !w->isVisible(), qPrintable(w->objectName()));
        // Hidden at once but perhaps deleted later by the event loop, so their absence is waited
        // for.
        QTRY_VERIFY(r.app->findChildren<ModalBarrier*>().isEmpty());
        QTRY_VERIFY(!r.find<QWidget>("profile-dialog"));
        QVERIFY(r.find<QWidget>("auth-page"));
    }

    void rejectedTokenEndsTheSession() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(401, kSessionExpired));
        r.startState(QStringLiteral("old"));
        QTRY_VERIFY(r.settled());
        // A rejected token is cleaned up like a sign-out, although nothing was loaded yet.
        QTRY_COMPARE(r.clears(), round(QStringLiteral("clear")));
        QCOMPARE(r.state().phase(), VorlaneAppState::Phase::signedOut);
        QVERIFY(!r.persistence->stored);
        // The profile is asked for before any load, so its 401 keeps even the advisors from
        // starting.
        QVERIFY(r.log->entries.filter(QStringLiteral("start")).isEmpty());
    }

    void unreachableBackendKeepsTheToken() {
        Root r;
        VorlaneAppEnvironment env = r.environment(QStringLiteral("tok"));
        // The address is changed in a finished environment, so the session is built by hand below;
        // startState() would make a new environment with the fake server's address.
        env.config->apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/admin");
        r.session = std::make_unique<VorlaneAppState>(env);
        // Longer than the usual wait, as the request may have to run into its timeout of 3
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(r.settled(), 8000);
        QCOMPARE(r.state().phase(), VorlaneAppState::Phase::signedOut);
        // A backend that cannot be reached says nothing about the token. It stays stored, and no
        // controller is cleared.
        QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok")));
        QVERIFY(r.clears().isEmpty());
    }

    void failedFirstLoadLeavesTheUserSignedOut() {
        Root r;
        r.log->failingLoad = QStringLiteral("music");
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.startState(QStringLiteral("tok"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.state().phase(), VorlaneAppState::Phase::signedOut);
        // Every load still ran to its end.
        QCOMPARE(r.log->entries.filter(QStringLiteral("end ")).size(), 7);
        // The token was accepted, so a failed load is no reason to remove it.
        QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok")));
    }

    void signOutDuringTheFirstLoadsWins() {
        Root r;
        r.log->loadTime = 200ms;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.startState(QStringLiteral("tok"));
        // Chat starts after the advisors have ended, so at this point the round of the list is
        // under way and stays open for 200 ms.
        QTRY_VERIFY(r.log->entries.contains(QStringLiteral("start chat")));
        // Empties the token store directly, not through logout(), so the root has to notice the
        // end of the session by itself.
        awaitTask(r.services->tokenStore().clear());
        QTRY_COMPARE(r.clears(), round(QStringLiteral("clear")));
        // The running loads are not cancelled. Their ends come after the clearing, and this is the
        // moment when a careless root would still sign the user in.
        QTRY_VERIFY_WITH_TIMEOUT(r.log->entries.filter(QStringLiteral("end ")).size() == 7, 3000);
        QTRY_VERIFY(r.settled());
        QTest::qWait(20);
        QCOMPARE(r.state().phase(), VorlaneAppState::Phase::signedOut);
        QVERIFY(!r.state().signedIn());
        // One clear for each controller: the end of the loads must not start a second round.
        QCOMPARE(r.clears().size(), kControllers.size());
    }

    void logoutWhoseRemovalFailsIsReported_data() {
        QTest::addColumn<bool>("removalFails");
        QTest::newRow("removed") << false;
        QTest::newRow("removal fails") << true;
    }
    void logoutWhoseRemovalFailsIsReported() {
        QFETCH(bool, removalFails);
        Root r;
        // Has to be set before the start, because the storage copies it when it is made.
        r.removalFails = removalFails;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.startState(QStringLiteral("tok"));
        QTRY_VERIFY(r.state().signedIn());
        QStringList notices;
        connect(&r.state(), &VorlaneAppState::notice, this,
                [&](const QString& text) { notices << text; });
        awaitTask(r.state().logout());
        QVERIFY(!r.state().signedIn());
        // Compares the whole list, so a notice sent twice would fail as well as a missing one.
        QCOMPARE(notices,
                 removalFails ? QStringList{QString::fromUtf8(kRemovalFailed)} : QStringList{});
        QTest::qWait(20);  // the token's signed-out event changes nothing more
        QCOMPARE(r.clears(), round(QStringLiteral("clear")));
    }

    void updateProfile_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("newPicture");
        QTest::addColumn<QString>("body");
        QTest::newRow("new name only") << kProfile << false << kInfoNewName;
        // Here the nickname is the name of the account too, as the account brings none of its own.
        QTest::newRow("account without a name") << kProfileNoName << false << kInfoNoAccountName;
        QTest::newRow("new picture") << kProfile << true << kInfoNewPicture;
    }
    void updateProfile() {
        QFETCH(QString, profile);
        QFETCH(bool, newPicture);
        QFETCH(QString, body);
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info",
                         FakeBackend::json(200, profile.toStdString()));
        r.f.server.onApi("POST", "/appUserExtend/updateInfo", FakeBackend::json(200, kOk));
        r.f.server.onApi("POST", "/sys-file/upload/url", FakeBackend::json(200, kAvatarUploaded));
        r.startState(QStringLiteral("tok"));
        QTRY_COMPARE(r.state().phase(), VorlaneAppState::Phase::signedIn);
        // Four bytes are enough, since the fake server answers the upload without looking at them.
        // No picture is a null optional, not an empty array.
        const std::optional<QByteArray> picture =
            newPicture ? std::optional<QByteArray>(QByteArray("\x89PNG")) : std::nullopt;
        awaitTask(r.state().account().updateProfile(QStringLiteral("小李"), picture));
        QString sent;
        QString uploadTarget;
        for (const auto& req : r.f.server.requests()) {
            // Later matches overwrite earlier ones, so the last request of each kind is compared.
            if (req.path.find("/updateInfo") != std::string::npos) sent = bodyText(req);
            if (req.path.find("/sys-file/upload/url") != std::string::npos)
                uploadTarget = requestLine(req);
        }
        QCOMPARE(sent, body);
        // The bytes just chosen are kept with the account; without a new picture there are none.
        QCOMPARE(r.state().account().avatarBytes(), picture);
        // One request comes from the restore and one from the update.
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 2);
        if (newPicture) {
            // The file name is built from the user id, here u7, so the profile has to be loaded
            // before an upload.
            QVERIFY2(uploadTarget.contains(QStringLiteral("fileName=avatar-u7.png")),
                     qPrintable(uploadTarget));
        } else {
            // With the picture unchanged nothing may be uploaded.
            QVERIFY(uploadTarget.isEmpty());
        }
    }

    void updatePasswordSendsTheConfirmationAsCode() {
        Root r;
        r.f.server.onApi("POST", "/appUserExtend/updatePassword", FakeBackend::json(200, kOk));
        // No token is stored, so no profile request is made and the one below is the last the
        // server has received.
        r.startState(std::nullopt);
        QTRY_VERIFY(r.settled());
        awaitTask(
            r.state().account().updatePassword(QStringLiteral("new-pass"), QStringLiteral("1234")));
        // The first argument travels as newpassword1 and the second as mobileCode; exchanged
        // arguments would show up here.
        QCOMPARE(bodyText(r.f.server.requests().back()), QString::fromUtf8(kPasswordBody));
    }

    void versionCheckSendsTheBuildNumber_data() {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("query");
        QTest::newRow("number") << "42"
                                << "versionCode=42";
        // A build number that is not a whole number is sent as 1, so the check still goes out with
        // a valid value.
        QTest::newRow("not a number") << "1.2.3-dev"
                                      << "versionCode=1";
    }
    void versionCheckSendsTheBuildNumber() {
        QFETCH(QString, build);
        QFETCH(QString, query);
        Root r;
        // Set before the start, though the root reads it through a callback.
        r.buildNumber = build;
        r.f.server.onApi("GET", "/version/check", FakeBackend::json(200, kNoUpdate));
        r.startState(std::nullopt);
        QTRY_VERIFY(r.settled());
        awaitTask(r.state().account().checkVersion());
        QVERIFY2(requestLine(r.f.server.requests().back()).contains(query),
                 qPrintable(requestLine(r.f.server.requests().back())));
    }

    void disposalWhileRestoringChangesNothing_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("the window") << true;
        QTest::newRow("the state alone") << false;
    }
    void disposalWhileRestoringChangesNothing() {
        QFETCH(bool, window);
        Root r;
        // Holds the answer back for 300 ms, long enough to destroy the root while the request is
        // open.
        r.f.server.onApi("GET", "/appUserExtend/info",
                         r.f.server.delayed(300ms, FakeBackend::json(200, kProfile)));
        if (window) {
            r.start(QStringLiteral("tok"));
        } else {
            r.startState(QStringLiteral("tok"));
        }
        // Without this wait the root could be gone before it had asked for anything.
        QTRY_COMPARE(r.f.server.requestCount(), 1);
        r.stop();
        // Exactly one dispose for each controller in the list's order, and neither a load nor a
        // clear, since no user was ever signed in.
        QCOMPARE(r.log->entries, round(QStringLiteral("dispose")));
        // Longer than the 300 ms of the answer. A continuation that still touched the destroyed
        // root would run in this time, and one that started loads would change the log.
        QTest::qWait(500);  // the answer arrives after the root is gone
        QCOMPARE(r.log->entries, round(QStringLiteral("dispose")));
    }

    void themeModeIsHeldInMemory() {
        Root r;
        r.startState(std::nullopt);
        // The account starts with the system's mode, whatever the shared theme state shows at that
        // moment.
        QCOMPARE(r.state().account().themeMode(), AppThemeMode::system);
        r.state().account().setThemeMode(AppThemeMode::dark);
        QCOMPARE(r.state().account().themeMode(), AppThemeMode::dark);
        // A new mode takes effect on the shared state within the same call, without a wait for the
        // event loop.
        QVERIFY(AppThemeState::instance().isDark());
        r.state().account().setThemeMode(AppThemeMode::light);
        QVERIFY(!AppThemeState::instance().isDark());
    }

    // The program's own controllers, as the root's list drives them.

    void featureControllersAreListedInTheRootsOrder() {
        // A null backend makes the real controllers work on local data, so their loads need no
        // server.
        AppControllers controllers(nullptr, std::make_shared<MockChatRepository>());
        QCOMPARE(controllers.sessionControllers().size(), std::size_t(kControllers.size()));
        // Each controller announces its own changes; count what reaches a listener.
        std::vector<int> heard(kControllers.size(), 0);
        // The index is the place in kControllers. The counter is captured by reference and the
        // index by value, because the connections outlive this call.
        const auto listen = [&](auto* controller, std::size_t i) {
            QObject::connect(controller, &std::remove_pointer_t<decltype(controller)>::changed,
                             [&heard, i] { ++heard[i]; });
        };
        listen(&controllers.chat(), 0);
        listen(&controllers.generation(), 1);
        listen(&controllers.memory(), 2);
        listen(&controllers.music(), 3);
        listen(&controllers.ppt(), 4);
        listen(&controllers.projects(), 5);
        listen(&controllers.downloads(), 6);
        // The first loads run on the demonstration data and never fail.
        for (auto& load : controllers.startFirstLoads()) awaitTask(std::move(load));
        controllers.clearRemoteState();
        // Sends the signals by hand, so the test covers the connections and not what makes a
        // controller announce a change.
        const auto announceAll = [&] {
            Q_EMIT controllers.chat().changed();
            Q_EMIT controllers.generation().changed();
            Q_EMIT controllers.memory().changed();
            Q_EMIT controllers.music().changed();
            Q_EMIT controllers.ppt().changed();
            Q_EMIT controllers.projects().changed();
            Q_EMIT controllers.downloads().changed();
        };
        // The loads and the clearing may already have announced changes, so the count goes on from
        // here instead of from zero.
        std::vector<int> before = heard;
        announceAll();
        // One more for each controller: a signal reaches its listener once, not twice.
        for (int& n : before) ++n;
        QCOMPARE(heard, before);
        controllers.dispose();
        announceAll();
        // Disposal released every listener.
        QCOMPARE(heard, before);
        controllers.dispose();  // once only: a second call does nothing
    }
};

// Provides the main function with a QApplication, which the widgets need before the first test
// runs.
QTEST_MAIN(TestVorlaneApp)
#include "tst_vorlaneapp.moc"
