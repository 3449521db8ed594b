/*
 * Checks the music calls: the history page, task polling, song generation, extension, vocal
 * removal, video and deletion. Rows select an operation by name; the coroutine calls the API with
 * fixed arguments and renders the result as one string, which the fixture compares along with the
 * request it received. Two large replies exercise the fallbacks between nested and outer fields.
 * Other rows fix which optional keys are sent, in which order, and whether blanks are trimmed,
 * which differs between generating and extending.
 */
#include "LibraryFixture.h"
#include "core/network/MusicApi.h"
#include "support/SongRequest.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Every text set, with blanks around the prompt and the title.
MusicSongRequest fullSong() {
    // The last two arguments show up in the expected body as vocalGender "f" and customMode true.
    MusicSongRequest request = song(QStringLiteral(" 雨天 "), QStringLiteral("f"), true);
    request.title = QStringLiteral(" T ");
    request.style = QStringLiteral("jazz");
    request.prePolishPrompt = QStringLiteral("下雨");
    return request;
}

// An empty pre-polish prompt.
MusicSongRequest emptyPolish() {
    MusicSongRequest request = song(QStringLiteral("p"));
    request.prePolishPrompt = QString();
    return request;
}

// The two checks are independent, so a track can show both letters: "CF" is a valid result and
// appears in the task rows. A dash means neither holds.
QString state(const MusicTrackDto& t) {
    QString s;
    if (t.completed()) s += u'C';
    if (t.failed()) s += u'F';
    return s.isEmpty() ? QStringLiteral("-") : s;
}

QString line(const MusicTrackDto& t) {
    return QStringList{t.id,       t.audioId,  t.taskId,    t.materialStatus, t.title,
                       t.audioUrl, t.imageUrl, t.lyricText, state(t)}
        .join(u'|');
}

// Returned ids are wrapped in brackets so that blanks and empty results stay visible: "[ t-9 ]"
// differs from "[t-9]", and "[]" means an empty id. The list branches reach the join at the end,
// and so does any name without a branch, with nothing collected.
QCoro::Task<QString> call(MusicApi* api, QString op) {
    QStringList out;
    if (op == u"page") {
        for (const auto& h : co_await api->page()) {
            QStringList songs;
            for (const auto& t : h.resources) songs << line(t);
            // Writes task id, id and prompt separated by slashes, then the songs in brackets. An
            // absent part leaves its slash, as in "2//rain[]", where the id is missing.
            out << h.taskId + u'/' + h.id + u'/' + h.prompt + u'[' + songs.join(u',') + u']';
        }
    } else if (op == u"task") {
        for (const auto& t : co_await api->task(QStringLiteral("t/1"))) out << line(t);
    } else if (op == u"task dots") {
        // The result is dropped because the call is expected to throw; the list stays empty if it
        // does not.
        co_await api->task(QStringLiteral(".."));
    } else if (op == u"generate bare") {
        co_return u'[' + co_await api->generate(song(QStringLiteral("雨天"))) + u']';
    } else if (op == u"generate full") {
        co_return u'[' + co_await api->generate(fullSong()) + u']';
    } else if (op == u"generate empty polish") {
        co_return u'[' + co_await api->generate(emptyPolish()) + u']';
    } else if (op == u"extend bare") {
        // With the default flag set, neither the blank prompt nor the missing position may appear
        // in the body.
        co_return u'[' +
            co_await api->extend(QStringLiteral("a1"), std::nullopt, true, QStringLiteral("   ")) +
            u']';
    } else if (op == u"extend full") {
        // All three texts have blanks around them, and the body must hold them trimmed: "更长",
        // "rock" and "II".
        co_return u'[' +
            co_await api->extend(QStringLiteral("a1"), 42, false, QStringLiteral(" 更长 "),
                                 QStringLiteral(" rock "), QStringLiteral(" II ")) +
            u']';
    } else if (op == u"extend blank style") {
        // Position 0 is a real value and must be sent, while the blank style and empty title must
        // not be. A truth test on the number would wrongly drop it.
        co_return u'[' +
            co_await api->extend(QStringLiteral("a1"), 0, false, QStringLiteral("x"),
                                 QStringLiteral("  "), QStringLiteral("")) +
            u']';
    } else if (op == u"vocalRemove") {
        // The arguments are audio id, then task id, but the body lists taskId first. Both are
        // strings, so swapping them would still compile.
        co_return u'[' +
            co_await api->vocalRemove(QStringLiteral("a1"), QStringLiteral("t1"),
                                      QStringLiteral("split_stem")) +
            u']';
    } else if (op == u"video") {
        // Same argument order, audio id first, and both ids need escaping: "a 1" becomes a+1 and
        // "t&1" becomes t%261.
        co_return u'[' + co_await api->video(QStringLiteral("a 1"), QStringLiteral("t&1")) + u']';
    } else if (op == u"delete") {
        co_await api->remove(QStringLiteral("r/1"));
        co_return QStringLiteral("done");
    }
    co_return joined(out);
}

