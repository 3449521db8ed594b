/*
 * Checks the plain chat records by value: how an attachment, a message, a session and a tool
 * activity derive answers from their fields, and how copyWith produces a changed copy. The tests
 * build records directly, with no controller or repository, so no state passes from one test to
 * the next. Table tests come in pairs: Qt Test calls the function ending in _data first, then runs
 * its partner once for each row. The copy tests start from a message filled in by fullMessage, so
 * that a field lost in copying shows up as an inequality.
 */
#include "features/chat/domain/ChatAttachment.h"
#include "features/chat/domain/ChatMessage.h"
#include "features/chat/domain/ChatSession.h"
#include "features/chat/domain/ChatToolActivity.h"

#include <QTest>

using namespace vorlane;

namespace {

// Gives the optional fields and the lists a value, because a field left at its default would
// compare equal even if copyWith dropped it. functionSubmitted is not set here and so stays false,
// which lets a later test turn it on and see the difference. A new field of ChatMessage should get
// a value here too, or the copy tests will not notice when it is lost.
ChatMessage fullMessage() {
    ChatMessage m;
    m.id = QStringLiteral("assistant-3");
    m.role = MessageRole::assistant;
    m.content = QStringLiteral("答案");
    m.phase = MessagePhase::streaming;
    ChatAttachment doc;
    doc.id = QStringLiteral("export-1");
    doc.name = QStringLiteral("a.docx");
    m.attachments = {doc};
    m.reasoningContent = QStringLiteral("想");
    m.sources = {ChatSourceLink{QStringLiteral("n"), QStringLiteral("https://x.test/")}};
    m.answerImages = {QStringLiteral("https://x.test/a.png")};
    m.similarQuestions = {QStringLiteral("再问")};
    m.memoryUpdated = QStringLiteral("记住了");
    m.recordId = QStringLiteral("r1");
    m.toolActivities = {ChatToolActivity{QStringLiteral("search"), QStringLiteral("搜索"),
                                         QStringLiteral("running"), 40, std::nullopt}};
    m.confirmForm = QStringLiteral("{}");
    m.functionName = QStringLiteral("f");
    m.chartId = QStringLiteral("c1");
    m.chartType = QStringLiteral("bar");
    m.infographicSyntax = QStringLiteral("infographic list");
    m.infographicStatus = QStringLiteral("done");
    return m;
}

}  // namespace

class TestChatRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The extension is what follows the last dot, in lower case: "a.tar.GZ" gives "gz", not
    // "tar.gz". A leading dot counts like any other, so ".md" gives "md", while a name with no dot
    // or with nothing after it gives an empty text.
    void extension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case") << QStringLiteral("Report.DOCX") << QStringLiteral("docx");
        QTest::newRow("dot first") << QStringLiteral(".md") << QStringLiteral("md");
        QTest::newRow("no dot") << QStringLiteral("README") << QString();
        QTest::newRow("ends in dot") << QStringLiteral("notes.") << QString();
        QTest::newRow("two dots") << QStringLiteral("a.tar.GZ") << QStringLiteral("gz");
        QTest::newRow("chinese") << QStringLiteral("方案.Pdf") << QStringLiteral("pdf");
    }
    void extension() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        ChatAttachment a;
        a.name = name;
        QCOMPARE(a.extension(), extension);
    }

    // The rows fix the order of the decisions. Status comes first: PENDING, GENERATING and FAILED
    // keep an attachment from being ready even when it has a path and a url. Otherwise it is ready
    // if it has a non-empty path or url.
    void attachmentState_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");  // "<none>" for absent
        QTest::addColumn<bool>("generating");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("ready");
        // The marker keeps an absent url apart from an empty one, which a plain QString column
        // could not do clearly. Both must lead to the same result: a finished attachment without a
        // path is not ready in either case.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("picked file")
            << QString() << QStringLiteral("/tmp/a.txt") << none << false << false << true;
        QTest::newRow("finished without address")
            << QStringLiteral("SUCCESS") << QString() << none << false << false << false;
        QTest::newRow("finished with empty url")
            << QStringLiteral("SUCCESS") << QString() << QString() << false << false << false;
        QTest::newRow("finished with url")
            << QStringLiteral("SUCCESS") << QString() << QStringLiteral("https://x.test/a") << false
            << false << true;
        QTest::newRow("failed with address")
            << QStringLiteral("FAILED") << QStringLiteral("/p")
            << QStringLiteral("https://x.test/a") << false << true << false;
        QTest::newRow("pending") << QStringLiteral("PENDING") << QStringLiteral("/p")
                                 << QStringLiteral("https://x.test/a") << true << false << false;
        QTest::newRow("generating")
            << QStringLiteral("GENERATING") << QString() << none << true << false << false;
        // Status is matched by exact case. The text "pending" is not the PENDING state, so the
        // path alone makes this attachment ready.
        QTest::newRow("lower case pending is finished")
            << QStringLiteral("pending") << QStringLiteral("/p") << none << false << false << true;
    }
    void attachmentState() {
        QFETCH(QString, status);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QFETCH(bool, generating);
        QFETCH(bool, failed);
        QFETCH(bool, ready);
        ChatAttachment a;
        a.status = status;
        a.path = path;
        if (url != u"<none>") a.url = url;
        QCOMPARE(a.generating(), generating);
        QCOMPARE(a.failed(), failed);
        QCOMPARE(a.ready(), ready);
    }

    void newMessageDefaults() {
        ChatMessage m;
        QVERIFY(m.attachments.isEmpty() && m.sources.isEmpty() && m.answerImages.isEmpty());
        QVERIFY(m.similarQuestions.isEmpty() && m.toolActivities.isEmpty());
        QVERIFY(!m.functionSubmitted);
        QVERIFY(!m.reasoningContent && !m.memoryUpdated && !m.recordId && !m.confirmForm);
        QVERIFY(!m.functionName && !m.chartId && !m.chartType && !m.infographicSyntax &&
                !m.infographicStatus);
    }

    // An optional field set to nullopt in the changes means "not given", so copyWith cannot be
    // used to clear such a field. Both spellings of nothing, std::nullopt and {}, are tried.
    void copyWithNothingIsEqual() {
        const ChatMessage m = fullMessage();
        QCOMPARE(m.copyWith(), m);
        // An absent value for an optional field keeps the old value.
        const ChatMessage kept = m.copyWith({.reasoningContent = std::nullopt, .chartId = {}});
        QCOMPARE(kept.reasoningContent, std::optional<QString>(QStringLiteral("想")));
        QCOMPARE(kept.chartId, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(kept, m);
    }

    void copyWithReplacesGivenFields() {
        const ChatMessage m = fullMessage();
        // What counts is whether a value is given, not whether it is empty: the null QString and
        // the empty source list do replace "答案" and the one link. The designated initializers must
        // follow the declaration order of the fields, so a new one has to go in at its place.
        const ChatMessage c = m.copyWith({.content = QString(),
                                          .phase = MessagePhase::stopped,
                                          .sources = QList<ChatSourceLink>{},
                                          .recordId = QStringLiteral("r2"),
                                          .functionSubmitted = true,
                                          .infographicStatus = QStringLiteral("running")});
        QCOMPARE(c.id, m.id);
        QCOMPARE(c.role, m.role);
        QCOMPARE(c.content, QString());
        QCOMPARE(c.phase, MessagePhase::stopped);
        QVERIFY(c.sources.isEmpty());
        QCOMPARE(c.recordId, std::optional<QString>(QStringLiteral("r2")));
        QVERIFY(c.functionSubmitted);
        QCOMPARE(c.infographicStatus, std::optional<QString>(QStringLiteral("running")));
        // Everything else is kept.
        QCOMPARE(c.attachments, m.attachments);
        QCOMPARE(c.toolActivities, m.toolActivities);
        QCOMPARE(c.chartType, m.chartType);
        // Shows that equality looks at the changed fields; without it, the equality checks on
        // copies would prove little.
        QVERIFY(!(c == m));
        QCOMPARE(m.phase, MessagePhase::streaming);  // the original is untouched
    }

    // Only thinking and streaming count as generating. A new phase needs a row here to settle
    // which side it falls on.
    void generatingPhases_data() {
        QTest::addColumn<MessagePhase>("phase");
        QTest::addColumn<bool>("generating");
        QTest::newRow("thinking") << MessagePhase::thinking << true;
        QTest::newRow("streaming") << MessagePhase::streaming << true;
        QTest::newRow("complete") << MessagePhase::complete << false;
        QTest::newRow("failed") << MessagePhase::failed << false;
        QTest::newRow("stopped") << MessagePhase::stopped << false;
    }
    void generatingPhases() {
        QFETCH(MessagePhase, phase);
        QFETCH(bool, generating);
        ChatMessage m;
        m.phase = phase;
        QCOMPARE(m.generating(), generating);
    }

    void sessionCopyWithChanges() {
        ChatSession s;
        s.id = QStringLiteral("c1");
        s.title = QStringLiteral("旧");
        // As with messages, the copy carries the changes and the source keeps its old title.
        // advisorIndex stands for the fields that were not given.
        const ChatSession renamed = s.copyWith(
            {.remoteId = QStringLiteral("42"), .title = QStringLiteral("新"), .pinned = true});
        QCOMPARE(renamed.id, s.id);
        QCOMPARE(renamed.title, QStringLiteral("新"));
        QCOMPARE(renamed.remoteId, std::optional<QString>(QStringLiteral("42")));
        QVERIFY(renamed.pinned);
        QCOMPARE(renamed.advisorIndex, s.advisorIndex);
        QCOMPARE(s.title, QStringLiteral("旧"));
        QVERIFY(!(renamed == s));

        // An absent remote id keeps the old one.
        QCOMPARE(renamed.copyWith({.remoteId = std::nullopt}).remoteId, renamed.remoteId);
    }

    // The tool name wins over the label, and the label serves only when the tool is empty. With
    // neither, the identity is empty, so two such activities cannot be told apart by it.
    void toolIdentity_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("identity");
        QTest::newRow("tool") << QStringLiteral("search") << QStringLiteral("搜索")
                              << QStringLiteral("search");
        QTest::newRow("label only")
            << QString() << QStringLiteral("搜索") << QStringLiteral("搜索");
        QTest::newRow("neither") << QString() << QString() << QString();
    }
    void toolIdentity() {
        QFETCH(QString, tool);
        QFETCH(QString, label);
        QFETCH(QString, identity);
        ChatToolActivity a{tool, label, QString(), 0, std::nullopt};
        QCOMPARE(a.identity(), identity);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include
// below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestChatRecords)
#include "tst_chatrecords.moc"
