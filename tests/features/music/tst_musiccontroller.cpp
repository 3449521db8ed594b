/*
 * Runs MusicController's history side against a fake HTTP backend: loading, selecting, refreshing
 * and deleting entries, then sign-out and disposal while an answer is still under way. The backend
 * tests build a Fixture that signs in and serves a default history page, replace the routes they
 * care about, and then drive the controller through its coroutines. The checks compare its public
 * state, the number of changed and historyReset signals, and the requests the server recorded.
 * Answers are delayed or held on the server, so that a test can act between a request and its
 * answer. Two tests use the demo repository instead, where no request is possible.
 */
#include "core/network/MusicApi.h"
#include "features/music/application/MusicController.h"
#include "features/music/data/ApiMusicRepository.h"
#include "features/music/data/DemoMusicRepository.h"
#include "support/DisposeCheck.h"
#include "support/FakeEndpoints.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// m-2 carries one resource and m-1 none, so selecting m-2 shows a track at once while selecting
// m-1 shows an empty list. The two prompts sit in different fields, and loadHistoryReplacesTheList
// expects both of them to arrive in prompt.
const char* kHistory = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[{"id":"s1","audioId":"a1","prompt":"夏夜","originalUrl":"/music/a1.mp3"}]},
  {"taskId":"m-1","id":21,"prePolishPrompt":"雨"}]}})";
// Shares no task with kHistory, so a list that holds just m-9 proves that the new page replaced
// the old one and was not merged into it.
const char* kOther = R"({"code":0,"data":{"records":[{"taskId":"m-9","id":29}]}})";
// The page as the server would give it once m-2 is deleted from kHistory.
const char* kOnlyM1 =
    R"({"code":0,"data":{"records":[{"taskId":"m-1","id":21,"prePolishPrompt":"雨"}]}})";
// m-3 has no record id; m-2 is listed twice.
const char* kWithDuplicates = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜"},
  {"taskId":"m-3","prePolishPrompt":"无编号"},
  {"taskId":"m-1","id":21},
  {"taskId":"m-2","id":23}]}})";
// Two tracks whose titles differ from the single "夏夜" of the history entry, so a test can tell
// refreshed tracks from the entry's own.
const char* kDetails = R"({"code":0,"data":[
  {"id":"s1","taskId":"m-2","audioId":"a1","materialStatus":"SUCCESS","prompt":"夏夜 完整版"},
  {"id":"s2","taskId":"m-2","audioId":"a2","materialStatus":"SUCCESS","prompt":"夏夜 伴奏"}]})";
// A valid answer without tracks. It serves as the quiet refresh in tests that select a task but
// are not about the refresh, because it changes nothing and does not notify.
const char* kNoDetails = R"({"code":0,"data":[]})";

// The controller's repository gets raw pointers to services inside f. Since c is declared after f
// it is destroyed first, and those pointers stay valid for the controller's whole life. Keep this
// order of members.
struct Fixture {
    Fixture() {
        // Signing in leaves no recorded request: the tests count the history page as request
        // number one.
        f.signIn();
        f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kHistory));
    }
    // The controller is built on the first call and the same object is returned afterwards, so a
    // test can replace routes before the controller exists.
    MusicController& controller() {
        if (!c) {
            c = std::make_unique<MusicController>(std::make_shared<ApiMusicRepository>(
                &f.services.music(), &f.services.completions(), &f.services.chat()));
        }
        return *c;
    }
    ServicesFixture f;
    std::unique_ptr<MusicController> c;
};

QStringList titles(const QList<MusicTrackDto>& tracks) {
    QStringList out;
    for (const auto& t : tracks) out << t.title;
    return out;
}

// The recorded path has no query string, so "/aiMusic/page" also matches the real request that
// ends in "?current=1&size=50" and more. The match is exact otherwise: "/aiMusic/task/m-2" does
// not count a request for another task.
int countOf(const FakeBackend& server, const std::string& method, const std::string& apiPath) {
    int n = 0;
    for (const auto& r : server.requests()) {
        n += r.method == method && r.path == "/api/admin" + apiPath ? 1 : 0;
    }
    return n;
}

// Keeps order and duplicates. The delete rows need both, since their list holds m-2 twice.
QStringList taskIds(const QList<MusicHistoryDto>& history) {
    QStringList out;
    for (const auto& h : history) out << h.taskId;
    return out;
}

}  // namespace

