// Runs against the platform's protected store. The test command starts a private D-Bus session
// with a fresh, unlocked keyring; in CI a missing store is a failure, elsewhere the test skips.
#include "core/network/AccessTokenStore.h"
#include "support/TestUtil.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

class TestSecureTokenStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        SecureAccessTokenPersistence probe(std::chrono::seconds(5));
        const auto e = failureOf(probe.remove());
        if (e) {
            const QString why = QStringLiteral("protected storage unavailable: ") + describe(e);
            if (qEnvironmentVariableIsSet("CI")) QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }

    void roundTripInCallOrder() {
        SecureAccessTokenPersistence store(std::chrono::seconds(5));
        // Started together; each completes after the one before it.
        auto w1 = store.write(QStringLiteral("first"));
        auto w2 = store.write(QStringLiteral("second token"));
        auto r1 = store.read();
        auto d = store.remove();
        auto r2 = store.read();
        awaitTask(std::move(w1));
        awaitTask(std::move(w2));
        QCOMPARE(awaitTask(std::move(r1)).value_or(QString()), QStringLiteral("second token"));
        awaitTask(std::move(d));
        QVERIFY(!awaitTask(std::move(r2)).has_value());
        awaitTask(store.remove());  // deleting a missing entry succeeds
    }

    void storeSurvivesARestart() {
        {
            AccessTokenStore store;
            awaitTask(store.replace(QStringLiteral(" kept ")));
        }
        AccessTokenStore again;
        awaitTask(again.restore());
        QCOMPARE(again.token().value_or(QString()), QStringLiteral("kept"));
        // Sign-in then sign-out at once leaves the entry deleted.
        auto a = again.replace(QStringLiteral("x"));
        auto b = again.clear();
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        AccessTokenStore third;
        awaitTask(third.restore());
        QVERIFY(!third.token());
    }
};

QTEST_GUILESS_MAIN(TestSecureTokenStorage)
#include "tst_securetokenstorage.moc"
