/*
 * Exercises MemoryController on the samples of DemoMemoryRepository and, through
 * ApiMemoryRepository, over HTTP against a fake server run by the test. Fixture signs in,
 * registers default answers and builds the controller; a test then swaps single answers, runs an
 * operation and checks the requests sent, the signals emitted and the state left behind. Many
 * cases turn on order in time: an answer is held under a name, the test acts while it is
 * outstanding, then releases it and awaits the task. Handlers have to be swapped before the
 * operation that asks for them, and signal spies are made after the setup so that its signals are
 * not counted.
 */
#include "core/network/MemoryApi.h"
#include "features/memory/application/MemoryController.h"
#include "features/memory/data/ApiMemoryRepository.h"
#include "features/memory/data/DemoMemoryRepository.h"
#include "support/FakeEndpoints.h"
#include "support/ItemIds.h"

#include <QSignalSpy>
#include <QTest>

#include <boost/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// In the server's order: m2 has an unreadable time, m4 none; m3 conflicts with m1.
const char* kList = R"({"code":0,"data":[
  {"id":"m1","content":"用户偏好简洁的表达","category":"偏好","source":"conversation","importance":8,"hitCount":3,"createTime":"2026-07-23 10:20:00"},
  {"id":"m2","content":"用户喜欢爵士乐","category":"兴趣","createTime":"某天"},
  {"id":"m3","content":"用户希望内容更详细","category":"偏好","memoryStatus":"CONFLICT","conflictWithId":"m1","createTime":"2026-07-25T08:00:00"},
  {"id":"m4","content":"用户经营一家门店","category":"职业"}]})";
// What a search for "偏好" finds.
const char* kFound = R"({"code":0,"data":[
  {"id":"m1","content":"用户偏好简洁的表达","category":"偏好","createTime":"2026-07-23 10:20:00"},
  {"id":"m3","content":"用户希望内容更详细","category":"偏好","createTime":"2026-07-25 08:00:00"}]})";
// A list whose one id, m9, does not occur in kList, so a test that expects the old list to stay
// would notice this answer being applied.
const char* kOther =
    R"({"code":0,"data":[{"id":"m9","content":"别的","createTime":"2026-01-01"}]})";
// Both switches on, which is also what the controller shows after a sign-out. A test that must see
// a settings answer being applied uses kSettingsOff instead.
const char* kSettings = R"({"code":0,"data":{"memoryEnabled":true,"historyEnabled":true}})";
// The opposite of the values shown after a sign-out, so both an applied read and a wrongly applied
// one become visible.
const char* kSettingsOff = R"({"code":0,"data":{"memoryEnabled":false,"historyEnabled":false}})";
// kList after m1 was deleted, and after it was corrected.
const char* kListWithoutM1 = R"({"code":0,"data":[
  {"id":"m2","content":"用户喜欢爵士乐","category":"兴趣","createTime":"某天"},
  {"id":"m3","content":"用户希望内容更详细","category":"偏好","memoryStatus":"CONFLICT","conflictWithId":"m1","createTime":"2026-07-25T08:00:00"},
  {"id":"m4","content":"用户经营一家门店","category":"职业"}]})";
// Same ids, order and times as kList; just the content of m1 differs. It is what the server lists
// once a correction of m1 has gone through.
const char* kListCorrected = R"({"code":0,"data":[
  {"id":"m1","content":"用户偏好直接的表达","category":"偏好","createTime":"2026-07-23 10:20:00"},
  {"id":"m2","content":"用户喜欢爵士乐","category":"兴趣","createTime":"某天"},
  {"id":"m3","content":"用户希望内容更详细","category":"偏好","memoryStatus":"CONFLICT","conflictWithId":"m1","createTime":"2026-07-25T08:00:00"},
  {"id":"m4","content":"用户经营一家门店","category":"职业"}]})";
// A successful answer with no memories, as opposed to a failure: the list after a clearing.
const char* kEmpty = R"({"code":0,"data":[]})";
// Success without data, enough for deletions, clearings, settlements and saved switches, whose
// results the controller does not read from the answer.
const char* kOk = R"({"code":0,"data":null})";
// A non-zero code is a refusal even when the HTTP status is 200, so tests send this with 200
// ("refused") and with 500 ("fails"). In both cases its msg is what the controller has to show as
// the error text.
const char* kRefused = R"({"code":1,"msg":"不行"})";

// Times the server keeps by id. For m1 the string equals the one in kList, so a correction leaves
// its place in the order alone. m4 is listed as empty because it has no time, and m2 has no entry
// here; a correction of either is answered without createTime.
const std::map<std::string, std::string> kCreateTimes = {
    {"m1", "2026-07-23 10:20:00"}, {"m3", "2026-07-25 08:00:00"}, {"m4", ""}};

// Answers a correction with the memory as the server keeps it: the sent text, its old time.
void answerCorrection(const httplib::Request& req, httplib::Response& res) {
    // The id is whatever follows the last slash: "/api/admin/app-user-memory/m1" gives "m1". A
    // settlement's path would give "resolve", which is why answerMemoryPut separates those before
    // calling this.
    const std::string id = req.path.substr(req.path.rfind('/') + 1);
    // Both parse and at throw when the body is not JSON or lacks content, so a malformed
    // correction cannot get the success answer built below.
    const auto body = boost::json::parse(req.body).as_object();
    boost::json::object memory{{"id", id},
                               {"content", body.at("content")},
                               {"category", "偏好"},
                               {"source", "user_correction"}};
    // The member is left out rather than sent empty, because an undated memory has to stay
    // undated: a time appearing here would move it to another place in the sorted list.
    const auto time = kCreateTimes.find(id);
    if (time != kCreateTimes.end() && !time->second.empty()) memory["createTime"] = time->second;
    FakeBackend::json(
        200, boost::json::serialize(boost::json::object{{"code", 0}, {"data", memory}}))(req, res);
}

// A correction, or a settlement of a conflict.
void answerMemoryPut(const httplib::Request& req, httplib::Response& res) {
    // Settlements and corrections share one PUT prefix and differ in the path's ending.
    // "…/m3/resolve" gets a bare success, while "…/m3" gets the corrected memory back.
    if (req.path.ends_with("/resolve")) {
        FakeBackend::json(200, kOk)(req, res);
    } else {
        answerCorrection(req, res);
    }
}