// The songs carry no task id or status of their own, so both must come from the record: t1 and
// SUCCESS. The 7, the "x" and the 5 are skipped as non-objects, and null resources mean no songs.
const char* kPage = R"({"code":0,"data":{"records":[
    {"taskId":"t1","id":11,"originalPrompt":"雨","prePolishPrompt":"rain","materialStatus":"SUCCESS",
     "resources":[
        {"id":1,"audioId":"a1","prompt":"Song","originalUrl":"/m/1.mp3","localUrl":"/m/1.jpg","lyricText":"la"},
        7, "x",
        {"id":2,"originalUrl":"","lyricText":null}]},
    {"taskId":2,"prePolishPrompt":"rain","materialStatus":"3","resources":null},
    5,
    {"id":"h3","originalPrompt":null}]}})";
// The first record has both prompts and shows 雨, the original one; the second has only the
// polished one and shows rain; the third has neither. A song without a prompt gets the title
// 未命名音乐. {origin} stands where a relative path was made absolute, while an empty URL stays empty.
const QString kPageLines = QString::fromUtf8(
    "t1/11/雨[1|a1|t1|SUCCESS|Song|{origin}/m/1.mp3|{origin}/m/1.jpg|la|C,"
    "2||t1|SUCCESS|未命名音乐||||C]; "
    "2//rain[]; "
    "/h3/[]");
const QString kPageTarget = QStringLiteral(
    "GET /api/admin/aiMusic/page?current=1&size=50&materialType=MUSIC&excludeFolder=true");

// Each entry tests where a field comes from. In the first, the values inside lyrics win over the
// outer ones: inner over outer, 歌 over p, /l.mp3 over /o.mp3. In the second, lyrics is a string,
// so the title and audio id come from the outer object, but the outer lyricText is not used. The
// null and the [1] are skipped.
const char* kTask = R"({"code":0,"data":[
    {"id":1,"taskId":"t1","materialStatus":"FAILED","prompt":"p","originalUrl":"/o.mp3","localUrl":"/o.jpg",
     "audioId":"outer","lyrics":{"title":"歌","audioUrl":"/l.mp3","imageUrl":"/l.jpg","audioId":"inner","lyricText":"词"}},
    {"id":2,"materialStatus":"success","lyrics":"text lyrics","prompt":"p2","audioId":"a2","lyricText":"ignored"},
    null, [1],
    {"id":3,"materialStatus":3,"lyrics":{"title":null},"originalUrl":"https:\/\/cdn.example.test/x.mp3"},
    {"id":4,"materialStatus":"1","lyrics":{"audioId":null}}]})";
// Entries 1 and 3 have an audio URL next to the statuses FAILED and 3, and count as completed and
// failed at once. Entry 2 is completed through a lower-case "success" without any URL. Entry 4,
// with status 1 and no URL, is neither. Entry 3 also falls back to its outer originalUrl, which is
// already absolute and stays unchanged.
const QString kTaskLines = QString::fromUtf8(
    "1|inner|t1|FAILED|歌|{origin}/l.mp3|{origin}/l.jpg|词|CF; "
    "2|a2||success|p2||||C; "
    "3|||3|未命名音乐|https://cdn.example.test/x.mp3|||CF; "
    "4|||1|未命名音乐||||-");

}  // namespace

class TestMusicApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The path column holds decoded paths and the request line escaped ones, so the id t/1 appears
    // as t/1 in one and t%2F1 in the other.
    void operations_data() {
        addExchangeColumns();
        const QString page = QStringLiteral("/aiMusic/page");
        QTest::newRow("page") << "page"
                              << "GET" << page << 200 << QByteArray(kPage) << kPageTarget << ""
                              << kPageLines;
        // Null records count as an empty page; the next row shows that an object in the same place
        // is an error.
        QTest::newRow("page without records")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":null}})")
            << kPageTarget << ""
            << "";
        QTest::newRow("page records not list")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":{"records":{}}})")
            << kPageTarget << ""
            << "FormatException: Expected music page records to be a JSON array.";
        // One record with malformed resources fails the whole page, whereas a record that is no
        // object is merely skipped.
        QTest::newRow("page resources not list")
            << "page"
            << "GET" << page << 200
            << QByteArray(R"({"code":0,"data":{"records":[{"taskId":"t","resources":"none"}]}})")
            << kPageTarget << ""
            << "FormatException: Expected music history resources to be a JSON array.";
        QTest::newRow("page not object")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":0,"data":[]})") << kPageTarget << ""
            << "FormatException: Expected music page to be a JSON object.";
        QTest::newRow("page envelope failure")
            << "page"
            << "GET" << page << 200 << QByteArray(R"({"code":500,"msg":"boom"})") << kPageTarget
            << ""
            << "ApiException: boom";
        QTest::newRow("page http 500")
            << "page"
            << "GET" << page << 500 << QByteArray("") << kPageTarget << ""
            << "ApiException (HTTP 500): Backend request failed (HTTP 500)";

        const QString task = QStringLiteral("/aiMusic/task/t/1");
        const QString taskTarget = QStringLiteral("GET /api/admin/aiMusic/task/t%2F1");
        QTest::newRow("task poll")
            << "task"
            << "GET" << task << 200 << QByteArray(kTask) << taskTarget << "" << kTaskLines;
        QTest::newRow("task not array")
            << "task"
            << "GET" << task << 200 << QByteArray(R"({"code":0,"data":{"songs":[]}})") << taskTarget
            << ""
            << "FormatException: Expected music task to be a JSON array.";
        // Percent-encoding leaves dots as they are, so ".." would remain a parent-directory step
        // in the path. The id must be refused before sending, hence the empty request line.
        QTest::newRow("task dot dot refused")
            << "task dots"
            << "GET"
            << "/aiMusic/task/.." << 200 << QByteArray("{}") << ""
            << ""
            << "FormatException: Invalid identifier in request path: ..";

        const QString generate = QStringLiteral("/aiMusic/generate");
        const QString generateTarget = QStringLiteral("POST /api/admin/aiMusic/generate");
        // Title, style, voice and polish prompt are unset and must be absent, not null. The
        // numeric reply 12345 is returned as text.
        QTest::newRow("generate sends six keys")
            << "generate bare"
            << "POST" << generate << 200 << QByteArray(R"({"code":0,"data":12345})")
            << generateTarget
            << QString::fromUtf8(
                   R"({"prompt":"雨天","customMode":false,"instrumental":false,"styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65})")
            << "[12345]";
        // Blanks survive in both directions: in the prompt and title sent, and in the returned id
        // " t-9 ".
        QTest::newRow("generate sends every key in order, untrimmed")
            << "generate full"
            << "POST" << generate << 200 << QByteArray(R"({"code":0,"data":" t-9 "})")
            << generateTarget
            << QString::fromUtf8(
                   R"({"prompt":" 雨天 ","customMode":true,"instrumental":false,"title":" T ","style":"jazz","vocalGender":"f","styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65,"prePolishPrompt":"下雨"})")
            << "[ t-9 ]";
        // The null payload also shows that a missing id gives an empty string instead of an
        // exception.
        QTest::newRow("generate leaves out an empty polish prompt")
            << "generate empty polish"
            << "POST" << generate << 200 << QByteArray(R"({"code":0,"data":null})")
            << generateTarget
            << R"({"prompt":"p","customMode":false,"instrumental":false,"styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65})"
            << "[]";
        QTest::newRow("generate refused")
            << "generate bare"
            << "POST" << generate << 200 << QByteArray(R"({"code":429,"msg":"busy"})")
            << generateTarget
            << QString::fromUtf8(
                   R"({"prompt":"雨天","customMode":false,"instrumental":false,"styleWeight":0.65,"weirdnessConstraint":0.65,"audioWeight":0.65})")
            << "ApiException: busy";

        const QString extend = QStringLiteral("/aiMusic/extend");
        const QString extendTarget = QStringLiteral("POST /api/admin/aiMusic/extend");
        // Unlike generate, extend trims the returned id: " t-2 " becomes t-2.
        QTest::newRow("extend with its own parameters")
            << "extend bare"
            << "POST" << extend << 200 << QByteArray(R"({"code":0,"data":" t-2 "})") << extendTarget
            << R"({"audioId":"a1","defaultParamFlag":true})"
            << "[t-2]";
        QTest::newRow("extend with every key trimmed")
            << "extend full"
            << "POST" << extend << 200 << QByteArray(R"({"code":0,"data":7})") << extendTarget
            << QString::fromUtf8(
                   R"({"audioId":"a1","defaultParamFlag":false,"prompt":"更长","continueAt":42,"style":"rock","title":"II"})")
            << "[7]";
        // The reply has no data key at all, which yields an empty id just as a null payload does
        // for generate.
        QTest::newRow("extend leaves out blank style and title")
            << "extend blank style"
            << "POST" << extend << 200 << QByteArray(R"({"code":0})") << extendTarget
            << R"({"audioId":"a1","defaultParamFlag":false,"prompt":"x","continueAt":0})"
            << "[]";

        // In the raw string, \n is a JSON escape, so the decoded id ends in a real line break that
        // must be trimmed along with the leading blanks.
        QTest::newRow("vocal remove")
            << "vocalRemove"
            << "POST"
            << "/aiMusic/vocal-remove" << 200 << QByteArray(R"({"code":0,"data":"  v-1\n"})")
            << "POST /api/admin/aiMusic/vocal-remove"
            << R"({"taskId":"t1","audioId":"a1","type":"split_stem"})"
            << "[v-1]";
        QTest::newRow("vocal remove http 400")
            << "vocalRemove"
            << "POST"
            << "/aiMusic/vocal-remove" << 400 << QByteArray(R"({"msg":"bad"})")
            << "POST /api/admin/aiMusic/vocal-remove"
            << R"({"taskId":"t1","audioId":"a1","type":"split_stem"})"
            << "ApiException (HTTP 400): bad";
        // This is a POST whose parameters travel in the query, with taskId before audioId.
        QTest::newRow("video sends the ids in the query and no body")
            << "video"
            << "POST"
            << "/aiMusic/video" << 200 << QByteArray(R"({"code":0,"data":" mv-1 "})")
            << "POST /api/admin/aiMusic/video?taskId=t%261&audioId=a+1"
            << ""
            << "[mv-1]";
        QTest::newRow("delete") << "delete"
                                << "DELETE"
                                << "/aiMusic/r/1" << 200 << QByteArray(R"({"code":0})")
                                << "DELETE /api/admin/aiMusic/r%2F1"
                                << ""
                                << "done";
        QTest::newRow("delete refused")
            << "delete"
            << "DELETE"
            << "/aiMusic/r/1" << 200 << QByteArray(R"({"code":1,"msg":"no"})")
            << "DELETE /api/admin/aiMusic/r%2F1"
            << ""
            << "ApiException: no";
    }
    // Runs once per row on a fresh fixture. The reply is registered before the request can go out,
    // and declaring the fixture first keeps the client alive for as long as the API object that
    // uses it.
    void operations() {
        QFETCH(QString, op);
        LibraryFixture f;
        answerRow(f.server);
        MusicApi api(f.client);
        checkExchange(f.server, outcomeOf(call(&api, op), [](QString s) { return s; }));
    }
};

// A core application is enough for the event loop, and the moc include has to stay below the class
// it was generated from.
QTEST_GUILESS_MAIN(TestMusicApi)
#include "tst_musicapi.moc"
