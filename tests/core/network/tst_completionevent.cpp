/*
 * Checks that a completion event is read the same way by two routes: from a parsed JSON value, and
 * straight from the text by a reader that collects outcomes. Each table row is fed to both and the
 * results are compared with each other as well as with the expected text. A small formatter turns
 * a record into one line, so that a row can state a whole event briefly. Broken texts, wrongly
 * shaped lists and repeated members get rows of their own, since those are the places where a
 * streaming reader can most easily drift from the parsed value.
 */
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/dto/CompletionEvent.h"

#include <QTest>

using namespace vorlane;

namespace {

// The fields that differ from an empty event, in declaration order.
QString summary(const CompletionEvent& e) {
    QStringList out;
    // An absent optional prints nothing, but one that holds an empty text prints "name=", so the
    // two cases stay distinct in the expected strings.
    auto opt = [&](const char* name, const std::optional<QString>& v) {
        if (v) out << QStringLiteral("%1=%2").arg(QLatin1String(name), *v);
    };
    if (!e.message.isEmpty()) out << "message=" + e.message;
    opt("reasoning", e.reasoningContent);
    opt("key", e.messageKey);
    if (e.finish) out << "finish";
    if (e.replaceAll) out << "replaceAll";
    if (!e.answerImages.isEmpty()) out << "images=" + QStringList(e.answerImages).join(',');
    if (!e.similarQuestions.isEmpty())
        out << "similar=" + QStringList(e.similarQuestions).join(',');
    for (const auto& l : e.extLinks) out << QStringLiteral("link=%1>%2").arg(l.name, l.url);
    opt("memory", e.memoryUpdated);
    opt("routed", e.routedAdvisorCode);
    // Prints all five parts once there is any activity, so unset ones show as gaps: percent 40
    // alone gives "tool=///40/".
    if (e.toolActivity) {
        const auto& t = *e.toolActivity;
        out << QStringLiteral("tool=%1/%2/%3/%4/%5")
                   .arg(t.tool, t.label, t.phase)
                   .arg(t.percent)
                   .arg(t.error);
    }
    opt("form", e.confirmForm);
    opt("function", e.functionName);
    opt("path", e.path);
    opt("chart", e.chartId);
    opt("chartType", e.chartType);
    opt("syntax", e.infographicSyntax);
    opt("status", e.infographicStatus);
    if (e.exportTask) {
        const auto& x = *e.exportTask;
        out << QStringLiteral("export=%1/%2/%3/%4/%5/%6")
                   .arg(x.exportId, x.name, x.url, x.status)
                   .arg(x.fileSize)
                   .arg(x.errorMessage);
    }
    return out.join(QStringLiteral("; "));
}

}  // namespace

