/*
 * Drives PptController through whole deck generations and template changes against a scripted fake
 * server, then compares the requests it sent and the state it ended in. A generation goes from
 * uploads to outline to deck to status polls, and the tests fail it, hold it or abandon it at each
 * of these points. Time is a manual clock, so 90 polls of 2000 ms cost no real waiting, and the
 * waits can be compared exactly. Handlers have to be registered before the call they answer, and a
 * later registration for a path takes over from an earlier one. Signal spies are made after the
 * action whose own signals should not count.
 */
#include "core/json/Json.h"
#include "features/ppt/PptTestSupport.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/DemoPptRepository.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <map>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// The same constants register an answer and look up the requests recorded for it, so a path that
// no longer matches the controller's shows up as a wrong request count rather than as a quiet
// pass.
const char* kOutlinePath = "/ppt/docmee/outline";
const char* kDeckPath = "/completions/ppt";
const char* kStatusPath = "/ppt/docmee/status";
const char* kUploadPath = "/sys-file/upload/url";
const char* kCustomPage = "/ppt/docmee/template/custom/page";
const char* kTemplateUpload = "/ppt/docmee/template/custom/upload";
const char* kTemplateUploadStatus = "/ppt/docmee/template/custom/upload/status";

// Builds the common input of the generation tests. It sets no documents and no template, so a run
// with it as it stands makes no upload; tests that need those add them to the returned copy.
PptGenerateRequest request(PptMode mode = PptMode::smart) {
    PptGenerateRequest r;
    r.audience = QStringLiteral("企业管理者");
    r.scene = QStringLiteral("工作汇报");
    r.language = QStringLiteral("English");
    r.mode = mode;
    // The outer blanks and the inner quotes are deliberate test input: request bodies must carry
    // the prompt trimmed and with its quotes escaped, as the full body comparisons in
    // generationRoads spell out.
    r.prompt = QStringLiteral("  季度复盘 \"Q3\" ");
    r.slideCount = 25;
    return r;
}

// Returns the query as it went over the wire, still encoded. That lets templateUpload compare
// \"taskId=up+1\" literally; where decoded values matter, the caller passes the result to
// QUrlQuery.
QString queryOf(const RecordedRequest& r) { return QString::fromStdString(r.rawQuery()); }

// Turns a phase into text so that data rows can state it as a string and a failed comparison
// prints a word. The switch has no default; a value outside the listed ones falls through to the
// empty string, which matches no row.
QString phaseName(PptPhase p) {
    switch (p) {
        case PptPhase::idle:
            return "idle";
        case PptPhase::outlining:
            return "outlining";
        case PptPhase::generating:
            return "generating";
        case PptPhase::completed:
            return "completed";
        case PptPhase::failed:
            return "failed";
    }
    return {};
}

// Converts the string lists of the data rows to UTF-8 std::string, the form in which they are
// handed to AnswerScript as successive answers.
std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.toStdString());
    return out;
}