// Qt Test runs a slot that has a matching _data slot once per row. The slots build their own
// controller, so no state passes from one row or test to the next.
class TestMusicController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a service both the load and the clearing must stay silent. With one,
    // clearRemoteState does notify, as signOutDropsALateHistory checks.
    void withoutServiceNothingHappens() {
        MusicController c(std::make_shared<DemoMusicRepository>());
        QSignalSpy spy(&c, &MusicController::changed);
        awaitTask(c.loadHistory());
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.loadingHistory());
    }

    void loadHistoryReplacesTheList() {
        Fixture x;
        MusicController& c = x.controller();
        QList<bool> loadingSeen;
        // Records the flag at the moment of each signal. The expected {true, false} therefore
        // fixes the order: one signal when loading starts and one when it has ended, with the flag
        // already updated both times.
        connect(&c, &MusicController::changed, this, [&] { loadingSeen << c.loadingHistory(); });
        QSignalSpy resets(&c, &MusicController::historyReset);
        // firstLoad is reached through the base class reference; the single page request below
        // shows that it leads to the same history load.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(
            requestLine(x.f.server.lastRequest()),
            QStringLiteral(
                "GET "
                "/api/admin/aiMusic/page?current=1&size=50&materialType=MUSIC&excludeFolder=true"));
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        QCOMPARE(c.history().at(0).id, QStringLiteral("22"));
        QCOMPARE(c.history().at(0).prompt, QStringLiteral("夏夜"));
        // The page gives "/music/a1.mp3" without a host, and the controller's list must hold it
        // joined to the server's origin.
        QCOMPARE(c.history().at(0).resources.at(0).audioUrl, x.f.server.origin() + "/music/a1.mp3");
        QCOMPARE(c.history().at(1).prompt, QStringLiteral("雨"));
        // Loading only fills the list. It selects nothing, so no tracks appear although m-2 has
        // one.
        QVERIFY(c.tracks().isEmpty());
        QVERIFY(!c.selectedTaskId());
        QVERIFY(!c.errorMessage());

        // Registering a route again replaces its earlier answer. Many tests here rely on this to
        // change the backend halfway.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        awaitTask(c.loadHistory());
        QCOMPARE(taskIds(c.history()), QStringList{"m-9"});
    }

    // Three of the four rows answer with status 200, so the status alone cannot decide success:
    // the envelope code, the shape of records and the JSON itself have to hold as well.
    void failureKeepsTheHistory_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("server error") << 500 << QByteArray(R"({"code":1,"msg":"boom"})");
        QTest::newRow("envelope refusal") << 200 << QByteArray(R"({"code":1,"msg":"no"})");
        QTest::newRow("records not a list")
            << 200 << QByteArray(R"({"code":0,"data":{"records":7}})");
        QTest::newRow("not json") << 200 << QByteArray("<html>down</html>");
    }
    void failureKeepsTheHistory() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        MusicController& c = x.controller();
        // This load must succeed first, otherwise there would be no list whose survival could be
        // checked.
        awaitTask(c.loadHistory());
        answerApi(x.f.server, "GET", "/aiMusic/page", status, answer);
        QSignalSpy spy(&c, &MusicController::changed);
        QSignalSpy resets(&c, &MusicController::historyReset);
        awaitTask(c.loadHistory());  // never throws
        // One signal for the start of loading and one for its failed end. No reset comes, because
        // the list stays what it was.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("音乐历史加载失败")));
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        QVERIFY(!c.loadingHistory());

        // The next load clears the text.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        awaitTask(c.loadHistory());
        QVERIFY(!c.errorMessage());
    }

    // The 150 ms delay keeps the first load open while the second is asked for. The second must
    // neither send a request nor end the loading state that belongs to the first, which is why
    // loadingHistory is checked again after it returns.
    void aSecondLoadDuringOneIsDropped() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/page",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kHistory)));
        MusicController& c = x.controller();
        // The coroutine runs up to its first suspension before it returns, so the loading flag can
        // be checked on the next line without waiting.
        auto first = c.loadHistory();
        QVERIFY(c.loadingHistory());
        awaitTask(c.loadHistory());  // returns at once
        QVERIFY(c.loadingHistory());
        awaitTask(std::move(first));
        QCOMPARE(x.f.server.requestCount(), 1);
        QCOMPARE(c.history().size(), 2);
    }

    void signOutDropsALateHistory_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("late history") << 200 << QByteArray(kHistory);
        QTest::newRow("late failure") << 500 << QByteArray(R"({"code":1,"msg":"boom"})");
    }
    // A load that was started before clearRemoteState must leave no trace afterwards, whether it
    // succeeds or fails. The second half checks the other side of this: clearing also ends the
    // loading state, so a new load is not dropped as a duplicate.
    void signOutDropsALateHistory() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        Fixture x;
        x.f.server.onApi(
            "GET", "/aiMusic/page",
            x.f.server.delayed(200ms, FakeBackend::json(status, answer.toStdString())));
        MusicController& c = x.controller();
        auto loading = c.loadHistory();
        // The spies start after the load, so its opening signal is not counted. The one signal and
        // one reset expected below come from clearRemoteState itself.
        QSignalSpy spy(&c, &MusicController::changed);
        QSignalSpy resets(&c, &MusicController::historyReset);
        c.clearRemoteState();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(!c.loadingHistory());
        awaitTask(std::move(loading));
        // The same numbers as before the late answer: it produced no signal at all.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.errorMessage());  // nothing is written for the old session, not even a failure

        // The next session loads at once, even before the old answer would have come.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kOther));
        auto stale = c.loadHistory();
        c.clearRemoteState();
        awaitTask(c.loadHistory());
        awaitTask(std::move(stale));
        // The first load, the stale one and the new one. Had clearRemoteState left the loading
        // flag set, the last load would have been dropped and the count would be 2.
        QCOMPARE(x.f.server.requestCount(), 3);
        QCOMPARE(taskIds(c.history()), QStringList{"m-9"});
        QVERIFY(!c.loadingHistory());

        c.clearRemoteState();
        QVERIFY(c.history().isEmpty());
        QVERIFY(!c.pollingTaskId());
        QVERIFY(!c.generating());
        QCOMPARE(c.pollAttempts(), 0);
    }

    // The composer takes the place of the selected task: selection and tracks go, while the
    // history stays as loaded.
    void showEditorLeavesTheTask() {
        Fixture x;
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        x.f.server.onApi("GET", "/aiMusic/task/m-2", FakeBackend::json(200, kNoDetails));
        c.selectHistory(QStringLiteral("m-2"));
        QVERIFY(c.selectedTaskId());
        QSignalSpy spy(&c, &MusicController::changed);
        c.showEditor();
        // Checked right after the call, without running the event loop, so the answer of the m-2
        // refresh cannot add a signal to this count.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!c.selectedTaskId());
        QVERIFY(c.tracks().isEmpty());
        QVERIFY(!c.errorMessage());
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
    }

    // The entry's tracks show at once; the one refresh replaces them only while the task stays
    // selected and the answer has tracks.
    void selectHistoryShowsTheTask_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QString>("meanwhile");  // "" = nothing; else a task chosen meanwhile
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QString>("selected");
        QTest::newRow("refreshed") << 200 << QByteArray(kDetails) << ""
                                   << QStringList{"夏夜 完整版", "夏夜 伴奏"} << "m-2";
        QTest::newRow("empty answer keeps the entry's tracks")
            << 200 << QByteArray(kNoDetails) << "" << QStringList{"夏夜"} << "m-2";
        QTest::newRow("failed refresh keeps them, silently")
            << 500 << QByteArray(R"({"code":1,"msg":"boom"})") << "" << QStringList{"夏夜"}
            << "m-2";
        QTest::newRow("refusal keeps them, silently")
            << 200 << QByteArray(R"({"code":1,"msg":"no"})") << "" << QStringList{"夏夜"} << "m-2";
        // m-1 has no resources and its own refresh is empty, so its track list stays empty. If the
        // late m-2 answer leaked in, two titles would show.
        QTest::newRow("another task chosen meanwhile")
            << 200 << QByteArray(kDetails) << "m-1" << QStringList{} << "m-1";
        // "editor" is a marker of this test and not a task id: it makes the test call showEditor.
        // The empty selected column then stands for no selection.
        QTest::newRow("composer shown meanwhile")
            << 200 << QByteArray(kDetails) << "editor" << QStringList{} << "";
    }
    void selectHistoryShowsTheTask() {
        QFETCH(int, status);
        QFETCH(QByteArray, details);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, tracks);
        QFETCH(QString, selected);
        Fixture x;
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        x.f.server.onApi(
            "GET", "/aiMusic/task/m-2",
            x.f.server.held("details", FakeBackend::json(status, details.toStdString())));
        x.f.server.onApi("GET", "/aiMusic/task/m-1", FakeBackend::json(200, kNoDetails));
        QSignalSpy spy(&c, &MusicController::changed);
        c.selectHistory(QStringLiteral("m-2"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.selectedTaskId(), std::optional<QString>(QStringLiteral("m-2")));
        QCOMPARE(titles(c.tracks()), QStringList{"夏夜"});
        // The history page and the refresh. Waiting for the second request makes sure that
        // lastRequest is the refresh and that its answer is now held on the server.
        QTRY_COMPARE(x.f.server.requestCount(), 2);
        QCOMPARE(requestLine(x.f.server.lastRequest()),
                 QStringLiteral("GET /api/admin/aiMusic/task/m-2"));
        if (meanwhile == u"editor") {
            c.showEditor();
        } else if (!meanwhile.isEmpty()) {
            c.selectHistory(meanwhile);
        }
        // Taken after the action in between, because choosing another task or the composer
        // notifies by itself. The refresh of m-1 may still be open here, but its empty answer adds
        // no signal.
        const int before = spy.count();
        x.f.server.release("details");
        // Only a complete success with the task still selected may notify. The comparison with
        // kDetails is by content, not by pointer.
        const bool refreshed = meanwhile.isEmpty() && status == 200 && details == kDetails;
        if (refreshed) {
            QTRY_COMPARE(spy.count(), before + 1);
        } else {
            // Nothing to wait for: give the answer time to arrive and be dropped.
            QTest::qWait(150);
            QCOMPARE(spy.count(), before);
        }
        QCOMPARE(titles(c.tracks()), tracks);
        QCOMPARE(c.selectedTaskId().value_or(QString()), selected);
        QVERIFY(!c.errorMessage());
    }

    // Neither an id outside the list nor a null string may select, notify or ask the server. The
    // short wait gives a wrongly sent request time to be recorded; the one expected request is the
    // page itself.
    void selectingAnUnknownTaskDoesNothing() {
        Fixture x;
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        QSignalSpy spy(&c, &MusicController::changed);
        c.selectHistory(QStringLiteral("m-404"));
        c.selectHistory(QString());
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!c.selectedTaskId());
        QCOMPARE(x.f.server.requestCount(), 1);
    }

    void deleteHistory_data() {
        QTest::addColumn<QString>("taskId");
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<int>("status");  // of the delete request
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("notifications");
        // The order of kWithDuplicates. The failing rows and the unknown task expect exactly this
        // list back.
        const QStringList all{"m-2", "m-3", "m-1", "m-2"};
        QTest::newRow("unknown task: nothing, no notification")
            << "m-404" << false << 200 << QStringList{} << all << ""
            << "<none>" << 0;
        // m-2 is listed with record ids 22 and 23. One request goes out, for 22, the first in the
        // list, yet both entries disappear.
        QTest::newRow("the first record's id is deleted, every entry of the task goes")
            << "m-2" << false << 200 << QStringList{"DELETE /api/admin/aiMusic/22"}
            << QStringList{"m-3", "m-1"} << ""
            << "<none>" << 1;
        QTest::newRow("the selected task gives way to the composer")
            << "m-2" << true << 200 << QStringList{"DELETE /api/admin/aiMusic/22"}
            << QStringList{"m-3", "m-1"} << ""
            << "<none>" << 1;
        QTest::newRow("another task stays selected")
            << "m-1" << true << 200 << QStringList{"DELETE /api/admin/aiMusic/21"}
            << QStringList{"m-2", "m-3", "m-2"} << "m-2"
            << "<none>" << 1;
        // The server is given nothing to delete because m-3 came without an id, but the entry
        // still leaves the list and the change is notified.
        QTest::newRow("no record id: removed from the list only")
            << "m-3" << false << 200 << QStringList{} << QStringList{"m-2", "m-1", "m-2"} << ""
            << "<none>" << 1;
        QTest::newRow("failed delete keeps the entry")
            << "m-2" << true << 500 << QStringList{"DELETE /api/admin/aiMusic/22"} << all << "m-2"
            << "音乐记录删除失败" << 1;
        QTest::newRow("refused delete keeps the entry")
            << "m-1" << false << 200 << QStringList{"DELETE /api/admin/aiMusic/21"} << all << ""
            << "音乐记录删除失败" << 1;
    }
    void deleteHistory() {
        QFETCH(QString, taskId);
        QFETCH(bool, selectFirst);
        QFETCH(int, status);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, left);
        QFETCH(QString, selected);
        QFETCH(QString, error);
        QFETCH(int, notifications);
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kWithDuplicates));
        x.f.server.onPrefix("GET", "/api/admin/aiMusic/task/", FakeBackend::json(200, kNoDetails));
        // A row with status 200 and an expected error means a refusal in the envelope, so the last
        // row gets code 1. The row with status 500 gets code 0 in its body and must fail on the
        // status alone.
        const std::string answer =
            status == 200 && error != u"<none>" ? R"({"code":1,"msg":"no"})" : R"({"code":0})";
        x.f.server.onPrefix("DELETE", "/api/admin/aiMusic/", FakeBackend::json(status, answer));
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        if (selectFirst) {
            c.selectHistory(QStringLiteral("m-2"));
            // Waits for the refresh that the selection starts before the spy is set up and the
            // delete goes out. Its answer is empty, so it does not notify even if it arrives
            // later.
            QTRY_COMPARE(countOf(x.f.server, "GET", "/aiMusic/task/m-2"), 1);
        }
        QSignalSpy spy(&c, &MusicController::changed);
        awaitTask(c.deleteHistory(taskId));
        // Only the DELETE requests are collected, in the order they were sent, so the page and the
        // refresh do not disturb the comparison.
        QStringList sent;
        for (const auto& r : x.f.server.requests()) {
            if (r.method == "DELETE") sent << requestLine(r);
        }
        QCOMPARE(sent, requests);
        QCOMPARE(taskIds(c.history()), left);
        QCOMPARE(c.selectedTaskId().value_or(QString()), selected);
        if (selected.isEmpty()) QVERIFY(c.tracks().isEmpty());
        QCOMPARE(show(c.errorMessage()), error);
        QCOMPARE(spy.count(), notifications);
    }

    // A history asked for before a deletion answers after it: the deleted task stays gone.
    void aLateHistoryKeepsADeletionDone() {
        Fixture x;
        // The route handlers run on the server's threads while the test runs on its own, so the
        // two flags they share are atomic.
        std::atomic<bool> deleted = false;
        std::atomic<bool> holdNext = false;
        x.f.server.onApi("GET", "/aiMusic/page",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             // Must be read before the wait below. Read after it, the flag would
                             // already be true and the late answer would be the short list, which
                             // would pass even if the controller just took over whatever arrives.
                             const bool gone = deleted;  // the server's list when it is asked
                             // exchange lets exactly one request take the wait: it clears the flag
                             // as it reads it.
                             if (holdNext.exchange(false)) x.f.server.waitFor("late");
                             FakeBackend::json(200, gone ? kOnlyM1 : kHistory)(req, res);
                         });
        x.f.server.onPrefix("GET", "/api/admin/aiMusic/task/", FakeBackend::json(200, kNoDetails));
        x.f.server.onApi("DELETE", "/aiMusic/22",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             deleted = true;
                             FakeBackend::json(200, R"({"code":0})")(req, res);
                         });
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        holdNext = true;
        auto loading = c.loadHistory();
        QTRY_COMPARE(countOf(x.f.server, "GET", "/aiMusic/page"), 2);  // asked, not answered
        awaitTask(c.deleteHistory(QStringLiteral("m-2")));
        QCOMPARE(taskIds(c.history()), QStringList{"m-1"});
        x.f.server.release("late");
        awaitTask(std::move(loading));
        QVERIFY(!c.loadingHistory());
        // The late answer still lists m-2 and m-1, but only m-1 may show, because m-2 was deleted
        // after that page was asked for.
        QCOMPARE(taskIds(c.history()), QStringList{"m-1"});
        QVERIFY(!c.errorMessage());
    }

    void aDeleteFailureKeepsAnEarlierText() {
        Fixture x;
        x.f.server.onPrefix("DELETE", "/api/admin/aiMusic/", FakeBackend::json(500, "{}"));
        MusicController& c = x.controller();
        // The delete needs m-1 in the list, so a good load comes before the failing one. An id
        // outside the list would do nothing.
        awaitTask(c.loadHistory());
        answerApi(x.f.server, "GET", "/aiMusic/page", 500, R"({"code":1})");
        awaitTask(c.loadHistory());
        QCOMPARE(show(c.errorMessage()), QStringLiteral("音乐历史加载失败"));
        // The delete does not clear the text before it asks; its own failure replaces it.
        auto deleting = c.deleteHistory(QStringLiteral("m-1"));
        // Checked while the delete is still waiting for its answer.
        QCOMPARE(show(c.errorMessage()), QStringLiteral("音乐历史加载失败"));
        awaitTask(std::move(deleting));
        QCOMPARE(show(c.errorMessage()), QStringLiteral("音乐记录删除失败"));
    }

    void signOutDropsALateDelete_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("late success") << 200;
        QTest::newRow("late failure") << 500;
    }
    // The delete belongs to a session that has ended when its answer comes. A success must not
    // remove m-2 from the next session's list, and a failure must not leave a text there.
    void signOutDropsALateDelete() {
        QFETCH(int, status);
        Fixture x;
        x.f.server.onPrefix("DELETE", "/api/admin/aiMusic/",
                            x.f.server.held("delete", FakeBackend::json(status, R"({"code":0})")));
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        auto deleting = c.deleteHistory(QStringLiteral("m-2"));
        QTRY_COMPARE(x.f.server.requestCount(), 2);
        c.clearRemoteState();
        // The next session's history arrives before the old answer.
        x.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kHistory));
        // The new list holds the same task ids as the old one on purpose. With other ids, a late
        // removal of m-2 would go unnoticed.
        awaitTask(c.loadHistory());
        QSignalSpy spy(&c, &MusicController::changed);
        x.f.server.release("delete");
        awaitTask(std::move(deleting));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(taskIds(c.history()), (QStringList{"m-2", "m-1"}));
        QVERIFY(!c.errorMessage());
    }

    void signOutDropsALateRefresh() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/task/m-2",
                         x.f.server.held("details", FakeBackend::json(200, kDetails)));
        MusicController& c = x.controller();
        awaitTask(c.loadHistory());
        c.selectHistory(QStringLiteral("m-2"));
        QTRY_COMPARE(x.f.server.requestCount(), 2);
        c.clearRemoteState();
        awaitTask(c.loadHistory());
        x.f.server.onApi("GET", "/aiMusic/task/m-1", FakeBackend::json(200, kNoDetails));
        // The new session selects a task without tracks, so any track of the held m-2 answer would
        // be visible at once.
        c.selectHistory(QStringLiteral("m-1"));
        QSignalSpy spy(&c, &MusicController::changed);
        x.f.server.release("details");
        QTest::qWait(150);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.selectedTaskId(), std::optional<QString>(QStringLiteral("m-1")));
        QVERIFY(c.tracks().isEmpty());
    }

    // The list is empty here, so m-1 is unknown: selecting and deleting it stay silent. Showing
    // the composer needs no service and notifies as usual.
    void withoutServiceSelectionWorksOnTheLocalList() {
        MusicController c(std::make_shared<DemoMusicRepository>());
        QSignalSpy spy(&c, &MusicController::changed);
        c.selectHistory(QStringLiteral("m-1"));
        awaitTask(c.deleteHistory(QStringLiteral("m-1")));
        QCOMPARE(spy.count(), 0);
        c.showEditor();
        QCOMPARE(spy.count(), 1);
    }

    // The delay keeps the load open when it is handed to the shared check, together with the way
    // to clear the controller and the signal to watch. Afterwards the late page must not have
    // filled the list.
    void disposeReleasesListeners() {
        Fixture x;
        x.f.server.onApi("GET", "/aiMusic/page",
                         x.f.server.delayed(150ms, FakeBackend::json(200, kHistory)));
        MusicController& c = x.controller();
        checkDisposeReleasesListeners(
            c, c.loadHistory(), [&c] { c.clearRemoteState(); }, &MusicController::changed);
        QVERIFY(c.history().isEmpty());
    }
};

// Provides an application object without a GUI, which is enough for the event loop that timers and
// network answers need. The moc include after it is required because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestMusicController)
#include "tst_musiccontroller.moc"