class TestCompletionEvent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "{}"
                               << "";
        QTest::newRow("message not trimmed") << R"({"message":" a ","finish":true})"
                                             << "message= a ; finish";
        QTest::newRow("null message") << R"({"message":null,"reasoningContent":"r"})"
                                      << "reasoning=r";
        // Flags need the JSON value true; the text "true" and the number 1 leave them unset.
        QTest::newRow("flags only for true") << R"({"finish":"true","replaceAll":1})"
                                             << "";
        // 12345678901234567 is above 2^53, so it would lose digits if it went through a double. It
        // has to stay an integer on its way to text.
        QTest::newRow("number text forms")
            << R"({"message":5,"messageKey":1.5,"chartId":12345678901234567})"
            << "message=5; key=1.5; chart=12345678901234567";
        // The older list is used when answerImages is null. The next two rows show that an empty
        // array, or even a value of the wrong type, blocks that fallback and gives no images.
        QTest::newRow("images fallback") << R"({"answerImages":null,"images":["a"]})"
                                         << "images=a";
        QTest::newRow("empty answerImages wins") << R"({"answerImages":[],"images":["a"]})"
                                                 << "";
        QTest::newRow("answerImages not an array") << R"({"answerImages":"x","images":["a"]})"
                                                   << "";
        // Traced: " u1 " is trimmed to u1, the second u1 is dropped as a duplicate, the object
        // gives u2, {"other":1} gives nothing, the null url falls through to imageUrl u3, and the
        // number 7 becomes text.
        QTest::newRow("image rule")
            << R"({"images":[" u1 ","u1",{"originalUrl":"u2"},{"other":1},{"url":null,"imageUrl":"u3"},7]})"
            << "images=u1,u2,u3,7";
        // Null, empty and missing texts are dropped, but a single blank is kept because these
        // texts are not trimmed, unlike images. That is why the expected string ends in ", ".
        QTest::newRow("similar questions")
            << R"({"similarQuestions":[{"text":"q1"},{"text":null},"",3,{"x":1}," "]})"
            << "similar=q1,3, ";
        // The number 5 is skipped, while an empty object still counts as a link with empty name
        // and url.
        QTest::newRow("links") << R"({"extLinks":[{"name":"n","url":"u"},5,{}]})"
                               << "link=n>u; link=>";
        QTest::newRow("percent only") << R"({"statusEvent":{"percent":40}})"
                                      << "tool=///40/";
        // A percent given as text is converted, and the function name fills in for a tool that no
        // tool object names.
        QTest::newRow("tool falls back to function")
            << R"({"statusEvent":{"percent":"40"},"functionName":"f"})"
            << "tool=f///40/; function=f";
        QTest::newRow("empty tool objects") << R"({"statusEvent":{},"toolInfo":{},"claudeInfo":{}})"
                                            << "";
        QTest::newRow("non-object tool members") << R"({"statusEvent":"x","toolInfo":[1]})"
                                                 << "";
        // Each part is looked up on its own across the three objects: the null tool falls to the
        // name in toolInfo, the phase comes from the status in claudeInfo, and the fraction 45.5
        // is no valid percent and leaves 0.
        QTest::newRow("tool fallbacks")
            << R"({"statusEvent":{"tool":null,"label":""},"toolInfo":{"name":"search"},"claudeInfo":{"status":"run","percent":45.5,"error":"e"}})"
            << "tool=search//run/0/e";
        // Even 45.0 leaves 0, since what counts is how the number is written and not whether its
        // value is whole.
        QTest::newRow("fraction percent") << R"({"claudeInfo":{"percent":45.0,"phase":"p"}})"
                                          << "tool=//p/0/";
        // The status is put in upper case, the numeric id becomes text and the size "12" becomes
        // the number 12.
        QTest::newRow("export task")
            << R"({"exportTask":{"exportId":9,"fileName":"r.docx","fileUrl":"/f/r.docx","status":"done","fileSize":"12"}})"
            << "export=9/r.docx//f/r.docx/DONE/12/";
        // "name" beats "fileName", and an empty "url" still beats "fileUrl" because it is present.
        // The fractional size 1.5 leaves 0.
        QTest::newRow("export task wins over names")
            << R"({"exportTask":{"name":"a","fileName":"b","url":"","fileUrl":"c","fileSize":1.5}})"
            << "export=/a///0/";
        QTest::newRow("export task not an object") << R"({"exportTask":"x"})"
                                                   << "";
        QTest::newRow("other fields")
            << R"({"memoryUpdated":"m","routedAdvisorCode":"r","confirmForm":"{}","path":"/p","chartType":"bar","infographicSyntax":"s","infographicStatus":"done"})"
            << "memory=m; routed=r; form={}; path=/p; chartType=bar; syntax=s; status=done";
        // A streaming reader meets both copies, so the later one must overwrite what the earlier
        // one set: finish goes back to false, and the object in chartId gives way to 2.
        QTest::newRow("last of repeated members")
            << R"({"message":"a","finish":true,"message":"b","finish":false,"chartId":{"x":1},"chartId":2})"
            << "message=b; chart=2";
        // A later null has to undo the earlier list, after which the fallback to "images" applies
        // again.
        QTest::newRow("repeated member back to null")
            << R"({"answerImages":["a"],"images":["b"],"answerImages":null,"memoryUpdated":"m","memoryUpdated":null})"
            << "images=b";
        // The wrong shape must not fail the event as soon as it is met, since a later copy can
        // replace it. The reader can judge only once the object has ended.
        QTest::newRow("repeated list of the wrong shape made right")
            << R"({"extLinks":"x","extLinks":[{"name":"n"}]})"
            << "link=n>";
        // Objects and arrays in text fields are written back as JSON. The repeated "b" keeps its
        // first place but takes its last value, so it precedes "a" with "x".
        QTest::newRow("collections as text")
            << R"({"message":{"b":[1,2.5,{"c":null}],"a":true,"b":"x"},"confirmForm":[{"k":"v"},1E15]})"
            << R"(message={"b":"x","a":true}; form=[{"k":"v"},1000000000000000.0])";
        // The inner "message" and "finish" belong to nested values and must not leak into the
        // event, which a reader that ignores depth would let happen.
        QTest::newRow("escapes and other members passed over")
            << "{\"other\":{\"message\":\"no\",\"finish\":true},\"message\":\"\\u6cd5\\\"\\\\\\n\","
               "\"x\":[{\"message\":\"no\"}],\"path\":\"p\"}"
            << "message=法\"\\\n; path=p";
        // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but no signed
        // one, and -0.0 must keep its sign.
        QTest::newRow("numbers of every kind as text")
            << R"({"message":-0.0,"reasoningContent":18446744073709551615,"messageKey":-5,"chartType":false,"path":0.65})"
            << "message=-0.0; reasoning=18446744073709551615; key=-5; path=0.65; chartType=false";
        // The second statusEvent is no object, so the tool "a" from the first is forgotten and the
        // function name 1 is used. claudeInfo goes the other way, from 5 to an object whose last
        // phase wins.
        QTest::newRow("tool members given twice")
            << R"({"statusEvent":{"tool":"a"},"statusEvent":"x","claudeInfo":5,"claudeInfo":{"phase":"p","phase":"q"},"functionName":1})"
            << "tool=1//q/0/; function=1";
    }
    // The record from the parsed value and the one read straight from the parser agree.
    void parse() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto v = boost::json::parse(json.toStdString());
        const CompletionEvent fromValue = CompletionEvent::fromJson(v.as_object());
        QCOMPARE(summary(fromValue), expected);
        CompletionEventReader reader;
        QVERIFY(reader.read(json.toStdString()));
        QCOMPARE(reader.outcomes().size(), std::size_t(1));
        // The failure is checked first because the event is dereferenced below and a failed
        // outcome holds none.
        QVERIFY(!reader.outcomes()[0].failure);
        QCOMPARE(summary(*reader.outcomes()[0].event), expected);
        // The summary leaves out fields that look like those of an empty event, so the two records
        // are compared directly too.
        QVERIFY(*reader.outcomes()[0].event == fromValue);
    }

    // What one event text gives: "x" stands for an event that fails, "-" for a text that is not
    // JSON.
    void readerTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("object") << QByteArray(R"( {"message":"a"} )") << QStringList{"a"};
        // Only the objects directly inside the top array are events; the one in the nested array
        // is passed over, like the scalars.
        QTest::newRow("array of events")
            << QByteArray(
                   R"([{"message":"a"},3,[{"message":"no"}],"s",null,{"message":"b","other":[{}]}])")
            << QStringList{"a", "b"};
        // A wrongly shaped event takes its own place in the order and does not stop those after
        // it.
        QTest::newRow("failure in order")
            << QByteArray(R"([{"message":"a"},{"similarQuestions":1},{"message":"b"}])")
            << QStringList{"a", "x", "b"};
        QTest::newRow("top-level scalar") << QByteArray("42") << QStringList{};
        QTest::newRow("top-level string") << QByteArray(R"("message")") << QStringList{};
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
        // The text counts as a whole: the good event before the stray "x" is discarded as well.
        QTest::newRow("not JSON after an event")
            << QByteArray(R"({"message":"a"} x)") << QStringList{"-"};
        QTest::newRow("two values")
            << QByteArray(R"({"message":"a"}{"message":"b"})") << QStringList{"-"};
        QTest::newRow("cut") << QByteArray(R"([{"message":"a"},{"message":)") << QStringList{"-"};
        QTest::newRow("empty") << QByteArray() << QStringList{"-"};
        // The bad byte sits in a member no field uses, yet it makes the whole text invalid.
        QTest::newRow("bad UTF-8 in a member passed over")
            << QByteArray("{\"message\":\"a\",\"o\":\"\xff\"}") << QStringList{"-"};
        // 500 arrays inside the object pass and 600 in the next row do not, so the depth limit
        // lies somewhere between. Both texts are well formed apart from their depth.
        QTest::newRow("nesting within the limit")
            << "{\"o\":" + QByteArray("[").repeated(500) + QByteArray("]").repeated(500) +
                   ",\"message\":\"a\"}"
            << QStringList{"a"};
        QTest::newRow("nesting past the limit")
            << "{\"o\":" + QByteArray("[").repeated(600) + QByteArray("]").repeated(600) + "}"
            << QStringList{"-"};
    }
    void readerTexts() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, events);
        const std::string bytes = text.toStdString();
        // One reader is used for two texts, first for one that breaks off after a complete event.
        // If read() did not clear its state, "before" would show up in the results below.
        CompletionEventReader reader;
        // A text that failed half way leaves nothing behind.
        QVERIFY(!reader.read(R"([{"message":"before"},{"message":)"));
        QStringList got;
        if (!reader.read(bytes)) {
            got << "-";
            QVERIFY(reader.outcomes().empty());
        }
        for (const auto& o : reader.outcomes()) {
            if (o.failure) {
                // An outcome holds either a failure or an event, not both.
                QVERIFY(!o.event);
                try {
                    std::rethrow_exception(o.failure);
                } catch (const FormatException& e) {
                    QCOMPARE(e.message(),
                             QStringLiteral("Expected similarQuestions to be a JSON array."));
                }
                got << "x";
            } else {
                got << o.event->message;
            }
        }
        QCOMPARE(got, events);
        // The same as the records of the parsed value.
        QStringList fromValue{"-"};
        // A text that does not parse leaves the "-" in place, matching what a failed read gives
        // above.
        if (const auto v = json::tryParse(bytes)) {
            fromValue.clear();
            // Applies the reader's rules to a parsed value: what is no object is skipped, and a
            // wrong shape becomes "x" without ending the loop.
            auto one = [&](const boost::json::value& e) {
                if (!e.is_object()) return;
                try {
                    fromValue << CompletionEvent::fromJson(e.get_object()).message;
                } catch (const FormatException&) {
                    fromValue << "x";
                }
            };
            if (v->is_array()) {
                for (const auto& e : v->get_array()) one(e);
            } else {
                one(*v);
            }
        }
        QCOMPARE(got, fromValue);
    }

    // These two lists fail the event when they have the wrong shape, whereas answerImages,
    // exportTask and the tool objects of the wrong type are ignored.
    void listsOfWrongShapeFail_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("similar") << R"({"similarQuestions":"q"})"
                                 << "Expected similarQuestions to be a JSON array.";
        QTest::newRow("links") << R"({"extLinks":{}})"
                               << "Expected extLinks to be a JSON array.";
    }
    void listsOfWrongShapeFail() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        try {
            CompletionEvent::fromJson(boost::json::parse(json.toStdString()).as_object());
            QFAIL("no error");
        } catch (const FormatException& e) {
            QCOMPARE(e.message(), error);
        }
        // null lists are fine
        QVERIFY(CompletionEvent::fromJson(boost::json::parse(R"({"extLinks":null})").as_object())
                    .extLinks.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCompletionEvent)
#include "tst_completionevent.moc"
