/*
 * Checks how streamed reply chunks are folded one at a time into an assistant message, and how the
 * text type ChatText behaves when it is copied and then appended to. Small builders make chunks
 * that carry just the fields a case needs. The data table pairs a chunk list with the expected
 * message fields, and the fold test runs the list through foldChunk in order, feeding each result
 * into the next call. Separate tests cover the optional fields that must outlive later chunks, and
 * text copies that must not see each other's appends.
 */
#include "features/chat/domain/ChatReplyFold.h"

#include <QTest>

using namespace vorlane;

namespace {

// Starts in the thinking phase so that the streaming phase checked after folding can only come
// from foldChunk.
ChatMessage thinkingAnswer() {
    ChatMessage a;
    a.id = QStringLiteral("assistant-1");
    a.role = MessageRole::assistant;
    a.phase = MessagePhase::thinking;
    return a;
}

ChatReplyChunk text(const QString& content, bool replaceAll = false) {
    ChatReplyChunk c;
    c.content = content;
    c.replaceAll = replaceAll;
    return c;
}

ChatReplyChunk reasoning(const QString& r) {
    ChatReplyChunk c;
    c.reasoningContent = r;
    return c;
}

ChatReplyChunk sources(const QList<ChatSourceLink>& links) {
    ChatReplyChunk c;
    c.sources = links;
    return c;
}

ChatToolActivity tool(const QString& name, const QString& label, const QString& phase) {
    ChatToolActivity t;
    t.tool = name;
    t.label = label;
    t.phase = phase;
    return t;
}

ChatReplyChunk toolChunk(const ChatToolActivity& t) {
    ChatReplyChunk c;
    c.toolActivity = t;
    return c;
}

ChatAttachment exported(const QString& exportId, const QString& name) {
    ChatAttachment a;
    a.exportId = exportId;
    a.name = name;
    return a;
}

ChatReplyChunk exportChunk(const ChatAttachment& a) {
    ChatReplyChunk c;
    c.exportAttachment = a;
    return c;
}

// The fixed content "x" makes folded chunks countable: two of them give "xx", whether or not they
// carry a key.
ChatReplyChunk keyed(const std::optional<QString>& key) {
    ChatReplyChunk c;
    c.content = QStringLiteral("x");
    c.messageKey = key;
    return c;
}

const ChatSourceLink kLinkA{QStringLiteral("a"), QStringLiteral("https://a.example")};
const ChatSourceLink kLinkB{QStringLiteral("b"), QStringLiteral("https://b.example")};
const ChatSourceLink kLinkC{QStringLiteral("c"), QStringLiteral("https://c.example")};

}  // namespace

