#include "core/config/BackendConfig.h"
#include "core/json/Json.h"
#include "core/network/dto/AccountProfileDto.h"
#include "core/network/dto/AgentDto.h"
#include "core/network/dto/AiFunctionResultDto.h"
#include "core/network/dto/AppVersionDto.h"
#include "core/network/dto/ChatAttachmentDto.h"
#include "core/network/dto/DtoFields.h"
#include "core/network/dto/SessionRecordDto.h"
#include "core/network/dto/SessionSummaryDto.h"
#include "support/FakeEndpoints.h"

#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The path in the base address matters to the rows: "/img/ceo.png" resolves against the host
// alone, while "img/a.png" lands below /api/admin. The static local is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const BackendConfig& mediaConfig() {
    static const BackendConfig config = [] {
        BackendConfig c;
        c.apiBaseUrl = QStringLiteral("https://api.example.test/api/admin");
        c.oauthClientId = QStringLiteral("vorlane-client");
        return c;
    }();
    return config;
}

// Requires an object at the top level. A mistyped row ends the run through qFatal, so it can't
// pass for a conversion result. The object is returned by value because parsed dies with this
// call.
boost::json::object parseObject(const QByteArray& text) {
    auto parsed = json::tryParse(std::string_view(text.constData(), std::size_t(text.size())));
    if (!parsed || !parsed->is_object()) qFatal("test input is not a JSON object");
    return parsed->get_object();
}

QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// One line per record kind, fields in their order.
QString summarize(const QString& kind, const boost::json::object& o) {
    // Only the agent and attachment branches use the resolver. A profile avatar or a download
    // address therefore comes out as the backend sent it, such as "/a.png".
    const auto resolve = dto::mediaResolver(mediaConfig());
    QStringList f;
    if (kind == u"profile") {
        const auto p = AccountProfileDto::fromJson(o);
        // displayName() goes last, after the raw fields, so a row shows both the stored texts with
        // their blanks and the name chosen from them.
        f << p.userId << p.username << p.name << p.nickname << p.phone << p.email << p.avatar
          << p.displayName();
    } else if (kind == u"version") {
        const auto v = AppVersionDto::fromJson(o);
        f << yes(v.hasUpdate) << yes(v.forceUpdate) << v.versionName
          << QString::number(v.versionCode) << v.updateDesc << v.downloadUrl
          << QString::number(v.fileSize) << v.md5;
    } else if (kind == u"agent") {
        // The id is kept as text. 9007199254740993 is 2^53 + 1, which a double can't hold, so the
        // row that uses it fails if the id ever passes through floating point.
        const auto a = AgentDto::fromJson(o, resolve);
        f << a.id << a.code << a.name << show(a.avatar) << show(a.emoji) << show(a.content);
    } else if (kind == u"summary") {
        const auto s = SessionSummaryDto::fromJson(o);
        f << s.id << s.conversationId << s.assistantType << s.title << QString::number(s.pinTime)
          << QString::number(s.sortOrder) << show(s.updatedAt);
    } else if (kind == u"record") {
        // extDetails is encoded back to JSON so that nested content can be compared as text. Keys
        // stay in input order: {"b":1,"a":[2]} comes back with b first.
        const auto r = SessionRecordDto::fromJson(o);
        f << r.recordId << r.questionText << r.answerText << r.assistantType
          << QString::fromStdString(json::encode(r.extDetails)) << yes(r.websearchFlag)
          << show(r.createTime);
    } else if (kind == u"attachment") {
        const auto a = ChatAttachmentDto::fromJson(o, resolve);
        f << a.id << a.recordId << a.attachmentType << a.url << a.fileName << yes(a.isImage());
    } else if (kind == u"function") {
        const auto r = AiFunctionResultDto::fromJson(o);
        f << r.message << r.path;
    }
    // An empty field still leaves its bar, so a position between bars always means the same field.
    // Adding a field to a branch means changing the expected text in each row of that kind. A
    // misspelled kind leaves the list empty and gives "", which no row expects.
    return f.join(u'|');
}