// A signed-in client with a fake server that accepts every memory operation used here. f is
// declared before c, so the controller is destroyed first; its repository holds a plain pointer
// into f.services and must not outlive it.
struct Fixture {
    // Tests replace these defaults by registering the same method and path again. The two prefixes
    // also cover the paths ending in /setting and /clear, which have handlers of their own, so a
    // test that changes the answers to all changes has to replace the fixed routes as well as the
    // prefixes.
    Fixture() {
        f.signIn();
        f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kList));
        f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettings));
        f.server.onApi("PUT", "/app-user-memory/setting", FakeBackend::json(200, kOk));
        f.server.onApi("DELETE", "/app-user-memory/clear", FakeBackend::json(200, kOk));
        f.server.onPrefix("PUT", "/api/admin/app-user-memory/", answerMemoryPut);
        f.server.onPrefix("DELETE", "/api/admin/app-user-memory/", FakeBackend::json(200, kOk));
    }
    // Built on the first call and reused afterwards, so a test can change the server's answers
    // before a controller exists. Creating it sends nothing; the list arrives with the first load
    // or toggleSort.
    MemoryController& controller() {
        if (!c)
            c = std::make_unique<MemoryController>(
                std::make_shared<ApiMemoryRepository>(&f.services.memory()));
        return *c;
    }
    // "METHOD target body" of every request after the first `from`.
    QStringList sent(int from = 0) const {
        // A load sends its list and settings requests together, and their order of arrival is not
        // fixed. Sorting the lines makes the comparison stable, but expected lists must then be in
        // sorted order too, "…/list" before "…/setting", and this cannot prove which request came
        // first.
        QStringList out;
        const auto all = f.server.requests();
        for (std::size_t i = std::size_t(from); i < all.size(); ++i) {
            QString line = requestLine(all[i]);
            if (!all[i].body.empty()) line += u' ' + bodyText(all[i]);
            out << line;
        }
        out.sort();
        return out;
    }
    ServicesFixture f;
    std::unique_ptr<MemoryController> c;
};

// A memory with just the two fields sorting needs. nullopt stands for a missing time, which is a
// different case from a text that cannot be read as a time.
MemoryEntryDto memory(const char* id, std::optional<QString> createTime) {
    MemoryEntryDto m;
    m.id = QString::fromUtf8(id);
    m.createTime = std::move(createTime);
    return m;
}

// The request of a load without search text in the default order. Together with kSettingsRead it
// makes up one complete load, already in the sorted order that Fixture::sent returns.
const QString kListAll = QStringLiteral("GET /api/admin/app-user-memory/list?orderBy=newest");
const QString kSettingsRead = QStringLiteral("GET /api/admin/app-user-memory/setting");

}  // namespace

