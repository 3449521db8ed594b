/*
 * Tests how the access token is held in memory, announced to listeners and kept in storage. Some
 * tests drive the store over an in-memory storage and check the token, the events and the recorded
 * calls. Others put a marker file around that storage, so that a failed removal is remembered
 * across a restart. The rest replace the system's protected store with jobs the test ends by hand,
 * next to a clock it moves by hand, to fix the order of overlapping reads, writes and removals.
 * Tasks begin running when they are called, so a test can act between the call and its end.
 */
#include "core/network/AccessTokenStore.h"
#include "support/ManualTimerSource.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The storage is owned by the store; the raw pointer is kept to script failures and read the
// calls, and is good only while the store lives. The listener captures this, so the fixture has to
// stay where it was built.
struct Fixture {
    Fixture() {
        auto p = std::make_unique<MemoryTokenPersistence>();
        persistence = p.get();
        store = std::make_unique<AccessTokenStore>(std::move(p));
        changes = store->changes();
        subscription = changes.listen([this](bool v) { events << v; });
    }
    // Cancels before the members go: events is declared last and so destroyed first, and the
    // listener appends to it.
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
        // A QCoro task runs at once up to its first suspension, so the turn is taken in call
        // order. It is a local, so it is kept until the storage call has ended, and a removal
        // asked meanwhile waits.
        auto turn = m_queue.enter();
        co_await turn.ready();
        // The wait holds its own reference, so the event outlives a replaced release pointer.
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

// Protected-store jobs that end only when the test completes them.
class ManualKeychainJobs final : public KeychainJobs {
public:
    struct Job {
        Kind kind;
        QString value;
        Done done;
    };
    // Jobs stay in the list after they end, so an index keeps its meaning: 0 is the first job
    // started.
    QList<Job> started;

    // Records the job and returns without calling done; the job stays open until the test calls
    // complete for it.
    void start(Kind kind, const QString&, const QString& value, Done done) override {
        started.append(Job{kind, value, std::move(done)});
    }
    // Ends job `i`; a read finds `value`.
    void complete(qsizetype i, Outcome::Status status = Outcome::Status::ok,
                  const QString& value = QString()) {
        Outcome o;
        o.status = status;
        o.value = value;
        started.at(i).done(o);
    }
    // Lists the jobs in the order they were started, with a write's value attached, so one
    // comparison checks both order and content.
    QStringList kinds() const {
        QStringList out;
        for (const auto& j : started) {
            out << (j.kind == Kind::read    ? QStringLiteral("read")
                    : j.kind == Kind::write ? QStringLiteral("write:") + j.value
                                            : QStringLiteral("remove"));
        }
        return out;
    }
};

// How a task that runs on its own ended, if it did.
struct Watched {
    bool done = false;
    std::exception_ptr error;
};

// Starts a task without waiting for it, so that a test can move the clock or end a job while it
// runs. The record is shared because the coroutine may end after the caller has let go of it.
template <class T>
std::shared_ptr<Watched> watch(QCoro::Task<T>&& task) {
    auto watched = std::make_shared<Watched>();
    // Task and record are parameters, not captures: parameters live in the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement.
    [](QCoro::Task<T> t, std::shared_ptr<Watched> w) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            w->error = std::current_exception();
        }
        // Set after a failure too, so error has to be looked at to tell the two ends apart.
        w->done = true;
    }(std::move(task), watched);
    return watched;
}