// Test data columns need types known to Qt's meta-type system. The macro specializes a global
// template, so these lines must stay outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<ChatReplyChunk>)
Q_DECLARE_METATYPE(QList<ChatSourceLink>)
Q_DECLARE_METATYPE(QList<ChatToolActivity>)
Q_DECLARE_METATYPE(QList<ChatAttachment>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestChatFold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row must stream its values in the order and with the exact types of the columns
    // declared here, because QTest checks them at run time. A new column therefore means touching
    // every row and adding a QFETCH in fold().
    void fold_data() {
        QTest::addColumn<QList<ChatReplyChunk>>("chunks");
        QTest::addColumn<QString>("content");
        QTest::addColumn<std::optional<QString>>("reasoningContent");
        QTest::addColumn<QList<ChatSourceLink>>("sourceLinks");
        QTest::addColumn<QList<ChatToolActivity>>("tools");
        QTest::addColumn<QList<ChatAttachment>>("attachments");
        QTest::addColumn<std::optional<QString>>("answerRecord");
        // An absent value, which is different from an empty string: a row with none expects the
        // field never to have been set.
        const std::optional<QString> none;
        const auto some = [](const char* s) {
            return std::optional<QString>(QString::fromUtf8(s));
        };

        // The content goes "A", "AB", then "C" because replaceAll drops what came before, then
        // "CD" because the next plain chunk appends again.
        QTest::newRow("replaceAll")
            << QList<ChatReplyChunk>{text("A"), text("B"), text("C", true), text("D")}
            << QStringLiteral("CD") << none << QList<ChatSourceLink>{} << QList<ChatToolActivity>{}
            << QList<ChatAttachment>{} << none;
        // Reasoning pieces join up even with an answer piece between them, and neither text leaks
        // into the other.
        QTest::newRow("reasoning appended")
            << QList<ChatReplyChunk>{reasoning("想"), text("答"), reasoning("法")}
            << QStringLiteral("答") << some("想法") << QList<ChatSourceLink>{}
            << QList<ChatToolActivity>{} << QList<ChatAttachment>{} << none;
        // An empty source list means no news, not a request to clear.
        QTest::newRow("empty sources keep the links")
            << QList<ChatReplyChunk>{sources({kLinkA}), sources({})} << QString() << none
            << QList<ChatSourceLink>{kLinkA} << QList<ChatToolActivity>{} << QList<ChatAttachment>{}
            << none;
        // A non-empty list replaces the old one as a whole; the result is B and C, not A, B and C.
        QTest::newRow("two links replace the earlier ones")
            << QList<ChatReplyChunk>{sources({kLinkA}), sources({kLinkB, kLinkC})} << QString()
            << none << QList<ChatSourceLink>{kLinkB, kLinkC} << QList<ChatToolActivity>{}
            << QList<ChatAttachment>{} << none;
        // The two search entries differ in label and phase, so only the tool name can match them.
        // The draw entry between them shows that the update lands in the first slot instead of
        // moving to the end.
        const ChatToolActivity searchStart = tool("search", "搜索", "generating");
        const ChatToolActivity searchDone = tool("search", "搜索完成", "completed");
        const ChatToolActivity other = tool("draw", "", "generating");
        QTest::newRow("same tool name: one row, the later one")
            << QList<ChatReplyChunk>{toolChunk(searchStart), toolChunk(other),
                                     toolChunk(searchDone)}
            << QString() << none << QList<ChatSourceLink>{}
            << QList<ChatToolActivity>{searchDone, other} << QList<ChatAttachment>{} << none;
        // With no tool name, the label serves as the identity.
        const ChatToolActivity byLabel1 = tool("", "整理", "generating");
        const ChatToolActivity byLabel2 = tool("", "整理", "completed");
        QTest::newRow("empty tool merges by label")
            << QList<ChatReplyChunk>{toolChunk(byLabel1), toolChunk(byLabel2)} << QString() << none
            << QList<ChatSourceLink>{} << QList<ChatToolActivity>{byLabel2}
            << QList<ChatAttachment>{} << none;
        // With neither name nor label there is nothing to match on, so even two equal entries both
        // stay.
        const ChatToolActivity anonymous = tool("", "", "generating");
        QTest::newRow("no identity: appended each time")
            << QList<ChatReplyChunk>{toolChunk(anonymous), toolChunk(anonymous)} << QString()
            << none << QList<ChatSourceLink>{} << QList<ChatToolActivity>{anonymous, anonymous}
            << QList<ChatAttachment>{} << none;
        // The third export shares the id e1 with the first, so it takes index 0 although the file
        // name differs, and e2 stays at index 1.
        const ChatAttachment first = exported("e1", "first.docx");
        const ChatAttachment another = exported("e2", "another.pptx");
        const ChatAttachment later = exported("e1", "later.docx");
        QTest::newRow("same export id: the later one in the first one's place")
            << QList<ChatReplyChunk>{exportChunk(first), exportChunk(another), exportChunk(later)}
            << QString() << none << QList<ChatSourceLink>{} << QList<ChatToolActivity>{}
            << QList<ChatAttachment>{later, another} << none;
        QTest::newRow("record id on answer and question")
            << QList<ChatReplyChunk>{keyed(QStringLiteral("rec-9"))} << QStringLiteral("x") << none
            << QList<ChatSourceLink>{} << QList<ChatToolActivity>{} << QList<ChatAttachment>{}
            << some("rec-9");
        // The content "xx" proves the second chunk was folded, while its missing key leaves the
        // record id from the first in place.
        QTest::newRow("no key changes neither")
            << QList<ChatReplyChunk>{keyed(QStringLiteral("rec-9")), keyed(std::nullopt)}
            << QStringLiteral("xx") << none << QList<ChatSourceLink>{} << QList<ChatToolActivity>{}
            << QList<ChatAttachment>{} << some("rec-9");
        QTest::newRow("without any key")
            << QList<ChatReplyChunk>{keyed(std::nullopt)} << QStringLiteral("x") << none
            << QList<ChatSourceLink>{} << QList<ChatToolActivity>{} << QList<ChatAttachment>{}
            << none;
    }

    void fold() {
        QFETCH(QList<ChatReplyChunk>, chunks);
        QFETCH(QString, content);
        QFETCH(std::optional<QString>, reasoningContent);
        QFETCH(QList<ChatSourceLink>, sourceLinks);
        QFETCH(QList<ChatToolActivity>, tools);
        QFETCH(QList<ChatAttachment>, attachments);
        QFETCH(std::optional<QString>, answerRecord);
        ChatMessage a = thinkingAnswer();
        for (const auto& chunk : chunks) a = foldChunk(std::move(a), chunk);
        // These two hold for every row, so a chunk with only sources, a tool or an export must
        // also move the message to streaming, and the id must survive.
        QCOMPARE(a.id, QStringLiteral("assistant-1"));
        QCOMPARE(a.phase, MessagePhase::streaming);
        QCOMPARE(a.content, content);
        QCOMPARE(a.reasoningContent, reasoningContent);
        QCOMPARE(a.sources, sourceLinks);
        QCOMPARE(a.toolActivities, tools);
        QCOMPARE(a.attachments, attachments);
        QCOMPARE(a.recordId, answerRecord);
    }

    void foldTakesOverTheFieldsAChunkCarries() {
        ChatReplyChunk c;
        c.answerImages = QStringList{QStringLiteral("https://i.test/a.png")};
        c.similarQuestions = QStringList{QStringLiteral("还有呢？")};
        c.memoryUpdated = QStringLiteral("记住了");
        c.confirmForm = QStringLiteral("{}");
        c.functionName = QStringLiteral("book");
        c.chartId = QStringLiteral("c1");
        c.chartType = QStringLiteral("bar");
        c.infographicSyntax = QStringLiteral("syntax");
        c.infographicStatus = QStringLiteral("done");
        // The chunk is kept in c because the comparisons below use it as the expected values.
        ChatMessage a = foldChunk(thinkingAnswer(), c);
        // A later chunk without them keeps them.
        a = foldChunk(std::move(a), text(QStringLiteral("答")));
        QCOMPARE(a.answerImages, c.answerImages);
        QCOMPARE(a.similarQuestions, c.similarQuestions);
        QCOMPARE(a.memoryUpdated, c.memoryUpdated);
        QCOMPARE(a.confirmForm, c.confirmForm);
        QCOMPARE(a.functionName, c.functionName);
        QCOMPARE(a.chartId, c.chartId);
        QCOMPARE(a.chartType, c.chartType);
        QCOMPARE(a.infographicSyntax, c.infographicSyntax);
        QCOMPARE(a.infographicStatus, c.infographicStatus);
        QCOMPARE(a.content, QStringLiteral("答"));
    }

    // Steps on copies of one text: "a" appends to the newest copy, "k" keeps a copy of it,
    // "o" appends to the oldest kept copy (which then takes a buffer of its own).
    void textCopiesKeepTheirOwnText_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("extends");  // the newest extends the first kept copy
        // Traced: keep "x", then append twice. The newest reads "xaa" and the kept copy must still
        // read "x".
        QTest::newRow("append after keeping") << "kaa"
                                              << "xaa" << QStringList{"x"} << true;
        QTest::newRow("several kept") << "kakak"
                                      << "xaa" << QStringList{"x", "xa", "xaa"} << true;
        // Traced: keep "x", the newest becomes "xa", the kept copy becomes "xo", the newest
        // becomes "xaa". As "xaa" does not begin with "xo", it no longer extends that copy.
        QTest::newRow("older copy forks") << "kaoa"
                                          << "xaa" << QStringList{"xo"} << false;
        // The false here comes from the empty-list guard in the test, not from extends().
        QTest::newRow("nothing kept") << "aa"
                                      << "xaa" << QStringList{} << false;
    }
    void textCopiesKeepTheirOwnText() {
        QFETCH(QString, steps);
        QFETCH(QString, newest);
        QFETCH(QStringList, kept);
        QFETCH(bool, extends);
        // This local hides the chunk builder text() for the rest of the function.
        ChatText text(QStringLiteral("x"));
        QList<ChatText> copies;
        for (const QChar step : steps) {
            if (step == u'a') text.append(u"a");
            if (step == u'k') copies.append(text);
            // An "o" needs an earlier "k" in the steps, since first() must not be called on an
            // empty list.
            if (step == u'o') copies.first().append(u"o");
        }
        QCOMPARE(text, newest);
        QCOMPARE(text.size(), newest.size());
        // The copies are read only after all steps have run, so an append that spilled into
        // another copy would show up.
        QStringList seen;
        for (const auto& c : copies) seen.append(c.toString());
        QCOMPARE(seen, kept);
        QCOMPARE(!copies.isEmpty() && text.extends(copies.first()), extends);
    }

    void textBasics() {
        const ChatText empty;
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.view(), QStringView());
        QCOMPARE(empty, QString());
        ChatText t = QStringLiteral("你好");
        QVERIFY(t.startsWith(u"你"));
        QVERIFY(t != ChatText(QStringLiteral("你")));
        // Assigning to a copy must leave the source alone, and the new text does not count as an
        // extension of the old one.
        ChatText replaced = t;
        replaced = QStringLiteral("新");
        QCOMPARE(t, QStringLiteral("你好"));
        QVERIFY(!replaced.extends(t));
    }
};

// Runs without a GUI application object. The moc include has to follow the class, because a
// Q_OBJECT class defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestChatFold)
#include "tst_chatfold.moc"