// The user's own templates, as two records. Each has a record id (7, 8), which goes into the paths
// for rename, delete and download, and a template id (c7, c8), which the controller shows as the
// item's id. The first name holds tags and an ampersand, and has to reach the list unchanged.
const char* kOwnPage =
    "{\"code\":0,\"data\":{\"records\":[{\"id\":\"7\",\"templateId\":\"c7\",\"name\":\"<b>x</b> "
    "R&D\"},{\"id\":\"8\",\"templateId\":\"c8\",\"name\":\"第二个\"}]}}";

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Helpers therefore belong in the plain private section at the end, where they are not
// run as tests.
class TestPptRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row scripts the answers of one run with two documents and states the resulting requests
    // and end state. The columns are streamed by position, so a row must give its values in the
    // order of the addColumn calls and with exactly their types.
    void generationRoads_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("names");          // names given for two documents
        QTest::addColumn<QStringList>("uploadAnswers");  // data of each upload answer
        QTest::addColumn<QString>("outlineData");
        QTest::addColumn<QString>("deckData");
        QTest::addColumn<QStringList>("statuses");  // the last one repeats
        QTest::addColumn<QString>("fileUrls");      // as sent in the outline
        QTest::addColumn<QString>("deckTail");      // the deck body after "exportAs"
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("resultUrl");
        QTest::addColumn<QString>("outline");

        const QString outline = "{\"docmeeTaskId\":\"o-1\",\"markdown\":\"# 大纲\"}";
        // The first upload answers with a bare string that needs trimming. The second has a blank
        // url, so its ossUrl is used instead. The deck answer already holds an address, hence 0
        // status requests.
        QTest::newRow("address at once, reply shapes")
            << int(PptMode::smart) << QStringList{"a.pdf", "b.docx"}
            << QStringList{"\"  https://f.test/a  \"",
                           "{\"url\":\" \",\"ossUrl\":\"https://f.test/b\"}"}
            << outline << "{\"pptUrl\":\"https://d.test/x.pptx\"}" << QStringList{}
            << "[\"https://f.test/a\",\"https://f.test/b\"]"
            << ",\"taskId\":\"o-1\"}" << 0 << "completed"
            << "https://d.test/x.pptx"
            << "# 大纲";
        // One name for two documents makes the second go out as ppt-source-1. Its upload answer
        // holds no address, so fileUrls lists only p/a. The outline's empty taskId leaves the deck
        // body without that member, and the outline text comes from result. The second poll gives
        // a relative address, which is completed with the server's origin.
        QTest::newRow("unnamed document, answer without address dropped")
            << int(PptMode::file) << QStringList{"a.pdf"}
            << QStringList{"{\"path\":\"p/a\"}", "{\"name\":\"x\"}"}
            << "{\"taskId\":\"\",\"result\":\"R\"}"
            << "{\"taskId\":\"d-9\"}"
            << QStringList{"{\"status\":\"RUNNING\"}", "{\"url\":\"/decks/9.pptx\"}"} << "[\"p/a\"]"
            << "}" << 2 << "completed"
            << "<origin>/decks/9.pptx"
            << "R";
        // Both uploads answer null, so the outline gets an empty address list and the run still
        // goes on. The deck answer is {} and yet one poll is expected: the outline's id o-1 is
        // enough to poll with. The outline text remains after the failure.
        QTest::newRow("status FAIL")
            << int(PptMode::text) << QStringList{"a", "b"} << QStringList{"null"} << outline << "{}"
            << QStringList{"{\"status\":\"FAIL\",\"message\":\"boom\"}"} << "[]"
            << ",\"taskId\":\"o-1\"}" << 1 << "failed"
            << ""
            << "# 大纲";
        // RUNNING keeps the polling going, and the second status ends it as a failure although
        // Error is only the tail of its text. Two polls, not 90, show that it was recognised.
        QTest::newRow("status Error")
            << int(PptMode::smart) << QStringList{"a", "b"} << QStringList{"null"} << outline
            << "{}" << QStringList{"{\"status\":\"RUNNING\"}", "{\"status\":\"innerError\"}"}
            << "[]"
            << ",\"taskId\":\"o-1\"}" << 2 << "failed"
            << ""
            << "# 大纲";
        // A status may also be a number. Here 3 must end the run as failed after the first poll
        // instead of being taken for a run still in progress.
        QTest::newRow("status 3") << int(PptMode::smart) << QStringList{"a", "b"}
                                  << QStringList{"null"} << outline << "{\"taskId\":\"d-2\"}"
                                  << QStringList{"{\"status\":3}"} << "[]"
                                  << ",\"taskId\":\"o-1\"}" << 1 << "failed"
                                  << ""
                                  << "# 大纲";
        // The single RUNNING answer repeats, so only the limit on polls can end this run. At 2000
        // ms before each poll, 90 polls make 180000 ms on the manual clock.
        QTest::newRow("90 unfinished")
            << int(PptMode::smart) << QStringList{"a", "b"} << QStringList{"null"} << outline
            << "{}" << QStringList{"{\"status\":\"RUNNING\"}"} << "[]"
            << ",\"taskId\":\"o-1\"}" << 90 << "failed"
            << ""
            << "# 大纲";
        // Neither answer has a task id and the deck has no address, so there is nothing to poll.
        // The run has to fail at once, with 0 status requests and the outline text kept.
        QTest::newRow("no address, no task") << int(PptMode::smart) << QStringList{"a", "b"}
                                             << QStringList{"null"} << "{\"markdown\":\"m\"}"
                                             << "{\"message\":\"empty\"}" << QStringList{} << "[]"
                                             << "}" << 0 << "failed"
                                             << ""
                                             << "m";
    }
    void generationRoads() {
        QFETCH(int, mode);
        QFETCH(QStringList, names);
        QFETCH(QStringList, uploadAnswers);
        QFETCH(QString, outlineData);
        QFETCH(QString, deckData);
        QFETCH(QStringList, statuses);
        QFETCH(QString, fileUrls);
        QFETCH(QString, deckTail);
        QFETCH(int, statusRequests);
        QFETCH(QString, phase);
        QFETCH(QString, resultUrl);
        QFETCH(QString, outline);
        PptFixture x;
        AnswerScript uploads(toStd(uploadAnswers));
        AnswerScript statusScript(toStd(statuses));
        x.f.server.onApi("POST", kUploadPath, uploads.handler());
        x.f.server.onApi("POST", kOutlinePath,
                         FakeBackend::json(200, okEnvelope(outlineData.toStdString())));
        x.f.server.onApi("POST", kDeckPath,
                         FakeBackend::json(200, okEnvelope(deckData.toStdString())));
        x.f.server.onApi("GET", kStatusPath, statusScript.handler());
        PptController& c = x.controller();
        // Takes down the phase at each changed signal, so the order of the phases can be checked
        // and not only the last one.
        QList<QString> phases;
        connect(&c, &PptController::changed, this, [&] { phases << phaseName(c.phase()); });

        PptGenerateRequest r = request(PptMode(mode));
        // The bytes decide how many uploads there are: two here, even in the row that gives just
        // one name.
        r.fileBytes = {QByteArray("first"), QByteArray("second")};
        r.fileNames = names;
        QList<qint64> waits;
        // Runs the coroutine to its end while moving the manual clock on, and collects the length
        // of each wait on the way. Those lengths are compared with the number of polls further
        // down.
        QVERIFY(x.drive(c.generate(r), &waits));

        const auto sent = x.requestsTo(kUploadPath);
        QCOMPARE(int(sent.size()), 2);
        const QUrlQuery firstQuery(queryOf(sent.at(0)));
        QCOMPARE(firstQuery.queryItemValue("dir", QUrl::FullyDecoded),
                 QStringLiteral("ppt/source"));
        QCOMPARE(firstQuery.queryItemValue("type", QUrl::FullyDecoded), QStringLiteral("file"));
        QCOMPARE(firstQuery.queryItemValue("fileName", QUrl::FullyDecoded), names.value(0));
        // The fallback name carries the zero-based position of the document, so the second one is
        // ppt-source-1.
        const QString second = names.size() > 1 ? names.at(1) : QStringLiteral("ppt-source-1");
        QCOMPARE(QUrlQuery(queryOf(sent.at(1))).queryItemValue("fileName", QUrl::FullyDecoded),
                 second);
        QVERIFY(sent.at(1).body.find("second") != std::string::npos);

        // The expected number comes from the application's own pptModeType, as the mode text below
        // comes from pptModeName. The test thus checks that the body uses these mappings, not
        // which values they hold.
        const QString typeText = QString::number(pptModeType(PptMode(mode)));
        // The whole body is compared as text, so the order of the members, the trimmed prompt and
        // the default textAmount are fixed as well. Adding or moving a member means changing this
        // string.
        QCOMPARE(bodyText(x.requestsTo(kOutlinePath).at(0)),
                 "{\"type\":" + typeText +
                     ",\"content\":\"季度复盘 \\\"Q3\\\"\",\"fileUrls\":" + fileUrls +
                     ",\"language\":\"English\",\"scene\":\"工作汇报\",\"audience\":\"企业管理者\","
                     "\"textAmount\":\"适中\"}");
        const QString name = pptModeName(PptMode(mode));
        QCOMPARE(bodyText(x.requestsTo(kDeckPath).at(0)),
                 "{\"prompt\":\"季度复盘 \\\"Q3\\\"\",\"prePolishPrompt\":\"季度复盘 "
                 "\\\"Q3\\\"\",\"model\":\"docmee\",\"slideCount\":25,\"language\":\"English\","
                 "\"generationType\":\"" +
                     name + "\",\"textMode\":\"" + name +
                     "\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":\"企业管理者\","
                     "\"exportAs\":\"pptx\"" +
                     deckTail);
        const auto polls = x.requestsTo(kStatusPath);
        QCOMPARE(int(polls.size()), statusRequests);
        for (const auto& p : polls) QVERIFY(queryOf(p).startsWith("taskId="));
        // There is one wait of 2000 ms for each poll, including the first: the controller waits
        // before it asks. A row with no polls expects an empty list.
        QCOMPARE(waits, QList<qint64>(statusRequests, 2000));

        QCOMPARE(phaseName(c.phase()), phase);
        // The rows are built before the fixture exists, so they hold the mark <origin> for the
        // server's address. A copy is edited because replace changes the string in place.
        QCOMPARE(c.resultUrl(), QString(resultUrl).replace("<origin>", x.f.server.origin()));
        QCOMPARE(c.outline(), outline);
        QCOMPARE(phases.first(), QStringLiteral("outlining"));
        // Fixes that the second changed signal already reports generating, so no other signal may
        // come between the start of the run and the outline's arrival. Using value(1) yields an
        // empty string on a short list, which fails the comparison without stopping the program.
        QCOMPARE(phases.value(1), QStringLiteral("generating"));
        QCOMPARE(phases.last(), phase);
        // The message is the controller's own general text. In the FAIL row the server sends
        // \"boom\", and that must not be what the user sees.
        QCOMPARE(c.errorMessage(),
                 phase == u"failed"
                     ? std::optional<QString>(QStringLiteral("PPT生成失败，请稍后重试"))
                     : std::nullopt);
        // No further wait or request follows the end.
        QCOMPARE(x.timers.pendingCount(), 0);
    }

    // Each row names the path that answers 500 and the outline left afterwards. It is empty when
    // the run ends before an outline has arrived, and \"m\" when the deck or the status request
    // fails later.
    void failureAtEachStep_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outline");
        QTest::newRow("upload") << kUploadPath << "";
        QTest::newRow("outline") << kOutlinePath << "";
        QTest::newRow("deck") << kDeckPath << "m";
        QTest::newRow("status") << kStatusPath << "m";
    }
    void failureAtEachStep() {
        QFETCH(QString, path);
        QFETCH(QString, outline);
        PptFixture x;
        x.f.server.onApi("POST", kUploadPath, FakeBackend::json(200, okEnvelope("\"u\"")));
        x.f.server.onApi(
            "POST", kOutlinePath,
            FakeBackend::json(200, okEnvelope("{\"taskId\":\"t\",\"markdown\":\"m\"}")));
        x.f.server.onApi("POST", kDeckPath, FakeBackend::json(200, okEnvelope("{}")));
        x.f.server.onApi("GET", kStatusPath, FakeBackend::json(200, okEnvelope("{}")));
        // First the four steps get good answers, then this call replaces the one under test, so it
        // has to come after them. The status path is the only GET among the four. The deck's {}
        // sends the run on to polling, which the status row needs to reach its failure.
        answerApi(x.f.server, path == kStatusPath ? "GET" : "POST", path, 500,
                  "{\"code\":500,\"msg\":\"no\"}");
        PptController& c = x.controller();
        PptGenerateRequest r = request();
        r.fileBytes = {QByteArray("doc")};
        QVERIFY(x.drive(c.generate(r)));
        QCOMPARE(c.phase(), PptPhase::failed);
        QCOMPARE(c.errorMessage(),
                 std::optional<QString>(QStringLiteral("PPT生成失败，请稍后重试")));
        QCOMPARE(c.outline(), outline);
        QVERIFY(c.resultUrl().isEmpty());

        // The next run starts clean from a failure.
        x.f.server.onApi("POST", kUploadPath, FakeBackend::json(200, okEnvelope("\"u\"")));
        x.f.server.onApi(
            "POST", kOutlinePath,
            FakeBackend::json(200, okEnvelope("{\"taskId\":\"t\",\"markdown\":\"m\"}")));
        // The status path is not restored and still answers 500 in the status row. This does no
        // harm because the deck answer now holds an address, so the second run never polls.
        x.f.server.onApi("POST", kDeckPath,
                         FakeBackend::json(200, okEnvelope("{\"pptUrl\":\"https://d/x\"}")));
        QVERIFY(x.drive(c.generate(r)));
        QCOMPARE(c.phase(), PptPhase::completed);
        QVERIFY(!c.errorMessage());
    }

    // Task ids of the outline and the deck: an absent one is never sent, one that is no id
    // (blanks, JSON text, too long) fails the run before it is sent or polled.
    void answerTaskIds_data() {
        QTest::addColumn<QString>("outlineData");
        QTest::addColumn<QString>("deckData");
        QTest::addColumn<int>("deckRequests");
        QTest::addColumn<QString>("deckTail");  // the deck body after "exportAs"
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<QString>("phase");
        const QString deck = QStringLiteral("{\"taskId\":\"d-1\"}");
        // Null must count as absent and not turn into the text \"null\": the deck body ends
        // without a taskId, and the run goes on to poll with the deck's own d-1.
        QTest::newRow("null members") << "{\"docmeeTaskId\":null,\"taskId\":null,\"markdown\":null}"
                                      << deck << 1 << "}" << 1 << "completed";
        // An unusable outline id ends the run before the deck request, so deckRequests is 0 and
        // the tail is left empty because there is no body to compare.
        QTest::newRow("outline id with a blank")
            << "{\"docmeeTaskId\":\"o 1\",\"markdown\":\"m\"}" << deck << 0 << "" << 0 << "failed";
        QTest::newRow("outline id of JSON text")
            << "{\"docmeeTaskId\":{\"id\":null},\"markdown\":\"m\"}" << deck << 0 << "" << 0
            << "failed";
        // A plain id of 257 characters, so its length alone is the reason for refusal. The row
        // proves that this length is too much, not where the limit lies.
        QTest::newRow("outline id too long")
            << QStringLiteral("{\"taskId\":\"") + QString(257, u'o') +
                   QStringLiteral("\",\"markdown\":\"m\"}")
            << deck << 0 << "" << 0 << "failed";
        // The deck request has already gone out with the good id o-1. The deck's id ends in a line
        // feed and is neither trimmed to d-1 nor replaced by o-1 for polling: the run fails with
        // no status request.
        QTest::newRow("deck id with a line end")
            << "{\"taskId\":\"o-1\",\"markdown\":\"m\"}"
            << "{\"taskId\":\"d-1\\n\"}" << 1 << ",\"taskId\":\"o-1\"}" << 0 << "failed";
        QTest::newRow("deck id of JSON text")
            << "{\"taskId\":\"o-1\",\"markdown\":\"m\"}"
            << "{\"taskId\":[{\"a\":1}]}" << 1 << ",\"taskId\":\"o-1\"}" << 0 << "failed";
    }
    void answerTaskIds() {
        QFETCH(QString, outlineData);
        QFETCH(QString, deckData);
        QFETCH(int, deckRequests);
        QFETCH(QString, deckTail);
        QFETCH(int, statusRequests);
        QFETCH(QString, phase);
        PptFixture x;
        x.f.server.onApi("POST", kOutlinePath,
                         FakeBackend::json(200, okEnvelope(outlineData.toStdString())));
        x.f.server.onApi("POST", kDeckPath,
                         FakeBackend::json(200, okEnvelope(deckData.toStdString())));
        x.f.server.onApi("GET", kStatusPath,
                         FakeBackend::json(200, okEnvelope("{\"pptUrl\":\"https://d.test/x\"}")));
        PptController& c = x.controller();
        QVERIFY(x.drive(c.generate(request())));
        const auto decks = x.requestsTo(kDeckPath);
        QCOMPARE(int(decks.size()), deckRequests);
        // Rows that stop before the deck have no recorded body, and at(0) on an empty list would
        // be out of range.
        if (deckRequests > 0) {
            const QString body = bodyText(decks.at(0));
            QVERIFY(body.endsWith(QStringLiteral("\"exportAs\":\"pptx\"") + deckTail));
            QVERIFY(!body.contains(u"null"));
        }
        const auto polls = x.requestsTo(kStatusPath);
        QCOMPARE(int(polls.size()), statusRequests);
        // The full query is compared, which shows that the deck's id is the one polled with. Only
        // the row of null members gets this far.
        for (const auto& p : polls) QCOMPARE(queryOf(p), QStringLiteral("taskId=d-1"));
        QCOMPARE(phaseName(c.phase()), phase);
        QCOMPARE(c.errorMessage(),
                 phase == u"failed"
                     ? std::optional<QString>(QStringLiteral("PPT生成失败，请稍后重试"))
                     : std::nullopt);
        QCOMPARE(x.timers.pendingCount(), 0);
    }

    // Holds the first run at its outline request and starts a second one. The second has to return
    // at once without a signal or a request, and the first must then complete as if nothing had
    // happened.
    void secondGenerateWhileRunningIsIgnored() {
        PptFixture x;
        x.f.server.onApi(
            "POST", kOutlinePath,
            x.f.server.held("outline", FakeBackend::json(200, okEnvelope("{\"taskId\":\"t\"}"))));
        x.f.server.onApi("POST", kDeckPath,
                         FakeBackend::json(200, okEnvelope("{\"pptUrl\":\"https://d/x\"}")));
        PptController& c = x.controller();
        auto first = c.generate(request());
        // Waits until the request has reached the server, so the first run is surely under way
        // before the spy is set up and the second call is made.
        QTRY_COMPARE(x.f.server.requestCount(), 1);
        QSignalSpy spy(&c, &PptController::changed);
        // This returns while the outline is still held, which shows that the second call is
        // dropped and not queued behind the first.
        awaitTask(c.generate(request()));
        QCOMPARE(spy.count(), 0);
        x.f.server.release("outline");
        QVERIFY(x.drive(std::move(first)));
        QCOMPARE(c.phase(), PptPhase::completed);
        QCOMPARE(int(x.requestsTo(kOutlinePath).size()), 1);
        QCOMPARE(int(x.requestsTo(kDeckPath).size()), 1);
    }

    // Where a run is left: the request it waits on, or the wait between two polls.
    void abandonedAtEachAwait_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("action");
        for (const char* step : {"upload", "outline", "deck", "pollWait", "status"}) {
            for (const char* action : {"showEditor", "clearRemoteState", "dispose"}) {
                QTest::addRow("%s, %s", step, action) << step << action;
            }
        }
    }
    void abandonedAtEachAwait() {
        QFETCH(QString, step);
        QFETCH(QString, action);
        PptFixture x;
        // Puts the gate on the handler of the step under test and returns the others as they are.
        // For pollWait no handler matches, so nothing is held at the server and the run stops at
        // its timer.
        auto hold = [&](const char* s, FakeBackend::Handler h) {
            return step == QLatin1String(s) ? x.f.server.held("gate", std::move(h)) : h;
        };
        x.f.server.onApi("POST", kUploadPath,
                         hold("upload", FakeBackend::json(200, okEnvelope("\"u1\""))));
        x.f.server.onApi(
            "POST", kOutlinePath,
            hold("outline",
                 FakeBackend::json(200, okEnvelope("{\"taskId\":\"t\",\"markdown\":\"m\"}"))));
        x.f.server.onApi("POST", kDeckPath,
                         hold("deck", FakeBackend::json(200, okEnvelope("{\"taskId\":\"t\"}"))));
        x.f.server.onApi(
            "GET", kStatusPath,
            hold("status", FakeBackend::json(200, okEnvelope("{\"pptUrl\":\"https://d/x\"}"))));
        PptController& c = x.controller();
        PptGenerateRequest r = request();
        r.fileBytes = {QByteArray("one"), QByteArray("two")};
        auto running = c.generate(r);

        // Requests the server has seen when the run sits at the step. There are two documents and
        // uploads go one after another: 1 is the first upload, 3 the outline after both, 4 the
        // deck and 5 the first status. pollWait shares 4 with deck because a wait sends nothing.
        const std::map<QString, int> before{
            {"upload", 1}, {"outline", 3}, {"deck", 4}, {"pollWait", 4}, {"status", 5}};
        const int expected = before.at(step);
        // Moves the run on to the wanted step. The clock advances only while requests are still
        // lacking and a timer is pending, which takes the status step past its 2000 ms wait. The
        // 50 rounds keep a stuck run from looping for ever.
        for (int i = 0; i < 50 && x.f.server.requestCount() < expected; ++i) {
            QVERIFY(x.settle([&] { return x.f.server.requestCount() >= expected; }));
            if (x.f.server.requestCount() < expected && x.timers.pendingCount() > 0)
                x.timers.advance(x.timers.nextDueInMs());
        }
        QCOMPARE(x.f.server.requestCount(), expected);
        // The fourth request is counted when it arrives, before the controller has its answer.
        // Leaving then would test the deck step again, so this waits until the poll timer has been
        // set.
        if (step == u"pollWait") QTRY_COMPARE(x.timers.pendingCount(), 1);

        // showEditor and clearRemoteState take the controller back to idle with an empty outline,
        // while dispose leaves both as they were. The values must be read before the action for
        // that comparison to mean anything.
        const PptPhase phaseBefore = action == u"dispose" ? c.phase() : PptPhase::idle;
        const QString outlineBefore = action == u"dispose" ? c.outline() : QString();
        if (action == u"showEditor") c.showEditor();
        if (action == u"clearRemoteState") c.clearRemoteState();
        if (action == u"dispose") c.dispose();
        // Made after the action, since leaving may itself signal a change. From here on a signal
        // could only come from the abandoned run.
        QSignalSpy spy(&c, &PptController::changed);
        x.f.server.release("gate");
        // Gives the abandoned run several chances to go on: real time for the released answer to
        // arrive, and clock steps for a timer that is still pending. Without them the checks below
        // would pass simply by being too early.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
            if (x.timers.pendingCount() > 0) x.timers.advance(x.timers.nextDueInMs());
        }
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(x.f.server.requestCount(), expected);
        QCOMPARE(c.phase(), phaseBefore);
        QCOMPARE(c.outline(), outlineBefore);
        QVERIFY(c.resultUrl().isEmpty());
        QVERIFY(!c.errorMessage());
        QCOMPARE(x.timers.pendingCount(), 0);
    }

    void demonstrationRun() {
        // Declared first so that it is in place before the controller starts a wait and outlives
        // it. It is not passed on, yet advancing it is what moves the demonstration run.
        ManualTimerSource timers;
        PptController c(std::make_shared<DemoPptRepository>());
        PptGenerateRequest r = request();
        r.fileBytes = {QByteArray("ignored")};
        bool done = false;
        // The coroutine reaches c, r and done through the closure, so the lambda is kept in a
        // named variable that outlives the run. A temporary closure would be gone at the first
        // resumption after a wait.
        auto body = [&]() -> QCoro::Task<> {
            co_await c.generate(r);
            done = true;
        };
        auto runner = body();
        QCOMPARE(c.phase(), PptPhase::outlining);
        // Steps to 1 ms before the change and then over it, which pins the times exactly: 599 + 1
        // for the outline and 899 + 1 for the deck. The attached document adds no step of its own
        // before the outline.
        timers.advance(599);
        QCOMPARE(c.phase(), PptPhase::outlining);
        timers.advance(1);
        QCOMPARE(c.phase(), PptPhase::generating);
        QCOMPARE(c.outline(),
                 QStringLiteral("# 季度复盘 \"Q3\"\n\n## 核心问题\n## 分析与洞察\n## 行动建议"));
        timers.advance(899);
        QCOMPARE(c.phase(), PptPhase::generating);
        timers.advance(1);
        QCOMPARE(c.phase(), PptPhase::completed);
        QVERIFY(done);
        // The demonstration completes without a file, so a completed phase does not imply that
        // there is an address to open.
        QVERIFY(c.resultUrl().isEmpty());

        // Leaving during a demonstration run abandons it.
        auto again = c.generate(r);
        // 600 ms bring the second run into generating. The 2000 ms after leaving go well past the
        // 900 ms still due, so a run that had not been abandoned would show itself by a signal.
        timers.advance(600);
        c.showEditor();
        QSignalSpy spy(&c, &PptController::changed);
        timers.advance(2000);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(c.phase(), PptPhase::idle);

        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray("wav"))),
                 QStringLiteral("这是一段语音输入"));
        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray())), QString());
        // No template operation reaches anything.
        QVERIFY(!awaitTask(c.uploadCustomTemplate(QByteArray("x"), "a.pptx")));
        // The first two members are the template's id and its record id. Both are filled, so it is
        // not the guard for an empty record id that keeps these calls from doing something.
        PptTemplateItem item{"c1", "1", "n", ""};
        QCOMPARE(awaitTask(c.downloadCustomTemplate(item)), QString());
        awaitTask(c.renameCustomTemplate(item, "m"));
        awaitTask(c.deleteCustomTemplate(item));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!c.errorMessage());
    }

    // When the server lists no templates, the catalogue is seeded with demonstration entries whose
    // ids the server does not know. The rows show that the origin of the entry decides, not its
    // id: demo-3 is left out when seeded and sent when the server listed it, and the user's own c7
    // is sent in either case.
    void seededCatalogueSendsNoTemplate_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("sent");
        QTest::newRow("seeded") << QByteArray("{\"code\":0,\"data\":{\"records\":[]}}") << "demo-3"
                                << false;
        QTest::newRow("server catalogue")
            << QByteArray("{\"code\":0,\"data\":{\"records\":[{\"templateId\":\"demo-3\"}]}}")
            << "demo-3" << true;
        QTest::newRow("own template with a seeded catalogue")
            << QByteArray("{\"code\":0,\"data\":{\"records\":[]}}") << "c7" << true;
    }
    void seededCatalogueSendsNoTemplate() {
        QFETCH(QByteArray, page);
        QFETCH(QString, chosen);
        QFETCH(bool, sent);
        PptFixture x;
        answerApi(x.f.server, "GET", "/ppt/docmee/options", 200, "{\"code\":0,\"data\":{}}");
        answerApi(x.f.server, "GET", "/ppt/docmee/template/options", 200,
                  "{\"code\":0,\"data\":{}}");
        answerApi(x.f.server, "POST", "/ppt/docmee/template/page", 200, page);
        answerApi(x.f.server, "GET", kCustomPage, 200, kOwnPage);
        x.f.server.onApi("POST", kOutlinePath,
                         FakeBackend::json(200, okEnvelope("{\"taskId\":\"\"}")));
        x.f.server.onApi("POST", kDeckPath,
                         FakeBackend::json(200, okEnvelope("{\"pptUrl\":\"https://d/x\"}")));
        PptController& c = x.controller();
        // The load has to come before the run, because it settles whether the catalogue is the
        // server's or a seeded one.
        awaitTask(c.load());
        PptGenerateRequest r = request();
        r.templateId = chosen;
        QVERIFY(x.drive(c.generate(r)));
        const QString body = bodyText(x.requestsTo(kDeckPath).at(0));
        QCOMPARE(body.contains("\"templateId\":\"" + chosen + "\""), sent);
        // Checks the member's name on its own too, so a template that is not sent may not appear
        // as null or as an empty string either.
        QCOMPARE(body.contains("templateId"), sent);
    }

    void templateUpload_data() {
        QTest::addColumn<QString>("uploadData");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("pageStatus");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<QStringList>("ownIds");
        // A finished status in the upload answer needs no id and no poll. The list is fetched at
        // once, and c1 gives way to c7 and c8.
        QTest::newRow("SUCCESS at once, no id") << "{\"status\":\"SUCCESS\"}" << QStringList{}
                                                << 200 << true << 0 << QStringList{"c7", "c8"};
        // With neither a finished status nor an id there is nothing to ask about, so the upload
        // fails without a poll and the old list stays.
        QTest::newRow("empty status without id")
            << "{\"status\":\"\"}" << QStringList{} << 200 << false << 0 << QStringList{"c1"};
        // The status answers name no task, so the id from the upload is kept for the second poll.
        // That id has a blank and is accepted here, unlike the task ids of a generation. The
        // lower-case \"completed\" counts as finished.
        QTest::newRow("statuses without taskId")
            << "{\"taskId\":\"up 1\",\"status\":\"PROCESSING\"}"
            << QStringList{"{\"status\":\"RUNNING\"}", "{\"status\":\"completed\"}"} << 200 << true
            << 2 << QStringList{"c7", "c8"};
        // The first poll names another task with status \"1\", which is not an end. The second
        // poll must still ask for \"up 1\", and the number 2 then means finished.
        QTest::newRow("status with another taskId")
            << "{\"taskId\":\"up 1\",\"status\":\"\"}"
            << QStringList{"{\"taskId\":\"other\",\"status\":\"1\"}", "{\"status\":2}"} << 200
            << true << 2 << QStringList{"c7", "c8"};
        QTest::newRow("FAILED") << "{\"taskId\":\"up 1\"}"
                                << QStringList{"{\"status\":\"FAILED\",\"message\":\"bad\"}"} << 200
                                << false << 1 << QStringList{"c1"};
        QTest::newRow("90 unfinished")
            << "{\"taskId\":\"up 1\"}" << QStringList{"{\"status\":\"RUNNING\"}"} << 200 << false
            << 90 << QStringList{"c1"};
        // The upload itself succeeds but the list cannot be fetched. That counts as a failed
        // upload, with the message shown and the earlier c1 kept.
        QTest::newRow("refresh failure") << "{\"status\":\"COMPLETED\"}" << QStringList{} << 500
                                         << false << 0 << QStringList{"c1"};
    }
    void templateUpload() {
        QFETCH(QString, uploadData);
        QFETCH(QStringList, statuses);
        QFETCH(int, pageStatus);
        QFETCH(bool, uploaded);
        QFETCH(int, statusRequests);
        QFETCH(QStringList, ownIds);
        PptFixture x;
        PptController& c = x.controller();
        // Starts with the list c1, so a refresh can be told from none. It runs before the custom
        // page gets its new answer and before the flags are recorded, as the load sends its own
        // request and signals.
        seedOwn(x, c);
        AnswerScript statusScript(toStd(statuses));
        x.f.server.onApi("POST", kTemplateUpload,
                         FakeBackend::json(200, okEnvelope(uploadData.toStdString())));
        x.f.server.onApi("GET", kTemplateUploadStatus, statusScript.handler());
        answerApi(x.f.server, "GET", kCustomPage, pageStatus,
                  pageStatus == 200 ? QByteArray(kOwnPage) : QByteArray("{\"code\":1}"));
        QList<bool> flags;
        connect(&c, &PptController::changed, this, [&] { flags << c.uploadingTemplate(); });
        // Begins with the opposite of the expected value, so a coroutine that never writes its
        // result cannot pass.
        bool result = !uploaded;
        QList<qint64> waits;
        QVERIFY(x.drive(
            [](PptController& c, bool& out) -> QCoro::Task<> {
                // Name and bytes are locals of the coroutine and so stay alive across the
                // co_await, even if the upload refers to them without copying. The controller and
                // the result come in as parameters, so the lambda captures nothing.
                const QString name = QStringLiteral("我的.pptx");
                const QByteArray bytes("pptx-bytes");
                out = co_await c.uploadCustomTemplate(bytes, name);
            }(c, result),
            &waits));
        QCOMPARE(result, uploaded);
        // Exactly two signals are allowed: one when the upload starts and one when it ends. Flag,
        // list and message thus change together, and no signal shows a new list with the upload
        // still marked as running.
        QCOMPARE(flags, (QList<bool>{true, false}));
        QCOMPARE(x.requestsTo(kTemplateUpload).size(), size_t(1));
        QVERIFY(x.requestsTo(kTemplateUpload).at(0).body.find("pptx-bytes") != std::string::npos);
        const auto polls = x.requestsTo(kTemplateUploadStatus);
        QCOMPARE(int(polls.size()), statusRequests);
        for (const auto& p : polls) QCOMPARE(queryOf(p), QStringLiteral("taskId=up+1"));
        QCOMPARE(waits, QList<qint64>(statusRequests, 2000));
        QStringList ids;
        for (const auto& t : c.customTemplates()) ids << t.id;
        QCOMPARE(ids, ownIds);
        QCOMPARE(
            c.errorMessage(),
            uploaded ? std::nullopt : std::optional<QString>(QStringLiteral("自定义模板上传失败")));
        QVERIFY(!c.uploadingTemplate());
    }

    // Follows one controller through an empty file, a second upload during the first, and a
    // sign-out with a new upload while the old answer is still on its way.
    void templateUploadGuards() {
        PptFixture x;
        x.f.server.onApi(
            "POST", kTemplateUpload,
            x.f.server.held("up", FakeBackend::json(200, okEnvelope("{\"status\":\"SUCCESS\"}"))));
        answerApi(x.f.server, "GET", kCustomPage, 200, kOwnPage);
        PptController& c = x.controller();
        // An empty file fails without a request.
        QVERIFY(!awaitTask(c.uploadCustomTemplate(QByteArray(), "a.pptx")));
        QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("自定义模板上传失败")));
        QCOMPARE(x.f.server.requestCount(), 0);

        bool first = false;
        bool firstDone = false;
        auto body = [&]() -> QCoro::Task<> {
            const QString name = QStringLiteral("a.pptx");
            const QByteArray bytes("a");
            first = co_await c.uploadCustomTemplate(bytes, name);
            firstDone = true;
        };
        auto running = body();
        QTRY_COMPARE(x.f.server.requestCount(), 1);
        QVERIFY(c.uploadingTemplate());
        // Refused because an upload is running. It returns false at once, and the unchanged
        // request count shows that nothing was sent.
        QVERIFY(!awaitTask(c.uploadCustomTemplate(QByteArray("b"), "b.pptx")));
        QCOMPARE(x.f.server.requestCount(), 1);

        // Signed out meanwhile: the late answer lists nothing and clears no later upload's flag.
        c.clearRemoteState();
        // Replaces the handler for the next request only in effect: the first one is already
        // waiting at \"up\" in the old handler. Separate gates let the two answers be released in
        // a chosen order.
        x.f.server.onApi(
            "POST", kTemplateUpload,
            x.f.server.held("up2", FakeBackend::json(200, okEnvelope("{\"status\":\"SUCCESS\"}"))));
        auto later = c.uploadCustomTemplate(QByteArray("c"), "c.pptx");
        QTRY_COMPARE(x.f.server.requestCount(), 2);
        x.f.server.release("up");
        QTRY_VERIFY(firstDone);
        QVERIFY(!first);
        QTest::qWait(50);
        QCOMPARE(x.f.server.requestCount(), 2);  // no list for the old session
        // The flag now belongs to the later upload. If the old one cleared it on ending, a third
        // upload could start beside the second.
        QVERIFY(c.uploadingTemplate());
        QVERIFY(c.customTemplates().isEmpty());
        QVERIFY(!c.errorMessage());
        x.f.server.release("up2");
        QVERIFY(awaitTask(std::move(later)));
        QVERIFY(!c.uploadingTemplate());
        // The later upload belongs to the current session, so its success fetches the list and
        // both records of kOwnPage appear.
        QCOMPARE(c.customTemplates().size(), 2);
    }

    // Each operation succeeds once and fails once. A failure must leave the names as they were and
    // set the message of that operation, not the server's \"x\".
    void ownTemplateOperations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("address");
        QTest::newRow("rename") << "rename" << 200 << "" << QStringList{"新 名", "第二个"} << "";
        QTest::newRow("rename fails")
            << "rename" << 500 << "模板重命名失败" << QStringList{"<b>x</b> R&D", "第二个"} << "";
        QTest::newRow("delete") << "delete" << 200 << "" << QStringList{"第二个"} << "";
        QTest::newRow("delete fails")
            << "delete" << 500 << "模板删除失败" << QStringList{"<b>x</b> R&D", "第二个"} << "";
        QTest::newRow("download") << "download" << 200 << ""
                                  << QStringList{"<b>x</b> R&D", "第二个"} << "<origin>/t/7.pptx";
        QTest::newRow("download fails") << "download" << 500 << "模板下载链接获取失败"
                                        << QStringList{"<b>x</b> R&D", "第二个"} << "";
    }
    void ownTemplateOperations() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QStringList, names);
        QFETCH(QString, address);
        PptFixture x;
        PptController& c = x.controller();
        seedOwn(x, c, kOwnPage);
        const QByteArray answer = status == 200 ? QByteArray("{\"code\":0,\"data\":\"/t/7.pptx\"}")
                                                : QByteArray("{\"code\":500,\"msg\":\"x\"}");
        // The paths hold the record id 7, not the template id c7; mixing the two up would miss
        // these handlers. One answer serves the three operations, though only download makes use
        // of its data.
        answerApi(x.f.server, "PUT", "/ppt/docmee/template/custom/7", status, answer);
        answerApi(x.f.server, "DELETE", "/ppt/docmee/template/custom/7", status, answer);
        answerApi(x.f.server, "POST", "/ppt/docmee/template/custom/7/download", status, answer);
        const PptTemplateItem item = c.customTemplates().at(0);
        const int before = x.f.server.requestCount();
        QString url;
        if (operation == u"rename") awaitTask(c.renameCustomTemplate(item, "  新 名  "));
        if (operation == u"delete") awaitTask(c.deleteCustomTemplate(item));
        if (operation == u"download") url = awaitTask(c.downloadCustomTemplate(item));
        // Exactly one request is allowed, so a successful rename or deletion has to update the
        // shown list locally instead of loading it again.
        QCOMPARE(x.f.server.requestCount(), before + 1);
        // The new name is sent without its outer blanks but with the blank inside it, and the list
        // shows that same trimmed form.
        if (operation == u"rename")
            QCOMPARE(bodyText(x.f.server.lastRequest()), QStringLiteral("{\"name\":\"新 名\"}"));
        QStringList shown;
        for (const auto& t : c.customTemplates()) shown << t.name;
        QCOMPARE(shown, names);
        QCOMPARE(c.errorMessage().value_or(QString()), error);
        QCOMPARE(url, QString(address).replace("<origin>", x.f.server.origin()));
        if (operation == u"rename" && status == 200) {
            QCOMPARE(c.customTemplates().at(0).id, item.id);
            QCOMPARE(c.customTemplates().at(0).recordId, item.recordId);
        }
    }

    void ownTemplateGuards() {
        PptFixture x;
        PptController& c = x.controller();
        seedOwn(x, c, kOwnPage);
        const int before = x.f.server.requestCount();
        QSignalSpy spy(&c, &PptController::changed);
        // An item without a record id, which the three operations need for their paths. They must
        // return without a request, a signal or a message; a rename to blanks only is treated
        // alike.
        PptTemplateItem noRecord{"c9", "", "n", ""};
        awaitTask(c.renameCustomTemplate(c.customTemplates().at(0), "   "));
        awaitTask(c.renameCustomTemplate(noRecord, "name"));
        awaitTask(c.deleteCustomTemplate(noRecord));
        QCOMPARE(awaitTask(c.downloadCustomTemplate(noRecord)), QString());
        QCOMPARE(x.f.server.requestCount(), before);
        QCOMPARE(spy.count(), 0);

        // A late answer after a sign-out applies nothing.
        for (const char* method : {"PUT", "DELETE", "POST"}) {
            const std::string path = std::string("/ppt/docmee/template/custom/7") +
                                     (std::string(method) == "POST" ? "/download" : "");
            x.f.server.onApi(method, path,
                             x.f.server.held("late", FakeBackend::json(500, "{\"code\":500}")));
        }
        // Loads again so that the list is filled for the second half. The held handlers stay in
        // place because the load uses other paths.
        seedOwn(x, c, kOwnPage);
        // A copy of the item, since clearRemoteState empties the list it comes from while the
        // operations are still running.
        const PptTemplateItem item = c.customTemplates().at(0);
        auto rename = c.renameCustomTemplate(item, "x");
        auto remove = c.deleteCustomTemplate(item);
        auto download = c.downloadCustomTemplate(item);
        // Waits for the PUT and the DELETE on /7 and the POST on /7/download, three in sum.
        // Signing out sooner could stop an operation before it was sent, and then no late answer
        // would be tested.
        QTRY_COMPARE(int(x.requestsTo("/7").size() + x.requestsTo("/7/download").size()), 3);
        c.clearRemoteState();
        QSignalSpy late(&c, &PptController::changed);
        x.f.server.release("late");
        awaitTask(std::move(rename));
        awaitTask(std::move(remove));
        QCOMPARE(awaitTask(std::move(download)), QString());
        QCOMPARE(late.count(), 0);
        QVERIFY(!c.errorMessage());
    }

    // The user's templates asked for by a load before an upload, a rename or a deletion answer
    // after it: the change stays.
    void aLateLoadKeepsAChangeToOwnTemplates_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("after");  // the server's records once the change is made
        QTest::addColumn<QStringList>("names");
        QTest::newRow("upload") << "upload"
                                << R"({"id":"7","templateId":"c7","name":"<b>x</b> R&D"},)"
                                   R"({"id":"8","templateId":"c8","name":"第二个"},)"
                                   R"({"id":"9","templateId":"c9","name":"新的"})"
                                << QStringList{"<b>x</b> R&D", "第二个", "新的"};
        QTest::newRow("rename") << "rename"
                                << R"({"id":"7","templateId":"c7","name":"新 名"},)"
                                   R"({"id":"8","templateId":"c8","name":"第二个"})"
                                << QStringList{"新 名", "第二个"};
        QTest::newRow("delete") << "delete"
                                << R"({"id":"8","templateId":"c8","name":"第二个"})"
                                << QStringList{"第二个"};
    }
    void aLateLoadKeepsAChangeToOwnTemplates() {
        QFETCH(QString, operation);
        QFETCH(QString, after);
        QFETCH(QStringList, names);
        PptFixture x;
        PptController& c = x.controller();
        seedOwn(x, c, kOwnPage);
        // Atomic because the server's handlers run on other threads than the test. changed says
        // whether the operation has reached the server, and holdNext picks the one list request to
        // be held.
        std::atomic<bool> changed = false;
        std::atomic<bool> holdNext = true;
        const std::string afterPage =
            "{\"code\":0,\"data\":{\"records\":[" + after.toStdString() + "]}}";
        x.f.server.onApi("GET", kCustomPage,
                         [&, afterPage](const httplib::Request& req, httplib::Response& res) {
                             // Read before the wait, so the held request answers with the list
                             // from before the change even though it is released after it. Reading
                             // it later would return the new list and the test would prove
                             // nothing.
                             const bool done = changed;  // the server's list when it is asked
                             // exchange gives true to the first caller only. The load is held,
                             // while the list request an upload makes afterwards passes straight
                             // through and gets the new records.
                             if (holdNext.exchange(false)) x.f.server.waitFor("late");
                             FakeBackend::json(200, done ? afterPage : std::string(kOwnPage))(req,
                                                                                              res);
                         });
        // Makes a handler that marks the change as done before it answers. The answer is captured
        // by value because the handler is used long after this call has returned.
        const auto change = [&changed](std::string answer) {
            return [&changed, answer](const httplib::Request& req, httplib::Response& res) {
                changed = true;
                FakeBackend::json(200, answer)(req, res);
            };
        };
        x.f.server.onApi("POST", kTemplateUpload, change(okEnvelope("{\"status\":\"SUCCESS\"}")));
        x.f.server.onApi("PUT", "/ppt/docmee/template/custom/7", change(okEnvelope("null")));
        x.f.server.onApi("DELETE", "/ppt/docmee/template/custom/7", change(okEnvelope("null")));
        const PptTemplateItem first = c.customTemplates().at(0);
        const size_t asked = x.requestsTo(kCustomPage).size();
        auto loading = c.load();
        QTRY_COMPARE(x.requestsTo(kCustomPage).size(), asked + 1);  // held at the server
        if (operation == u"upload") {
            QVERIFY(awaitTask(c.uploadCustomTemplate(QByteArray("pptx"), "新的.pptx")));
        } else if (operation == u"rename") {
            awaitTask(c.renameCustomTemplate(first, QStringLiteral("新 名")));
        } else {
            awaitTask(c.deleteCustomTemplate(first));
        }
        const auto shown = [&c] {
            QStringList out;
            for (const auto& t : c.customTemplates()) out << t.name;
            return out;
        };
        // Checked before the release as well, so that a failure shows whether the change was not
        // applied or was overwritten by the late list.
        QCOMPARE(shown(), names);
        x.f.server.release("late");
        awaitTask(std::move(loading));
        // The load must still finish properly. Dropping its outdated list may not leave the
        // loading flag set or raise an error.
        QVERIFY(!c.loading());
        QCOMPARE(shown(), names);
        QVERIFY(!c.errorMessage());
    }

    // The only handler is on the chat path, and a count of one request shows that the recording
    // takes a single call with no upload ahead of it.
    void transcriptionGoesToTheChatService() {
        PptFixture x;
        answerApi(x.f.server, "POST", "/chat/audio", 200, "{\"code\":0,\"data\":\"你好\"}");
        PptController& c = x.controller();
        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray("RIFF"))), QStringLiteral("你好"));
        QCOMPARE(x.f.server.requestCount(), 1);
    }

private:
    // Loads the catalogue with `ownPage` as the user's templates.
    void seedOwn(PptFixture& x, PptController& c,
                 const char* ownPage =
                     "{\"code\":0,\"data\":{\"records\":[{\"id\":\"1\",\"templateId\":\"c1\"}]}}") {
        answerApi(x.f.server, "GET", "/ppt/docmee/options", 200, "{\"code\":0,\"data\":{}}");
        answerApi(x.f.server, "GET", "/ppt/docmee/template/options", 200,
                  "{\"code\":0,\"data\":{}}");
        // One record keeps the catalogue the server's own; an empty page would have it seeded.
        answerApi(x.f.server, "POST", "/ppt/docmee/template/page", 200,
                  "{\"code\":0,\"data\":{\"records\":[{\"templateId\":\"t1\"}]}}");
        answerApi(x.f.server, "GET", kCustomPage, 200, ownPage);
        awaitTask(c.load());
    }
};

// Supplies main with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPptRuns)
#include "tst_pptruns.moc"
