/*
 * Feeds history items to messagesFromHistory and compares the messages that come back with
 * expected lines of text. In the table-driven test a row gives a question, an answer and a JSON
 * payload; the payload is parsed, put in an item with the record id "r1", and show() flattens each
 * resulting message to one string. Because show() prints a part when it is set or differs from the
 * default, a short expected line also proves that nothing else was filled in. A separate test
 * covers a payload flag that must not reach the message.
 */
#include "core/json/Json.h"
#include "features/chat/data/ChatHistoryMapper.h"

#include <QTest>

using namespace vorlane;

namespace {

// The non-default parts of a message, one "key=value" each.
QString show(const ChatMessage& m) {
    QStringList out{
        m.id, m.role == MessageRole::user ? QStringLiteral("user") : QStringLiteral("assistant"),
        QStringLiteral("[") + m.content.toString() + QStringLiteral("]")};
    // No expected line contains these words, so each row also checks that a message from history
    // is complete.
    if (m.phase != MessagePhase::complete) out << QStringLiteral("not complete");
    if (m.recordId) out << QStringLiteral("record=") + *m.recordId;
    for (const auto& a : m.attachments) {
        // The seven strings fill %1 to %7 in one pass, then the size takes the marker left over,
        // %8. An absent url or export id prints "-" and an empty one prints nothing, so
        // "att=/s.docx/file/////0" means that url and export id are both present but empty.
        out << QStringLiteral("att=%1/%2/%3/%4/%5/%6/%7/%8")
                       .arg(a.id, a.name,
                            a.kind == ChatAttachmentKind::image ? QStringLiteral("image")
                                                                : QStringLiteral("file"),
                            a.path, a.url.value_or(QStringLiteral("-")),
                            a.exportId.value_or(QStringLiteral("-")), a.status)
                       .arg(a.fileSize) +
                   (a.errorMessage.isEmpty() ? QString() : QStringLiteral("/") + a.errorMessage);
    }
    // A value that is set but empty still prints its key, as "memory=" does in the links row; one
    // that is not set prints nothing, as with the null infographicStatus.
    const auto opt = [&](const char* key, const std::optional<QString>& v) {
        if (v) out << QString::fromUtf8(key) + u'=' + *v;
    };
    if (m.reasoningContent) out << QStringLiteral("reasoning=") + m.reasoningContent->toString();
    for (const auto& s : m.sources) out << QStringLiteral("link=") + s.name + u'>' + s.url;
    for (const auto& s : m.answerImages) out << QStringLiteral("img=") + s;
    for (const auto& s : m.similarQuestions) out << QStringLiteral("q=") + s;
    opt("memory", m.memoryUpdated);
    opt("form", m.confirmForm);
    opt("function", m.functionName);
    opt("chart", m.chartId);
    opt("chartType", m.chartType);
    opt("info", m.infographicSyntax);
    opt("infoStatus", m.infographicStatus);
    for (const auto& t : m.toolActivities) {
        out << QStringLiteral("tool=%1/%2/%3/%4/%5")
                   .arg(t.tool, t.label, t.phase)
                   .arg(t.percent)
                   .arg(t.error.value_or(QStringLiteral("<none>")));
    }
    if (m.functionSubmitted) out << QStringLiteral("submitted");
    return out.join(u' ');
}

const char* kEmpty = "{}";
// Covers the fallbacks of attachments. The second file has neither id nor name, so its url becomes
// the id and 附件 the name; the bare 7 is skipped. Size "2048" reads as 2048, but 20.5 gives 0. A
// filled export id moves an entry to the assistant; the empty one of s.docx leaves it with the
// user.
const char* kFiles =
    R"({"files":[{"id":"f1","name":"a.pdf","url":"https:\/\/x.test/a.pdf","fileSize":2048},
  {"url":"https:\/\/x.test/b","fileSize":"2048"}, 7,
  {"name":"r.docx","url":"https:\/\/x.test/r.docx","exportId":"e1","status":"pending","fileSize":20.5,"errorMessage":"x"},
  {"name":"s.docx","exportId":""}],
 "images":[{"id":9,"url":"https:\/\/x.test/p.png"},{"exportId":5}]})";
// Links without a url and the plain "x" are dropped, while a link without a name stays. Numbers
// become text (3, 42), the form object becomes its JSON text, and a question may be a string or an
// object with "text"; {"other":1} and "" give none.
const char* kLinks =
    R"({"extLinks":[{"name":"A","url":"https:\/\/a.test"},{"name":"no url"},{"url":"https:\/\/b.test"},"x"],
 "answerImages":["https:\/\/i.test/1.png","/rel.png",3],
 "similarQuestions":["文本",{"text":"对象"},{"other":1},""],
 "reasoningContent":"想法","memoryUpdated":"","confirmForm":{"a":1},"functionName":"fn",
 "chartId":42,"chartType":"bar","infographicSyntax":"infographic x","infographicStatus":null})";
const char* kRunning =
    R"({"statusEvent":{"phase":"running","tool":"search","label":"检索中","percent":40}})";
// The event names no tool, so "t" comes from toolInfo, and the percent given as text must read as
// 30.
const char* kFailed =
    R"({"statusEvent":{"phase":"Step FAILED","label":"出错","percent":"30"},"toolInfo":{"name":"t"}})";
