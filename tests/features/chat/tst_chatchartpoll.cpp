/*
 * Tests how pollChatChart repeats a request until a usable chart arrives, the attempts run out or
 * the caller loses interest. A scripted fetch plays the server and counts the requests, while a
 * replaced timer source either records the waits or moves time by hand. The table test runs real
 * waits of 1 ms and checks results, messages and counts; the other two use manual time to check
 * exactly when requests go out. The timer source has to be in place before the poll starts.
 */
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/ChatChartPoll.h"
#include "support/ManualTimerSource.h"
#include "support/TestUtil.h"

#include <QTest>

using namespace vorlane;

namespace {

// A chart with a title and numbers, so arrival can be recognised by the title "T".
const char* kChart = "{\"title\":{\"text\":\"T\"},\"series\":[{\"data\":[1,2]}]}";
// Parses without error but holds no values, which the poll treats like an empty answer rather than
// a failure.
const char* kNoNumbers = "{\"series\":[{\"data\":[]}]}";

// Passes every wait on to the program's timer source and counts them.
class CountingTimerSource final : public TimerSource {
public:
    // Installs itself for its own lifetime, so it must be created before the poll and live until
    // the last wait is over.
    CountingTimerSource() { TimerSource::setCurrent(this); }
    ~CountingTimerSource() override { TimerSource::setCurrent(nullptr); }
    Timer singleShot(Duration delay, std::function<void()> callback) override {
        // Only single-shot waits are recorded, in the unit of Duration; periodic timers pass
        // through uncounted.
        delays << delay.count();
        return m_inner.singleShot(delay, std::move(callback));
    }
    Timer periodic(Duration interval, std::function<void()> callback) override {
        return m_inner.periodic(interval, std::move(callback));
    }
    QList<qint64> delays;

private:
    QtTimerSource m_inner;
};

// Answers from a script: a text as it is, "!api" and "!format" as failures; "" once it runs out.
struct ScriptedFetch {
    // The script is the first member so that ScriptedFetch{script} can fill it and leave the
    // counter at 0.
    QStringList script;
    int calls = 0;

    ChartFetch fetch() {
        // The closure holds a pointer to this object, which must therefore outlive the poll.
        return [this]() -> QCoro::Task<QString> {
            // The count goes up before a failure is thrown, so failed attempts count as calls.
            // Past the end value() gives an empty string, so a short script means "nothing yet"
            // for all later attempts.
            const QString step = script.value(calls++);
            // Thrown inside a coroutine, the exception is kept in the task and reaches the poll
            // when it awaits the answer.
            if (step == u"!api") throw ApiException(QStringLiteral("服务繁忙"), 503);
            if (step == u"!format") throw FormatException(QStringLiteral("坏"));
            co_return step;
        };
    }
};

}  // namespace

