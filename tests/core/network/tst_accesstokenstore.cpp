#include "core/network/AccessTokenStore.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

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