// Tests of the controller's visible contract. `changed` reports a change of state, `entriesReset`
// that the shown list was replaced or reordered, and `entryChanged` that one memory was altered
// where it stands. The counts of these signals are checked as strictly as the data, since one too
// many or too few is a change in behaviour.
class TestMemoryController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The samples are there right after construction, without a load. entries() is the shown,
    // sorted list and allEntries() the underlying set; here they agree because the samples are
    // already newest first.
    void sampleMemoriesWithoutService() {
        MemoryController c(std::make_shared<DemoMemoryRepository>());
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
        // Without a service there is no remote state to drop, so this has to be silent. With a
        // service the same call empties everything and signals it, as signOutResetsWithService
        // checks.
        c.clearRemoteState();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.entries().size(), 4);
    }

    // The oldest order is not the newest one reversed: reversing c, a, b, d would give d, b, a, c.
    // Undated memories keep their incoming order, b before d, in both directions and only move as
    // a group from the end to the front.
    void sortOrder_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("newest: dated first, then the undated")
            << int(MemorySortOrder::newest) << QStringList{"c", "a", "b", "d"};
        QTest::newRow("oldest: undated first")
            << int(MemorySortOrder::oldest) << QStringList{"b", "d", "a", "c"};
    }
    void sortOrder() {
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        // An unreadable time (b) and a missing one (d) count alike as undated. The time of a has
        // no zone, but whether it is read as local time or as UTC it lies before c, so the result
        // does not depend on the machine's time zone.
        const QList<MemoryEntryDto> entries{
            memory("a", QStringLiteral("2026-07-23 10:20:00")),
            memory("b", QStringLiteral("不是时间")),
            memory("c", QStringLiteral("2026-07-24T00:00:00Z")),
            memory("d", std::nullopt),
        };
        QCOMPARE(ids(MemoryController::sorted(entries, MemorySortOrder(order))), expected);
    }

    // The query has three distinct states: nullopt leaves the content parameter out, a text is
    // sent exactly as given with its blanks as "+", and an empty text is sent as a bare "content".
    // The optional keeps the first and the last apart.
    void loadReadsTheListAndTheSwitches_data() {
        QTest::addColumn<std::optional<QString>>("query");
        QTest::addColumn<bool>("clearExisting");
        QTest::addColumn<QString>("listRequest");
        QTest::newRow("no query") << std::optional<QString>() << false << kListAll;
        QTest::newRow("query sent untrimmed, list emptied first")
            << std::optional<QString>(QStringLiteral(" 偏好 ")) << true
            << QStringLiteral(
                   "GET /api/admin/app-user-memory/list?content=+%E5%81%8F%E5%A5%BD+"
                   "&orderBy=newest");
        QTest::newRow("empty query sent as an empty member")
            << std::optional<QString>(QString()) << false
            << QStringLiteral("GET /api/admin/app-user-memory/list?content&orderBy=newest");
    }
    // One load from its start to its end. The first load sets up four memories and both switches
    // on, so that the second one, answered with both off, shows what it changes and when.
    void loadReadsTheListAndTheSwitches() {
        QFETCH(std::optional<QString>, query);
        QFETCH(bool, clearExisting);
        QFETCH(QString, listRequest);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        x.f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettingsOff));
        // Holding just the list keeps the load unfinished while the settings answer comes back, so
        // the state during loading can be checked without a race.
        x.f.server.onApi("GET", "/app-user-memory/list",
                         x.f.server.held("list", FakeBackend::json(200, kList)));
        const int before = x.f.server.requestCount();
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        auto loading = c.load(query, clearExisting);
        // The load announces itself before it returns to the caller: loading is already true, and
        // with clearExisting the shown list is already empty and reset once. Without it the old
        // four stay visible.
        QCOMPARE(spy.count(), 1);
        QVERIFY(c.loading());
        QCOMPARE(c.entries().size(), clearExisting ? 0 : 4);
        QCOMPARE(resets.count(), clearExisting ? 1 : 0);
        QTRY_COMPARE(x.f.server.requestCount(), before + 2);  // both at once
        x.f.server.release("list");
        awaitTask(std::move(loading));
        QCOMPARE(x.sent(before), (QStringList{listRequest, kSettingsRead}));
        // Two `changed` in total, one for the start and one for the end. The list and the settings
        // are applied together and do not signal separately.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!c.loading());
        // Sorted here whatever order the server used.
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1", "m2", "m4"}));
        // allEntries keeps the order of the answer, m1 to m4. In entries m3 (25 July) comes before
        // m1 (23 July), followed by the undated m2 and m4.
        QCOMPARE(ids(c.allEntries()), (QStringList{"m1", "m2", "m3", "m4"}));
        QVERIFY(c.entries().at(0).hasConflict());
        QVERIFY(!c.memoryEnabled());
        QVERIFY(!c.historyEnabled());
        QVERIFY(!c.errorMessage());
    }

    // A failure of either request keeps the lists (emptied with clearExisting) and the switches.
    void loadFailureKeepsTheState_data() {
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<QByteArray>("listAnswer");
        QTest::addColumn<int>("settingsStatus");
        QTest::addColumn<QByteArray>("settingsAnswer");
        QTest::addColumn<bool>("clearExisting");
        QTest::addColumn<QString>("error");
        // The answers that succeed differ from the state already loaded: kOther would bring m9 and
        // kSettingsOff would turn the switches off. If a load applied the good half of a failed
        // pair, the lists or the switches would show it.
        QTest::newRow("settings fail, list fine")
            << 200 << QByteArray(kOther) << 500 << QByteArray(kRefused) << false << "不行";
        QTest::newRow("settings fail, list emptied first")
            << 200 << QByteArray(kOther) << 200 << QByteArray(kRefused) << true << "不行";
        QTest::newRow("list refused")
            << 200 << QByteArray(kRefused) << 200 << QByteArray(kSettingsOff) << false << "不行";
        // A well-formed success whose data has the wrong shape fails the load too, with a text
        // made by the client, as the server sent no msg.
        QTest::newRow("list not a list")
            << 200 << QByteArray(R"({"code":0,"data":{"x":1}})") << 200 << QByteArray(kSettingsOff)
            << false << "Expected memory list to be a JSON array.";
    }
    void loadFailureKeepsTheState() {
        QFETCH(int, listStatus);
        QFETCH(QByteArray, listAnswer);
        QFETCH(int, settingsStatus);
        QFETCH(QByteArray, settingsAnswer);
        QFETCH(bool, clearExisting);
        QFETCH(QString, error);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        answerApi(x.f.server, "GET", "/app-user-memory/list", listStatus, listAnswer);
        answerApi(x.f.server, "GET", "/app-user-memory/setting", settingsStatus, settingsAnswer);
        QSignalSpy spy(&c, &MemoryController::changed);
        awaitTask(c.load(std::nullopt, clearExisting));  // never throws
        // A failed load signals like a successful one, at its start and at its end, so a view's
        // loading indicator goes away.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(show(c.errorMessage()), error);
        // clearExisting empties the shown list when the load starts, and a failure does not bring
        // it back. allEntries is left out of that early emptying and still holds the four memories
        // of the last good load.
        QCOMPARE(ids(c.entries()),
                 clearExisting ? QStringList() : (QStringList{"m3", "m1", "m2", "m4"}));
        QCOMPARE(ids(c.allEntries()), (QStringList{"m1", "m2", "m3", "m4"}));
        QVERIFY(c.memoryEnabled());
        QVERIFY(c.historyEnabled());
        QVERIFY(!c.loading());

        // The next load clears the text.
        x.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kList));
        x.f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettings));
        awaitTask(c.load());
        QVERIFY(!c.errorMessage());
    }

    // The order flips at once, while the list follows when the server has answered. The search
    // text is passed in by the caller on each toggle; it is not remembered from the load before,
    // as the second toggle without text shows.
    void toggleSortReloadsInTheOtherOrder() {
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load(QStringLiteral("偏好")));
        x.f.server.onApi("GET", "/app-user-memory/list",
                         x.f.server.held("list", FakeBackend::json(200, kFound)));
        const int before = x.f.server.requestCount();
        QList<int> ordersSeen;
        connect(&c, &MemoryController::changed, this,
                [&] { ordersSeen << int(c.sortOrder()) * 10 + int(c.loading()); });
        auto sorting = c.toggleSort(QStringLiteral("偏好"));
        QCOMPARE(c.sortOrder(), MemorySortOrder::oldest);
        QCOMPARE(c.entries().size(), 4);  // the list shown stays meanwhile
        QTRY_COMPARE(x.f.server.requestCount(), before + 2);
        x.f.server.release("list");
        awaitTask(std::move(sorting));
        QCOMPARE(ordersSeen, (QList<int>{10, 11, 10}));
        QCOMPARE(x.sent(before),
                 (QStringList{QStringLiteral("GET /api/admin/app-user-memory/list?content=%E5%81%8F"
                                             "%E5%A5%BD&orderBy=oldest"),
                              kSettingsRead}));
        // Oldest first puts m1 (23 July) before m3 (25 July), though the answer itself is the same
        // one that gives m3, m1 below.
        QCOMPARE(ids(c.entries()), (QStringList{"m1", "m3"}));

        // The same answer is still registered and its hold was already released, so this toggle
        // runs through without a second release.
        awaitTask(c.toggleSort());
        QCOMPARE(c.sortOrder(), MemorySortOrder::newest);
        // Skips the two requests of the first toggle, which leaves just those of the second.
        QCOMPARE(x.sent(before + 2), (QStringList{kListAll, kSettingsRead}));
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1"}));
    }

    // Each switch shows its new value at once and goes back when the server refuses; both are
    // locked while one is saved.
    void switches_data() {
        // `memorySwitch` picks which switch is flipped, and `after` is where that switch must end.
        // Status 0 stands for a dropped connection. An error of "*" accepts whatever non-empty
        // text comes, as the wording of a network failure is not fixed by the server.
        QTest::addColumn<bool>("memorySwitch");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("error");
        // A save carries both switches, not just the flipped one. The untouched one must go out
        // with its current value, or saving one switch would change the other on the server.
        const QString put = QStringLiteral("PUT /api/admin/app-user-memory/setting ");
        QTest::newRow("memory off")
            << true << false << 200
            << QStringList{put + "{\"memoryEnabled\":false,\"historyEnabled\":true}"} << false
            << "<none>";
        QTest::newRow("history off")
            << false << false << 200
            << QStringList{put + "{\"memoryEnabled\":true,\"historyEnabled\":false}"} << false
            << "<none>";
        QTest::newRow("memory off, server unreachable")
            << true << false << 0
            << QStringList{put + "{\"memoryEnabled\":false,\"historyEnabled\":true}"} << true
            << "*";
        QTest::newRow("history off, refused")
            << false << false << 500
            << QStringList{put + "{\"memoryEnabled\":true,\"historyEnabled\":false}"} << true
            << "不行";
        // Setting a switch to the value it already has is no change: no request, no signal and no
        // lock.
        QTest::newRow("history on while on sends nothing")
            << false << true << 200 << QStringList{} << true << "<none>";
        QTest::newRow("memory on while on sends nothing")
            << true << true << 200 << QStringList{} << true << "<none>";
    }
    void switches() {
        QFETCH(bool, memorySwitch);
        QFETCH(bool, value);
        QFETCH(int, status);
        QFETCH(QStringList, sent);
        QFETCH(bool, after);
        QFETCH(QString, error);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        const int before = x.f.server.requestCount();
        if (status == 0) {
            // Unreachable: the connection is dropped without an answer.
            x.f.server.onApi("PUT", "/app-user-memory/setting",
                             x.f.server.held("save", FakeBackend::truncated("", 10)));
        } else {
            x.f.server.onApi(
                "PUT", "/app-user-memory/setting",
                x.f.server.held("save", FakeBackend::json(status, status == 200 ? kOk : kRefused)));
        }
        const auto flip = [&](bool v) {
            return memorySwitch ? c.setMemoryEnabled(v) : c.setHistoryEnabled(v);
        };
        const auto shown = [&] { return memorySwitch ? c.memoryEnabled() : c.historyEnabled(); };
        QSignalSpy spy(&c, &MemoryController::changed);
        auto saving = flip(value);
        // An empty `sent` marks the rows where the value does not change. Nothing is held up
        // there, so the task can be awaited straight away.
        if (sent.isEmpty()) {
            awaitTask(std::move(saving));
            QCOMPARE(spy.count(), 0);
            QVERIFY(!c.savingSettings());
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(shown(), value);  // at once
            QVERIFY(c.savingSettings());
            // Taps during the save, on either switch, are ignored.
            awaitTask(flip(!value));
            awaitTask(memorySwitch ? c.setHistoryEnabled(false) : c.setMemoryEnabled(false));
            QCOMPARE(shown(), value);
            QCOMPARE(spy.count(), 1);
            QTRY_COMPARE(x.f.server.requestCount(), before + 1);
            x.f.server.release("save");
            awaitTask(std::move(saving));
            // The second signal covers the end of the save, whether the value stays or goes back,
            // so a refusal does not signal separately for the value and for the error.
            QCOMPARE(spy.count(), 2);
        }
        QCOMPARE(x.sent(before), sent);
        QCOMPARE(shown(), after);
        // The other switch was asked to turn off during the save. It still being on shows that the
        // tap was dropped and not queued for later.
        QCOMPARE(memorySwitch ? c.historyEnabled() : c.memoryEnabled(), true);
        QVERIFY(!c.savingSettings());
        if (error == u"*") {
            QVERIFY(c.errorMessage() && !c.errorMessage()->isEmpty());
        } else {
            QCOMPARE(show(c.errorMessage()), error);
        }
    }

    // The switches a load reads before a change is saved would undo that change on the screen.
    void aLoadTakenBeforeASwitchChangeKeepsItsSwitchesOut() {
        // The settings answer still says "on" when the user has already switched memory off. Its
        // list half is applied, giving four entries, while its switches are left out because a
        // change was made after the load began.
        Fixture x;
        MemoryController& c = x.controller();
        x.f.server.onApi("GET", "/app-user-memory/setting",
                         x.f.server.held("read", FakeBackend::json(200, kSettings)));
        auto loading = c.load(std::nullopt, true);
        // Waits until both requests of the load have arrived, so the settings read really does
        // predate the change that follows.
        QTRY_COMPARE(x.f.server.requestCount(), 2);
        awaitTask(c.setMemoryEnabled(false));
        QVERIFY(!c.memoryEnabled());
        x.f.server.release("read");
        awaitTask(std::move(loading));
        QCOMPARE(c.entries().size(), 4);
        QVERIFY(!c.memoryEnabled());
        // A load after the change reads them again.
        x.f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettings));
        // The fake server does not store the saved switch and still answers "on". The switch
        // turning on again therefore proves that this later read was applied and that the earlier
        // change does not block reads for good.
        awaitTask(c.load());
        QVERIFY(c.memoryEnabled());
    }

    void correction_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("content");  // of `id` afterwards
        QTest::addColumn<bool>("inPlace");
        // A space, a newline and a full-width space: with nothing but blanks left the correction
        // is dropped before a request is made, and the old content stays without an error.
        QTest::newRow("blanks only send nothing")
            << "m1" << QStringLiteral(" \n　") << QStringList{}
            << QStringList{"m3", "m1", "m2", "m4"} << "用户偏好简洁的表达" << false;
        QTest::newRow("trimmed, replaced in place")
            << "m1" << QStringLiteral("  用户偏好直接的表达 ")
            << QStringList{"PUT /api/admin/app-user-memory/m1 {\"content\":\"用户偏好直接的表达\"}"}
            << QStringList{"m3", "m1", "m2", "m4"} << "用户偏好直接的表达" << true;
        // m4 has no time before or after the correction, so its sort key is unchanged and it keeps
        // the last place.
        QTest::newRow("an undated memory stays in place")
            << "m4" << QStringLiteral("用户经营两家门店")
            << QStringList{"PUT /api/admin/app-user-memory/m4 {\"content\":\"用户经营两家门店\"}"}
            << QStringList{"m3", "m1", "m2", "m4"} << "用户经营两家门店" << true;
    }
    // A correction that leaves the sort key alone is reported with entryChanged and the id,
    // without entriesReset, so a view can redraw one row and keep its scroll position. Both lists
    // must carry the new content, because they are separate copies.
    void correction() {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, order);
        QFETCH(QString, content);
        QFETCH(bool, inPlace);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        const int before = x.f.server.requestCount();
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy changedOne(&c, &MemoryController::entryChanged);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        awaitTask(c.update(id, text));
        QCOMPARE(x.sent(before), sent);
        QCOMPARE(ids(c.entries()), order);
        // An id missing from both lists would pass this loop unnoticed; the comparison of the
        // order just above is what shows that the memory is still there.
        for (const auto& list : {c.entries(), c.allEntries()}) {
            for (const auto& e : list) {
                if (e.id == id) QCOMPARE(e.content, content);
            }
        }
        // One `changed` for the whole correction, at its end. Unlike a switch, the new text is not
        // shown before the server has accepted it.
        QCOMPARE(spy.count(), sent.isEmpty() ? 0 : 1);
        QCOMPARE(changedOne.count(), inPlace ? 1 : 0);
        if (inPlace) QCOMPARE(changedOne.at(0).at(0).toString(), id);
        QCOMPARE(resets.count(), 0);
        QVERIFY(!c.errorMessage());
    }

    // The answer gives the undated m4 the latest time, so it moves from the last place to the
    // first: m3, m1, m2, m4 becomes m4, m3, m1, m2. A move cannot be told as a change of one row,
    // hence entriesReset in place of entryChanged. allEntries is not sorted and keeps m4 last.
    void correctionWithANewTimeIsSortedAgain() {
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        x.f.server.onPrefix(
            "PUT", "/api/admin/app-user-memory/",
            FakeBackend::json(
                200,
                R"({"code":0,"data":{"id":"m4","content":"新","createTime":"2026-08-01 00:00:00"}})"));
        QSignalSpy changedOne(&c, &MemoryController::entryChanged);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        awaitTask(c.update(QStringLiteral("m4"), QStringLiteral("新")));
        QCOMPARE(ids(c.entries()), (QStringList{"m4", "m3", "m1", "m2"}));
        QCOMPARE(ids(c.allEntries()), (QStringList{"m1", "m2", "m3", "m4"}));
        QCOMPARE(changedOne.count(), 0);
        QCOMPARE(resets.count(), 1);
    }

    // Corrected to a text the search would no longer find, the memory still shows under it.
    void correctionKeepsTheSearchsMembers() {
        Fixture x;
        x.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kFound));
        MemoryController& c = x.controller();
        awaitTask(c.load(QStringLiteral("偏好")));
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1"}));
        awaitTask(c.update(QStringLiteral("m1"), QStringLiteral("用户喜欢短句")));
        // Membership of a search result is decided by the last load alone. A correction replaces
        // the memory where it stands and does not apply the search again.
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1"}));
        QCOMPARE(c.entries().at(1).content, QStringLiteral("用户喜欢短句"));
        // The replacement is the memory as the server returned it, not the old one with new text:
        // source now has the value answerCorrection sends.
        QCOMPARE(c.entries().at(1).source, QStringLiteral("user_correction"));
        QCOMPARE(c.allEntries().at(0).content, QStringLiteral("用户喜欢短句"));
        QVERIFY(!c.errorMessage());
    }

    // A failed correction, deletion, settlement or clearing changes nothing but the text.
    void failedChangesKeepTheList_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        // Status 200 carries the refusal in the answer's code, status 500 in the HTTP status as
        // well. Both have to end in the same state.
        QTest::newRow("correction refused") << "update" << 200;
        QTest::newRow("correction fails") << "update" << 500;
        QTest::newRow("deletion refused") << "remove" << 200;
        QTest::newRow("deletion fails") << "remove" << 500;
        QTest::newRow("settlement refused") << "resolve" << 200;
        QTest::newRow("clearing fails") << "clear" << 500;
    }
    void failedChangesKeepTheList() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        const auto before = c.entries();
        const int requests = x.f.server.requestCount();
        // One handler for the three routes, so whichever operation the row names meets the same
        // refusal.
        const auto refuse = FakeBackend::json(status, kRefused);
        x.f.server.onPrefix("PUT", "/api/admin/app-user-memory/", refuse);
        x.f.server.onPrefix("DELETE", "/api/admin/app-user-memory/", refuse);
        x.f.server.onApi("DELETE", "/app-user-memory/clear", refuse);
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        if (operation == u"update") awaitTask(c.update(QStringLiteral("m1"), QStringLiteral("新")));
        if (operation == u"remove") awaitTask(c.remove(QStringLiteral("m1")));
        if (operation == u"resolve") awaitTask(c.resolveConflict(QStringLiteral("m3"), true));
        // The names are compared one by one, so a row with a misspelt operation would run nothing;
        // the request count below would then fail the test.
        if (operation == u"clear") awaitTask(c.clear());
        QCOMPARE(x.f.server.requestCount(), requests + 1);  // no reload after a failed settlement
        QCOMPARE(c.entries(), before);
        QCOMPARE(c.allEntries().size(), 4);
        QCOMPARE(show(c.errorMessage()), QStringLiteral("不行"));
        // The single signal is for the error text. As the list is the same, there is no
        // entriesReset that would make a view rebuild it.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 0);
    }

    void removeDropsTheMemory() {
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        // Leaves an error text behind while the lists from the first load stay. The deletion that
        // follows has to clear this text, which the check at the end could not show if there had
        // been none.
        answerApi(x.f.server, "GET", "/app-user-memory/list", 500, kRefused);
        awaitTask(c.load());
        QVERIFY(c.errorMessage());
        const int before = x.f.server.requestCount();
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        awaitTask(c.remove(QStringLiteral("m1")));
        // The deletion is the one request sent: the memory is taken out of both lists locally and
        // no list is loaded again. The remaining memories keep their order.
        QCOMPARE(x.sent(before), QStringList{"DELETE /api/admin/app-user-memory/m1"});
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m2", "m4"}));
        QCOMPARE(ids(c.allEntries()), (QStringList{"m2", "m3", "m4"}));
        QVERIFY(!c.errorMessage());
        QCOMPARE(resets.count(), 1);
    }

    void resolveConflictReloadsEverything_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("accept") << true << "accept";
        QTest::newRow("dismiss") << false << "dismiss";
    }
    // A settlement can change more than the memory it names, so the controller loads the list anew
    // instead of patching it. Starting from a search with two results makes it visible that the
    // reload fetches the full list of four.
    void resolveConflictReloadsEverything() {
        QFETCH(bool, accept);
        QFETCH(QString, resolution);
        Fixture x;
        x.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kFound));
        MemoryController& c = x.controller();
        awaitTask(c.load(QStringLiteral("偏好")));
        x.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kList));
        const int before = x.f.server.requestCount();
        awaitTask(c.resolveConflict(QStringLiteral("m3"), accept));
        const auto all = x.f.server.requests();
        // Looks at the first request directly, because Fixture::sent sorts its lines and would put
        // the GETs before the PUT. The settlement has to come first: a list read before it would
        // still show the conflict.
        QCOMPARE(
            requestLine(all.at(std::size_t(before))) + u' ' + bodyText(all.at(std::size_t(before))),
            QStringLiteral("PUT /api/admin/app-user-memory/m3/resolve {\"resolution\":\"") +
                resolution + QStringLiteral("\"}"));
        // Then the whole list, without the search text.
        QCOMPARE(x.sent(before + 1), (QStringList{kListAll, kSettingsRead}));
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1", "m2", "m4"}));
        QVERIFY(!c.loading());
        QVERIFY(!c.errorMessage());
    }

    // Started from a search result to show that clearing is not limited to the memories found:
    // both lists end empty, with one request and no reload.
    void clearEmptiesEverything() {
        Fixture x;
        x.f.server.onApi("GET", "/app-user-memory/list", FakeBackend::json(200, kFound));
        MemoryController& c = x.controller();
        awaitTask(c.load(QStringLiteral("偏好")));
        const int before = x.f.server.requestCount();
        awaitTask(c.clear());
        QCOMPARE(x.sent(before), QStringList{"DELETE /api/admin/app-user-memory/clear"});
        QVERIFY(c.entries().isEmpty());
        QVERIFY(c.allEntries().isEmpty());
        QVERIFY(!c.errorMessage());
    }

    // A list asked for before a deletion, a clearing or a correction would undo it: the load
    // asks again once the change is made.
    void aLateListDoesNotUndoAChange_data() {
        // Four ways to have a list under way times three changes gives twelve rows. The loads
        // differ in how they begin, but must share the same protection against a stale answer.
        QTest::addColumn<QString>("load");
        QTest::addColumn<QString>("change");
        for (const char* load : {"search", "retry", "sort", "conflict reload"}) {
            for (const char* change : {"remove", "clear", "update"})
                QTest::addRow("%s, then %s", load, change)
                    << QString::fromLatin1(load) << QString::fromLatin1(change);
        }
    }
    void aLateListDoesNotUndoAChange() {
        QFETCH(QString, load);
        QFETCH(QString, change);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        // A retry is a load made while an error is shown, so a failed load has to come first. The
        // two requests it makes do not disturb the counting, as the counter below starts with a
        // new handler.
        if (load == u"retry") {
            answerApi(x.f.server, "GET", "/app-user-memory/list", 500, kRefused);
            awaitTask(c.load());
            QVERIFY(c.errorMessage());
        }
        // The first list is the one before the change; the server lists the change after it.
        const std::string after = change == u"remove"  ? kListWithoutM1
                                  : change == u"clear" ? kEmpty
                                                       : kListCorrected;
        // Counts the list requests. It is atomic because handlers run on the server's threads
        // while the test reads it, and shared so that the handler and the test both keep it alive.
        auto lists = std::make_shared<std::atomic<int>>(0);
        x.f.server.onApi("GET", "/app-user-memory/list",
                         [&x, lists, after](const httplib::Request& req, httplib::Response& res) {
                             // Counted before the wait, so the test can tell that the first list
                             // request has arrived while its answer is still held. That answer is
                             // the stale kList; later requests get the state after the change at
                             // once.
                             if ((*lists)++ == 0) {
                                 (void)x.f.server.waitFor("list");
                                 FakeBackend::json(200, kList)(req, res);
                             } else {
                                 FakeBackend::json(200, after)(req, res);
                             }
                         });
        const QString m1 = QStringLiteral("m1");
        // Stored as functions so that nothing starts until the row's entry is called; a map of
        // tasks would start all four loads here.
        std::map<QString, std::function<QCoro::Task<>()>> starts{
            {"search", [&] { return c.load(QStringLiteral("用户")); }},
            {"retry", [&] { return c.load(); }},
            {"sort", [&] { return c.toggleSort(); }},
            {"conflict reload", [&] { return c.resolveConflict(QStringLiteral("m3"), true); }},
        };
        auto loading = starts.at(load)();
        // Waits for the list request and not for a total number of requests, since a settlement
        // sends its PUT first and reaches the list later.
        QTRY_COMPARE(lists->load(), 1);
        // The change runs to its end while the list is held. With "search, then remove", for
        // example, the held answer still contains m1; the load must drop it, ask again and end up
        // with m2, m3 and m4.
        if (change == u"remove") awaitTask(c.remove(m1));
        if (change == u"clear") awaitTask(c.clear());
        if (change == u"update") awaitTask(c.update(m1, QStringLiteral("用户偏好直接的表达")));
        x.f.server.release("list");
        awaitTask(std::move(loading));
        for (const auto& list : {c.entries(), c.allEntries()}) {
            if (change == u"remove") QCOMPARE(ids(list).count(m1), 0);
            if (change == u"clear") QVERIFY(list.isEmpty());
            if (change == u"update") {
                QCOMPARE(list.size(), 4);
                for (const auto& e : list) {
                    if (e.id == m1) QCOMPARE(e.content, QStringLiteral("用户偏好直接的表达"));
                }
            }
        }
        // Exactly two: the stale list was not applied, and the second one was accepted without a
        // further round.
        QCOMPARE(lists->load(), 2);  // asked again
        QVERIFY(!c.loading());
        QVERIFY(!c.errorMessage());
    }

    // Only the newest load applies its answer, whichever answers first; it ends `loading`.
    void overtakenLoadsApplyNothing_data() {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<bool>("olderFails");
        QTest::newRow("older answers last") << true << false;
        QTest::newRow("older answers first") << false << false;
        QTest::newRow("older fails last") << true << true;
        QTest::newRow("older fails first") << false << true;
    }
    // Two loads overlap, and releasing their lists separately sets the order in which they finish.
    // The older one must leave no trace, be it a list, switches, an error text or the end of
    // loading, whether it succeeds or fails.
    void overtakenLoadsApplyNothing() {
        QFETCH(bool, newestFirst);
        QFETCH(bool, olderFails);
        Fixture x;
        MemoryController& c = x.controller();
        const std::string olderList = olderFails ? kRefused : kList;
        x.f.server.onApi("GET", "/app-user-memory/list",
                         [&x, olderList](const httplib::Request& req, httplib::Response& res) {
                             // The two loads are told apart by their search text, as nothing else
                             // in the requests differs.
                             const bool older = req.get_param_value("content") == "旧";
                             (void)x.f.server.waitFor(older ? "older" : "newer");
                             FakeBackend::json(200, older ? olderList : kFound)(req, res);
                         });
        x.f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettingsOff));
        QList<bool> loadingSeen;
        connect(&c, &MemoryController::changed, this, [&] { loadingSeen << c.loading(); });
        auto older = c.load(QStringLiteral("旧"), true);
        auto newer = c.load(QStringLiteral("新"));
        // Two requests for each load. Waiting for all four makes sure that both loads are really
        // under way before one is released.
        QTRY_COMPARE(x.f.server.requestCount(), 4);
        x.f.server.release(newestFirst ? "newer" : "older");
        if (newestFirst) {
            // The newest load ends loading as soon as it is done, without waiting for the older
            // one that is still held.
            awaitTask(std::move(newer));
            QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1"}));
            QVERIFY(!c.loading());
        } else {
            awaitTask(std::move(older));
            QVERIFY(c.entries().isEmpty());  // nothing of the older answer
            QVERIFY(c.loading());            // the newest is still out
            QVERIFY(c.memoryEnabled());
            QVERIFY(!c.errorMessage());
        }
        x.f.server.release(newestFirst ? "older" : "newer");
        if (newestFirst) {
            awaitTask(std::move(older));
        } else {
            awaitTask(std::move(newer));
        }
        QCOMPARE(ids(c.entries()), (QStringList{"m3", "m1"}));
        QVERIFY(!c.loading());
        QVERIFY(!c.memoryEnabled());
        QVERIFY(!c.errorMessage());
        // Two starts and one end. The overtaken load finishes without a signal, so a view does not
        // see loading stop early or a second time.
        QCOMPARE(loadingSeen, (QList<bool>{true, true, false}));
    }

    // A sign-out must put back the defaults and not merely empty the lists. The test therefore
    // first moves away from them: switches off, order oldest, four memories loaded.
    void signOutResetsWithService() {
        Fixture x;
        x.f.server.onApi("GET", "/app-user-memory/setting", FakeBackend::json(200, kSettingsOff));
        MemoryController& c = x.controller();
        QVERIFY(c.entries().isEmpty());  // nothing is loaded at start
        QVERIFY(c.allEntries().isEmpty());
        // No first load: it finishes at once and sends nothing.
        SessionController& session = c;
        awaitTask(session.firstLoad());
        QCOMPARE(x.f.server.requestCount(), 0);
        // Loads the list and flips the order in one step, so the reset of the order can be checked
        // further down.
        awaitTask(c.toggleSort());
        QVERIFY(!c.memoryEnabled());
        QCOMPARE(c.entries().size(), 4);
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        c.clearRemoteState();
        // One signal of each kind for the whole reset, although lists, switches and order change
        // together.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(resets.count(), 1);
        QVERIFY(c.entries().isEmpty());
        QVERIFY(c.allEntries().isEmpty());
        QVERIFY(c.memoryEnabled());
        QVERIFY(c.historyEnabled());
        QCOMPARE(c.sortOrder(), MemorySortOrder::newest);
        QVERIFY(!c.loading());
        QVERIFY(!c.savingSettings());
        QVERIFY(!c.errorMessage());
    }

    // Whatever the held answer, after a sign-out it applies nothing and asks nothing more.
    void signOutDuringAnOperation_data() {
        // Eight operations, each with a late success and a late failure. Successes matter as much
        // as failures here: a late success could fill the next session with the previous user's
        // memories.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("succeeds");
        for (const char* op : {"load", "toggleSort", "setMemoryEnabled", "setHistoryEnabled",
                               "update", "remove", "resolveConflict", "clear"}) {
            QTest::addRow("%s answered", op) << QString::fromLatin1(op) << true;
            QTest::addRow("%s failed", op) << QString::fromLatin1(op) << false;
        }
    }
    void signOutDuringAnOperation() {
        QFETCH(QString, operation);
        QFETCH(bool, succeeds);
        Fixture x;
        MemoryController& c = x.controller();
        awaitTask(c.load());
        // Wraps a handler so that it waits for "late" and then either succeeds or refuses. The
        // settings read is not wrapped, so a load has one answer in hand and one outstanding when
        // the sign-out comes.
        const auto answer = [&](FakeBackend::Handler inner) {
            return x.f.server.held("late",
                                   succeeds ? std::move(inner) : FakeBackend::json(500, kRefused));
        };
        // kOther brings m9, which no earlier load had, though after the sign-out a non-empty list
        // of whatever content would be wrong.
        x.f.server.onApi("GET", "/app-user-memory/list", answer(FakeBackend::json(200, kOther)));
        x.f.server.onApi("PUT", "/app-user-memory/setting", answer(FakeBackend::json(200, kOk)));
        x.f.server.onApi("DELETE", "/app-user-memory/clear", answer(FakeBackend::json(200, kOk)));
        x.f.server.onPrefix("PUT", "/api/admin/app-user-memory/", answer(answerMemoryPut));
        x.f.server.onPrefix("DELETE", "/api/admin/app-user-memory/",
                            answer(FakeBackend::json(200, kOk)));
        const int before = x.f.server.requestCount();
        const QString m3 = QStringLiteral("m3");
        std::map<QString, std::function<QCoro::Task<>()>> start{
            {"load", [&] { return c.load(QStringLiteral("x"), true); }},
            {"toggleSort", [&] { return c.toggleSort(); }},
            {"setMemoryEnabled", [&] { return c.setMemoryEnabled(false); }},
            {"setHistoryEnabled", [&] { return c.setHistoryEnabled(false); }},
            {"update", [&] { return c.update(m3, QStringLiteral("新")); }},
            {"remove", [&] { return c.remove(m3); }},
            {"resolveConflict", [&] { return c.resolveConflict(m3, true); }},
            {"clear", [&] { return c.clear(); }},
        };
        auto running = start.at(operation)();
        // More than before, not a fixed number: a load sends two requests and a correction one.
        // One arrival is enough to know that the operation is under way.
        QTRY_VERIFY(x.f.server.requestCount() > before);
        c.clearRemoteState();
        // Made after the sign-out, whose own signals are wanted. From here on the expected count
        // is zero.
        QSignalSpy spy(&c, &MemoryController::changed);
        QSignalSpy resets(&c, &MemoryController::entriesReset);
        QSignalSpy changedOne(&c, &MemoryController::entryChanged);
        // An operation may send more than one request before its answers; let those that left
        // before the sign-out arrive, so that only what comes after the release is counted.
        int asked = x.f.server.requestCount();
        // Polls at 25 ms and stops at the first interval in which no request arrived, after 500 ms
        // at the latest.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(25);
            const int now = x.f.server.requestCount();
            if (now == asked) break;
            asked = now;
        }
        x.f.server.release("late");
        // The task still has to finish after the sign-out. An operation that stayed suspended
        // would keep its caller waiting.
        awaitTask(std::move(running));
        // Leaves time for a wrongly sent reload or a queued signal to show up before the counts
        // are read.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changedOne.count(), 0);
        QCOMPARE(x.f.server.requestCount(), asked);  // no reload after a late settlement
        QVERIFY(c.entries().isEmpty());
        QVERIFY(c.allEntries().isEmpty());
        QVERIFY(c.memoryEnabled());
        QVERIFY(c.historyEnabled());
        QCOMPARE(c.sortOrder(), MemorySortOrder::newest);
        QVERIFY(!c.loading());
        QVERIFY(!c.savingSettings());
        QVERIFY(!c.errorMessage());
        // The next session works at once.
        x.f.server.onApi("PUT", "/app-user-memory/setting", FakeBackend::json(200, kOk));
        // A save cut off by the sign-out must not leave the switches locked, or this call would be
        // ignored as a tap during a save and memoryEnabled would stay on.
        awaitTask(c.setMemoryEnabled(false));
        QVERIFY(!c.memoryEnabled());
        QVERIFY(!c.savingSettings());
    }

    // The demonstration repository does its own searching and keeps changes in memory, so the
    // steps build on one another: each sees the corrections and deletions made before it, and
    // their order cannot be changed freely.
    void demonstrationWorksOnTheSamples() {
        MemoryController c(std::make_shared<DemoMemoryRepository>());
        // The blanks around the text are ignored here, whereas with a service the query goes out
        // untrimmed. allEntries still holds all four samples during a search.
        awaitTask(c.load(QStringLiteral(" 餐饮 ")));
        QCOMPARE(ids(c.entries()), QStringList{"mock-memory-2"});
        QCOMPARE(c.allEntries().size(), 4);
        awaitTask(c.load(QStringLiteral("偏好")));  // a category matches too
        QCOMPARE(ids(c.entries()), QStringList{"mock-memory-1"});
        // A text of blanks counts as no search, so all four come back, now oldest first. This
        // order stays in force for the rest of the test and explains the indexes below.
        awaitTask(c.toggleSort(QStringLiteral("  ")));
        QCOMPARE(ids(c.entries()),
                 (QStringList{"mock-memory-4", "mock-memory-3", "mock-memory-2", "mock-memory-1"}));

        awaitTask(c.update(QStringLiteral("mock-memory-3"), QStringLiteral(" 用户常用直播推广 ")));
        // Index 1 in the oldest order 4, 3, 2, 1 is mock-memory-3. Content and source are new,
        // while category, time and importance are kept from the sample.
        const MemoryEntryDto corrected = c.entries().at(1);
        QCOMPARE(corrected.content, QStringLiteral("用户常用直播推广"));
        QCOMPARE(corrected.source, QStringLiteral("user_correction"));
        QCOMPARE(corrected.category, QStringLiteral("目标"));
        QCOMPARE(corrected.createTime,
                 std::optional<QString>(QStringLiteral("2026-07-19 09:15:00")));
        QCOMPARE(corrected.importance, 6);

        // Without a server a correction shows the whole set again, whatever the search was.
        awaitTask(c.load(QStringLiteral("餐饮")));
        QCOMPARE(c.entries().size(), 1);
        awaitTask(c.update(QStringLiteral("mock-memory-2"), QStringLiteral("用户经营两家门店")));
        QCOMPARE(c.entries().size(), 4);
        // Index 2 in the oldest order is mock-memory-2, the memory just corrected.
        QCOMPARE(c.entries().at(2).content, QStringLiteral("用户经营两家门店"));

        awaitTask(c.setMemoryEnabled(false));
        QVERIFY(!c.memoryEnabled());
        awaitTask(c.load());
        QVERIFY(!c.memoryEnabled());  // no switches to read in the demonstration
        // The load came after the correction and still returns the corrected text, so the change
        // was made in the repository and not just in the shown list.
        QCOMPARE(c.entries().at(1).content, QStringLiteral("用户常用直播推广"));

        awaitTask(c.remove(QStringLiteral("mock-memory-1")));
        QCOMPARE(c.entries().size(), 3);
        // Loading again does not bring the deleted sample back; the same holds after the clearing
        // below.
        awaitTask(c.load());
        QCOMPARE(c.entries().size(), 3);
        awaitTask(c.clear());
        QVERIFY(c.entries().isEmpty());
        awaitTask(c.load());
        QVERIFY(c.allEntries().isEmpty());
        QVERIFY(!c.errorMessage());
    }

    // The sign-out of a controller that has loaded nothing still emits both signals, which gives
    // the 2. After dispose the same call must reach no listener, so the count stays.
    void disposeReleasesListeners() {
        ServicesFixture f;
        f.signIn();
        // Declared after the services it points into, so it is destroyed before them.
        MemoryController c(std::make_shared<ApiMemoryRepository>(&f.services.memory()));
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

// Runs on a QCoreApplication without a GUI, which is enough for the event loop that the waits and
// signals need. The moc include after it is required because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMemoryController)
#include "tst_memorycontroller.moc"
