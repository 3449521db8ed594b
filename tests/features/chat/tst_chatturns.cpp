/*
 * Checks the controller's handling of turns against scripted repositories, with no network:
 * stopping, retrying, deleting, submitting forms, polling generated documents and ending a
 * session. A test sends a question, pushes reply chunks into the newest sink and calls flush so
 * that they reach the transcript before it is read. Document tests run on a manual clock, which
 * makes the poll times exact. Message ids are part of what is checked: stored messages are named
 * after their record, as in "user-r1", and new ones get a running number, as in "assistant-1".
 * Calls that must not reach the server are checked through the repository's own records of
 * requests and deletions.
 */
#include "core/json/Json.h"
#include "features/advisors/AdvisorCatalogue.h"
#include "features/chat/ScriptedChatRepository.h"
#include "features/chat/application/ChatController.h"
#include "support/ManualTimerSource.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// A chunk with text alone; tests that need a record id set messageKey on the result before adding
// it.
ChatReplyChunk text(const QString& content) {
    ChatReplyChunk c;
    c.content = content;
    return c;
}

// Returns a copy, so a result kept in a variable stays a snapshot that can be compared with a
// later state. An unknown id gives a default message, whose phase or content then fails the check
// that follows.
ChatMessage messageById(const ChatController& c, const QString& id) {
    for (const auto& m : c.transcript().messages()) {
        if (m.id == id) return m;
    }
    return {};
}

QStringList ids(const ChatController& c) {
    QStringList out;
    for (const auto& m : c.transcript().messages()) out.append(m.id);
    return out;
}

// Builds the attachment as a repository would report it. The id is derived from the export id, "7"
// giving "export-7", and a missing url leaves both url and path unset, which the test of a
// document finished without an address relies on.
ChatAttachment document(const QString& exportId, const QString& name, const QString& status,
                        const QString& url = QString()) {
    ChatAttachment a;
    a.id = QStringLiteral("export-") + exportId;
    a.name = name;
    a.exportId = exportId;
    a.status = status;
    if (!url.isEmpty()) {
        a.url = url;
        a.path = url;
    }
    return a;
}

// The text set here is the answer's content until a finished or failed document replaces it, so
// tests look for it to tell that no replacement has happened.
ChatReplyChunk documentChunk(const ChatAttachment& a) {
    ChatReplyChunk c;
    c.content = QStringLiteral("正在为你生成文档");
    c.exportAttachment = a;
    return c;
}

// Finds the progress row that the controller keeps for a document. The result is empty when the
// answer has none, so tests check it before reading its fields.
std::optional<ChatToolActivity> documentRow(const ChatMessage& m) {
    for (const auto& row : m.toolActivities) {
        if (row.tool == u"document_export") return row;
    }
    return std::nullopt;
}

// Stored records "id:qa" (question and answer), "id:q" or "id:a", comma separated.
QList<ChatHistoryItem> records(const QString& spec) {
    QList<ChatHistoryItem> out;
    for (const QString& part : spec.split(u',', Qt::SkipEmptyParts)) {
        const QString id = part.section(u':', 0, 0);
        // Takes everything after the first colon, so the letters may stand in either order.
        const QString kinds = part.section(u':', 1);
        ChatHistoryItem item;
        item.recordId = id;
        if (kinds.contains(u'q')) item.question = QStringLiteral("问") + id;
        if (kinds.contains(u'a')) item.answer = QStringLiteral("答") + id;
        out.append(item);
    }
    return out;
}

// Opens a conversation with the stored records and waits for its history.
void openWith(ChatController& c, ScriptedRepository& repo, const QString& spec) {
    // The script must be set before the conversation is opened, since opening it starts the load
    // that reads it.
    repo.history = records(spec);
    // Uses the first advisor's code and the conversation c-1, the values that the retry test
    // expects to find again in its request.
    c.transcript().openProjectHistory(vorlaneAdvisors().at(0).code, QStringLiteral("c-1"),
                                      QStringLiteral("t"));
    QTRY_VERIFY(c.transcript().isHistoryLoaded(QStringLiteral("c-1")));
}

// A controller whose documents are polled on a manual clock, at the program's intervals.
struct ExportFixture {
    ManualTimerSource timers;  // outlives the controller
    std::shared_ptr<ScriptedExportRepository> repo = std::make_shared<ScriptedExportRepository>();
    ChatController c{repo};