const char* kToolInfo = R"({"toolInfo":{"name":"calc"}})";
const char* kNotObjects =
    R"({"toolInfo":"calc","statusEvent":[1],"extLinks":{"url":"x"},"files":{"url":"x"}})";

}  // namespace

class TestChatHistoryMapper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapping_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("both") << QStringLiteral("问") << QStringLiteral("答") << kEmpty
                              << QStringList{"user-r1 user [问] record=r1",
                                             "assistant-r1 assistant [答] record=r1"};
        // Blanks around the answer survive the mapping, and an empty question makes no user
        // message.
        QTest::newRow("answer only") << QString() << QStringLiteral(" 答 ") << kEmpty
                                     << QStringList{"assistant-r1 assistant [ 答 ] record=r1"};
        QTest::newRow("neither") << QString() << QString() << kEmpty << QStringList{};
        // Two blanks are not empty: the question still makes a message, with its text untrimmed.
        QTest::newRow("blank question") << QStringLiteral("  ") << QString() << kEmpty
                                        << QStringList{"user-r1 user [  ] record=r1"};
        QTest::newRow("files split by export id")
            << QStringLiteral("问") << QStringLiteral("答") << kFiles
            << QStringList{
                   "user-r1 user [问] record=r1 "
                   "att=f1/a.pdf/file/https://x.test/a.pdf/https://x.test/a.pdf/-//2048 "
                   "att=https://x.test/b/附件/file/https://x.test/b/https://x.test/b/-//2048 "
                   "att=/s.docx/file/////0 "
                   "att=9/图片/image/https://x.test/p.png/https://x.test/p.png/-//0",
                   "assistant-r1 assistant [答] record=r1 "
                   "att=https://x.test/r.docx/r.docx/file/https://x.test/r.docx/https://x.test/"
                   "r.docx/e1/PENDING/0/x "
                   "att=/图片/image///5//0"};
        QTest::newRow("links, images, questions, texts")
            << QString() << QStringLiteral("答") << kLinks
            << QStringList{
                   "assistant-r1 assistant [答] record=r1 reasoning=想法 "
                   "link=A>https://a.test link=>https://b.test "
                   "img=https://i.test/1.png img=/rel.png img=3 q=文本 q=对象 memory= "
                   "form={\"a\":1} function=fn chart=42 chartType=bar info=infographic x"};
        // An answer that has text counts as finished, so a tool left at "running", 40 is closed as
        // completed, 100, with the label 分析完成.
        QTest::newRow("running tool on answer with text")
            << QString() << QStringLiteral("答") << kRunning
            << QStringList{
                   "assistant-r1 assistant [答] record=r1 tool=search/分析完成/completed/100/"};
        // Blanks do not count as text here, so the same event keeps its own label, phase and
        // percent.
        QTest::newRow("running tool on answer of blanks")
            << QString() << QStringLiteral("  ") << kRunning
            << QStringList{"assistant-r1 assistant [  ] record=r1 tool=search/检索中/running/40/"};
        // The word "FAILED" inside the phase, in capitals, keeps the tool from being closed as
        // completed although the answer has text.
        QTest::newRow("failed tool keeps its phase")
            << QString() << QStringLiteral("答") << kFailed
            << QStringList{"assistant-r1 assistant [答] record=r1 tool=t/出错/Step FAILED/30/"};
        QTest::newRow("tool info only, with text")
            << QString() << QStringLiteral("答") << kToolInfo
            << QStringList{
                   "assistant-r1 assistant [答] record=r1 tool=calc/分析完成/completed/100/"};
        QTest::newRow("tool info only, without text")
            << QString() << QStringLiteral(" ") << kToolInfo
            << QStringList{"assistant-r1 assistant [ ] record=r1 tool=calc///0/"};
        QTest::newRow("values of the wrong shape")
            << QStringLiteral("问") << QStringLiteral("答") << kNotObjects
            << QStringList{"user-r1 user [问] record=r1", "assistant-r1 assistant [答] record=r1"};
    }
    void mapping() {
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(QString, payload);
        QFETCH(QStringList, messages);
        ChatHistoryItem item;
        item.recordId = QStringLiteral("r1");
        item.question = question;
        item.answer = answer;
        const auto parsed = json::tryParse(payload.toStdString());
        // as_object() below needs an object, so a payload that does not parse or is of another
        // kind ends the row here.
        QVERIFY(parsed && parsed->is_object());
        item.payload = parsed->as_object();
        QStringList got;
        for (const auto& m : messagesFromHistory(item)) got << show(m);
        QCOMPARE(got, messages);
    }

    void historyAnswersAreNotSubmitted() {
        ChatHistoryItem item;
        item.recordId = QStringLiteral("7");
        item.answer = QStringLiteral("表单");
        // The payload claims the form was submitted, and the message must still say it was not.
        // The form is given as a string here and has to arrive unchanged, without a second round
        // of JSON quoting.
        item.payload = boost::json::object{{"confirmForm", "{}"}, {"functionSubmitted", true}};
        const auto messages = messagesFromHistory(item);
        QCOMPARE(messages.size(), 1);
        QVERIFY(!messages.first().functionSubmitted);
        QCOMPARE(messages.first().confirmForm, std::optional<QString>(QStringLiteral("{}")));
        QVERIFY(!messages.first().generating());
    }
};

// The mapper needs no widgets, so the test runs on a core application without a display. The moc
// file has to be included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestChatHistoryMapper)
#include "tst_chathistorymapper.moc"
