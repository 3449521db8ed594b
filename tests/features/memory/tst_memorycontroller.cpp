#include "core/network/MemoryApi.h"
#include "features/memory/application/MemoryController.h"
#include "support/FakeEndpoints.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

QStringList ids(const QList<MemoryEntryDto>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.id;
    return out;
}

}  // namespace

class TestMemoryController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampleMemoriesWithoutService() {
        MemoryController c(nullptr);
        const QStringList expected{"mock-memory-1", "mock-memory-2", "mock-memory-3",
                                   "mock-memory-4"};
        QCOMPARE(ids(c.entries()), expected);
        QCOMPARE(ids(c.allEntries()), expected);
        const MemoryEntryDto first = c.entries().at(0);
        QCOMPARE(first.content, QStringLiteral("用户希望内容表达专业、直接，重点清晰"));
        QCOMPARE(first.category, QStringLiteral("偏好"));
        QCOMPARE(first.source, QStringLiteral("conversation"));
        QCOMPARE(first.importance, 8);
        QCOMPARE(first.hitCount, 3);
        QCOMPARE(first.createTime, std::optional<QString>(QStringLiteral("2026-07-23 10:20:00")));
        QVERIFY(!first.hasConflict());
        QVERIFY(!first.conflictWithId);
        QCOMPARE(c.entries().at(3).category, QStringLiteral("兴趣"));

        // The sign-out keeps the samples.
        QSignalSpy spy(&c, &MemoryController::changed);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.entries().size(), 4);
    }

    void signOutResetsWithService() {
        ServicesFixture f;
        f.signIn();
        MemoryController c(&f.services.memory());
        QVERIFY(c.entries().isEmpty());  // nothing is loaded at start
        QVERIFY(c.allEntries().isEmpty());
        // No first load: it finishes at once and sends nothing.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(c.entries().isEmpty());
        QVERIFY(c.memoryEnabled());
        QVERIFY(c.historyEnabled());
        QCOMPARE(c.sortOrder(), MemorySortOrder::newest);
        QVERIFY(!c.loading());
        QVERIFY(!c.savingSettings());
        QVERIFY(!c.errorMessage());
        QCOMPARE(f.server.requestCount(), 0);
    }

    void disposeReleasesListeners() {
        ServicesFixture f;
        f.signIn();
        MemoryController c(&f.services.memory());
        int notified = 0;
        connect(&c, &MemoryController::changed, this, [&notified] { ++notified; });
        connect(&c, &MemoryController::entriesReset, this, [&notified] { ++notified; });
        c.clearRemoteState();
        QCOMPARE(notified, 2);
        c.dispose();
        c.clearRemoteState();
        QCOMPARE(notified, 2);
    }
};

QTEST_GUILESS_MAIN(TestMemoryController)
#include "tst_memorycontroller.moc"