    // Sends a question whose reply announces the document.
    void announce(const ChatAttachment& a) {
        c.transcript().send(QStringLiteral("写一份报告"));
        // The last sink belongs to the reply that send has just started; earlier sinks would feed
        // older replies.
        repo->sinks.last().add(documentChunk(a));
        flush();
    }
    // Each fixture sends one question, so the answer in it has number 1.
    ChatMessage answer() const { return messageById(c, QStringLiteral("assistant-1")); }
};

}  // namespace

// QTest columns and QFETCH pass values through QVariant, which needs these types to be known to
// the metatype system.
Q_DECLARE_METATYPE(ChatAttachment)
Q_DECLARE_METATYPE(QList<ChatSourceLink>)

class TestChatTurns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopEndsTheReplyAtOnce() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问题"));
        repo->sinks.last().add(text(QStringLiteral("已收到")));
        // Delivers the text before the spy is made, so the spy counts nothing but what the stop
        // causes.
        flush();
        QSignalSpy spy(&c, &ChatController::changed);
        awaitTask(c.transcript().stop());
        QVERIFY(repo->cancelled.last());
        const ChatMessage a = messageById(c, QStringLiteral("assistant-1"));
        QCOMPARE(a.phase, MessagePhase::stopped);
        QCOMPARE(a.content, QStringLiteral("已收到"));
        // One signal for the whole stop: listeners hear of the cancelled reply and the new phase
        // together.
        QCOMPARE(spy.count(), 1);
        // Nothing of the cancelled reply arrives afterwards, and a second stop says nothing.
        repo->sinks.last().add(text(QStringLiteral("更多")));
        repo->sinks.last().close();
        flush();
        // Compares the whole message, not just its text, so a late chunk or the closing of the
        // sink must not change any compared field.
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")), a);
        awaitTask(c.transcript().stop());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!c.transcript().isGenerating());
    }

    void retryReplacesTheAnswerInPlace() {
        // With false the repository plays a server with stored history; with true it is the
        // demonstration one, for which deletions stay local.
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa,r2:qa"));
        c.transcript().retryMessage(QStringLiteral("assistant-r1"));
        // The new answer takes the old one's position between its question and the next turn. It
        // is a new message with a local number, so the id "assistant-r1" is gone.
        QCOMPARE(ids(c), QStringList({QStringLiteral("user-r1"), QStringLiteral("assistant-1"),
                                      QStringLiteral("user-r2"), QStringLiteral("assistant-r2")}));
        const ChatMessage fresh = messageById(c, QStringLiteral("assistant-1"));
        QCOMPARE(fresh.phase, MessagePhase::thinking);
        QVERIFY(fresh.content.isEmpty() && !fresh.recordId);
        QCOMPARE(repo->requests.size(), 1);
        // The question is read from the message before the answer. The conversation and the
        // advisor are those in effect when the history was opened.
        QCOMPARE(repo->requests.last().message, QStringLiteral("问r1"));
        QCOMPARE(repo->requests.last().conversationId, QStringLiteral("c-1"));
        QCOMPARE(repo->requests.last().advisorCode, vorlaneAdvisors().at(0).code);
        QVERIFY(repo->requests.last().attachments.isEmpty());

        // The record id goes to the message just before the answer, not to "user-1".
        ChatReplyChunk keyed = text(QStringLiteral("新答"));
        // The server files the repeated answer under a new record. The question's id moves from r1
        // to r9 along with the answer's, while the turn of r2 keeps its own.
        keyed.messageKey = QStringLiteral("r9");
        repo->sinks.last().add(keyed);
        flush();
        QCOMPARE(messageById(c, QStringLiteral("user-r1")).recordId,
                 std::optional<QString>(QStringLiteral("r9")));
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).recordId,
                 std::optional<QString>(QStringLiteral("r9")));
        QCOMPARE(messageById(c, QStringLiteral("user-r2")).recordId,
                 std::optional<QString>(QStringLiteral("r2")));
        repo->sinks.last().close();
        flush();
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).phase, MessagePhase::complete);
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).content, QStringLiteral("新答"));
    }

    void retryGuards_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("busy");
        QTest::newRow("first message") << QStringLiteral("user-r1") << false;
        QTest::newRow("absent") << QStringLiteral("assistant-x") << false;
        QTest::newRow("while an answer streams") << QStringLiteral("assistant-r1") << true;
    }
    // Three retries that must be ignored: the first message has no question before it, the second
    // target does not exist, and in the third another answer is still running. Neither the
    // messages nor the number of requests may change.
    void retryGuards() {
        QFETCH(QString, target);
        QFETCH(bool, busy);
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa"));
        // Nothing closes this reply's sink, so its answer is still in progress when the retry is
        // asked for.
        if (busy) c.transcript().send(QStringLiteral("再问"));
        const QStringList before = ids(c);
        const qsizetype requests = repo->requests.size();
        c.transcript().retryMessage(target);
        QCOMPARE(ids(c), before);
        QCOMPARE(repo->requests.size(), requests);
    }

    void retryOfAnAttachmentsOnlyQuestionSendsItsEmptyText() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        ChatAttachment a;
        a.id = QStringLiteral("a1");
        a.name = QStringLiteral("表.xlsx");
        c.transcript().send(QString(), {a});
        repo->sinks.last().add(text(QStringLiteral("分析")));
        repo->sinks.last().close();
        flush();
        // The question has no text, and an empty one must still be repeated and not taken for a
        // missing question. The retry's request carries no attachments, although the question was
        // sent with one.
        c.transcript().retryMessage(QStringLiteral("assistant-1"));
        QCOMPARE(repo->requests.size(), 2);
        QCOMPARE(repo->requests.last().message, QString());
        QVERIFY(repo->requests.last().attachments.isEmpty());
    }

    // Each row gives the stored records, the message to delete, the ids left over and the records
    // deleted on the server. Either half of a turn removes both, and a question or answer standing
    // alone goes by itself.
    void deleteTurn_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("deleted");
        // Splits a list written with blanks. Empty parts are skipped, so L("") is an empty list
        // and not a list with one empty id.
        const auto L = [](const char* s) {
            return QString::fromLatin1(s).split(u' ', Qt::SkipEmptyParts);
        };
        QTest::newRow("question with its answer")
            << "r1:qa,r2:qa"
            << "user-r1" << L("user-r2 assistant-r2") << L("r1");
        QTest::newRow("answer with its question")
            << "r1:qa,r2:qa"
            << "assistant-r2" << L("user-r1 assistant-r1") << L("r2");
        QTest::newRow("last question alone") << "r1:qa,r2:q"
                                             << "user-r2" << L("user-r1 assistant-r1") << L("r2");
        QTest::newRow("answer at the start alone")
            << "r1:a,r2:qa"
            << "assistant-r1" << L("user-r2 assistant-r2") << L("r1");
        // The message after user-r1 is another question, so it is not its answer and must stay;
        // just r1 is deleted.
        QTest::newRow("question before a question")
            << "r1:q,r2:qa"
            << "user-r1" << L("user-r2 assistant-r2") << L("r1");
        // An unknown id leaves the messages alone and sends no deletion to the server.
        QTest::newRow("absent message") << "r1:qa"
                                        << "user-x" << L("user-r1 assistant-r1") << L("");
    }
    void deleteTurn() {
        QFETCH(QString, stored);
        QFETCH(QString, target);
        QFETCH(QStringList, left);
        QFETCH(QStringList, deleted);
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, stored);
        awaitTask(c.transcript().deleteTurn(target));
        QCOMPARE(ids(c), left);
        QCOMPARE(repo->deletedRecords, deleted);
    }

    void deleteTurnRemovesEveryMessageOfItsRecord() {
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa,r2:qa"));
        // A new exchange that the backend files under the stored record r1.
        c.transcript().send(QStringLiteral("追问"));
        ChatReplyChunk keyed = text(QStringLiteral("补充"));
        // The key r1 gives the new pair the same record id as the stored one. Four messages now
        // share r1, with the turn of r2 between them.
        keyed.messageKey = QStringLiteral("r1");
        repo->sinks.last().add(keyed);
        repo->sinks.last().close();
        flush();
        awaitTask(c.transcript().deleteTurn(QStringLiteral("assistant-1")));
        // Deleting by position would take only the last pair. Going by the record removes all four
        // messages, including those above r2, and the server is asked once for r1.
        QCOMPARE(ids(c), QStringList({QStringLiteral("user-r2"), QStringLiteral("assistant-r2")}));
        QCOMPARE(repo->deletedRecords, QStringList({QStringLiteral("r1")}));
    }

    void deleteTurnRefusedKeepsEverythingAndStopsTheAnswer() {
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa"));
        c.transcript().send(QStringLiteral("追问"));
        ChatReplyChunk keyed = text(QStringLiteral("一半"));
        // The key gives the running turn a record id, so its deletion has to go through the
        // server, where it can be refused.
        keyed.messageKey = QStringLiteral("r2");
        repo->sinks.last().add(keyed);
        flush();
        repo->failDeleteRecord = true;
        awaitTask(c.transcript().deleteTurn(QStringLiteral("user-1")));
        QCOMPARE(c.shell().errorMessage(), std::optional<QString>(QStringLiteral("消息删除失败")));
        // All four messages stay after the refusal: the stored pair and the new one. The reply is
        // stopped nevertheless and is not taken up again.
        QCOMPARE(ids(c).size(), 4);
        QVERIFY(repo->cancelled.last());
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).phase, MessagePhase::stopped);
        QVERIFY(!c.transcript().isGenerating());
    }

    void deleteTurnWithoutServerCalls() {
        // The demonstration repository and a message without a record id delete locally only.
        auto local = std::make_shared<ScriptedRepository>(true);
        ChatController demo(local);
        demo.transcript().send(QStringLiteral("问"));
        ChatReplyChunk keyed = text(QStringLiteral("答"));
        // The messages do get a record id, so it is the kind of repository, and not a missing id,
        // that keeps the deletion local here.
        keyed.messageKey = QStringLiteral("k1");
        local->sinks.last().add(keyed);
        local->sinks.last().close();
        flush();
        awaitTask(demo.transcript().deleteTurn(QStringLiteral("assistant-1")));
        QVERIFY(demo.transcript().messages().isEmpty());
        QVERIFY(local->deletedRecords.isEmpty());
    }

    // The rows show how the text of the result is chosen: the trimmed message first, then a
    // general text if there is only a file, then another if there is neither. A message of blanks
    // counts as empty.
    void submitFunction_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<ChatSourceLink>>("sources");
        QTest::newRow("message") << " 已提交 "
                                 << ""
                                 << "已提交" << QList<ChatSourceLink>{};
        // The link's title is the last part of the path with its percent encoding undone:
        // "%E6%8A%A5%E5%91%8A.docx" becomes "报告.docx". The address itself stays encoded.
        QTest::newRow("file only")
            << ""
            << "https://f.test/out/%E6%8A%A5%E5%91%8A.docx"
            << "文件已生成"
            << QList<ChatSourceLink>{
                   {QStringLiteral("报告.docx"),
                    QStringLiteral("https://f.test/out/%E6%8A%A5%E5%91%8A.docx")}};
        // Nothing follows the last slash, so there is no file name to take and the link gets a
        // general title.
        QTest::newRow("path ends in a slash")
            << "  "
            << "https://f.test/out/"
            << "文件已生成"
            << QList<ChatSourceLink>{
                   {QStringLiteral("工具生成文件"), QStringLiteral("https://f.test/out/")}};
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "提交成功" << QList<ChatSourceLink>{};
    }
    void submitFunction() {
        QFETCH(QString, message);
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QList<ChatSourceLink>, sources);
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa,r2:qa"));
        repo->functionResult = ChatFunctionResult{message, path};
        boost::json::object values{{"name", "张三"}, {"count", 2}};
        const ChatFunctionResult result = awaitTask(c.transcript().submitFunction(
            QStringLiteral("book"), QStringLiteral("assistant-r1"), values));
        // The caller receives the repository's result unchanged, with the blanks around the
        // message; trimming applies to the text shown in the chat.
        QCOMPARE(result, repo->functionResult);
        QCOMPARE(repo->submitted.size(), 1);
        QCOMPARE(repo->submitted.first().first, QStringLiteral("book"));
        QVERIFY(repo->submitted.first().second == values);
        // Index 2 is directly after the form's message assistant-r1, so the result stands beside
        // its form and not at the end behind r2.
        QCOMPARE(ids(c).at(2), QStringLiteral("assistant-function-1"));
        QVERIFY(messageById(c, QStringLiteral("assistant-r1")).functionSubmitted);
        const ChatMessage r = messageById(c, QStringLiteral("assistant-function-1"));
        QCOMPARE(r.content, text);
        QCOMPARE(r.sources, sources);
        QCOMPARE(r.phase, MessagePhase::complete);
        // Without a record id the result belongs to no stored turn. That is why the deletions
        // below treat it separately and ask the server for r1 alone.
        QVERIFY(!r.recordId);

        // Deleting the form's answer keeps the result; deleting the result removes only it.
        awaitTask(c.transcript().deleteTurn(QStringLiteral("assistant-r1")));
        QCOMPARE(ids(c), QStringList({QStringLiteral("assistant-function-1"),
                                      QStringLiteral("user-r2"), QStringLiteral("assistant-r2")}));
        awaitTask(c.transcript().deleteTurn(QStringLiteral("assistant-function-1")));
        QCOMPARE(ids(c), QStringList({QStringLiteral("user-r2"), QStringLiteral("assistant-r2")}));
        QCOMPARE(repo->deletedRecords, QStringList({QStringLiteral("r1")}));
    }

    // The checks come in order: first a conversation must be open, then the form's message must
    // exist, and only then does the repository's own refusal count. After that refusal the form is
    // not marked as submitted and no result message is added.
    void submitFunctionFailures() {
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        QCOMPARE(describe(failureOf(
                     c.transcript().submitFunction(QStringLiteral("f"), QStringLiteral("m"), {}))),
                 QStringLiteral("StateException: 当前会话不存在"));
        openWith(c, *repo, QStringLiteral("r1:qa"));
        QCOMPARE(describe(failureOf(
                     c.transcript().submitFunction(QStringLiteral("f"), QStringLiteral("m"), {}))),
                 QStringLiteral("StateException: 确认表单消息不存在"));
        repo->failSubmit = true;
        QVERIFY(errorAs<ApiException>(failureOf(c.transcript().submitFunction(
            QStringLiteral("f"), QStringLiteral("assistant-r1"), {}))));
        QVERIFY(!messageById(c, QStringLiteral("assistant-r1")).functionSubmitted);
        QCOMPARE(ids(c).size(), 2);
    }

    void lateTurnResultsAfterSignOutWriteNothing_data() {
        QTest::addColumn<bool>("submit");
        QTest::addColumn<bool>("fails");
        QTest::newRow("form accepted") << true << false;
        QTest::newRow("form refused") << true << true;
        QTest::newRow("turn delete refused") << false << true;
    }
    // A call is started in one session and answers in the next. The late answer must not touch the
    // transcript, set an error or announce a change, whether the call succeeds or fails.
    void lateTurnResultsAfterSignOutWriteNothing() {
        QFETCH(bool, submit);
        QFETCH(bool, fails);
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa"));
        // The gate must be in place before the call is made, as it holds the repository's answer
        // back until it is set below.
        repo->gate = AsyncEvent::create();
        repo->failSubmit = fails;
        repo->failDeleteRecord = fails;
        // The two calls return different task types, so the form's result is dropped in a small
        // wrapper to give both the type Task<>. The wrapper takes the task by value, which keeps
        // it alive in the coroutine's own frame while it waits.
        QCoro::Task<> running = submit ? [](QCoro::Task<ChatFunctionResult> t) -> QCoro::Task<> {
            co_await std::move(t);
        }(c.transcript().submitFunction(QStringLiteral("f"), QStringLiteral("assistant-r1"), {}))
            : c.transcript().deleteTurn(QStringLiteral("user-r1"));
        c.clearRemoteState();
        // The next session opens the same conversation before the old call answers.
        openWith(c, *repo, QStringLiteral("r1:qa"));
        const QStringList before = ids(c);
        QSignalSpy spy(&c, &ChatController::changed);
        repo->gate->set();
        const std::exception_ptr error = failureOf(std::move(running));
        // Only the refused form hands its failure on to the caller; a refused deletion finishes
        // without an error. The rows therefore expect true for the second one alone.
        QCOMPARE(bool(error), fails && submit);  // the caller still learns of a refused form
        QCOMPARE(ids(c), before);
        QVERIFY(!messageById(c, QStringLiteral("assistant-r1")).functionSubmitted);
        QVERIFY(!c.shell().errorMessage());
        QCOMPARE(spy.count(), 0);
    }

    void retriedAnswerAfterAFormResultTakesItsPlace() {
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        openWith(c, *repo, QStringLiteral("r1:qa"));
        repo->functionResult = ChatFunctionResult{QStringLiteral("已预订"), QString()};
        awaitTask(
            c.transcript().submitFunction(QStringLiteral("f"), QStringLiteral("assistant-r1"), {}));
        c.transcript().retryMessage(QStringLiteral("assistant-function-1"));
        // The message before the form result is the stored answer, not a question, and its text is
        // what gets sent. The retry goes by position and does not look for the nearest question.
        QCOMPARE(repo->requests.last().message, QStringLiteral("答r1"));
        // The form result has already used number 1, so the new answer is assistant-2. It replaces
        // the result and leaves the turn of r1 as it was.
        QCOMPARE(ids(c), QStringList({QStringLiteral("user-r1"), QStringLiteral("assistant-r1"),
                                      QStringLiteral("assistant-2")}));
    }

    void documentIsPolledUntilReady() {
        ExportFixture f;
        // The answers are handed out in order, one for each poll: two that are still generating
        // and then the finished document.
        f.repo->loadAnswers = {
            document(QStringLiteral("7"), QStringLiteral("周报.docx"),
                     QStringLiteral("GENERATING")),
            document(QStringLiteral("7"), QStringLiteral("周报.docx"),
                     QStringLiteral("GENERATING")),
            document(QStringLiteral("7"), QStringLiteral("周报.docx"), QStringLiteral("SUCCESS"),
                     QStringLiteral("https://f.test/周报.docx"))};
        f.announce(
            document(QStringLiteral("7"), QStringLiteral("周报.docx"), QStringLiteral("PENDING")));
        QVERIFY(f.c.documents().isWatching(QStringLiteral("7")));
        // Stops one millisecond short of the interval to fix the boundary: at 999 ms there is no
        // poll, at 1000 ms there is one.
        f.timers.advance(999);
        QVERIFY(f.repo->loads.isEmpty());  // the first poll waits one interval
        f.timers.advance(1);
        QCOMPARE(f.repo->loads.size(), 1);
        std::optional<ChatToolActivity> row = documentRow(f.answer());
        QVERIFY(row);
        QCOMPARE(row->label, QStringLiteral("Word 文档正在生成"));
        QCOMPARE(row->phase, QStringLiteral("generating"));
        // While the document is being generated the row shows 20 percent, and the text of the
        // answer is left alone.
        QCOMPARE(row->percent, 20);
        QCOMPARE(f.answer().content, QStringLiteral("正在为你生成文档"));
        QVERIFY(f.c.documents().isWatching(QStringLiteral("7")));
        // Two more seconds bring the polls at 2000 and 3000 ms. The third one reports success,
        // which makes three loads in all and ends the watch.
        f.timers.advance(2000);
        QCOMPARE(f.repo->loads.size(), 3);
        QVERIFY(!f.c.documents().isWatching(QStringLiteral("7")));
        row = documentRow(f.answer());
        QCOMPARE(row->label, QStringLiteral("Word 文档已生成"));
        QCOMPARE(row->phase, QStringLiteral("completed"));
        QCOMPARE(row->percent, 100);
        QCOMPARE(f.answer().content,
                 QStringLiteral("Word 文档已生成，点击文件卡片即可预览或下载。"));
        QCOMPARE(f.answer().attachments.size(), 1);
        QCOMPARE(f.answer().attachments.first().status, QStringLiteral("SUCCESS"));
        // The polls update one row and one attachment in place; a new entry for each poll would
        // give three.
        QCOMPARE(f.answer().toolActivities.size(), 1);
        f.timers.advance(10000);
        QCOMPARE(f.repo->loads.size(), 3);
        // No timer may be left behind, as a pending one would show that polling had been set up
        // again after success.
        QCOMPARE(f.timers.pendingCount(), 0);
    }

    void documentOutcomes_data() {
        QTest::addColumn<ChatAttachment>("result");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("percent");
        ChatAttachment failed =
            document(QStringLiteral("7"), QStringLiteral("表.xlsx"), QStringLiteral("FAILED"));
        failed.errorMessage = QStringLiteral("模板缺失");
        QTest::newRow("failed spreadsheet") << failed << "Excel 表格生成失败，可点击文件卡片重试。"
                                            << "Excel 表格生成失败"
                                            << "failed" << 100;
        // SUCCESS without an address ends the polling, but the row and the text do not claim a
        // finished file: the label and the phase stay at generating, though the percentage is 100.
        QTest::newRow("finished without an address")
            << document(QStringLiteral("7"), QStringLiteral("a.md"), QStringLiteral("SUCCESS"))
            << "正在为你生成文档"
            << "Markdown 文档正在生成"
            << "generating" << 100;
        // The kind of document is chosen by the extension without regard to case, so "DOC" counts
        // as Word. With no extension, as in the next row, the general wording for a file is used.
        QTest::newRow("capital extension")
            << document(QStringLiteral("7"), QStringLiteral("旧.DOC"), QStringLiteral("SUCCESS"),
                        QStringLiteral("https://f.test/a"))
            << "Word 文档已生成，点击文件卡片即可预览或下载。"
            << "Word 文档已生成"
            << "completed" << 100;
        QTest::newRow("no extension")
            << document(QStringLiteral("7"), QStringLiteral("报告"), QStringLiteral("SUCCESS"),
                        QStringLiteral("https://f.test/a"))
            << "文件已生成，点击文件卡片即可预览或下载。"
            << "文件已生成"
            << "completed" << 100;
    }
    void documentOutcomes() {
        QFETCH(ChatAttachment, result);
        QFETCH(QString, content);
        QFETCH(QString, label);
        QFETCH(QString, phase);
        QFETCH(int, percent);
        ExportFixture f;
        f.repo->loadAnswers = {result};
        // The announced document has the same name as the result, so the wording of the labels
        // depends on one name throughout.
        f.announce(document(QStringLiteral("7"), result.name, QStringLiteral("PENDING")));
        f.timers.advance(1000);
        QCOMPARE(f.repo->loads.size(), 1);
        // Each of these outcomes is final after a single poll, including the one without an
        // address.
        QVERIFY(!f.c.documents().isWatching(QStringLiteral("7")));
        const std::optional<ChatToolActivity> row = documentRow(f.answer());
        QVERIFY(row);
        QCOMPARE(f.answer().content, content);
        QCOMPARE(row->label, label);
        QCOMPARE(row->phase, phase);
        QCOMPARE(row->percent, percent);
        QCOMPARE(row->error, std::optional<QString>(result.errorMessage));
    }

    void failedPollsWaitLonger() {
        ExportFixture f;
        using Failure = ScriptedExportRepository::Failure;
        const ChatAttachment generating =
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("GENERATING"));
        // Answers and expected times pair up: the failures fall at 1000, 4000 and 7000 ms, the two
        // generating replies at 10000 and 11000, and the final one at 12000.
        f.repo->loadAnswers = {
            Failure{},
            Failure{},
            Failure{},
            generating,
            generating,
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("FAILED"))};
        QList<qint64> at;
        // Notes the manual clock at each load, so that the spacing of the polls can be checked and
        // not only their number.
        f.repo->onLoad = [&] { at.append(f.timers.nowMs()); };
        f.announce(
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("PENDING")));
        // Far more time than the six polls need, so an extra poll after the final answer would
        // show up in the list.
        f.timers.advance(60000);
        QVERIFY(!f.c.documents().isWatching(QStringLiteral("7")));
        // After each of the three failures the next poll waits 3 s, then polls follow every
        // second again until the document has failed.
        QCOMPARE(at, QList<qint64>({1000, 4000, 7000, 10000, 11000, 12000}));
        // A failed poll is simply tried again; the user sees no error message for it.
        QVERIFY(f.c.shell().errorMessage() == std::nullopt);
    }

    void documentAnnouncedFinishedIsNeverPolled() {
        ExportFixture f;
        // The document is already finished with an address when it is announced, so there is
        // nothing to wait for. The streamed text stays too, since it is a poll's result that
        // replaces it.
        f.announce(document(QStringLiteral("7"), QStringLiteral("a.docx"),
                            QStringLiteral("SUCCESS"), QStringLiteral("https://f.test/a.docx")));
        QVERIFY(!f.c.documents().isWatching(QStringLiteral("7")));
        f.timers.advance(5000);
        QVERIFY(f.repo->loads.isEmpty());
        QCOMPARE(f.answer().content, QStringLiteral("正在为你生成文档"));
        QCOMPARE(f.answer().attachments.size(), 1);
    }

    void sessionEndAndDisposeStopPolling_data() {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("sign-out") << false;
        QTest::newRow("dispose") << true;
    }
    void sessionEndAndDisposeStopPolling() {
        QFETCH(bool, dispose);
        ExportFixture f;
        const ChatAttachment generating =
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("GENERATING"));
        // More answers are scripted than the single expected poll uses, so polling that went on
        // after the end would find them and be counted.
        f.repo->loadAnswers = {generating, generating, generating, generating};
        f.announce(generating);
        f.timers.advance(1000);
        QCOMPARE(f.repo->loads.size(), 1);
        QVERIFY(f.c.documents().isWatching(QStringLiteral("7")));
        QSignalSpy spy(&f.c, &ChatController::changed);
        if (dispose) {
            f.c.dispose();
        } else {
            f.c.clearRemoteState();
        }
        QVERIFY(!f.c.documents().isWatching(QStringLiteral("7")));
        // Both ways of ending must remove the timer itself and not just ignore what it later does.
        QCOMPARE(f.timers.pendingCount(), 0);
        f.timers.advance(10000);
        QCOMPARE(f.repo->loads.size(), 1);
        // Disposal also drops every listener.
        if (dispose) {
            // Choosing another destination normally signals a change, as smallSettings shows, so a
            // count of zero means that the listener is gone.
            f.c.shell().selectDestination(AppDestination::musicEmployee);
            QCOMPARE(spy.count(), 0);
        }
    }

    // Two replies are left open in two conversations, the second started after switching the
    // advisor. Disposal has to reach both, not just the one on display.
    void disposeCancelsReplies() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("一"));
        c.shell().selectAdvisor(1);
        c.transcript().send(QStringLiteral("二"));
        c.dispose();
        QCOMPARE(repo->cancelled, QList<bool>({true, true}));
    }

    void retryExport() {
        ExportFixture f;
        // The document arrives as failed, which is the state a retry starts from.
        f.announce(
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("FAILED")));
        f.repo->retryAnswers = {
            document(QStringLiteral("7"), QStringLiteral("a.docx"), QStringLiteral("PENDING")),
            ScriptedExportRepository::Failure{}};
        f.repo->loadAnswers = {document(QStringLiteral("7"), QStringLiteral("a.docx"),
                                        QStringLiteral("SUCCESS"),
                                        QStringLiteral("https://f.test/a.docx"))};
        awaitTask(f.c.documents().retryExport(QStringLiteral("assistant-1"), QStringLiteral("7")));
        QCOMPARE(f.repo->retries, QStringList({QStringLiteral("7")}));
        QCOMPARE(documentRow(f.answer())->label, QStringLiteral("Word 文档正在生成"));
        QVERIFY(f.c.documents().isWatching(QStringLiteral("7")));
        // The retry answered PENDING, so the watch begins anew and the first poll again comes one
        // second later.
        f.timers.advance(1000);
        QCOMPARE(documentRow(f.answer())->phase, QStringLiteral("completed"));

        // The second retry meets the scripted failure. Unlike a failed poll, it was asked for by
        // the user and so leaves an error message.
        awaitTask(f.c.documents().retryExport(QStringLiteral("assistant-1"), QStringLiteral("7")));
        QCOMPARE(f.c.shell().errorMessage(),
                 std::optional<QString>(QStringLiteral("文件任务重试失败")));

        // Without generated documents in the repository nothing happens.
        auto local = std::make_shared<ScriptedRepository>(true);
        ChatController demo(local);
        demo.transcript().send(QStringLiteral("问"));
        awaitTask(demo.documents().retryExport(QStringLiteral("assistant-1"), QStringLiteral("7")));
        QVERIFY(!demo.shell().errorMessage());
    }

    // Repeating a value that is already set must not signal a change. Of the six calls three
    // change something, one each for voice, casting and destination, hence the count of 3. The
    // voice is trimmed first, so the second, already trimmed name counts as the same.
    void smallSettings() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        QSignalSpy spy(&c, &ChatController::changed);
        c.shell().setSpeechVoice(QStringLiteral("  zh-female  "));
        QCOMPARE(c.shell().speechVoice(), QStringLiteral("zh-female"));
        c.shell().setSpeechVoice(QStringLiteral("zh-female"));
        c.shell().setCastingEnabled(true);
        c.shell().setCastingEnabled(true);
        c.shell().selectDestination(AppDestination::pptEmployee);
        c.shell().selectDestination(AppDestination::pptEmployee);
        QCOMPARE(spy.count(), 3);
        const bool open = c.shell().sidebarOpen();
        c.shell().toggleSidebar();
        QCOMPARE(c.shell().sidebarOpen(), !open);
        // The reply joins the text and the voice, which shows that the voice set above is passed
        // along with the request.
        QCOMPARE(awaitTask(c.synthesizeSpeech(QStringLiteral("读这段"))),
                 QStringLiteral("读这段|zh-female"));
        QCOMPARE(awaitTask(c.loadChart(QStringLiteral("c9"))), QStringLiteral("chart:c9"));
        // An empty chart id ends in an ApiException, so callers have to expect a failure and not
        // an empty chart.
        QVERIFY(errorAs<ApiException>(failureOf(c.loadChart(QString()))));
        QCOMPARE(awaitTask(c.transcribeAudio(QByteArray("语音"))), QStringLiteral("语音"));
    }

    void selectAdvisorStartsANewChat() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.shell().selectDestination(AppDestination::musicEmployee);
        c.transcript().send(QStringLiteral("问"));
        QVERIFY(c.shell().selectedSessionId());
        QSignalSpy spy(&c, &ChatController::changed);
        // Choosing the advisor that is already selected is not ignored, unlike the repeated
        // settings above: it clears the open conversation and returns to the chat, all within a
        // single change signal.
        c.shell().selectAdvisor(c.shell().selectedAdvisorIndex());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!c.shell().selectedSessionId());
        QVERIFY(c.transcript().messages().isEmpty());
        QCOMPARE(c.shell().destination(), AppDestination::chat);
        QCOMPARE(c.conversations().sessions().size(),
                 4);  // the conversation itself stays in the list
    }
};

// The event loop is needed for flush and the QTRY waits, but no GUI is. The moc file must follow
// because the test class is defined in this source file.
QTEST_GUILESS_MAIN(TestChatTurns)
#include "tst_chatturns.moc"
