/*
 * Checks how the services object ties the separate services together: they share one client and
 * one token store, so a sign-in or sign-out through one affects the next request of the others. It
 * also covers construction from the build settings, deletion by a parent object, and disposal
 * while a request is still running. Most checks work from the requests recorded by a fake server.
 */
#include "core/network/AccessTokenStore.h"
#include "core/network/AgentApi.h"
#include "core/network/ApiClient.h"
#include "core/network/AuthApi.h"
#include "core/network/BackendServices.h"
#include "core/network/FolderApi.h"
#include "core/network/SessionApi.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

class TestBackendServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first comparison is of addresses: the client must use the very same store object, not
    // one with equal contents.
    void servicesShareOnePipelineAndStore() {
        ServicesFixture f;
        QCOMPARE(f.services.client().tokenStore(), &f.services.tokenStore());
        QCOMPARE(f.services.client().config().apiBaseUrl, f.server.baseUrl());

        // A sign-in through the account service is what every other service then sends.
        f.server.onApi("POST", "/oauth2/token", FakeBackend::json(200, R"({"access_token":"t9"})"));
        f.server.onApi("GET", "/front/aiAgent/list",
                       FakeBackend::json(200, R"({"code":0,"data":[]})"));
        f.server.onApi("GET", "/front/aiAgent/session/page",
                       FakeBackend::json(200, R"({"code":0,"data":{}})"));
        f.server.onApi("GET", "/conversationFolder/list",
                       FakeBackend::json(200, R"({"code":0,"data":[]})"));
        awaitTask(f.services.auth().login(QStringLiteral("u"), QStringLiteral("p")));
        awaitTask(f.services.agents().list());
        awaitTask(f.services.sessions().list());
        awaitTask(f.services.folders().list());
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), std::size_t(4));
        // Starts at 1 because request 0 is the login itself, which was sent before there was a
        // bearer token.
        for (std::size_t i = 1; i < requests.size(); ++i) {
            QVERIFY(qs(requests[i].header("authorization")) == QStringLiteral("Bearer t9"));
        }

        // A sign-out is seen by the next request of any service.
        awaitTask(f.services.auth().logout());
        awaitTask(f.services.agents().list());
        // After the sign-out the header must be missing altogether, not merely empty.
        QCOMPARE(f.server.lastRequest().headerCount("authorization"), 0);
    }

    // Without arguments the settings come from the build, and a new object starts with no token
    // and an open client.
    void defaultConstructionUsesTheBuildSettings() {
        BackendServices services;
        QCOMPARE(services.client().config().apiBaseUrl, BackendConfig::fromBuild().apiBaseUrl);
        QCOMPARE(services.client().config().oauthClientId,
                 BackendConfig::fromBuild().oauthClientId);
        QVERIFY(!services.tokenStore().token());
        QVERIFY(!services.client().isClosed());
    }

    void ownedByItsParent() {
        auto parent = std::make_unique<QObject>();
        FakeBackend server;
        auto* services = new BackendServices(
            server.config(), std::make_unique<MemoryTokenPersistence>(), parent.get());
        QCOMPARE(services->parent(), parent.get());
        // The guarded pointer becomes null when the object is destroyed, which lets the test see
        // that deleting the parent deleted the services too.
        QPointer<BackendServices> watch(services);
        parent.reset();
        QVERIFY(watch.isNull());
    }

    // The answer is held back for three seconds so that the request is still open when dispose()
    // runs.
    void disposeCutsRequestsAndEndsChanges() {
        ServicesFixture f;
        f.server.onApi("GET", "/front/aiAgent/list",
                       f.server.delayed(3s, FakeBackend::json(200, R"({"code":0,"data":[]})")));
        auto changes = f.services.tokenStore().changes();
        bool ended = false;
        auto held1 =
            changes.listen([](bool) {}, [](std::exception_ptr) {}, [&ended] { ended = true; });

        auto pending = f.services.agents().list();
        // Disposal must wait until the server has the request; otherwise the test might cut a call
        // that was never sent.
        QVERIFY(f.server.waitForRequests(1));
        f.services.dispose();
        // The pending call must end with a network error, whereas a call started after disposal
        // gets a state error instead.
        const auto e = failureOf(std::move(pending));
        QVERIFY2(errorAs<NetworkException>(e), qPrintable(describe(e)));
        QTRY_VERIFY(ended);
        QVERIFY(f.services.client().isClosed());

        // Nothing more is sent afterwards; a second dispose changes nothing.
        const auto later = failureOf(f.services.agents().list());
        QCOMPARE(describe(later),
                 QStringLiteral("StateException: The backend client has been closed."));
        f.services.dispose();
        // Still the one request from before disposal: the later call was refused without reaching
        // the server.
        QCOMPARE(f.server.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBackendServices)
#include "tst_backendservices.moc"
