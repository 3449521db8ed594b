#include "core/network/AccessTokenStore.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

struct Fixture {
    Fixture() {
        auto p = std::make_unique<MemoryTokenPersistence>();
        persistence = p.get();
        store = std::make_unique<AccessTokenStore>(std::move(p));
        changes = store->changes();
        subscription = changes.listen([this](bool v) { events << v; });
    }
    ~Fixture() { changes.cancel(); }
    MemoryTokenPersistence* persistence;
    std::unique_ptr<AccessTokenStore> store;
    Stream<bool> changes;
    Subscription subscription;
    QList<bool> events;
};

// Storage that completes its operations in call order, writes only once the test releases them.
class HeldWrites final : public MemoryTokenPersistence {
public:
    std::shared_ptr<AsyncEvent> release = AsyncEvent::create();

    QCoro::Task<> write(QString value) override {
        auto turn = m_queue.enter();
        co_await turn.ready();
        const std::shared_ptr<AsyncEvent> released = release;
        co_await released->wait();
        co_await MemoryTokenPersistence::write(std::move(value));
    }
    QCoro::Task<> remove() override {
        auto turn = m_queue.enter();
        co_await turn.ready();
        co_await MemoryTokenPersistence::remove();
    }

private:
    SerialQueue m_queue;
};

}  // namespace

class TestAccessTokenStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaceAndClear_data() {
        QTest::addColumn<bool>("signedInFirst");
        QTest::addColumn<QString>("op");     // "replace:<token>" or "clear"
        QTest::addColumn<QString>("token");  // "<none>" when absent
        QTest::addColumn<QList<bool>>("events");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("replace trims") << false << "replace:  abc \t"
                                       << "abc" << QList<bool>{true} << QStringList{"write:abc"};
        QTest::newRow("blank replace while out")
            << false << "replace:  "
            << "<none>" << QList<bool>{false} << QStringList{"remove"};
        QTest::newRow("blank replace while in")
            << true << "replace:"
            << "<none>" << QList<bool>{false} << QStringList{"remove"};
        QTest::newRow("clear while in") << true << "clear"
                                        << "<none>" << QList<bool>{false} << QStringList{"remove"};
        QTest::newRow("clear while out") << false << "clear"
                                         << "<none>" << QList<bool>{} << QStringList{"remove"};
    }
    void replaceAndClear() {
        QFETCH(bool, signedInFirst);
        QFETCH(QString, op);
        QFETCH(QString, token);
        QFETCH(QList<bool>, events);
        QFETCH(QStringList, calls);
        Fixture f;
        if (signedInFirst) {
            awaitTask(f.store->replace(QStringLiteral("old")));
            QTRY_COMPARE(f.events, QList<bool>{true});
            f.events.clear();
            f.persistence->calls.clear();
        }
        auto task = op == u"clear" ? f.store->clear() : f.store->replace(op.mid(8));
        // The memory token changes at once; the event comes later, on the event loop.
        QCOMPARE(f.store->token().value_or(QStringLiteral("<none>")), token);
        QVERIFY(f.events.isEmpty());
        awaitTask(std::move(task));
        QTest::qWait(10);
        QCOMPARE(f.events, events);
        QCOMPARE(f.persistence->calls, calls);
    }

    void restore_data() {
        QTest::addColumn<QString>("stored");  // "<none>" for no entry
        QTest::addColumn<QString>("token");
        QTest::newRow("stored") << " tok "
                                << "tok";
        QTest::newRow("blank") << " \n "
                               << "<none>";
        QTest::newRow("missing") << "<none>"
                                 << "<none>";
    }
    void restore() {
        QFETCH(QString, stored);
        QFETCH(QString, token);
        Fixture f;
        if (stored != u"<none>") f.persistence->stored = stored;
        awaitTask(f.store->restore());
        QCOMPARE(f.store->token().value_or(QStringLiteral("<none>")), token);
        QTest::qWait(10);
        QVERIFY(f.events.isEmpty());  // restoring announces nothing
    }

    void restoreWhileSignedInReadsNothing() {
        Fixture f;
        awaitTask(f.store->replace(QStringLiteral("a")));
        f.persistence->calls.clear();
        f.persistence->stored = QStringLiteral("b");
        awaitTask(f.store->restore());
        QVERIFY(f.persistence->calls.isEmpty());
        QCOMPARE(*f.store->token(), QStringLiteral("a"));
    }

    void storageFailuresReachTheCaller() {
        Fixture f;
        f.persistence->failWrite = true;
        QCOMPARE(describe(failureOf(f.store->replace(QStringLiteral("t")))),
                 QStringLiteral("StateException: write failed"));
        QCOMPARE(*f.store->token(), QStringLiteral("t"));  // held for this run
        QTRY_COMPARE(f.events, QList<bool>{true});

        f.persistence->failRemove = true;
        QVERIFY(failureOf(f.store->clear()));
        QVERIFY(!f.store->token());
        QTRY_COMPARE(f.events, (QList<bool>{true, false}));

        f.persistence->failRead = true;
        QVERIFY(failureOf(f.store->restore()));
        QVERIFY(!f.store->token());
    }

    // A removal marked beside the storage: while it is pending, a later start restores nothing
    // and tries the removal again.
    void removalMarker_data() {
        QTest::addColumn<QStringList>("steps");  // "write:<value>" or "remove"; "!": it fails
        QTest::addColumn<bool>("pending");       // the marker after the steps
        QTest::addColumn<bool>("retryFails");
        QTest::addColumn<QString>("restored");  // "<none>" when absent
        QTest::addColumn<QStringList>("restartCalls");
        QTest::addColumn<bool>("pendingAfterRestart");
        QTest::newRow("stored") << QStringList{"write:a"} << false << false << "a"
                                << QStringList{"read"} << false;
        QTest::newRow("removed") << QStringList{"write:a", "remove"} << false << false << "<none>"
                                 << QStringList{"read"} << false;
        QTest::newRow("removal failed") << QStringList{"write:a", "!remove"} << true << false
                                        << "<none>" << QStringList{"remove"} << false;
        QTest::newRow("removal and retry failed")
            << QStringList{"write:a", "!remove"} << true << true << "<none>"
            << QStringList{"remove"} << true;
        QTest::newRow("removal failed, then a new sign-in")
            << QStringList{"write:a", "!remove", "write:b"} << false << false << "b"
            << QStringList{"read"} << false;
        QTest::newRow("removal failed, then a failed write")
            << QStringList{"write:a", "!remove", "!write:b"} << true << false << "<none>"
            << QStringList{"remove"} << false;
    }
    void removalMarker() {
        QFETCH(QStringList, steps);
        QFETCH(bool, pending);
        QFETCH(bool, retryFails);
        QFETCH(QString, restored);
        QFETCH(QStringList, restartCalls);
        QFETCH(bool, pendingAfterRestart);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("config/marker"));
        std::optional<QString> left;
        {
            auto storage = std::make_unique<MemoryTokenPersistence>();
            MemoryTokenPersistence* memory = storage.get();
            RemovalMarkedTokenPersistence marked(std::move(storage), marker);
            for (const QString& step : steps) {
                const bool fails = step.startsWith(u'!');
                const QString op = fails ? step.mid(1) : step;
                memory->failRemove = memory->failWrite = fails;
                const auto error =
                    failureOf(op == u"remove" ? marked.remove() : marked.write(op.mid(6)));
                QCOMPARE(bool(error), fails);
            }
            QCOMPARE(marked.removalPending(), pending);
            QCOMPARE(QFileInfo::exists(marker), pending);
            left = memory->stored;
        }
        // The next start, over what the first one left stored.
        auto storage = std::make_unique<MemoryTokenPersistence>();
        MemoryTokenPersistence* memory = storage.get();
        memory->stored = left;
        memory->failRemove = retryFails;
        AccessTokenStore store(
            std::make_unique<RemovalMarkedTokenPersistence>(std::move(storage), marker));
        awaitTask(store.restore());  // a failed retry is no failure of the restore
        QCOMPARE(store.token().value_or(QStringLiteral("<none>")), restored);
        QCOMPARE(memory->calls, restartCalls);
        QCOMPARE(QFileInfo::exists(marker), pendingAfterRestart);
    }

    void removalAskedDuringAWriteStaysMarked() {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("marker"));
        auto storage = std::make_unique<HeldWrites>();
        HeldWrites* held = storage.get();
        RemovalMarkedTokenPersistence marked(std::move(storage), marker);
        auto write = marked.write(QStringLiteral("a"));
        held->failRemove = true;
        auto remove = marked.remove();
        QVERIFY(marked.removalPending());
        // The write that finishes now was asked before the removal: the marker stays.
        held->release->set();
        awaitTask(std::move(write));
        QVERIFY(marked.removalPending());
        QVERIFY(failureOf(std::move(remove)));
        QVERIFY(marked.removalPending());
        QCOMPARE(held->stored, std::optional<QString>(QStringLiteral("a")));
    }

    void lateListenerMissesEarlierEvents() {
        Fixture f;
        awaitTask(f.store->replace(QStringLiteral("a")));
        QTRY_COMPARE(f.events, QList<bool>{true});
        QList<bool> late;
        auto s = f.store->changes();
        auto held1 = s.listen([&](bool v) { late << v; });
        awaitTask(f.store->clear());
        QTRY_COMPARE(late, QList<bool>{false});
        QCOMPARE(f.events, (QList<bool>{true, false}));
    }

    void disposeEndsTheStream() {
        Fixture f;
        bool ended = false;
        auto s = f.store->changes();
        auto held2 = s.listen([](bool) {}, {}, [&] { ended = true; });
        awaitTask(f.store->dispose());
        QTRY_VERIFY(ended);
        QVERIFY(errorAs<StateException>(failureOf(f.store->replace(QStringLiteral("x")))));
    }
};

QTEST_GUILESS_MAIN(TestAccessTokenStore)
#include "tst_accesstokenstore.moc"