// moc misreads raw strings holding a backslash before a quote, two slashes or unbalanced braces:
// JSON inputs write \u0022 and \/\/ instead, or are plain literals.
const char* kDetailsText = R"({"extDetails":"{\u0022chartId\u0022:\u0022c1\u0022}"})";
// The text is valid JSON but holds an array. Details must be an object, so the row expects {}.
const char* kDetailsArrayText = R"({"extDetails":"[1,2]"})";

}  // namespace

// Qt Test runs a slot once for each row that its _data twin adds; the slots without a twin run
// once.
class TestServiceRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:

    // Values in a row must follow the addColumn order and types. Qt Test stores a bare literal as
    // a QString, which is why the JSON inputs are wrapped in QByteArray.
    void records_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");

        // Account profile.
        QTest::newRow("profile from appUser")
            << "profile"
            << QByteArray(
                   R"({"userId":"top","appUser":{"userId":12345678901234567890,"username":"u",
                "name":"N","nickname":" Nick ","phone":138,"email":null,"avatar":"/a.png"}})")
            << "12345678901234567890|u|N| Nick |138||/a.png|Nick";
        // In the row above, the nested userId wins over the outer "top". Here appUser is a text
        // and not an object, so the fields come from the outer level. The name keeps its blanks,
        // while the display name is trimmed to "Ann".
        QTest::newRow("profile appUser text reads top level")
            << "profile" << QByteArray(R"({"appUser":"x","userId":7,"name":"  Ann "})")
            << "7||  Ann |||||Ann";
        // A nickname of blanks is stored as it is but passed over for display. The name comes
        // before the username, so the result is "Bo" and not "b".
        QTest::newRow("profile blank nickname uses name")
            << "profile" << QByteArray(R"({"nickname":"  ","name":" Bo ","username":"b"})")
            << "|b| Bo |  ||||Bo";
        // With no usable nickname, name or username, the display name is a fixed label and never
        // empty.
        QTest::newRow("profile all blank")
            << "profile" << QByteArray(R"({"nickname":" ","email":"\t"})")
            << QString::fromUtf8("||| ||\t||Vorlane用户");
        // Scalars that aren't text are turned into text: true becomes "true" and 1.5 becomes
        // "1.5". The username then serves as the display name, since nickname and name are
        // missing.
        QTest::newRow("profile flags and numbers as text")
            << "profile" << QByteArray(R"({"username":true,"phone":1.5,"email":""})")
            << "|true|||1.5|||true";

        // Update check.
        QTest::newRow("version full")
            << "version"
            << QByteArray(R"({"hasUpdate":true,"forceUpdate":false,"versionName":"1.2.0",
                "versionCode":120,"updateDesc":"fixes","downloadUrl":"/d/app.exe",
                "fileSize":"2048","md5":"ab12"})")
            << "true|false|1.2.0|120|fixes|/d/app.exe|2048|ab12";
        // Flags need a JSON true, so the text "true" and the number 1 both give false. The version
        // code 120.0 is written with a point and reads as 0, while the text " 7 " is trimmed and
        // read as 7. The version name 1.0 keeps its ".0".
        QTest::newRow("version odd values")
            << "version" << QByteArray(R"({"hasUpdate":"true","forceUpdate":1,"versionName":1.0,
                "versionCode":120.0,"fileSize":" 7 ","md5":null})")
            << "false|false|1.0|0|||7|";
        // An empty answer is read as no update, not as an error.
        QTest::newRow("version empty") << "version" << QByteArray("{}") << "false|false||0|||0|";

        // Advisors.
        QTest::newRow("agent resolved avatar")
            << "agent" << QByteArray(R"({"id":9007199254740993,"code":"ceo","name":"CEO",
                "avatar":"/img/ceo.png","emoji":"X","content":""})")
            << "9007199254740993|ceo|CEO|https://api.example.test/img/ceo.png|X|";
        // Without a leading slash the address is put below the whole base path. The base has no
        // slash at its end, so plain URL resolution would drop "admin" and give /api/img/a.png;
        // the row pins that it stays.
        QTest::newRow("agent relative avatar")
            << "agent" << QByteArray(R"({"avatar":"img/a.png"})")
            << "|||https://api.example.test/api/admin/img/a.png|<none>|<none>";
        // Outer blanks go, scheme and host become lower case, and port 443 is dropped because it
        // is the default for https.
        QTest::newRow("agent absolute avatar kept")
            << "agent" << QByteArray(R"({"avatar":" HTTPS:\/\/CDN.example.test:443/a.png "})")
            << "|||https://cdn.example.test/a.png|<none>|<none>";
        QTest::newRow("agent empty avatar has none")
            << "agent" << QByteArray(R"({"avatar":"","emoji":null})") << "|||<none>|<none>|<none>";
        QTest::newRow("agent blank avatar has none")
            << "agent" << QByteArray(R"({"avatar":"   "})") << "|||<none>|<none>|<none>";
        // ",43" is no port number, so the address can't be converted. Only the avatar is lost; the
        // code "c" next to it is still read.
        QTest::newRow("agent bad avatar has none")
            << "agent" << QByteArray("{\"code\":\"c\",\"avatar\":\"https:\\/\\/h:,43\\/y\"}")
            << "|c||<none>|<none>|<none>";

        // Conversation list entries.
        QTest::newRow("summary full")
            << "summary" << QByteArray(R"({"id":42,"conversationId":"c-1","assistantType":"ceo",
                "customName":" Mine ","sessionName":"Other","pinTime":"1714000000000",
                "sortOrder":3,"updateTime":"2024-05-01 10:20:30","createTime":"2023-01-01"})")
            << "42|c-1|ceo|Mine|1714000000000|3|local 2024-05-01T10:20:30.000";
        // A blank customName gives way to sessionName, and the chosen title is trimmed. When both
        // have content, as in the row above, customName wins.
        QTest::newRow("summary title falls to session name")
            << "summary" << QByteArray(R"({"customName":"  ","sessionName":" Plan "})")
            << "|||Plan|0|0|<none>";
        // When neither name has content the title is a fixed label, so a list entry always has
        // something to show.
        QTest::newRow("summary blank titles")
            << "summary" << QByteArray(R"({"customName":null,"sessionName":" \t "})")
            << QString::fromUtf8("|||新会话|0|0|<none>");
        // Both numbers are whole in value, but an exponent or a point makes them floating point in
        // JSON, and the integer reader gives 0 for those.
        QTest::newRow("summary fraction pin time is 0")
            << "summary" << QByteArray(R"({"pinTime":1.714E12,"sortOrder":5.0})")
            << QString::fromUtf8("|||新会话|0|0|<none>");
        // createTime steps in only when updateTime is missing or null. "soon" is present, so it
        // decides, and the entry has no time. The next row shows the null case.
        QTest::newRow("summary bad update time does not fall back")
            << "summary"
            << QByteArray(R"({"updateTime":"soon","createTime":"2024-05-01T10:20:30Z"})")
            << QString::fromUtf8("|||新会话|0|0|<none>");
        QTest::newRow("summary null update time falls back")
            << "summary" << QByteArray(R"({"updateTime":null,"createTime":"2024-05-01T10:20:30Z"})")
            << QString::fromUtf8("|||新会话|0|0|2024-05-01T10:20:30.000Z");

        // History records.
        QTest::newRow("record object details")
            << "record" << QByteArray(R"({"recordId":101,"questionText":"Q","answerText":" A ",
                "assistantType":"ceo","extDetails":{"b":1,"a":[2]},"websearchFlag":true,
                "createTime":"2024-05-01T10:20:30.5+08:00"})")
            << R"(101|Q| A |ceo|{"b":1,"a":[2]}|true|2024-05-01T02:20:30.500Z)";
        // A text in extDetails is parsed as JSON of its own, so the record ends up with the same
        // kind of object as when the backend sends one directly.
        QTest::newRow("record details text")
            << "record" << QByteArray(kDetailsText) << R"(||||{"chartId":"c1"}|false|<none>)";
        QTest::newRow("record details text array")
            << "record" << QByteArray(kDetailsArrayText) << "||||{}|false|<none>";
        // Details that can't be used become an empty object and the rest of the record is still
        // read. The same goes for blank text and for a number in the next two rows.
        QTest::newRow("record details not json")
            << "record" << QByteArray("{\"extDetails\":\"{oops\"}") << "||||{}|false|<none>";
        QTest::newRow("record details blank")
            << "record" << QByteArray(R"({"extDetails":"  "})") << "||||{}|false|<none>";
        QTest::newRow("record details number")
            << "record" << QByteArray(R"({"extDetails":42})") << "||||{}|false|<none>";
        // This flag is read more widely than the update flags: the number 1 counts here, while
        // forceUpdate with 1 gives false.
        QTest::newRow("record web search 1")
            << "record" << QByteArray(R"({"websearchFlag":1})") << "||||{}|true|<none>";
        // The text is trimmed and compared without regard to case, so " TRUE " and "Yes" both
        // count as set.
        QTest::newRow("record web search TRUE text")
            << "record" << QByteArray(R"({"websearchFlag":" TRUE "})") << "||||{}|true|<none>";
        QTest::newRow("record web search Yes")
            << "record" << QByteArray(R"({"websearchFlag":"Yes"})") << "||||{}|true|<none>";
        QTest::newRow("record web search text 1")
            << "record" << QByteArray(R"({"websearchFlag":"1"})") << "||||{}|true|<none>";
        // From here on the values give false: false itself, 0, "no" and null. A missing flag does
        // too, as the detail rows above show.
        QTest::newRow("record web search false")
            << "record" << QByteArray(R"({"websearchFlag":false})") << "||||{}|false|<none>";
        QTest::newRow("record web search 0")
            << "record" << QByteArray(R"({"websearchFlag":0})") << "||||{}|false|<none>";
        QTest::newRow("record web search no")
            << "record" << QByteArray(R"({"websearchFlag":"no"})") << "||||{}|false|<none>";
        QTest::newRow("record web search null")
            << "record" << QByteArray(R"({"websearchFlag":null})") << "||||{}|false|<none>";

        // Attachments.
        QTest::newRow("attachment original url")
            << "attachment" << QByteArray(R"({"id":5,"recordId":"r1","attachmentType":"IMAGE/PNG",
                "localUrl":"","originalUrl":"/files/a.png","fileName":"a.png"})")
            << "5|r1|IMAGE/PNG|https://api.example.test/files/a.png|a.png|true";
        // With both addresses present, localUrl wins. In the row above it is empty, so originalUrl
        // is used instead.
        QTest::newRow("attachment local url first")
            << "attachment"
            << QByteArray(R"({"attachmentType":"file","localUrl":"x/b.pdf","originalUrl":"/o"})")
            << "||file|https://api.example.test/api/admin/x/b.pdf||false";
        // An attachment without an address is still a record; its url is an empty text.
        QTest::newRow("attachment no url") << "attachment" << QByteArray("{}") << "|||||false";

        // Confirmation form answers.
        QTest::newRow("function result")
            << "function" << QByteArray(R"({"message":"ok","path":"/f/x.docx","other":1})")
            << "ok|/f/x.docx";
        // Two empty fields leave a single bar, which differs from the empty text of an unknown
        // kind.
        QTest::newRow("function result empty") << "function" << QByteArray("{}") << "|";
    }
    // The whole line is compared at once, so a failure prints all fields of the record and the
    // place between the bars shows which one is off.
    void records() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(summarize(kind, parseObject(input)), expected);
    }

    // Each input goes through four readers. text gives "" for null and missing, optText keeps
    // those apart from an empty text, integer falls back to 0 and flag to false.
    void fieldRules_data() {
        QTest::addColumn<QByteArray>("input");  // an object; the field is "v"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("optText");
        QTest::addColumn<QString>("integer");
        QTest::addColumn<bool>("flag");
        QTest::newRow("string") << QByteArray(R"({"v":"x y"})") << "x y"
                                << "x y"
                                << "0" << false;
        // text and optText keep the outer blanks, while integer trims before it reads: " 12 "
        // gives 12.
        QTest::newRow("string integer") << QByteArray(R"({"v":" 12 "})") << " 12 "
                                        << " 12 "
                                        << "12" << false;
        QTest::newRow("negative text") << QByteArray(R"({"v":"-3"})") << "-3"
                                       << "-3"
                                       << "-3" << false;
        // The number lies above the signed 64-bit limit of 9223372036854775807. As text it keeps
        // each digit; as an integer it gives 0 and doesn't wrap to a negative value.
        QTest::newRow("big id") << QByteArray(R"({"v":12345678901234567890})")
                                << "12345678901234567890"
                                << "12345678901234567890"
                                << "0" << false;
        QTest::newRow("max int") << QByteArray(R"({"v":9223372036854775807})")
                                 << "9223372036854775807"
                                 << "9223372036854775807"
                                 << "9223372036854775807" << false;
        // The ".0" stays in the text, and a number written with a point isn't taken as an integer
        // even when its value is whole.
        QTest::newRow("whole fraction") << QByteArray(R"({"v":2.0})") << "2.0"
                                        << "2.0"
                                        << "0" << false;
        QTest::newRow("fraction") << QByteArray(R"({"v":0.65})") << "0.65"
                                  << "0.65"
                                  << "0" << false;
        // The text is made from the parsed number and not copied from the input, so 1E3 comes out
        // as "1000.0".
        QTest::newRow("exponent") << QByteArray(R"({"v":1E3})") << "1000.0"
                                  << "1000.0"
                                  << "0" << false;
        QTest::newRow("true") << QByteArray(R"({"v":true})") << "true"
                              << "true"
                              << "0" << true;
        // Only a JSON true sets the flag. The text reads the same as in the row above, but the
        // flag stays false.
        QTest::newRow("true text") << QByteArray(R"({"v":"true"})") << "true"
                                   << "true"
                                   << "0" << false;
        // Null behaves like a missing field in all four readers. The "empty text" row below
        // differs in one column: optText has a value there, and it is "".
        QTest::newRow("null") << QByteArray(R"({"v":null})") << ""
                              << "<none>"
                              << "0" << false;
        QTest::newRow("missing") << QByteArray(R"({"w":1})") << ""
                                 << "<none>"
                                 << "0" << false;
        QTest::newRow("empty text") << QByteArray(R"({"v":""})") << ""
                                    << ""
                                    << "0" << false;
        // The whole text must be a number. "12a" gives 0 and not the 12 at its start.
        QTest::newRow("word") << QByteArray(R"({"v":"12a"})") << "12a"
                              << "12a"
                              << "0" << false;
    }
    void fieldRules() {
        QFETCH(QByteArray, input);
        QFETCH(QString, text);
        QFETCH(QString, optText);
        QFETCH(QString, integer);
        QFETCH(bool, flag);
        const auto o = parseObject(input);
        QCOMPARE(dto::text(o, "v"), text);
        QCOMPARE(show(dto::optText(o, "v")), optText);
        QCOMPARE(QString::number(dto::integer(o, "v")), integer);
        QCOMPARE(dto::flag(o, "v"), flag);
    }

    // The two readers differ in one case: textElse moves on to "b" when "a" is null or missing,
    // and textWhenEmpty does so for an empty "a" as well.
    void fallbacks_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("elseText");
        QTest::addColumn<QString>("whenEmpty");
        QTest::newRow("a set") << QByteArray(R"({"a":"x","b":"y"})") << "x"
                               << "x";
        QTest::newRow("a empty") << QByteArray(R"({"a":"","b":"y"})") << ""
                                 << "y";
        QTest::newRow("a null") << QByteArray(R"({"a":null,"b":"y"})") << "y"
                                << "y";
        // The fallback field follows the same text rules, so the number 7 comes out as "7".
        QTest::newRow("a missing") << QByteArray(R"({"b":7})") << "7"
                                   << "7";
        QTest::newRow("both missing") << QByteArray("{}") << ""
                                      << "";
        // A single blank counts as content for both readers. Fallbacks that pass over blanks, such
        // as the conversation title, need more than these two.
        QTest::newRow("a blank is not empty") << QByteArray(R"({"a":" ","b":"y"})") << " "
                                              << " ";
    }
    void fallbacks() {
        QFETCH(QByteArray, input);
        QFETCH(QString, elseText);
        QFETCH(QString, whenEmpty);
        const auto o = parseObject(input);
        QCOMPARE(dto::textElse(o, "a", "b"), elseText);
        QCOMPARE(dto::textWhenEmpty(o, "a", "b"), whenEmpty);
    }

    // A time without an offset is taken as local and shown with "local" in front; one with an
    // offset is shown in UTC with a Z. The local rows therefore give the same text in whatever
    // time zone the test runs.
    void dates_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space separator")
            << QByteArray(R"({"v":"2024-05-01 10:20:30"})") << "local 2024-05-01T10:20:30.000";
        QTest::newRow("date only")
            << QByteArray(R"({"v":"2024-05-01"})") << "local 2024-05-01T00:00:00.000";
        QTest::newRow("no seconds")
            << QByteArray(R"({"v":"2024-05-01T10:20"})") << "local 2024-05-01T10:20:00.000";
        // Times are held to the millisecond, so .123456 comes out as .123.
        QTest::newRow("fraction") << QByteArray(R"({"v":"2024-05-01T10:20:30.123456"})")
                                  << "local 2024-05-01T10:20:30.123";
        QTest::newRow("utc") << QByteArray(R"({"v":"2024-05-01T10:20:30Z"})")
                             << "2024-05-01T10:20:30.000Z";
        QTest::newRow("offset") << QByteArray(R"({"v":"2024-05-01T10:20:30+08:00"})")
                                << "2024-05-01T02:20:30.000Z";
        // An offset west of UTC is added: 10:20 at -01:30 is 11:50 UTC. Seconds and the colon in
        // the offset may both be left out.
        QTest::newRow("offset without colon")
            << QByteArray(R"({"v":"2024-05-01 10:20-0130"})") << "2024-05-01T11:50:00.000Z";
        // A day that doesn't exist gives no date; it isn't moved on to March 1.
        QTest::newRow("no such day") << QByteArray(R"({"v":"2024-02-30"})") << "<none>";
        QTest::newRow("no such hour") << QByteArray(R"({"v":"2024-05-01 25:00"})") << "<none>";
        QTest::newRow("words") << QByteArray(R"({"v":"yesterday"})") << "<none>";
        // The whole text must match. A readable time followed by anything else is refused.
        QTest::newRow("trailing text")
            << QByteArray(R"({"v":"2024-05-01 10:20:30 x"})") << "<none>";
        QTest::newRow("dot without digits")
            << QByteArray(R"({"v":"2024-05-01 10:20:30."})") << "<none>";
        QTest::newRow("offset too large")
            << QByteArray(R"({"v":"2024-05-01T10:20+24:00"})") << "<none>";
        // An offset of hours alone is accepted: 10:20 at +08 is 02:20 UTC.
        QTest::newRow("offset hours only")
            << QByteArray(R"({"v":"2024-05-01T10:20+08"})") << "2024-05-01T02:20:00.000Z";
        QTest::newRow("empty") << QByteArray(R"({"v":""})") << "<none>";
        // A bare number isn't taken as a point in time, even though pinTime holds numbers of this
        // size.
        QTest::newRow("number") << QByteArray(R"({"v":1714000000000})") << "<none>";
        QTest::newRow("null") << QByteArray(R"({"v":null})") << "<none>";
        QTest::newRow("missing") << QByteArray("{}") << "<none>";
    }
    void dates() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(show(dto::date(parseObject(input), "v")), expected);
    }

    // Both readers get the same address. Where none can be made, mediaUrl gives "" and optMediaUrl
    // gives no value.
    void mediaUrls_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("optUrl");
        QTest::newRow("root path")
            << QByteArray(R"({"v":" /files/a.png "})") << "https://api.example.test/files/a.png"
            << "https://api.example.test/files/a.png";
        // A data address carries its content itself, so it passes through without being joined to
        // the base.
        QTest::newRow("data uri kept")
            << QByteArray(R"({"v":"data:image/png;base64,AA=="})") << "data:image/png;base64,AA=="
            << "data:image/png;base64,AA==";
        QTest::newRow("empty") << QByteArray(R"({"v":""})") << ""
                               << "<none>";
        QTest::newRow("missing") << QByteArray("{}") << ""
                                 << "<none>";
        // An address that does not convert is absent; the record around it stays.
        QTest::newRow("bad port") << QByteArray("{\"v\":\"https:\\/\\/h:,43\\/y\"}") << ""
                                  << "<none>";
        // Text before a colon reads as a scheme, and a scheme can't begin with a digit. The name
        // is refused and not taken as a relative path.
        QTest::newRow("colon before slash") << QByteArray(R"({"v":"12:30.png"})") << ""
                                            << "<none>";
        // The bracket opens an IPv6 host and never closes, so no host can be read.
        QTest::newRow("open bracket") << QByteArray("{\"v\":\"http:\\/\\/[::1\\/a.png\"}") << ""
                                      << "<none>";
    }
    void mediaUrls() {
        QFETCH(QByteArray, input);
        QFETCH(QString, url);
        QFETCH(QString, optUrl);
        const auto o = parseObject(input);
        const auto resolve = dto::mediaResolver(mediaConfig());
        QCOMPARE(dto::mediaUrl(o, "v", resolve), url);
        QCOMPARE(show(dto::optMediaUrl(o, "v", resolve)), optUrl);
    }

    // What the studios take as a task or record id from an answer.
    void wellFormedIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("taken");
        QTest::newRow("number") << "12345" << true;
        // Slash and colon are allowed in an id, so code that puts one into a request path has to
        // escape it.
        QTest::newRow("word with signs") << "job-1_a.b:c/d" << true;
        QTest::newRow("chinese") << "任务七" << true;
        // 256 is the longest length taken. QString counts UTF-16 units, so a character outside the
        // basic plane uses two.
        QTest::newRow("256 units") << QString(256, u'a') << true;
        QTest::newRow("257 units") << QString(257, u'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("inner space") << "job 1" << false;
        // Ids aren't trimmed first: a blank at either end is enough to refuse one.
        QTest::newRow("outer space") << " job-1" << false;
        QTest::newRow("line end") << "job-1\n" << false;
        // The rule covers more than ASCII blanks. This space, the no-break space and the byte
        // order mark are hard to see on screen but would make two ids differ.
        QTest::newRow("ideographic space")
            << QStringLiteral("job") + QChar(0x3000) + QStringLiteral("one") << false;
        QTest::newRow("no-break space")
            << QStringLiteral("job") + QChar(0xa0) + QStringLiteral("one") << false;
        QTest::newRow("byte order mark") << QChar(0xfeff) + QStringLiteral("job") << false;
        // One brace of either kind is enough to refuse, which also keeps a whole JSON answer from
        // being taken as an id.
        QTest::newRow("open brace") << "{job" << false;
        QTest::newRow("close brace") << "job}" << false;
        QTest::newRow("json text") << R"({"taskId":"t-1"})" << false;
        // The nul is added as a QChar because a plain literal would end at it and leave an empty
        // text.
        QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("job") << false;
        QTest::newRow("escape") << QStringLiteral("job") + QChar(0x1b) + QStringLiteral("[0m")
                                << false;
        QTest::newRow("delete") << QStringLiteral("job") + QChar(0x7f) << false;
        // 0x90 lies in the second control range, 0x80 to 0x9f, which a check for codes below 0x20
        // would miss.
        QTest::newRow("c1 control") << QStringLiteral("job") + QChar(0x90) << false;
    }
    void wellFormedIds() {
        QFETCH(QString, id);
        QFETCH(bool, taken);
        QCOMPARE(dto::isWellFormedId(id), taken);
    }

    // Two of the seven entries are objects. They keep their order, and the others are skipped
    // without an error or an empty entry in their place.
    void listsKeepOnlyObjects() {
        const auto list = boost::json::parse(R"([{"id":"a"},5,"x",null,[1],{"id":"b"},true])");
        const auto ids = dto::objectsOf<QString>(
            list.get_array(), [](const boost::json::object& o) { return dto::text(o, "id"); });
        QCOMPARE(ids, (QList<QString>{"a", "b"}));
        QVERIFY(dto::objectsOf<QString>(boost::json::array{}, [](const boost::json::object&) {
                    return QString();
                }).isEmpty());
    }

    // Two separate conversions of one input must be equal. Changing a value inside extDetails must
    // then break that, which shows that the comparison reaches into the nested JSON.
    void recordsCompareByValue() {
        const auto o =
            parseObject(R"({"recordId":"1","extDetails":{"a":1},"createTime":"2024-05-01"})");
        QCOMPARE(SessionRecordDto::fromJson(o), SessionRecordDto::fromJson(o));
        auto changed = SessionRecordDto::fromJson(o);
        changed.extDetails["a"] = 2;
        QVERIFY(!(changed == SessionRecordDto::fromJson(o)));
    }
};

// Runs with a QCoreApplication, so no display is needed. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestServiceRecords)
#include "tst_servicerecords.moc"
