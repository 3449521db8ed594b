#include "core/errors/VorlaneError.h"
#include "core/network/dto/CompletionEvent.h"

#include <QTest>

using namespace vorlane;

namespace {

// The fields that differ from an empty event, in declaration order.
QString summary(const CompletionEvent& e) {
    QStringList out;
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
        QTest::newRow("flags only for true") << R"({"finish":"true","replaceAll":1})"
                                             << "";
        QTest::newRow("number text forms")
            << R"({"message":5,"messageKey":1.5,"chartId":12345678901234567})"
            << "message=5; key=1.5; chart=12345678901234567";
        QTest::newRow("images fallback") << R"({"answerImages":null,"images":["a"]})"
                                         << "images=a";
        QTest::newRow("empty answerImages wins") << R"({"answerImages":[],"images":["a"]})"
                                                 << "";
        QTest::newRow("answerImages not an array") << R"({"answerImages":"x","images":["a"]})"
                                                   << "";
        QTest::newRow("image rule")
            << R"({"images":[" u1 ","u1",{"originalUrl":"u2"},{"other":1},{"url":null,"imageUrl":"u3"},7]})"
            << "images=u1,u2,u3,7";
        QTest::newRow("similar questions")
            << R"({"similarQuestions":[{"text":"q1"},{"text":null},"",3,{"x":1}," "]})"
            << "similar=q1,3, ";
        QTest::newRow("links") << R"({"extLinks":[{"name":"n","url":"u"},5,{}]})"
                               << "link=n>u; link=>";
        QTest::newRow("percent only") << R"({"statusEvent":{"percent":40}})"
                                      << "tool=///40/";
        QTest::newRow("tool falls back to function")
            << R"({"statusEvent":{"percent":"40"},"functionName":"f"})"
            << "tool=f///40/; function=f";
        QTest::newRow("empty tool objects") << R"({"statusEvent":{},"toolInfo":{},"claudeInfo":{}})"
                                            << "";
        QTest::newRow("non-object tool members") << R"({"statusEvent":"x","toolInfo":[1]})"
                                                 << "";
        QTest::newRow("tool fallbacks")
            << R"({"statusEvent":{"tool":null,"label":""},"toolInfo":{"name":"search"},"claudeInfo":{"status":"run","percent":45.5,"error":"e"}})"
            << "tool=search//run/0/e";
        QTest::newRow("fraction percent") << R"({"claudeInfo":{"percent":45.0,"phase":"p"}})"
                                          << "tool=//p/0/";
        QTest::newRow("export task")
            << R"({"exportTask":{"exportId":9,"fileName":"r.docx","fileUrl":"/f/r.docx","status":"done","fileSize":"12"}})"
            << "export=9/r.docx//f/r.docx/DONE/12/";
        QTest::newRow("export task wins over names")
            << R"({"exportTask":{"name":"a","fileName":"b","url":"","fileUrl":"c","fileSize":1.5}})"
            << "export=/a///0/";
        QTest::newRow("export task not an object") << R"({"exportTask":"x"})"
                                                   << "";
        QTest::newRow("other fields")
            << R"({"memoryUpdated":"m","routedAdvisorCode":"r","confirmForm":"{}","path":"/p","chartType":"bar","infographicSyntax":"s","infographicStatus":"done"})"
            << "memory=m; routed=r; form={}; path=/p; chartType=bar; syntax=s; status=done";
    }
    void parse() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto v = boost::json::parse(json.toStdString());
        QCOMPARE(summary(CompletionEvent::fromJson(v.as_object())), expected);
    }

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
