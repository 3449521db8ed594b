/*
 * Drives a ChatController from question to answer against a scripted repository, and checks the
 * messages, titles, signals and failure texts that result. A send leaves a request in
 * repo->requests and a sink in repo->sinks, both found by the order of sending; the test then
 * plays the server by adding chunks, errors or an end to that sink. What send itself changes can
 * be read at once, while the effects of a reply are read after flush(). The controller's parts
 * (transcript, shell and conversation list) must agree after each step, and much of the code
 * checks that they do. Each test makes its own controller and repository, so the message and
 * conversation numbers start afresh.
 */
#include "core/errors/VorlaneError.h"
#include "features/chat/ScriptedChatRepository.h"
#include "features/chat/application/ChatController.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <stdexcept>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// A chunk normally appends its content to the answer. With replaceAll it discards what has arrived
// so far and puts its own content in its place.
ChatReplyChunk text(const QString& content, bool replaceAll = false) {
    ChatReplyChunk c;
    c.content = content;
    c.replaceAll = replaceAll;
    return c;
}

// The fixed content "x" makes the number of chunks readable from the answer's length, whatever the
// key is. A nullopt key stands for a chunk that carries no record id.
ChatReplyChunk keyed(const std::optional<QString>& key) {
    ChatReplyChunk c;
    c.content = QStringLiteral("x");
    c.messageKey = key;
    return c;
}

// What a list holds, read out into texts of their own.
QStringList describe(const ChatMessageList& messages) {
    // Builds new strings, so a later change inside the list cannot reach a description taken
    // earlier. Comparing the descriptions therefore reveals a change that comparing a list with
    // itself would hide. A missing record id reads as "-".
    QStringList out;
    for (const ChatMessage& m : messages) {
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(m.id)
                   .arg(int(m.phase))
                   .arg(m.content.toString(), m.recordId.value_or(QStringLiteral("-")));
    }
    return out;
}

// Looks only in the conversation that is open now, so a test must open the right one first. An
// unknown id gives a default message, not an error; its empty fields then make the comparison that
// follows fail.
ChatMessage messageById(const ChatController& c, const QString& id) {
    for (const auto& m : c.transcript().messages()) {
        if (m.id == id) return m;
    }
    return {};
}

}  // namespace

// These types are used as columns of the data tables. Qt Test stores the cells by meta type, so
// QTest::addColumn and QFETCH do not compile without the declarations.
Q_DECLARE_METATYPE(QList<ChatReplyChunk>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::exception_ptr)