// Lets queued resumptions run.
void settle() { QTest::qWait(20); }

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
        // A blank token means signing out, yet replace announces false even when nobody was signed
        // in, unlike the clear in the last row.
        QTest::newRow("blank replace while out")
            << false << "replace:  "
            << "<none>" << QList<bool>{false} << QStringList{"remove"};
        QTest::newRow("blank replace while in")
            << true << "replace:"
            << "<none>" << QList<bool>{false} << QStringList{"remove"};
        QTest::newRow("clear while in") << true << "clear"
                                        << "<none>" << QList<bool>{false} << QStringList{"remove"};
        // Nothing changes, so nothing is announced, but the storage is still asked to remove what
        // it may hold.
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
        // The sign-in's own event has to arrive before the lists are emptied, or it would be
        // counted as an effect of the tested call.
        if (signedInFirst) {
            awaitTask(f.store->replace(QStringLiteral("old")));
            QTRY_COMPARE(f.events, QList<bool>{true});
            f.events.clear();
            f.persistence->calls.clear();
        }
        // mid(8) drops "replace:", so "replace:" alone passes an empty token.
        auto task = op == u"clear" ? f.store->clear() : f.store->replace(op.mid(8));
        // The memory token changes at once; the event comes later, on the event loop.
        QCOMPARE(f.store->token().value_or(QStringLiteral("<none>")), token);
        QVERIFY(f.events.isEmpty());
        awaitTask(std::move(task));
        // Gives a late event time to arrive; without it an unwanted one would pass unseen where
        // none is expected.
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
        // With no entry the storage is left as it was built, which is not the same case as a
        // stored blank text.
        if (stored != u"<none>") f.persistence->stored = stored;
        awaitTask(f.store->restore());
        QCOMPARE(f.store->token().value_or(QStringLiteral("<none>")), token);
        QTest::qWait(10);
        QVERIFY(f.events.isEmpty());  // restoring announces nothing
    }

    // The stored "b" differs from the token in memory, so a needless read would show both in the
    // calls and in the token.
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
        // The extra parentheses keep the macro from splitting the list at its comma.
        QTRY_COMPARE(f.events, (QList<bool>{true, false}));

        // The clear above has emptied the memory, so this restore really reads; with a token held
        // it would skip the storage.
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
        // The new write succeeds after the failed removal and makes it pointless: the marker goes
        // and "b" is restored.
        QTest::newRow("removal failed, then a new sign-in")
            << QStringList{"write:a", "!remove", "write:b"} << false << false << "b"
            << QStringList{"read"} << false;
        // Here "b" never reached the storage, which still holds "a". The marker has to stay, or
        // the next start would sign the user in with the token they left.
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
        // The config folder does not exist yet, since QTemporaryDir makes just its own folder, so
        // the marker's parent has to be created when it is first needed.
        const QString marker = dir.filePath(QStringLiteral("config/marker"));
        // Carries the stored value out of the block, as the first storage dies with its wrapper.
        std::optional<QString> left;
        {
            auto storage = std::make_unique<MemoryTokenPersistence>();
            MemoryTokenPersistence* memory = storage.get();
            RemovalMarkedTokenPersistence marked(std::move(storage), marker);
            for (const QString& step : steps) {
                const bool fails = step.startsWith(u'!');
                const QString op = fails ? step.mid(1) : step;
                // Both flags can follow the step because a step calls just one of the two
                // operations.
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
        // Set after the write was asked and before the removal, so it is the removal that fails.
        held->failRemove = true;
        auto remove = marked.remove();
        QVERIFY(marked.removalPending());
        // The write that finishes now was asked before the removal: the marker stays.
        held->release->set();
        awaitTask(std::move(write));
        QVERIFY(marked.removalPending());
        QVERIFY(failureOf(std::move(remove)));
        QVERIFY(marked.removalPending());
        // The value is stored and the marker set: the state in which a later start removes instead
        // of reading.
        QCOMPARE(held->stored, std::optional<QString>(QStringLiteral("a")));
    }

    // A write whose job overruns its limit fails, but the removal asked after it waits until
    // that job has really ended: the token is not left stored behind the sign-out.
    void overrunJobHoldsTheQueue() {
        // Stands in for real time, so five seconds pass in one call. Declared before the store and
        // thus destroyed after it.
        ManualTimerSource timers;
        auto owned = std::make_unique<ManualKeychainJobs>();
        ManualKeychainJobs* jobs = owned.get();
        SecureAccessTokenPersistence store(std::move(owned), std::chrono::seconds(5));
        auto write = watch(store.write(QStringLiteral("a")));
        settle();
        QCOMPARE(jobs->kinds(), QStringList{"write:a"});
        auto remove = watch(store.remove());
        // Reaches the five-second limit exactly. The caller is told at once, but the job
        // underneath has not ended.
        timers.advance(5000);
        settle();
        QVERIFY(write->done);
        QVERIFY(errorAs<TimeoutException>(write->error));
        QVERIFY(!remove->done);
        QCOMPARE(jobs->kinds(), QStringList{"write:a"});  // the write still runs
        // Job 0 ends after its caller gave up; that end, not the time-out, frees the queue.
        jobs->complete(0);
        settle();
        QCOMPARE(jobs->kinds(), (QStringList{"write:a", "remove"}));
        QVERIFY(!remove->done);
        jobs->complete(1);
        settle();
        QVERIFY(remove->done);
        QVERIFY(!remove->error);
    }

    // The system's unlock prompt may take the user a while: the default limit allows the
    // request limit.
    void slowUnlockWithinTheDefaultLimit_data() {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("a minute") << 60'000 << false;
        QTest::newRow("just under two minutes") << 119'999 << false;
        // The limit itself counts as too late: 119,999 ms still succeeds, 120,000 ms does not.
        QTest::newRow("two minutes") << 120'000 << true;
    }
    void slowUnlockWithinTheDefaultLimit() {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, timesOut);
        ManualTimerSource timers;
        auto owned = std::make_unique<ManualKeychainJobs>();
        ManualKeychainJobs* jobs = owned.get();
        SecureAccessTokenPersistence store(std::move(owned));
        std::optional<QString> found;
        // The value goes out through a reference because watch keeps just the end and the error.
        auto read = watch(
            [](SecureAccessTokenPersistence& s, std::optional<QString>& out) -> QCoro::Task<> {
                out = co_await s.read();
            }(store, found));
        settle();
        QCOMPARE(jobs->kinds(), QStringList{"read"});
        timers.advance(answerAfterMs);
        settle();
        QCOMPARE(read->done, timesOut);
        // After a time-out this answer comes too late and has to be dropped: found stays empty.
        // Otherwise it is what ends the read.
        jobs->complete(0, KeychainJobs::Outcome::Status::ok, QStringLiteral("tok"));
        settle();
        QVERIFY(read->done);
        QCOMPARE(bool(errorAs<TimeoutException>(read->error)), timesOut);
        QCOMPARE(found, timesOut ? std::nullopt : std::optional<QString>(QStringLiteral("tok")));
    }

    // A sign-in or sign-out while the stored token is still being read wins over it.
    void changeDuringRestoreWins_data() {
        QTest::addColumn<QString>("change");  // "clear" or "replace:<token>"
        QTest::addColumn<QString>("token");   // "<none>" when absent
        QTest::newRow("sign-out") << "clear"
                                  << "<none>";
        QTest::newRow("sign-in") << "replace:new"
                                 << "new";
    }
    void changeDuringRestoreWins() {
        QFETCH(QString, change);
        QFETCH(QString, token);
        ManualTimerSource timers;
        auto owned = std::make_unique<ManualKeychainJobs>();
        ManualKeychainJobs* jobs = owned.get();
        AccessTokenStore store(std::make_unique<SecureAccessTokenPersistence>(std::move(owned)));
        auto restore = watch(store.restore());
        settle();
        QCOMPARE(jobs->kinds(), QStringList{"read"});
        // Asked while job 0, the read, is still open, so the new state is set before the old token
        // arrives.
        auto changed = watch(change == u"clear" ? store.clear() : store.replace(change.mid(8)));
        jobs->complete(0, KeychainJobs::Outcome::Status::ok, QStringLiteral("old"));
        settle();
        QVERIFY(restore->done);
        QVERIFY(!restore->error);
        QCOMPARE(store.token().value_or(QStringLiteral("<none>")), token);
        // Job 1 is the change's own write or removal; it has started now that the read is over.
        QCOMPARE(jobs->started.size(), 2);
        jobs->complete(1);
        settle();
        QVERIFY(changed->done);
        QVERIFY(!changed->error);
        QCOMPARE(store.token().value_or(QStringLiteral("<none>")), token);
    }

    void lateListenerMissesEarlierEvents() {
        Fixture f;
        awaitTask(f.store->replace(QStringLiteral("a")));
        QTRY_COMPARE(f.events, QList<bool>{true});
        // Filled by a listener that joins after the sign-in's event was delivered: an event is not
        // replayed to a later listener.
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
