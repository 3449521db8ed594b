// Runs against the platform's protected store. The test command starts a private D-Bus session
// with a fresh, unlocked keyring; in CI a missing store is a failure, elsewhere the test skips.
#include "core/network/AccessTokenStore.h"
#include "support/TestUtil.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Never the program's own entry: a developer's stored sign-in stays untouched.
const QString kTestEntry = QStringLiteral("vorlane_access_token_test");

std::unique_ptr<SecureAccessTokenPersistence> testStore() {
    return std::make_unique<SecureAccessTokenPersistence>(std::chrono::seconds(5), kTestEntry);
}

}  // namespace

class TestSecureTokenStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A write proves the store usable; a delete succeeds even where writes fail.
        SecureAccessTokenPersistence probe(std::chrono::seconds(5), kTestEntry);
        auto e = failureOf(probe.write(QStringLiteral("probe")));
        if (!e) e = failureOf(probe.remove());
        if (e) {
            const QString why = QStringLiteral("protected storage unavailable: ") + describe(e);
            if (qEnvironmentVariableIsSet("CI")) QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        // The program's own entry: a sentinel when it is empty (a throw-away keyring), else
        // whatever the developer has; the tests must leave it as it is.
        SecureAccessTokenPersistence program(std::chrono::seconds(5));
        m_programEntry = awaitTask(program.read());
        if (!m_programEntry) {
            m_programEntry = QStringLiteral("sentinel");
            awaitTask(program.write(*m_programEntry));
            m_wroteSentinel = true;
        }
    }

    void cleanupTestCase() {
        if (!m_programEntry) return;
        SecureAccessTokenPersistence program(std::chrono::seconds(5));
        const auto now = awaitTask(program.read());
        if (m_wroteSentinel) awaitTask(program.remove());
        QCOMPARE(now, m_programEntry);
    }

    void roundTripInCallOrder() {
        SecureAccessTokenPersistence store(std::chrono::seconds(5), kTestEntry);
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
            AccessTokenStore store(testStore());
            awaitTask(store.replace(QStringLiteral(" kept ")));
        }
        AccessTokenStore again(testStore());
        awaitTask(again.restore());
        QCOMPARE(again.token().value_or(QString()), QStringLiteral("kept"));
        // Sign-in then sign-out at once leaves the entry deleted.
        auto a = again.replace(QStringLiteral("x"));
        auto b = again.clear();
        awaitTask(std::move(a));
        awaitTask(std::move(b));
        AccessTokenStore third(testStore());
        awaitTask(third.restore());
        QVERIFY(!third.token());
    }

private:
    std::optional<QString> m_programEntry;
    bool m_wroteSentinel = false;
};

QTEST_GUILESS_MAIN(TestSecureTokenStorage)
#include "tst_securetokenstorage.moc"