class TestChatSend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstSendInAFreshController() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        QSignalSpy spy(&c, &ChatController::changed);
        // The spaces around the question are dropped before it is stored, sent or used as the
        // title, as the checks below show.
        c.transcript().send(QStringLiteral("  你好  "));
        QCOMPARE(c.shell().selectedSessionId(), std::optional<QString>(QStringLiteral("chat-2")));
        // Messages and local conversation ids draw on one counter. The question and its answer
        // share number 1, and the new conversation takes 2, hence "chat-2". Code that changes the
        // order of these steps changes the ids that other tests here rely on.
        QCOMPARE(c.transcript().messageSeed(), 2);
        const QList<ChatMessage> ms = c.transcript().messages();
        QCOMPARE(ms.size(), 2);
        QCOMPARE(ms.at(0).id, QStringLiteral("user-1"));
        QCOMPARE(ms.at(0).content, QStringLiteral("你好"));
        QCOMPARE(ms.at(0).phase, MessagePhase::complete);
        QCOMPARE(ms.at(1).id, QStringLiteral("assistant-1"));
        QCOMPARE(ms.at(1).role, MessageRole::assistant);
        // The answer is in the list, empty and thinking, before a single chunk has arrived. This
        // is what makes the conversation count as generating from the moment of sending.
        QCOMPARE(ms.at(1).phase, MessagePhase::thinking);
        QVERIFY(ms.at(1).content.isEmpty());
        QVERIFY(c.transcript().isGenerating());
        // The new conversation, its selection and its messages.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(repo->requests.size(), 1);
        const ChatRequest& r = repo->requests.at(0);
        QCOMPARE(r.message, QStringLiteral("你好"));
        QCOMPARE(r.conversationId, QStringLiteral("chat-2"));
        QCOMPARE(r.advisorCode, c.shell().advisors().at(c.shell().selectedAdvisorIndex()).code);
        QCOMPARE(c.conversations().sessions().at(0).id, QStringLiteral("chat-2"));
        QCOMPARE(c.conversations().sessions().at(0).title, QStringLiteral("你好"));
    }

    // Text made only of white space, with no attachments, stops before anything is created: no
    // number is used up, no conversation is added and no request goes out.
    void blankSendDoesNothing() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        const int before = int(c.conversations().sessions().size());
        c.transcript().send(QStringLiteral(" \n\t "));
        QCOMPARE(c.transcript().messageSeed(), 0);
        QCOMPARE(int(c.conversations().sessions().size()), before);
        QVERIFY(repo->requests.isEmpty());
    }

    // Attachments alone are enough to send. The stored question stays empty, but the request
    // carries a default prompt in its place, so what the user sees and what the server receives
    // differ here. The title comes from the name of the first attachment.
    void attachmentsOnly() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        ChatAttachment file;
        file.name = QStringLiteral("年度报告.pdf");
        ChatAttachment second;
        second.name = QStringLiteral("other.png");
        c.transcript().send(QString(), {file, second});
        const ChatMessage q = messageById(c, QStringLiteral("user-1"));
        QVERIFY(q.content.isEmpty());
        QCOMPARE(q.attachments, (QList<ChatAttachment>{file, second}));
        QCOMPARE(c.conversations().sessions().at(0).title, QStringLiteral("年度报告.pdf"));
        QCOMPARE(repo->requests.at(0).message, QStringLiteral("请分析我上传的内容"));
        QCOMPARE(repo->requests.at(0).attachments, (QList<ChatAttachment>{file, second}));
    }

    // With false the repository makes the controller choose a UUID for the conversation in place
    // of a "chat-" number. The 36 characters are the form with hyphens and without braces. The
    // counter stands at 1, not 2, since only the question and answer used it.
    void backendConversationIdIsARandomUuid() {
        auto repo = std::make_shared<ScriptedRepository>(false);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        const QString id = *c.shell().selectedSessionId();
        QCOMPARE(id.size(), 36);
        const QUuid uuid = QUuid::fromString(id);
        QVERIFY(!uuid.isNull());
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(c.transcript().messageSeed(), 1);
    }

    // Titles are cut to 18 UTF-16 units and then get an ellipsis; a question of exactly 18 stays
    // as it is. The last row has 17 letters, then an emoji of two units, then "bc", 21 units in
    // all. A cut at 18 would leave half the emoji, so the title keeps 17 letters and the ellipsis.
    void title_data() {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title");
        const QString eighteen = QString(18, QChar(u'字'));
        QTest::newRow("18 units") << eighteen << eighteen;
        QTest::newRow("20 units") << QString(20, QChar(u'字'))
                                  << QString(18, QChar(u'字')) + QStringLiteral("…");
        // A pair across the cut is kept whole or left out, never halved.
        const QString pairAtCut = QString(17, QChar(u'a')) + QStringLiteral("😀bc");
        QTest::newRow("surrogate pair at the cut")
            << pairAtCut << QString(17, QChar(u'a')) + QStringLiteral("…");
    }

    void title() {
        QFETCH(QString, question);
        QFETCH(QString, title);
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(question);
        QCOMPARE(c.conversations().sessions().at(0).title, title);
    }

    // A chunk's messageKey becomes the record id of the answer and also of the question before it.
    // A later chunk without a key leaves both as they were, so "rec-9" survives the second chunk
    // of the middle row.
    void recordIdReachesTheQuestion_data() {
        QTest::addColumn<QList<ChatReplyChunk>>("chunks");
        QTest::addColumn<std::optional<QString>>("record");
        const auto some = [](const char* s) {
            return std::optional<QString>(QString::fromUtf8(s));
        };
        QTest::newRow("record id on answer and question")
            << QList<ChatReplyChunk>{keyed(QStringLiteral("rec-9"))} << some("rec-9");
        QTest::newRow("no key changes neither")
            << QList<ChatReplyChunk>{keyed(QStringLiteral("rec-9")), keyed(std::nullopt)}
            << some("rec-9");
        QTest::newRow("without any key")
            << QList<ChatReplyChunk>{keyed(std::nullopt)} << std::optional<QString>();
    }
    void recordIdReachesTheQuestion() {
        QFETCH(QList<ChatReplyChunk>, chunks);
        QFETCH(std::optional<QString>, record);
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        for (const auto& chunk : chunks) repo->sinks.at(0).add(chunk);
        flush();
        const ChatMessage a = messageById(c, QStringLiteral("assistant-1"));
        QCOMPARE(a.phase, MessagePhase::streaming);
        // Expects one "x" per chunk: a chunk is added to the answer whether or not it has a key.
        QCOMPARE(a.content, QString(chunks.size(), u'x'));
        QCOMPARE(a.recordId, record);
        QCOMPARE(messageById(c, QStringLiteral("user-1")).recordId, record);
    }

    // Each part signals only for its own changes, and the controller's changed signal adds them
    // up. The first send gives 3 (conversation, shell, messages); the chunk and the end of the
    // answer give one messageChanged each, which makes 5. The counts run on through the test and
    // are never cleared, so an extra signal at an early step upsets the later checks too.
    void changesAreAnnouncedByWhatTheyTouched() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        QSignalSpy conversations(&c.conversations(), &ChatConversationList::conversationsChanged);
        QSignalSpy resets(&c.transcript(), &ChatTranscript::messagesReset);
        QSignalSpy messages(&c.transcript(), &ChatTranscript::messageChanged);
        QSignalSpy shell(&c.shell(), &ChatShell::shellChanged);
        QSignalSpy changed(&c, &ChatController::changed);
        // A first question creates and selects a conversation and adds two messages.
        c.transcript().send(QStringLiteral("问"));
        const QString id = *c.shell().selectedSessionId();
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(shell.count(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(resets.at(0).at(0).toString(), id);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(changed.count(), 3);
        // A chunk changes its answer only, once; so do the end of the answer and a stop.
        repo->sinks.at(0).add(text(QStringLiteral("答")));
        repo->sinks.at(0).close();
        flush();
        QCOMPARE(messages.count(), 2);
        for (const auto& args : messages) {
            QCOMPARE(args.at(0).toString(), id);
            QCOMPARE(args.at(1).toString(), QStringLiteral("assistant-1"));
        }
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(shell.count(), 1);
        QCOMPARE(changed.count(), 5);
        // A second question in the same conversation touches only its messages.
        c.transcript().send(QStringLiteral("再问"));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(shell.count(), 1);
        // The shell's settings say nothing about the conversations.
        c.shell().toggleSidebar();
        QCOMPARE(shell.count(), 2);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(resets.count(), 2);
    }

    // One row for each way in which the transcript can alter messages. A new operation that
    // changes messages belongs here and in the chain of branches below; a name without a branch
    // changes nothing and fails the last comparison with the new list.
    void aHeldListIsNotChangedByTheTranscript_data() {
        QTest::addColumn<QString>("step");
        for (const char* step : {"chunk", "replacing chunk", "record id", "end", "failure", "stop",
                                 "retry", "delete turn", "next question"}) {
            QTest::newRow(step) << QString::fromUtf8(step);
        }
    }

    // A view keeps the list it was handed; whatever the transcript does next is seen only in
    // the lists it hands out afterwards.
    void aHeldListIsNotChangedByTheTranscript() {
        QFETCH(QString, step);
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        repo->sinks.at(0).add(text(QStringLiteral("一")));
        // These steps start from a finished answer. For the next question this is essential: a
        // conversation that is still answering ignores a send, so nothing would change and the
        // test would fail for the wrong reason.
        const bool finished =
            step == u"retry" || step == u"delete turn" || step == u"next question";
        if (finished) repo->sinks.at(0).close();
        flush();
        const QString id = *c.shell().selectedSessionId();
        const ChatMessageList held = c.transcript().messages(id);
        // Must be read before the step runs, as it is the record of what the held list contained
        // at the time.
        const QStringList before = describe(held);
        QCOMPARE(before.size(), 2);

        if (step == u"chunk") {
            repo->sinks.at(0).add(text(QStringLiteral("二")));
        } else if (step == u"replacing chunk") {
            repo->sinks.at(0).add(text(QStringLiteral("重写"), true));
        } else if (step == u"record id") {
            repo->sinks.at(0).add(keyed(QStringLiteral("rec-1")));
        } else if (step == u"end") {
            repo->sinks.at(0).close();
        } else if (step == u"failure") {
            repo->sinks.at(0).addError(std::make_exception_ptr(std::runtime_error("断开")));
        } else if (step == u"stop") {
            awaitTask(c.transcript().stop());
        } else if (step == u"retry") {
            c.transcript().retryMessage(QStringLiteral("assistant-1"));
        } else if (step == u"delete turn") {
            awaitTask(c.transcript().deleteTurn(QStringLiteral("user-1")));
        } else if (step == u"next question") {
            c.transcript().send(QStringLiteral("再问"));
        }
        flush();

        // The two checks belong together. The first shows that the held list stayed as it was; the
        // second shows that the step really took effect in a newly fetched list. Without the
        // second, a step that did nothing would pass.
        QCOMPARE(describe(held), before);
        QVERIFY(describe(c.transcript().messages(id)) != before);
        // The message a view kept from the held list is the one it was.
        QCOMPARE(held.at(1).content, QStringLiteral("一"));
    }

    // The same promise for a single message, as a listener would use it: it fetches the message on
    // each signal and may keep it. The copy in first must not follow when the transcript goes on
    // adding to the text it came from.
    void aKeptMessageIsNotChangedByLaterChunks() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        const QString id = *c.shell().selectedSessionId();
        std::optional<ChatMessage> kept;
        // Replaces kept at each signal, so after a flush it holds the message as it was at the
        // last one. Reading inside the slot also shows that the message is already up to date when
        // the signal is sent.
        connect(&c.transcript(), &ChatTranscript::messageChanged, this,
                [&](const QString& conversation, const QString& message) {
                    kept = c.transcript().message(conversation, message);
                });
        repo->sinks.at(0).add(text(QStringLiteral("一")));
        flush();
        QVERIFY(kept);
        const ChatMessage first = *kept;
        // The answer goes from "一" to "一二", is replaced by "三" and grows to "三四". Adding after a
        // replacement matters, since the new text must be the base for what follows.
        repo->sinks.at(0).add(text(QStringLiteral("二")));
        repo->sinks.at(0).add(text(QStringLiteral("三"), true));
        repo->sinks.at(0).add(text(QStringLiteral("四")));
        flush();
        QCOMPARE(first.content, QStringLiteral("一"));
        QCOMPARE(kept->content, QStringLiteral("三四"));
        QCOMPARE(c.transcript().message(id, QStringLiteral("assistant-1"))->content,
                 QStringLiteral("三四"));
        // An unknown message and an unknown conversation both give an empty optional. The second
        // call uses a message id that does exist, so the conversation id must count as well.
        QVERIFY(!c.transcript().message(id, QStringLiteral("nope")));
        QVERIFY(!c.transcript().message(QStringLiteral("nope"), QStringLiteral("assistant-1")));
    }

    // Text that is only white space counts as no answer. An end after it is a failure, although
    // chunks did arrive, and an error after it shows the failure text alone. After real text the
    // failure text is added below, parted by a blank line, so the user keeps what was already
    // received.
    void finish_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<MessagePhase>("phase");
        QTest::addColumn<QString>("content");
        const QString connection = QStringLiteral("回答生成失败：服务连接已中断，请点击重试。");
        QTest::newRow("end after text")
            << QStringList{"一", "二"} << false << MessagePhase::complete << QStringLiteral("一二");
        QTest::newRow("end after blanks only")
            << QStringList{" ", "\n"} << false << MessagePhase::failed
            << QStringLiteral("回答生成失败：服务未返回内容，请点击重试。");
        QTest::newRow("end without chunks")
            << QStringList{} << false << MessagePhase::failed
            << QStringLiteral("回答生成失败：服务未返回内容，请点击重试。");
        QTest::newRow("error after text")
            << QStringList{"已有"} << true << MessagePhase::failed
            << QStringLiteral("已有") + QChar(u'\n') + QChar(u'\n') + connection;
        QTest::newRow("error without text")
            << QStringList{" "} << true << MessagePhase::failed << connection;
    }

    void finish() {
        QFETCH(QStringList, texts);
        QFETCH(bool, fails);
        QFETCH(MessagePhase, phase);
        QFETCH(QString, content);
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        for (const auto& t : texts) repo->sinks.at(0).add(text(t));
        if (fails) {
            // Built without a reason, this exception still yields the text for a lost connection.
            repo->sinks.at(0).addException(NetworkException(QStringLiteral("reset")));
        } else {
            repo->sinks.at(0).close();
        }
        repo->sinks.at(0).close();  // an end after an error changes nothing
        flush();
        const ChatMessage a = messageById(c, QStringLiteral("assistant-1"));
        QCOMPARE(a.phase, phase);
        QCOMPARE(a.content, content);
        QVERIFY(!c.transcript().isGenerating());
        // The conversation takes the next question.
        c.transcript().send(QStringLiteral("再问"));
        QCOMPARE(repo->requests.size(), 2);
        // A reply that ended by itself is finished, not cancelled, and the next question must not
        // cancel it afterwards.
        QVERIFY(!repo->cancelled.at(0));
    }

    // Three kinds of text come out. An ApiException shows its own message, trimmed: "  额度不足 "
    // becomes "额度不足" after the prefix; a blank one falls back to the generic text. Connection, TLS
    // and HTTP protocol failures report a lost connection. The others, including a
    // NetworkException whose reason is Closed, get the generic text. The errors travel as
    // exception_ptr so that one column can hold different types.
    void failureText_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("content");
        const QString connection = QStringLiteral("回答生成失败：服务连接已中断，请点击重试。");
        const QString generic = QStringLiteral("回答生成失败，请点击重试。");
        QTest::newRow("api message")
            << std::make_exception_ptr(ApiException(QStringLiteral("  额度不足 ")))
            << QStringLiteral("回答生成失败：额度不足");
        QTest::newRow("api blank message")
            << std::make_exception_ptr(ApiException(QStringLiteral("  "))) << generic;
        QTest::newRow("socket") << std::make_exception_ptr(
                                       NetworkException(QStringLiteral("refused"),
                                                        NetworkException::Reason::Connection))
                                << connection;
        QTest::newRow("tls") << std::make_exception_ptr(NetworkException(
                                    QStringLiteral("handshake"), NetworkException::Reason::Tls))
                             << connection;
        QTest::newRow("http protocol")
            << std::make_exception_ptr(
                   HttpProtocolException(QStringLiteral("SSE connection closed before ready.")))
            << connection;
        QTest::newRow("client closed")
            << std::make_exception_ptr(
                   NetworkException(QStringLiteral("closed"), NetworkException::Reason::Closed))
            << generic;
        QTest::newRow("timeout") << std::make_exception_ptr(
                                        TimeoutException(QStringLiteral("slow")))
                                 << generic;
        QTest::newRow("format") << std::make_exception_ptr(FormatException(QStringLiteral("bad")))
                                << generic;
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("boom")) << generic;
    }

    void failureText() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, content);
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("问"));
        repo->sinks.at(0).addError(error);
        flush();
        const ChatMessage a = messageById(c, QStringLiteral("assistant-1"));
        QCOMPARE(a.phase, MessagePhase::failed);
        QCOMPARE(a.content, content);
    }

    // Only the conversation that is answering is blocked, not the whole controller. The second
    // send here is dropped without a request or a message.
    void busyConversationTakesNoQuestionButAnotherAdvisorDoes() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        c.transcript().send(QStringLiteral("一"));
        const QString first = *c.shell().selectedSessionId();
        c.transcript().send(QStringLiteral("二"));
        QCOMPARE(repo->requests.size(), 1);
        QCOMPARE(c.transcript().messages().size(), 2);

        // Another advisor's conversation takes a question at once; both replies fold into
        // their own answers.
        c.transcript().openHistory(QStringLiteral("chat-original-2"));
        // Guards the setup: the test means something only if the opened conversation has a
        // different advisor from the one created first, which is at the front of the list.
        QVERIFY(c.shell().selectedAdvisorIndex() !=
                c.conversations().sessions().at(0).advisorIndex);
        c.transcript().send(QStringLiteral("三"));
        QCOMPARE(repo->requests.size(), 2);
        QCOMPARE(repo->requests.at(1).conversationId, QStringLiteral("chat-original-2"));
        // The second reply is served before the first, so an answer chosen by order of arrival
        // would end up with the wrong text. The second answer is number 3 because the first turn
        // used 1 and its conversation 2.
        repo->sinks.at(1).add(text("丙"));
        repo->sinks.at(0).add(text("甲"));
        repo->sinks.at(0).close();
        flush();
        QCOMPARE(messageById(c, QStringLiteral("assistant-3")).content, QStringLiteral("丙"));
        QCOMPARE(messageById(c, QStringLiteral("assistant-3")).phase, MessagePhase::streaming);
        QVERIFY(c.transcript().isGenerating());
        // The first conversation must be opened again before its answer can be read, because
        // messageById searches the open one. It received its text and its end while another was
        // open, and isGenerating now reports on this conversation.
        c.transcript().openHistory(first);
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).content, QStringLiteral("甲"));
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).phase, MessagePhase::complete);
        QVERIFY(!c.transcript().isGenerating());
    }

    void routedAdvisorMovesTheOpenConversation() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        const int start = c.shell().selectedAdvisorIndex();
        // Picks an advisor that is sure to differ from the selected one; otherwise the move could
        // not be seen.
        const int target = start == 3 ? 4 : 3;
        c.transcript().send(QStringLiteral("问"));
        const QString id = *c.shell().selectedSessionId();
        ChatReplyChunk routed = text("答");
        // The spaces around the code are deliberate: the code is trimmed before it is looked up.
        // The conversation keeps its id and stays open while its advisor and the selection move
        // together, and no notice is raised.
        routed.routedAdvisorCode =
            QStringLiteral(" ") + c.shell().advisors().at(target).code + QStringLiteral(" ");
        repo->sinks.at(0).add(routed);
        flush();
        QCOMPARE(c.shell().selectedAdvisorIndex(), target);
        QCOMPARE(c.shell().selectedSessionId(), std::optional<QString>(id));
        QCOMPARE(c.conversations().sessions().at(0).advisorIndex, target);
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).content, QStringLiteral("答"));
        QVERIFY(!c.shell().noticeMessage());
    }

    // A change that spans the parts is made whole before any of them says so: whatever a listener
    // reads at any of the signals is the finished change.
    void listenersSeeAChangeWholeAtEverySignal() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        const int target = c.shell().selectedAdvisorIndex() == 3 ? 4 : 3;
        QStringList seen;
        // Takes one line per signal: the advisor of the open conversation, the selected advisor,
        // the number of messages and the last text. Reading all parts at once would expose a
        // signal sent while another part still held its old value. The -1 stands for no open
        // conversation.
        const auto read = [&] {
            const std::optional<QString> open = c.shell().selectedSessionId();
            const std::optional<ChatSession> session =
                open ? c.conversations().session(*open) : std::nullopt;
            const ChatMessageList messages = c.transcript().messages();
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(session ? session->advisorIndex : -1)
                        .arg(c.shell().selectedAdvisorIndex())
                        .arg(messages.size())
                        .arg(messages.isEmpty() ? QString() : messages.last().content.toString());
        };
        connect(&c.conversations(), &ChatConversationList::conversationsChanged, this, read);
        connect(&c.shell(), &ChatShell::shellChanged, this, read);
        connect(&c.transcript(), &ChatTranscript::messagesReset, this, read);
        connect(&c.transcript(), &ChatTranscript::messageChanged, this, read);

        // A first question: a new conversation, listed, opened, with its two messages.
        const int advisor = c.shell().selectedAdvisorIndex();
        c.transcript().send(QStringLiteral("问"));
        // Both places marked %1 take the same number, since conversation and selection must agree.
        // The text ends in a space because the answer is still empty. With advisor 3, the three
        // lines all read "3 3 2 ".
        const QString whole = QStringLiteral("%1 %1 2 ").arg(advisor);
        QCOMPARE(seen, (QStringList{whole, whole, whole}));

        // A chunk that routes the conversation to another advisor, whom the selection follows.
        seen.clear();
        ChatReplyChunk routed = text("答");
        routed.routedAdvisorCode = c.shell().advisors().at(target).code;
        repo->sinks.at(0).add(routed);
        flush();
        // The chunk touches the conversation, the shell and the answer, hence three signals again.
        // With target 4, each line must be "4 4 2 答"; a line that still had the old advisor or no
        // text would mean a signal came too early.
        const QString moved = QStringLiteral("%1 %1 2 答").arg(target);
        QCOMPARE(seen, (QStringList{moved, moved, moved}));
    }

    // A code that matches no advisor is reported with its text in the notice and leaves the
    // selection alone. The content of the same chunk still reaches the answer, so a bad route does
    // not cost the user any text.
    void unknownRoutedAdvisorRaisesANotice() {
        auto repo = std::make_shared<ScriptedRepository>(true);
        ChatController c(repo);
        const int start = c.shell().selectedAdvisorIndex();
        c.transcript().send(QStringLiteral("问"));
        ChatReplyChunk routed = text("答");
        routed.routedAdvisorCode = QStringLiteral("NOBODY");
        repo->sinks.at(0).add(routed);
        flush();
        QCOMPARE(c.shell().noticeMessage(),
                 std::optional<QString>(QStringLiteral("服务端返回了未知军师：NOBODY")));
        QCOMPARE(c.shell().selectedAdvisorIndex(), start);
        QCOMPARE(messageById(c, QStringLiteral("assistant-1")).content, QStringLiteral("答"));
    }

    void destroyingTheControllerCancelsItsReplies() {
        // The test holds the repository itself, so the repository and its sinks outlive the
        // controller, and what happened to the reply can be read after the inner block ends.
        auto repo = std::make_shared<ScriptedRepository>(true);
        {
            ChatController c(repo);
            c.transcript().send(QStringLiteral("问"));
            QVERIFY(!repo->cancelled.at(0));
        }
        QVERIFY(repo->cancelled.at(0));
        // Plays a server that goes on sending after the controller is gone. The late chunk must
        // find a closed sink and no receiver, since the transcript it was meant for no longer
        // exists.
        repo->sinks.at(0).add(text("迟到"));
        flush();
        QVERIFY(repo->sinks.at(0).isClosed());
    }
};

// Each private slot runs as a test under a QCoreApplication, which provides the event handling
// without a window system.
QTEST_GUILESS_MAIN(TestChatSend)
#include "tst_chatsend.moc"
