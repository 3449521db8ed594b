#include "app/VorlaneApp.h"
#include "core/json/Json.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiException.h"
#include "core/network/BackendServices.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/data/MockChatRepository.h"
#include "support/FakeEndpoints.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

const char* kProfile =
    R"({"code":0,"data":{"appUser":{"userId":"u7","username":"li","name":"李雷","nickname":"","avatar":"/img/a.png"}}})";
const char* kProfileNoName =
    R"({"code":0,"data":{"userId":"u8","username":"han","name":"","avatar":"/img/b.png"}})";
const char* kOk = R"({"code":0,"data":null})";

// Controller doubles that write what the root asks of them into one log, in order.
struct ControllerLog {
    QStringList entries;
    std::chrono::milliseconds loadTime{0};
    QString failingLoad;  // the load that fails, if any
};

class RecordingControllers final : public RootControllers {
public:
    RecordingControllers(std::shared_ptr<ControllerLog> log, std::shared_ptr<ChatRepository> repo)
        : m_log(std::move(log)), m_chat(std::move(repo), nullptr, nullptr) {}

    ChatController& chat() override { return m_chat; }
    QCoro::Task<> loadAdvisors() override { return load(QStringLiteral("advisors"), m_log); }
    std::vector<QCoro::Task<>> startFirstLoads() override {
        std::vector<QCoro::Task<>> out;
        for (const char* name :
             {"sessions", "generation", "music", "ppt", "projects", "downloads"}) {
            out.push_back(load(QString::fromLatin1(name), m_log));
        }
        return out;
    }
    void clearRemoteState() override { m_log->entries << QStringLiteral("clear"); }
    void dispose() override { m_log->entries << QStringLiteral("dispose"); }

private:
    static QCoro::Task<> load(QString name, std::shared_ptr<ControllerLog> log) {
        log->entries << QStringLiteral("start ") + name;
        if (log->loadTime.count() > 0) co_await QCoro::sleepFor(log->loadTime);
        log->entries << QStringLiteral("end ") + name;
        if (name == log->failingLoad) throw ApiException(QStringLiteral("加载失败"));
    }

    std::shared_ptr<ControllerLog> m_log;
    ChatController m_chat;
};