class TestChatChartPoll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void poll_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("outcome");  // the title, or "error: " and the message
        QTest::addColumn<int>("calls");

        const QString chart = QString::fromUtf8(kChart);
        const QString none = QString::fromUtf8(kNoNumbers);
        const QString timeout = QStringLiteral("error: 图表生成超时");
        QTest::newRow("never arrives") << QStringList() << 10 << timeout << 10;
        QTest::newRow("blank texts count as empty")
            << QStringList{QStringLiteral("  \n"), QStringLiteral("\u3000")} << 10 << timeout << 10;
        // Ten copies are needed to have every attempt see this answer instead of the empty one
        // after the script ends.
        QTest::newRow("no numbers counts as not ready")
            << QStringList(10, none) << 10 << timeout << 10;
        // The spaces and line break around the chart show that surrounding blanks do not stop it
        // from being read.
        QTest::newRow("arrives on the third")
            << QStringList{QString(), none, QStringLiteral("  ") + chart + QStringLiteral("\n")}
            << 10 << QStringLiteral("T") << 3;
        // A failure uses up one attempt but does not end the poll, so the second call can still
        // succeed.
        QTest::newRow("a failure, then the chart")
            << QStringList{QStringLiteral("!api"), chart} << 10 << QStringLiteral("T") << 2;
        QTest::newRow("a loader failure is remembered")
            << QStringList{QStringLiteral("!api")} << 10
            << QStringLiteral("error: 图表加载失败：ApiException (HTTP 503): 服务繁忙") << 10;
        // The empty answers after the third call do not clear the remembered failure; only another
        // failure replaces it.
        QTest::newRow("the last failure wins")
            << QStringList{QStringLiteral("!api"), QString(), QStringLiteral("!format")} << 10
            << QStringLiteral("error: 图表加载失败：FormatException: 坏") << 10;
        QTest::newRow("a parse failure is a failure")
            << QStringList{QStringLiteral("[1]")} << 10
            << QStringLiteral("error: 图表加载失败：FormatException: 图表数据格式无效") << 10;
        // The closing brace is cut off and put back after a filler of 1048576 characters. The text
        // stays valid JSON, so only its size can cause the failure.
        QTest::newRow("a definition over 1 MiB is a failure")
            << QStringList{chart.left(chart.size() - 1) + QStringLiteral(",\"x\":\"") +
                           QString(1024 * 1024, u'x') + QStringLiteral("\"}")}
            << 3 << QStringLiteral("error: 图表加载失败：FormatException: 图表数据过大") << 3;
        QTest::newRow("one attempt") << QStringList() << 1 << timeout << 1;
    }
    void poll() {
        QFETCH(QStringList, script);
        QFETCH(int, attempts);
        QFETCH(QString, outcome);
        QFETCH(int, calls);
        CountingTimerSource timers;
        ScriptedFetch scripted{script};
        std::optional<ChatChartData> result;
        QString got;
        try {
            // An interval of 1 ms keeps the rows with nine real waits short.
            result = test::awaitTask(
                pollChatChart(scripted.fetch(), attempts, std::chrono::milliseconds(1)));
            QVERIFY(result);
            got = result->title;
        } catch (const StateException& e) {
            got = QStringLiteral("error: ") + e.message();
        }
        QCOMPARE(got, outcome);
        QCOMPARE(scripted.calls, calls);
        // A wait after every attempt but the last, each of the interval.
        QCOMPARE(timers.delays, QList<qint64>(calls - 1, 1));
    }

    // Ten empty answers 2 s apart: the poll ends after 18 s of waiting, not earlier.
    void waitsBetweenAttempts() {
        test::ManualTimerSource timers;
        ScriptedFetch scripted;
        bool done = false;
        QString message;
        // The coroutine uses the closure's references after each suspension, so it is kept in a
        // named variable that outlives the running task.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await pollChatChart(scripted.fetch(), 10, std::chrono::seconds(2));
            } catch (const StateException& e) {
                message = e.message();
            }
            done = true;
        };
        auto running = run();
        // The first request goes out at once, before any time has passed.
        QCOMPARE(scripted.calls, 1);
        // Requests go out at 0, 2000 and so on up to 16000 ms, which makes nine; the tenth is due
        // at 18000.
        timers.advance(17999);
        QCOMPARE(scripted.calls, 9);
        QVERIFY(!done);
        timers.advance(1);
        QCOMPARE(scripted.calls, 10);
        QVERIFY(done);
        QCOMPARE(message, QStringLiteral("图表生成超时"));
        // No wait follows the last attempt.
        QCOMPARE(timers.pendingCount(), 0);
    }

    // Once the caller no longer wants the chart, no further request goes out and nothing is
    // raised, whether it learns so after a request or after a wait.
    void stopsWhenNoLongerWanted() {
        test::ManualTimerSource timers;
        ScriptedFetch scripted{{QStringLiteral("!api")}};
        bool wanted = true;
        bool done = false;
        // Starts out holding a value, so an empty result at the end proves that the poll returned
        // nothing, not that the assignment was never reached.
        std::optional<ChatChartData> result{ChatChartData{}};
        auto run = [&]() -> QCoro::Task<> {
            std::function<bool()> stillWanted = [&wanted] { return wanted; };
            result = co_await pollChatChart(scripted.fetch(), 10, std::chrono::seconds(2),
                                            std::move(stillWanted));
            done = true;
        };
        auto running = run();
        timers.advance(2000);
        // The failed first attempt is followed by an empty second one, so a failure is already
        // remembered when interest ends.
        QCOMPARE(scripted.calls, 2);
        wanted = false;
        timers.advance(2000);
        // Reaching this flag shows that the remembered failure was not raised: an exception would
        // have skipped the line that sets it.
        QVERIFY(done);
        QVERIFY(!result);
        QCOMPARE(scripted.calls, 2);
        // Leaves time for many more intervals, in case a wait had been left running.
        timers.advance(60000);
        QCOMPARE(scripted.calls, 2);
    }
};

QTEST_GUILESS_MAIN(TestChatChartPoll)
#include "tst_chatchartpoll.moc"