// A root over the fake backend, the token kept in memory, and recording controllers.
struct Root {
    struct {
        FakeBackend server;
    } f;
    std::shared_ptr<ControllerLog> log = std::make_shared<ControllerLog>();
    MemoryTokenPersistence* persistence = nullptr;
    BackendServices* services = nullptr;
    QString buildNumber = QStringLiteral("7");
    std::unique_ptr<VorlaneApp> app;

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
            persistence = p.get();
            return std::unique_ptr<AccessTokenPersistence>(std::move(p));
        };
        env.controllers =
            [this](BackendServices* s,
                   std::shared_ptr<ChatRepository> repo) -> std::unique_ptr<RootControllers> {
            services = s;
            return std::make_unique<RecordingControllers>(log, std::move(repo));
        };
        env.buildNumber = [this] { return buildNumber; };
        return env;
    }
    void start(std::optional<QString> storedToken) {
        app = std::make_unique<VorlaneApp>(environment(storedToken));
        app->resize(900, 640);
    }
    bool settled() const { return app->screen() != VorlaneApp::Screen::restoring; }
    QStringList clears() const { return log->entries.filter(QStringLiteral("clear")); }
    template <class W>
    W* find(const char* name) const {
        return app->findChild<W*>(QString::fromLatin1(name));
    }
    int requestsTo(const std::string& part) const {
        int n = 0;
        for (const auto& r : f.server.requests()) n += r.path.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace

namespace {
const char* kSessionExpired = R"({"msg":"登录过期"})";
const char* kInfoNewName = R"({"name":"李雷","nickname":"小李","avatar":"/img/a.png"})";
const char* kInfoNoAccountName = R"({"name":"小李","nickname":"小李","avatar":"/img/b.png"})";
const char* kInfoNewPicture =
    R"({"name":"李雷","nickname":"小李","avatar":"https://f.test/new.png"})";
const char* kAvatarUploaded = R"({"code":0,"data":{"url":"https://f.test/new.png"}})";
const char* kPasswordBody = R"({"newpassword1":"new-pass","mobileCode":"1234"})";
const char* kNoUpdate = R"({"code":0,"data":{}})";
const char* kTokenAnswer = R"({"access_token":"tok-9"})";
}  // namespace

class TestVorlaneApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unconfiguredShowsTheUnavailableScreen_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("clientId");
        QTest::newRow("no base address") << ""
                                         << "vorlane-client";
        QTest::newRow("no client id") << "https://b.test/api/admin"
                                      << " ";
    }
    void unconfiguredShowsTheUnavailableScreen() {
        QFETCH(QString, base);
        QFETCH(QString, clientId);
        auto log = std::make_shared<ControllerLog>();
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
                std::shared_ptr<ChatRepository> repo) -> std::unique_ptr<RootControllers> {
            gotServices = s != nullptr;
            localRepository = repo->isLocal();
            return std::make_unique<RecordingControllers>(log, std::move(repo));
        };
        VorlaneApp app(env);
        QCOMPARE(app.screen(), VorlaneApp::Screen::unavailable);
        QVERIFY(!app.findChild<QWidget*>(QStringLiteral("restoring-screen")));
        QVERIFY(!gotServices);
        QVERIFY(localRepository);
        QVERIFY(!persistenceMade);
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("unavailable-title"))->text(),
                 QStringLiteral("VorlaneAI 暂不可用"));
        QCOMPARE(app.findChild<QLabel*>(QStringLiteral("unavailable-text"))->text(),
                 QStringLiteral("客户端服务配置不完整，请联系管理员。"));
        QTest::qWait(50);
        QCOMPARE(app.screen(), VorlaneApp::Screen::unavailable);
        QVERIFY(log->entries.isEmpty());
    }

    void noStoredTokenGoesToSignInWithoutRequests() {
        Root r;
        r.start(std::nullopt);
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTRY_VERIFY(!r.find<QWidget>("restoring-screen"));
        QCOMPARE(r.f.server.requestCount(), 0);
        QVERIFY(r.log->entries.isEmpty());
    }

    void restoreAcceptsTheProfileAfterTheFirstLoads() {
        Root r;
        r.log->loadTime = 30ms;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        // The advisors first and alone, then the rest started together in order.
        QCOMPARE(
            r.log->entries.mid(0, 8),
            QStringList({"start advisors", "end advisors", "start sessions", "start generation",
                         "start music", "start ppt", "start projects", "start downloads"}));
        QCOMPARE(r.log->entries.size(), 14);
        QCOMPARE(r.app->displayName(), QStringLiteral("李雷"));
        QCOMPARE(r.app->avatarUrl(),
                 std::optional<QString>(r.f.server.origin() + QStringLiteral("/img/a.png")));
        QCOMPARE(r.app->profile()->userId, QStringLiteral("u7"));
        QTRY_VERIFY(r.find<QLabel>("signed-in-name"));
        QCOMPARE(r.find<QLabel>("signed-in-name")->text(), QStringLiteral("李雷"));
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 1);
    }

    void rejectedTokenEndsTheSession() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(401, kSessionExpired));
        r.start(QStringLiteral("old"));
        QTRY_VERIFY(r.settled());
        QTRY_COMPARE(r.clears().size(), 1);
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QVERIFY(!r.persistence->stored);
        QVERIFY(r.log->entries.filter(QStringLiteral("start")).isEmpty());
    }

    void unreachableBackendKeepsTheToken() {
        Root r;
        VorlaneAppEnvironment env = r.environment(QStringLiteral("tok"));
        env.config->apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api/admin");
        r.app = std::make_unique<VorlaneApp>(env);
        QTRY_VERIFY_WITH_TIMEOUT(r.settled(), 8000);
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok")));
        QVERIFY(r.clears().isEmpty());
    }

    void failedFirstLoadLeavesTheUserSignedOut() {
        Root r;
        r.log->failingLoad = QStringLiteral("music");
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_VERIFY(r.settled());
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        // Every load still ran to its end.
        QCOMPARE(r.log->entries.filter(QStringLiteral("end ")).size(), 7);
        QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok")));
    }

    void signOutClearsOnce() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        const int before = r.f.server.requestCount();
        QTRY_VERIFY(r.find<QPushButton>("sign-out"));
        QTest::mouseClick(r.find<QPushButton>("sign-out"), Qt::LeftButton);
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTest::qWait(50);
        QCOMPARE(r.clears().size(), 1);
        QCOMPARE(r.app->displayName(), QStringLiteral("Vorlane用户"));
        QVERIFY(!r.app->profile() && !r.app->avatarUrl() && !r.app->avatarBytes());
        QVERIFY(!r.persistence->stored);
        QCOMPARE(r.f.server.requestCount(), before);  // signing out sends nothing
    }

    void signOutDuringTheFirstLoadsWins() {
        Root r;
        r.log->loadTime = 200ms;
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(QStringLiteral("tok"));
        QTRY_VERIFY(r.log->entries.contains(QStringLiteral("start sessions")));
        awaitTask(r.services->tokenStore().clear());
        QTRY_COMPARE(r.clears().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(r.log->entries.filter(QStringLiteral("end ")).size() == 7, 3000);
        QTRY_VERIFY(r.settled());
        QTest::qWait(20);
        QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QVERIFY(!r.app->signedIn());
    }

    void updateProfile_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("newPicture");
        QTest::addColumn<QString>("body");
        QTest::newRow("new name only") << kProfile << false << kInfoNewName;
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
        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
        const std::optional<QByteArray> picture =
            newPicture ? std::optional<QByteArray>(QByteArray("\x89PNG")) : std::nullopt;
        awaitTask(r.app->updateProfile(QStringLiteral("小李"), picture));
        QString sent;
        QString uploadTarget;
        for (const auto& req : r.f.server.requests()) {
            if (req.path.find("/updateInfo") != std::string::npos) sent = bodyText(req);
            if (req.path.find("/sys-file/upload/url") != std::string::npos)
                uploadTarget = requestLine(req);
        }
        QCOMPARE(sent, body);
        QCOMPARE(r.app->avatarBytes(), picture);
        QCOMPARE(r.requestsTo("/appUserExtend/info"), 2);
        if (newPicture) {
            QVERIFY2(uploadTarget.contains(QStringLiteral("fileName=avatar-u7.png")),
                     qPrintable(uploadTarget));
        } else {
            QVERIFY(uploadTarget.isEmpty());
        }
    }

    void updatePasswordSendsTheConfirmationAsCode() {
        Root r;
        r.f.server.onApi("POST", "/appUserExtend/updatePassword", FakeBackend::json(200, kOk));
        r.start(std::nullopt);
        QTRY_VERIFY(r.settled());
        awaitTask(r.app->updatePassword(QStringLiteral("new-pass"), QStringLiteral("1234")));
        QCOMPARE(bodyText(r.f.server.requests().back()), QString::fromUtf8(kPasswordBody));
    }

    void versionCheckSendsTheBuildNumber_data() {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("query");
        QTest::newRow("number") << "42"
                                << "versionCode=42";
        QTest::newRow("not a number") << "1.2.3-dev"
                                      << "versionCode=1";
    }
    void versionCheckSendsTheBuildNumber() {
        QFETCH(QString, build);
        QFETCH(QString, query);
        Root r;
        r.buildNumber = build;
        r.f.server.onApi("GET", "/version/check", FakeBackend::json(200, kNoUpdate));
        r.start(std::nullopt);
        QTRY_VERIFY(r.settled());
        awaitTask(r.app->checkVersion());
        QVERIFY2(requestLine(r.f.server.requests().back()).contains(query),
                 qPrintable(requestLine(r.f.server.requests().back())));
    }

    void disposalWhileRestoringChangesNothing() {
        Root r;
        r.f.server.onApi("GET", "/appUserExtend/info",
                         r.f.server.delayed(300ms, FakeBackend::json(200, kProfile)));
        r.start(QStringLiteral("tok"));
        QTRY_COMPARE(r.f.server.requestCount(), 1);
        r.app.reset();
        QCOMPARE(r.log->entries, QStringList({"dispose"}));
        QTest::qWait(500);  // the answer arrives after the root is gone
        QCOMPARE(r.log->entries, QStringList({"dispose"}));
    }

    void signInThroughThePage_data() {
        QTest::addColumn<QString>("failingLoad");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("accepted") << "" << true;
        QTest::newRow("a first load fails") << "projects" << false;
    }
    void signInThroughThePage() {
        QFETCH(QString, failingLoad);
        QFETCH(bool, signedIn);
        Root r;
        r.log->failingLoad = failingLoad;
        r.f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, kTokenAnswer));
        r.f.server.onApi("GET", "/appUserExtend/info", FakeBackend::json(200, kProfile));
        r.start(std::nullopt);
        QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        QTRY_VERIFY(r.find<QLineEdit>("login-account-field"));
        r.find<QLineEdit>("login-account-field")->setText(QStringLiteral("li@vorlane.cn"));
        r.find<QLineEdit>("login-password-field")->setText(QStringLiteral("secret1"));
        r.find<QCheckBox>("login-agreement-checkbox")->setChecked(true);
        QTest::mouseClick(r.find<QPushButton>("login-submit-button"), Qt::LeftButton);
        if (signedIn) {
            QTRY_COMPARE(r.app->screen(), VorlaneApp::Screen::signedIn);
            QCOMPARE(r.app->displayName(), QStringLiteral("李雷"));
            QCOMPARE(r.persistence->stored, std::optional<QString>(QStringLiteral("tok-9")));
        } else {
            QTRY_COMPARE(r.find<QLabel>("auth-error-text")->text(), QStringLiteral("加载失败"));
            QCOMPARE(r.app->screen(), VorlaneApp::Screen::signIn);
        }
    }

    void themeModeIsHeldInMemory() {
        Root r;
        r.start(std::nullopt);
        QCOMPARE(r.app->themeMode(), AppThemeMode::system);
        r.app->setThemeMode(AppThemeMode::dark);
        QCOMPARE(r.app->themeMode(), AppThemeMode::dark);
        QVERIFY(AppThemeState::instance().isDark());
        r.app->setThemeMode(AppThemeMode::light);
        QVERIFY(!AppThemeState::instance().isDark());
    }
};

QTEST_MAIN(TestVorlaneApp)
#include "tst_vorlaneapp.moc"
