// The message view: which parts an answer shows in each phase, tool rows, links, reading aloud,
// plain text everywhere and updates in place.
#include "core/files/FileTestSupport.h"
#include "features/chat/presentation/ActionRow.h"
#include "features/chat/presentation/AssistantMessage.h"
#include "features/chat/presentation/ChatConfirmForm.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/KeyedFlowRow.h"
#include "features/chat/presentation/MessageActionButton.h"
#include "features/chat/presentation/MessageChip.h"
#include "features/chat/presentation/ReasoningHeader.h"
#include "features/chat/presentation/ReasoningPanel.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "features/chat/presentation/ThinkingIndicator.h"
#include "features/chat/presentation/ToolActivityPanel.h"
#include "features/chat/presentation/ToolActivityRow.h"
#include "features/chat/presentation/ToolProgressBar.h"
#include "features/chat/presentation/UserBubble.h"
#include "features/chat/presentation/UserMessage.h"
#include "support/FakeMediaPlayer.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitGlyph.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/LinkOpener.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeySequence>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>

using namespace vorlane;
using vorlane::test::FakeBackend;
using vorlane::test::FileFixture;

// The data tables carry these types in columns, which needs them known to Qt's meta-type system.
// The macro has to stand outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(vorlane::ChatMessage)
Q_DECLARE_METATYPE(vorlane::ChatToolActivity)

namespace {

// Records the web links handed to the browser.
class RecordingLinkOpener : public LinkOpener {
public:
    // Making the object puts it in place for the whole process, and destroying it leaves no opener
    // of this kind set, whatever was there before. Use one at a time, and keep it alive for as
    // long as a test clicks links.
    RecordingLinkOpener() { LinkOpener::setCurrent(this); }
    ~RecordingLinkOpener() override { LinkOpener::setCurrent(nullptr); }
    // The address is recorded before the result is given, so a refused link still appears in the
    // list. The "browser refuses" row relies on this: it expects both the recorded address and the
    // failure message.
    bool openWebLink(const QUrl& url) override {
        opened << url.toString();
        return succeeds;
    }
    QStringList opened;
    bool succeeds = true;
};

// The id is "a1" each time, so two messages made here count as the same answer to the view and
// update it in place. A test that needs a different message has to change the id itself, as the
// speech tests do with "a2" to "a5".
ChatMessage answer(MessagePhase phase, const QString& content = {}) {
    ChatMessage m = ChatMessage::complete(QStringLiteral("a1"), MessageRole::assistant, content);
    m.phase = phase;
    return m;
}

// The parts of an answer by the names the tests find them by.
const QStringList kParts{
    QStringLiteral("chat-thinking"),      QStringLiteral("chat-slot-reasoning"),
    QStringLiteral("chat-slot-tools"),    QStringLiteral("chat-slot-attachments"),
    QStringLiteral("simple-markdown"),    QStringLiteral("chat-stopped"),
    QStringLiteral("chat-confirm-form"),  QStringLiteral("chat-chart-c1"),
    QStringLiteral("chat-infographic"),   QStringLiteral("chat-infographic-generating"),
    QStringLiteral("chat-slot-pictures"), QStringLiteral("chat-slot-sources"),
    QStringLiteral("chat-slot-memory"),   QStringLiteral("chat-slot-questions"),
    QStringLiteral("chat-actions"),
};

// The names come back in the order of kParts, not in the order on screen, so expected lists have
// to be written in that order. A name is added once even when several widgets carry it.
QStringList shownParts(QWidget& view) {
    QStringList shown;
    for (const QString& name : kParts) {
        // A part that went away may still wait for its deletion next to its successor.
        for (QWidget* w : view.findChildren<QWidget*>(name)) {
            // isVisibleTo() asks whether the widget would be visible if the view were, so this
            // works for a window that was never shown. isVisible() would be false for every part
            // there.
            if (w->isVisibleTo(&view)) {
                shown << name;
                break;
            }
        }
    }
    return shown;
}

// A tool tip as Qt shows it: as rich text when it looks like markup, else as written.
QString shownToolTip(const QString& tip) {
    // If a widget passed outside text on as its tool tip unescaped, "<b>x</b>" would come back
    // from here as "x" and the comparison would fail. A tip that was escaped for rich text comes
    // back as it was written.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// An empty result means either that there is no bar or that the bar has no text; the tests treat
// both as "no message shown".
QString barText(QWidget* w) {
    MessageBar* bar = MessageBar::of(w);
    return bar ? bar->text() : QString();
}

// A view in a window of its own, with recorded callbacks.
struct ViewFixture {
    // The callbacks hold a pointer to this fixture, so it must stay where it was built. The view
    // belongs to the window and goes with it; a test that deletes the view earlier also sets the
    // pointer to null. Without withSpeech the speech callback stays empty, which is the state
    // actionRow() checks.
    explicit ViewFixture(FileDownloadService* downloads = nullptr, bool withSpeech = false) {
        ChatMessageCallbacks callbacks;
        callbacks.onDelete = [this] { ++deletes; };
        callbacks.onRetry = [this] { ++retries; };
        callbacks.onSend = [this](const QString& text) { sent << text; };
        callbacks.onSubmitFunction =
            [this](QString messageId, QString functionName,
                   boost::json::object values) -> QCoro::Task<ChatFunctionResult> {
            // One string holds message id, function name and values, as in "a1/ book /{...}", so a
            // test can check the whole call with one comparison. The function name is recorded as
            // received, blanks included.
            submitted << messageId + u'/' + functionName + u'/' +
                             QString::fromStdString(boost::json::serialize(values));
            co_return ChatFunctionResult{QStringLiteral("ok"), QString()};
        };
        callbacks.loadChart = [this](QString chartId) -> QCoro::Task<QString> {
            // The id is what the tests look at; the chart itself gets an empty text.
            chartLoads << chartId;
            co_return QString();
        };
        if (withSpeech) {
            callbacks.onSpeak = [this]() -> QCoro::Task<QString> {
                // Counted before the wait and before a failure, so a test can see that a fetch has
                // begun while it is still pending, and a failed fetch counts as well.
                ++speechFetches;
                // A fetch takes its time on the test's clock when asked to.
                if (speechDelayMs > 0)
                    co_await TimerSource::current().delay(std::chrono::milliseconds(speechDelayMs));
                if (speechFails) throw std::runtime_error("no speech");
                co_return QString(speechAddress);
            };
        }
        // The window is wider than the view on purpose: a user message takes its greatest width
        // from the window's 1000 px, while the layout runs in the view's 900 px.
        window.resize(1000, 800);
        view = new ChatMessageView(downloads, std::move(callbacks), &window);
        view->resize(900, 700);
    }
    // No layout sizes the view inside the window, so its height has to follow the content by hand
    // after each message. With less than 200 px of content the view stays 200 px high.
    void set(const ChatMessage& m) {
        view->setMessage(m);
        view->resize(900, std::max(200, view->heightForWidth(900)));
    }
    AssistantMessage* assistant() const { return view->assistantMessage(); }
    MessageActionButton* speakButton() const {
        return view->findChild<MessageActionButton*>(QStringLiteral("chat-action-speak"));
    }
    // The tool tip serves as the state of reading aloud: 朗读 when idle, 正在生成语音 while preparing,
    // 停止朗读 while playing. Without a button the label is empty, so a comparison fails instead of
    // crashing.
    QString speakLabel() const {
        MessageActionButton* button = speakButton();
        return button ? button->toolTip() : QString();
    }

    QWidget window;
    ChatMessageView* view = nullptr;
    int deletes = 0;
    int retries = 0;
    int speechFetches = 0;
    int speechDelayMs = 0;
    bool speechFails = false;
    QString speechAddress;
    QStringList sent;
    QStringList submitted;
    QStringList chartLoads;
};

}  // namespace

// QtTest runs a function once for each row of the function with the same name and "_data". Each
// test builds its own view, but the clipboard, the link opener and the picture loader belong to
// the whole process, so a test that uses them has to reset them or clear them first.
class TestChatMessageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<ChatMessage>(); }

    void partsByPhase_data();
    void partsByPhase();
    void partsInOrder();
    void slotsAreMadeInOrderWhenTheirPartsShow();
    void infographicPending_data();
    void infographicPending();
    void thinkingIndicatorFades();
    void reasoningKeepsItsExpandedFlag();
    void actionRow();
    void hugeAnswerShowsItsFirstPartAndCopiesAll();
    void userMessage();
    void toolRows_data();
    void toolRows();
    void toolRowsAreKeyed();
    void flowRowKeepsRepeatsApart();
    void toolErrorTakesTwoLines();
    void links_data();
    void links();
    void documentLinkShowsProgressFirst();
    void reusedDocument();
    void sourceChipPassesItsShownText();
    void sourceChipsTakeTheFreeWidth();
    void outsideTextIsPlain();
    void streamingReusesWidgets();
    void failedPicturesTakeNoSpace();
    void speechFetchesOnceAndReplays();
    void speechFailures_data();
    void speechFailures();
    void speechForgetsOnAnotherId();
    void speechViewDestroyedDuringFetch();
    void cardsReachTheController();
};

// Each row gives a message and the parts it must show, listed in the order of kParts. Parts that
// are missing from the list must be absent, so a row also guards against showing too much.
void TestChatMessageView::partsByPhase_data() {
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<QStringList>("shown");

    {
        // The message already has text, reasoning and a source, and all of them must stay hidden
        // while the answer is in the thinking phase.
        ChatMessage m = answer(MessagePhase::thinking, QStringLiteral("already here"));
        m.reasoningContent = ChatText(QStringLiteral("why"));
        m.sources = {{QStringLiteral("s"), QStringLiteral("https://s.example")}};
        QTest::newRow("thinking with text and reasoning: the indicator only")
            << m << QStringList{QStringLiteral("chat-thinking")};
    }
    QTest::newRow("streaming: text without actions")
        << answer(MessagePhase::streaming, QStringLiteral("partial"))
        << QStringList{QStringLiteral("simple-markdown")};
    QTest::newRow("stopped without text: the stopped note, no actions")
        << answer(MessagePhase::stopped) << QStringList{QStringLiteral("chat-stopped")};
    QTest::newRow("stopped with text: the text, no note, no actions")
        << answer(MessagePhase::stopped, QStringLiteral("half"))
        << QStringList{QStringLiteral("simple-markdown")};
    QTest::newRow("streaming without text: nothing yet")
        << answer(MessagePhase::streaming) << QStringList{};
    QTest::newRow("complete, nothing else: only the action row")
        << answer(MessagePhase::complete) << QStringList{QStringLiteral("chat-actions")};
    QTest::newRow("failed: its failure text and the action row")
        << answer(MessagePhase::failed, QStringLiteral("回答生成失败，请点击重试。"))
        << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-actions")};
    {
        ChatMessage m = answer(MessagePhase::complete, QStringLiteral("x"));
        m.confirmForm = QStringLiteral("{\"fields\":[]}");
        // A form needs both its own text and a function name, and a name of blanks counts as none.
        m.functionName = QStringLiteral("   ");
        QTest::newRow("a form with a blank function name is not shown")
            << m << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-actions")};
    }
    {
        ChatMessage m = answer(MessagePhase::complete, QStringLiteral("x"));
        m.confirmForm = QStringLiteral("{\"rules\":[{\"field\":\"a\",\"title\":\"A\"}]}");
        m.functionName = QStringLiteral("book");
        QTest::newRow("a form with its function name")
            << m
            << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-confirm-form"),
                           QStringLiteral("chat-actions")};
        // The row above already holds its own copy of the message, so changing m here affects the
        // next row alone.
        m.confirmForm = QStringLiteral("  ");
        QTest::newRow("a blank form with a function name is not shown")
            << m << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-actions")};
    }
    {
        ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("x"));
        m.chartId = QStringLiteral("c1");
        QTest::newRow("a chart id shows the chart")
            << m << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-chart-c1")};
        m.chartId = QStringLiteral("   ");
        QTest::newRow("a blank chart id shows nothing")
            << m << QStringList{QStringLiteral("simple-markdown")};
    }
    // The words are compared without regard to case, so the three spellings must all lead to the
    // placeholder. The phase is streaming to keep the action row out of the expected parts.
    for (const char* status : {"GENERATING", "generating", "Running"}) {
        ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("x"));
        m.infographicStatus = QString::fromLatin1(status);
        QTest::addRow("infographic %s without syntax: the placeholder", status)
            << m
            << QStringList{QStringLiteral("simple-markdown"),
                           QStringLiteral("chat-infographic-generating")};
    }
    // Words for success or failure end the waiting, and an empty or blank status never starts it.
    // With no infographic text to draw, nothing is shown in any of these cases.
    for (const char* status : {"Succeeded", "FAILED", "done", "success", "", "  "}) {
        ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("x"));
        m.infographicStatus = QString::fromLatin1(status);
        QTest::addRow("infographic '%s' without syntax: nothing", status)
            << m << QStringList{QStringLiteral("simple-markdown")};
    }
    {
        ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("x"));
        // The status still says that work is going on, but once there is a text it is drawn and
        // the placeholder must not stand beside it.
        m.infographicStatus = QStringLiteral("GENERATING");
        m.infographicSyntax = QStringLiteral("infographic list");
        QTest::newRow("an infographic text wins over the placeholder")
            << m
            << QStringList{QStringLiteral("simple-markdown"), QStringLiteral("chat-infographic")};
    }
    {
        ChatMessage m = answer(MessagePhase::complete, QStringLiteral("body"));
        m.reasoningContent = ChatText(QStringLiteral("reasons"));
        m.toolActivities = {{QStringLiteral("search"), QStringLiteral("搜索"),
                             QStringLiteral("running"), 10, std::nullopt}};
        m.sources = {{QStringLiteral("s"), QStringLiteral("https://s.example")}};
        m.memoryUpdated = QStringLiteral("yes");
        m.similarQuestions = {QStringLiteral("再问一个？")};
        QTest::newRow("complete with parts")
            << m
            << QStringList{
                   QStringLiteral("chat-slot-reasoning"), QStringLiteral("chat-slot-tools"),
                   QStringLiteral("simple-markdown"),     QStringLiteral("chat-slot-sources"),
                   QStringLiteral("chat-slot-memory"),    QStringLiteral("chat-slot-questions"),
                   QStringLiteral("chat-actions")};
    }
    {
        ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("body"));
        // Both values are set, though empty. A check for "is set" alone would leave an empty panel
        // and an empty note behind.
        m.reasoningContent = ChatText(QString());
        m.memoryUpdated = QString();
        QTest::newRow("empty reasoning and memory texts show nothing")
            << m << QStringList{QStringLiteral("simple-markdown")};
    }
}

void TestChatMessageView::partsByPhase() {
    QFETCH(ChatMessage, message);
    QFETCH(QStringList, shown);
    // The clock stands before the fixtures so that it is in place when the view starts an
    // animation, and is destroyed after them. Time then moves when a test advances it and not with
    // the real clock.
    test::ManualFrameClock clock;
    ViewFixture f;
    f.set(message);
    QCOMPARE(shownParts(*f.view), shown);

    // The same answer reached through other phases shows the same.
    ViewFixture g;
    // This view goes from thinking to streaming to the final message, so its parts are built,
    // changed and removed in place instead of made once. For the thinking row the path ends where
    // it began: the text shown during streaming has to give way to the indicator again.
    g.set(answer(MessagePhase::thinking));
    ChatMessage streaming = message;
    streaming.phase = MessagePhase::streaming;
    g.set(streaming);
    g.set(message);
    QCOMPARE(shownParts(*g.view), shown);
}

void TestChatMessageView::partsInOrder() {
    test::ManualFrameClock clock;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, QStringLiteral("body"));
    m.reasoningContent = ChatText(QStringLiteral("reasons"));
    m.toolActivities = {{QStringLiteral("search"), QString(), QStringLiteral("done"), 0, {}}};
    m.infographicStatus = QStringLiteral("pending");
    // The form needs at least one rule with a field and a title here so that it has something to
    // lay out, and the function name below lets it show at all.
    m.confirmForm = QStringLiteral("{\"rules\":[{\"field\":\"a\",\"title\":\"A\"}]}");
    m.functionName = QStringLiteral("book");
    m.chartId = QStringLiteral("c1");
    m.sources = {{QStringLiteral("s"), QStringLiteral("https://s.example")}};
    m.memoryUpdated = QStringLiteral("yes");
    m.similarQuestions = {QStringLiteral("q")};
    f.set(m);
    // Positions mean something once the layout has run, so the window is shown and its events are
    // handled before any rectangle is read. The loop below also asks for real visibility, not just
    // isVisibleTo().
    f.window.show();
    QCoreApplication::processEvents();
    const QStringList order{
        QStringLiteral("chat-slot-reasoning"), QStringLiteral("chat-slot-tools"),
        QStringLiteral("chat-slot-body"),      QStringLiteral("chat-confirm-form-slot"),
        QStringLiteral("chat-chart-slot"),     QStringLiteral("chat-infographic-slot"),
        QStringLiteral("chat-slot-sources"),   QStringLiteral("chat-slot-memory"),
        QStringLiteral("chat-slot-questions"), QStringLiteral("chat-slot-actions")};
    // Starting at -1 lets the first slot begin at 0. QRect::bottom() is the last row inside the
    // rectangle, hence the + 1: a slot at y 0 with height 30 has bottom 29, and the next one may
    // start at 30 but not before. Touching is allowed because the gaps lie inside the slots.
    int lastBottom = -1;
    for (const QString& name : order) {
        QWidget* w = f.view->findChild<QWidget*>(name);
        QVERIFY2(w && w->isVisible(), qPrintable(name));
        const QRect r(w->mapTo(f.view, QPoint(0, 0)), w->size());
        QVERIFY2(r.top() >= lastBottom, qPrintable(name));
        lastBottom = r.bottom() + 1;
    }
    // The gaps before a part are part of it: 12 above the sources, 10 above the memory note,
    // 14 above the actions, 10 below the tools.
    auto margins = [&](const char* name) {
        // Neither the widget nor its layout is checked for null. That works because each name used
        // below was already found by the loop above; a new name has to be added to that list too.
        return f.view->findChild<QWidget*>(QString::fromLatin1(name))->layout()->contentsMargins();
    };
    QCOMPARE(margins("chat-slot-sources").top(), 12);
    QCOMPARE(margins("chat-slot-memory").top(), 10);
    QCOMPARE(margins("chat-slot-questions").top(), 12);
    QCOMPARE(margins("chat-slot-actions").top(), 14);
    QCOMPARE(margins("chat-infographic-slot").top(), 12);
    QCOMPARE(margins("chat-confirm-form-slot").top(), 12);
    QCOMPARE(margins("chat-chart-slot").top(), 12);
    QCOMPARE(margins("chat-slot-tools").bottom(), 10);
}

void TestChatMessageView::slotsAreMadeInOrderWhenTheirPartsShow() {
    using Part = AssistantMessage::Part;
    test::ManualFrameClock clock;
    ViewFixture f;
    f.set(answer(MessagePhase::thinking));
    f.window.show();
    AssistantMessage* a = f.assistant();
    QVERIFY(a);
    // Nothing but the indicator shows in the thinking phase, so no part may have a slot yet. Slots
    // are made when their part first appears, which keeps a simple answer small.
    for (int p = 0; p < AssistantMessage::partCount; ++p) QCOMPARE(a->partSlot(Part(p)), nullptr);

    // Parts arrive from the last to the first; each slot still sits in its place.
    ChatMessage m = answer(MessagePhase::streaming);
    // Each update adds one part that belongs above those already there: questions, sources, body,
    // tools, reasoning. A slot simply appended to the layout would land below the others and fail
    // the index check. The action row comes last, with the complete phase, and does belong at the
    // end.
    m.similarQuestions = {QStringLiteral("q")};
    f.set(m);
    m.sources = {{QStringLiteral("s"), QStringLiteral("https://s.example")}};
    f.set(m);
    m.content = ChatText(QStringLiteral("body"));
    f.set(m);
    m.toolActivities = {{QStringLiteral("search"), QString(), QStringLiteral("done"), 0, {}}};
    f.set(m);
    m.reasoningContent = ChatText(QStringLiteral("reasons"));
    f.set(m);
    m.phase = MessagePhase::complete;
    f.set(m);
    const QList<Part> made{Part::reasoning, Part::tools,     Part::body,
                           Part::sources,   Part::questions, Part::actions};
    QList<QWidget*> kept;
    int lastIndex = -1;
    for (Part part : made) {
        QWidget* slot = a->partSlot(part);
        QVERIFY(slot);
        QVERIFY(slot->isVisibleTo(a));
        // indexOf() gives -1 for a widget that is not in the layout. As lastIndex also starts at
        // -1, such a slot fails the check even when it is the first one.
        const int index = a->layout()->indexOf(slot);
        QVERIFY2(index > lastIndex, qPrintable(slot->objectName()));
        lastIndex = index;
        kept << slot;
    }
    // The parts that never showed have no slot.
    for (Part part : {Part::attachments, Part::confirmForm, Part::chart, Part::infographic,
                      Part::pictures, Part::memory})
        QCOMPARE(a->partSlot(part), nullptr);
    // A part that goes away keeps its slot, hidden; later updates reuse every slot.
    m.sources.clear();
    f.set(m);
    QVERIFY(!a->partSlot(Part::sources)->isVisibleTo(a));
    // The memory slot is made late, between sources, which is hidden at this moment, and
    // questions. Its place has to be worked out from slots that exist, not from those that are
    // visible, or it would end up on the wrong side of the hidden one.
    m.memoryUpdated = QStringLiteral("yes");
    f.set(m);
    QWidget* memory = a->partSlot(Part::memory);
    QVERIFY(memory && memory->isVisibleTo(a));
    QVERIFY(a->layout()->indexOf(memory) > a->layout()->indexOf(a->partSlot(Part::sources)));
    QVERIFY(a->layout()->indexOf(memory) < a->layout()->indexOf(a->partSlot(Part::questions)));
    // The pointers must be those collected before the last two updates. A slot that was deleted
    // and made again would look the same on screen but lose the state of the widgets in it.
    for (qsizetype i = 0; i < made.size(); ++i) QCOMPARE(a->partSlot(made[i]), kept[i]);
}

void TestChatMessageView::infographicPending_data() {
    QTest::addColumn<QString>("status");
    // A column cannot say "no value" with an empty string, because an empty status is a case of
    // its own. This flag tells the two apart, and the test turns it into std::nullopt.
    QTest::addColumn<bool>("absent");
    QTest::addColumn<bool>("pending");
    QTest::newRow("none") << QString() << true << false;
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("blank") << QStringLiteral(" \t") << false << false;
    QTest::newRow("pending") << QStringLiteral("pending") << false << true;
    QTest::newRow("RUNNING padded") << QStringLiteral("  RUNNING ") << false << true;
    QTest::newRow("Succeeded") << QStringLiteral("Succeeded") << false << false;
    QTest::newRow("completed") << QStringLiteral("completed") << false << false;
    QTest::newRow("FINISHED") << QStringLiteral("FINISHED") << false << false;
    QTest::newRow("done") << QStringLiteral("Done") << false << false;
    // Contains "done" but is not that word, so the infographic still counts as pending: a success
    // word has to match the whole trimmed status. The row for "render_error" shows the other rule,
    // where "error" inside a longer word is enough to end the waiting.
    QTest::newRow("not done") << QStringLiteral("not done") << false << true;
    QTest::newRow("failed") << QStringLiteral("FAILED") << false << false;
    QTest::newRow("error") << QStringLiteral("render_error") << false << false;
}

void TestChatMessageView::infographicPending() {
    QFETCH(QString, status);
    QFETCH(bool, absent);
    QFETCH(bool, pending);
    const std::optional<QString> value = absent ? std::nullopt : std::optional<QString>(status);
    QCOMPARE(AssistantMessage::infographicPending(value), pending);
}

void TestChatMessageView::thinkingIndicatorFades() {
    test::ManualFrameClock clock;
    ViewFixture f;
    f.set(answer(MessagePhase::thinking));
    f.window.show();
    ThinkingIndicator* indicator = f.assistant()->thinkingIndicator();
    QVERIFY(indicator);
    QCOMPARE(indicator->text(), QStringLiteral("思考中"));
    QCOMPARE(indicator->color(), AppPalette::of().thinkingIndicator);
    QVERIFY(indicator->isAnimating());
    // The two values start at the opposite ends, so the first sample already replaces both. 200
    // steps of 20 ms make 4000 ms, which is more than two full cycles of 1800 ms (900 up and 900
    // down), so both extremes are passed whatever the starting point.
    double low = 1, high = 0;
    for (int i = 0; i < 200; ++i) {
        clock.advance(20);
        low = std::min(low, indicator->opacity());
        high = std::max(high, indicator->opacity());
    }
    // Samples 20 ms apart can miss the exact turning points. The extremes therefore get a little
    // room towards the middle (0.47 and 0.98) but none outside the range from 0.45 to 1.
    QVERIFY2(low < 0.47 && low >= 0.45, qPrintable(QString::number(low)));
    QVERIFY2(high > 0.98 && high <= 1.0, qPrintable(QString::number(high)));
    // Half a period in, eased: past the linear midpoint.
    ViewFixture g;
    g.set(answer(MessagePhase::thinking));
    g.window.show();
    // The step of zero runs a frame without passing time, so the new animation has begun before
    // the 450 ms are counted. A linear fade would stand at 0.45 + 0.55 * 0.5 = 0.725 by then, and
    // the eased one has to be above that. After 900 ms it is at the top, and after 1800 ms back at
    // the bottom.
    clock.advance(0);
    clock.advance(450);
    QVERIFY(g.assistant()->thinkingIndicator()->opacity() > 0.45 + 0.55 * 0.5);
    clock.advance(450);
    QVERIFY(g.assistant()->thinkingIndicator()->opacity() > 0.99);
    clock.advance(900);
    QVERIFY(g.assistant()->thinkingIndicator()->opacity() < 0.46);

    // Leaving the thinking phase disposes of it.
    QPointer<ThinkingIndicator> gone(indicator);
    f.set(answer(MessagePhase::streaming, QStringLiteral("x")));
    QCOMPARE(f.assistant()->thinkingIndicator(), nullptr);
    // An object given to deleteLater() goes when its DeferredDelete event is handled. No event
    // loop returns during the test, so the event is delivered by hand; without this line the check
    // below could see the old object still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
}

void TestChatMessageView::reasoningKeepsItsExpandedFlag() {
    test::ManualFrameClock clock;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("x"));
    m.reasoningContent = ChatText(QStringLiteral("step one"));
    f.set(m);
    auto* panel = f.view->findChild<ReasoningPanel*>(QStringLiteral("chat-reasoning"));
    QVERIFY(panel);
    QVERIFY(!panel->isExpanded());
    QVERIFY(!panel->body()->isVisibleTo(panel));
    panel->header()->click();
    QVERIFY(panel->isExpanded());
    QVERIFY(panel->body()->isVisibleTo(panel));
    // ChatText is copied, extended and put back with copyWith(), which replaces the named field
    // and keeps the others. The panel thus sees longer reasoning in the same message, as it does
    // while an answer streams in.
    ChatText more = *m.reasoningContent;
    more.append(u" and two");
    m = m.copyWith({.reasoningContent = more});
    f.set(m);
    m.phase = MessagePhase::complete;
    f.set(m);
    // The expanded flag lives in the panel widget. If an update or the change to complete rebuilt
    // the panel, it would be collapsed again, so the next line also checks that it is the same
    // object.
    QVERIFY(panel->isExpanded());
    QCOMPARE(f.view->findChild<ReasoningPanel*>(QStringLiteral("chat-reasoning")), panel);
    panel->header()->click();
    QVERIFY(!panel->body()->isVisibleTo(panel));
}

// The body of a 5 MB answer parses and lays out its first part only; copying takes the whole
// text, and the reasoning of that size is bounded the same way.
void TestChatMessageView::hugeAnswerShowsItsFirstPartAndCopiesAll() {
    // The loop stops at the first length of 5,000,000 or more, so the text can be longer than that
    // by up to one sentence. Later checks therefore compare with the text itself and not with a
    // fixed length.
    QString text;
    text.reserve(5'000'000);
    while (text.size() < 5'000'000)
        text += QStringLiteral("合同条款 the court 应当依据 clause 风险，");
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, text);
    m.reasoningContent = text;
    // The counter runs on across tests, so the difference is what counts. The allowance of four
    // times the shown length has to cover body and reasoning together, and it stays far below the
    // five million characters of either one.
    const qsizetype reads = markdown::charactersRead();
    f.set(m);
    f.window.show();
    QCoreApplication::processEvents();
    QVERIFY(markdown::charactersRead() - reads < 4 * markdown::kShownCharacters);
    auto* body = f.view->findChild<SimpleMarkdown*>(QStringLiteral("simple-markdown"));
    QVERIFY(body);
    // The text is cut at an exact number of characters, and the note about the cut follows on a
    // line of its own.
    QCOMPARE(body->plainText(),
             text.left(markdown::kShownCharacters) + u'\n' + SimpleMarkdown::cutNote());
    auto* reasoning = f.view->findChild<SimpleMarkdown*>(QStringLiteral("chat-reasoning-body"));
    QVERIFY(reasoning && reasoning->isCut() && body->isCut());
    QApplication::clipboard()->clear();
    // The first button copies. It has to take the text from the message: the body widget holds the
    // first part alone, and copying from there would lose the rest without any sign.
    QTest::mouseClick(f.assistant()->actions()->buttons()[0], Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestChatMessageView::actionRow() {
    test::ManualFrameClock clock;
    {
        // The table of tips and icons below also fixes the order of the buttons, which the rest of
        // the test and others rely on when they click by index: 0 copy, 1 retry, 2 read aloud, 3
        // delete.
        ViewFixture f;  // no speech callback
        f.set(answer(MessagePhase::complete, QStringLiteral("答案 text")));
        f.window.show();
        QCoreApplication::processEvents();
        ActionRow* row = f.assistant()->actions();
        QVERIFY(row);
        QVERIFY(!row->alignEnd());
        const auto buttons = row->buttons();
        QCOMPARE(buttons.size(), 4);
        QStringList tips, icons;
        for (auto* b : buttons) {
            tips << b->toolTip();
            icons << b->iconAsset();
            QCOMPARE(b->size(), QSize(22, 22));
        }
        QCOMPARE(tips, (QStringList{QStringLiteral("复制"), QStringLiteral("重试"),
                                    QStringLiteral("朗读"), QStringLiteral("删除")}));
        QCOMPARE(icons, (QStringList{QStringLiteral("assets/images/original/copy.png"),
                                     QStringLiteral("assets/images/original/refresh.png"),
                                     QStringLiteral("assets/images/original/read.png"),
                                     QStringLiteral("assets/images/original/del.png")}));
        // QRect::right() is the last column inside the rectangle, hence the - 1. With the first
        // button at x 0 and 22 wide, right() is 21; the next button starts at 41, and 41 - 21 - 1
        // gives the gap of 19.
        QCOMPARE(buttons[1]->x() - buttons[0]->geometry().right() - 1, 19);
        // Left-aligned, as narrow as its entries.
        QCOMPARE(row->mapTo(f.view, QPoint(0, 0)).x(), 0);
        // Four buttons and three gaps make 88 + 57 = 145 px. A row stretched to the width of the
        // view would still start at x 0, so its width needs this check of its own.
        QCOMPARE(row->width(), 4 * 22 + 3 * 19);

        // With no speech callback the button stays in the row, so the layout does not change, but
        // a click on it must not start preparing anything.
        QVERIFY(buttons[2]->isInert());
        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QVERIFY(!f.assistant()->preparingSpeech());
        // The clipboard outlives a test, so text left from an earlier copy could make the next
        // check pass without a working button.
        QApplication::clipboard()->clear();
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("答案 text"));
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(f.retries, 1);
        QTest::mouseClick(buttons[3], Qt::LeftButton);
        QCOMPARE(f.deletes, 1);
        QVERIFY(barText(f.view).isEmpty());  // copying shows no message
    }
}

void TestChatMessageView::userMessage() {
    ViewFixture f;
    ChatMessage m = ChatMessage::complete(QStringLiteral("u1"), MessageRole::user,
                                          QStringLiteral("你好，这是一个问题"));
    f.set(m);
    f.window.show();
    QCoreApplication::processEvents();
    UserMessage* user = f.view->userMessage();
    QVERIFY(user);
    QCOMPARE(f.view->assistantMessage(), nullptr);
    // The share is taken from the window, 1000 * 0.72 = 720. Taken from the view's 900 px it would
    // be 648.
    QCOMPARE(user->maxColumnWidth(), int(1000 * 0.72));
    UserBubble* bubble = user->bubble();
    QCOMPARE(bubble->text(), m.content.toString());
    QCOMPARE(bubble->fontSize(), 17);
    // Right-aligned: the bubble and the action row end at the view's right edge.
    const int right = f.view->width();
    // The point at x = width() lies just past the last column of the bubble, so at the right edge
    // it maps to exactly the view's width, with no correction by one.
    QCOMPARE(bubble->mapTo(f.view, QPoint(bubble->width(), 0)).x(), right);
    ActionRow* row = user->actions();
    QVERIFY(row->alignEnd());
    QCOMPARE(row->mapTo(f.view, QPoint(row->width(), 0)).x(), right);
    QCOMPARE(row->buttons().size(), 2);
    QCOMPARE(row->buttons()[0]->toolTip(), QStringLiteral("复制"));
    QCOMPARE(row->buttons()[1]->toolTip(), QStringLiteral("删除"));
    QTest::mouseClick(row->buttons()[0], Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), m.content.toString());
    QTest::mouseClick(row->buttons()[1], Qt::LeftButton);
    QCOMPARE(f.deletes, 1);

    // A long text wraps inside 72% of the window.
    m = ChatMessage::complete(QStringLiteral("u1"), MessageRole::user, QString(400, u'字'));
    f.set(m);
    QCoreApplication::processEvents();
    QVERIFY(bubble->width() <= int(1000 * 0.72));
    // More than three times the font size is a loose lower bound, chosen so that the check does
    // not depend on the line height of the font in use.
    QVERIFY(bubble->height() > 3 * 17);
    f.view->setCasting(true);
    QCOMPARE(bubble->fontSize(), 18);
}

void TestChatMessageView::toolRows_data() {
    QTest::addColumn<ChatToolActivity>("activity");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    // The markers -2 and -1 are exact in a double and are not computed anywhere, so the test can
    // compare them with ==.
    QTest::addColumn<double>("bar");  // -2 no bar, -1 indeterminate, else the fraction
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("glyph");
    QTest::addColumn<bool>("red");

    const int wrench = KitGlyph::wrench.unicode();
    const int check = KitGlyph::checkCircle.unicode();
    const int alert = KitGlyph::alertCircle.unicode();
    // The error is left out by default, which is different from a blank error. The last row passes
    // blanks to show that they do not turn a tool into a failed one.
    auto a = [](const char* tool, const char* label, const char* phase, int percent,
                std::optional<QString> error = std::nullopt) {
        return ChatToolActivity{QString::fromUtf8(tool), QString::fromUtf8(label),
                                QString::fromUtf8(phase), percent, error};
    };
    // A percent of 0 says nothing about progress, so the bar runs without a fraction and the
    // status leaves out the number.
    QTest::newRow("running, 0%") << a("search", "搜索资料", "running", 0) << "搜索资料"
                                 << "执行中" << -1.0 << "" << wrench << false;
    QTest::newRow("RUNNING, 35%") << a("search", "搜索资料", "RUNNING", 35) << "搜索资料"
                                  << "执行中 35%" << 0.35 << "" << wrench << false;
    // The percent is limited to 100 for both the text and the bar, so 250 gives "100%" and a
    // fraction of 1.0. In the next row -5 is treated like 0, and an empty phase counts as running.
    QTest::newRow("250% shows 100%") << a("search", "s", "running", 250) << "s"
                                     << "执行中 100%" << 1.0 << "" << wrench << false;
    QTest::newRow("negative percent") << a("search", "s", "", -5) << "s"
                                      << "执行中" << -1.0 << "" << wrench << false;
    // A phase that is not one of the known words is shown itself, trimmed but with its capitals
    // kept. With an empty label the tool's name takes its place as the title.
    QTest::newRow("own phase word") << a("upload", "", " Uploading ", 10) << "upload"
                                    << "Uploading 10%" << 0.1 << "" << wrench << false;
    // Label and tool are both blank, so a general text stands in as the title.
    QTest::newRow("neither label nor tool") << a(" ", "  ", "running", 0) << "正在调用工具"
                                            << "执行中" << -1.0 << "" << wrench << false;
    QTest::newRow("label trimmed over tool") << a("t", "  找到了  ", "running", 1) << "找到了"
                                             << "执行中 1%" << 0.01 << "" << wrench << false;
    // The bar goes away for a finished tool even though its percent stopped at 60: the phase
    // decides, not the number.
    QTest::newRow("SUCCESS") << a("t", "l", "SUCCESS", 60) << "l"
                             << "已完成" << -2.0 << "" << check << false;
    QTest::newRow("finished") << a("t", "l", "finished", 0) << "l"
                              << "已完成" << -2.0 << "" << check << false;
    QTest::newRow("done") << a("t", "l", "done", 0) << "l"
                          << "已完成" << -2.0 << "" << check << false;
    // An error outweighs the phase. "completed" at 100 would give the check mark, but a text that
    // is not blank turns the row red, and its surrounding blanks are trimmed for display.
    QTest::newRow("completed with an error: failed")
        << a("t", "l", "completed", 100, QStringLiteral("  磁盘已满  ")) << "l"
        << "执行失败" << -2.0 << "磁盘已满" << alert << true;
    QTest::newRow("phase error") << a("t", "l", "tool_error", 0) << "l"
                                 << "执行失败" << -2.0 << "" << alert << true;
    QTest::newRow("phase Failed") << a("t", "l", "Failed", 40) << "l"
                                  << "执行失败" << -2.0 << "" << alert << true;
    QTest::newRow("blank error: not failed")
        << a("t", "l", "running", 50, QStringLiteral("  ")) << "l"
        << "执行中 50%" << 0.5 << "" << wrench << false;
}

void TestChatMessageView::toolRows() {
    QFETCH(ChatToolActivity, activity);
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(double, bar);
    QFETCH(QString, error);
    QFETCH(int, glyph);
    QFETCH(bool, red);
    test::ManualFrameClock clock;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::streaming);
    m.toolActivities = {activity};
    f.set(m);
    f.window.show();
    // Row and bar are found by names built from the activity's identity. This is the same key the
    // panel uses to keep a row across updates.
    const QString key = QStringLiteral("chat-tool-") + activity.identity();
    auto* row = f.view->findChild<ToolActivityRow*>(key);
    QVERIFY2(row, qPrintable(key));
    QCOMPARE(row->titleText()->text(), title);
    QCOMPARE(row->statusText()->text(), status);
    QCOMPARE(int(row->icon()->glyph().unicode()), glyph);
    const QColor failure = QColor::fromRgba(ToolActivityRow::failureColor);
    // Comparing the two truth values checks both directions at once: a failed row has to use the
    // failure colour, and any other row must not.
    QCOMPARE(row->icon()->color() == failure, red);
    QCOMPARE(row->statusText()->color() == failure, red);
    QCOMPARE(row->statusText()->color() == AppPalette::of().textMuted, !red);
    ToolProgressBar* progress = row->findChild<ToolProgressBar*>(
        QStringLiteral("chat-tool-progress-") + activity.identity());
    QVERIFY(progress);
    if (bar == -2.0) {
        // The bar exists in each row and is hidden when it is not needed, which is why it could be
        // verified as not null before.
        QVERIFY(!progress->isVisibleTo(row));
    } else {
        QVERIFY(progress->isVisibleTo(row));
        QCOMPARE(progress->isIndeterminate(), bar == -1.0);
        if (bar >= 0) QCOMPARE(*progress->fraction(), bar);
        // The animation has to run for the bar without a fraction and for no other, so that a row
        // with a known percent causes no repaints while nothing changes.
        QCOMPARE(progress->isRunning(), bar == -1.0);
    }
    QCOMPARE(row->errorText()->isVisibleTo(row), !error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(row->errorText()->text(), error);
        QCOMPARE(row->errorText()->color(), failure);
    }
    QVERIFY(row->maximumWidth() <= 420);
}

void TestChatMessageView::toolRowsAreKeyed() {
    test::ManualFrameClock clock;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::streaming);
    m.toolActivities = {
        {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("running"), 0, {}}};
    f.set(m);
    auto* panel = f.view->findChild<ToolActivityPanel*>(QStringLiteral("chat-tool-activities"));
    QVERIFY(panel);
    ToolActivityRow* first = panel->row(QStringLiteral("chat-tool-a"));
    QVERIFY(first);
    // The second activity has no tool name, so its label becomes its key, "chat-tool-B only". The
    // first one keeps the key "chat-tool-a" with a new percent, and its row must be updated in
    // place.
    m.toolActivities = {
        {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("running"), 50, {}},
        {QString(), QStringLiteral("B only"), QStringLiteral("running"), 0, {}},
    };
    f.set(m);
    QCOMPARE(panel->keys(),
             (QStringList{QStringLiteral("chat-tool-a"), QStringLiteral("chat-tool-B only")}));
    QCOMPARE(panel->row(QStringLiteral("chat-tool-a")), first);
    QCOMPARE(first->statusText()->text(), QStringLiteral("执行中 50%"));
}

// A long error wraps to two lines, the second cut with an ellipsis, and the row is tall enough
// to show both; a short one keeps one line.
void TestChatMessageView::flowRowKeepsRepeatsApart() {
    QWidget window;
    auto* row = new KeyedFlowRow(8, 8, &window);
    // This number names the children in the order they are made, "child-0" onwards. A test can
    // then tell a kept child from a new one even when both show the same text.
    int created = 0;
    QList<QPair<QString, int>> updates;
    QStringList keys;
    const auto set = [&](const QStringList& next) {
        // Set before setKeys() because the update callback reads the text from this list by index.
        // The old list would give a wrong text, or an index out of range.
        keys = next;
        row->setKeys(
            keys,
            [&](int) {
                auto* label = new QLabel(row);
                label->setObjectName(QStringLiteral("child-%1").arg(created++));
                return label;
            },
            [&](QWidget* child, int index) {
                updates << qMakePair(child->objectName(), index);
                static_cast<QLabel*>(child)->setText(keys.at(index));
            });
    };
    const auto texts = [&] {
        QStringList out;
        for (QWidget* child : row->items()) out << static_cast<QLabel*>(child)->text();
        return out;
    };

    set({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")});
    QCOMPARE(row->count(), 3);
    // The list is kept because the next steps compare object identity: index 0 and 2 are the two
    // children for "x", index 1 is the one for "y".
    const QList<QWidget*> first = row->items();
    QVERIFY(first.at(0) != first.at(2));  // the repeat has a child of its own
    QCOMPARE(texts(), (QStringList{"x", "y", "x"}));
    QCOMPARE(updates.size(), 3);

    // "y" goes and "z" comes: both "x" children stay and are not updated again; only the new
    // child is, with its place in this list.
    updates.clear();
    QPointer<QWidget> y = first.at(1);
    set({QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("z")});
    const QList<QWidget*> second = row->items();
    // Children are matched by key and by which repeat it is: the first "x" keeps child-0, the
    // second keeps child-2 and moves up to index 1. "z" finds no match and becomes child-3, so
    // four have been made in all.
    QCOMPARE(second.at(0), first.at(0));
    QCOMPARE(second.at(1), first.at(2));
    QCOMPARE(created, 4);
    // A kept child is not updated even when its index changed, as with child-2. The update
    // callback must therefore put nothing into a child that depends on its position in the list.
    QCOMPARE(updates, (QList<QPair<QString, int>>{{QStringLiteral("child-3"), 2}}));
    QCOMPARE(texts(), (QStringList{"x", "x", "z"}));
    // The child for "y" leaves the list at once, but it is deleted later, through an event that is
    // delivered by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!y);
    // The layout holds the children in the keys' order.
    QCOMPARE(row->layout()->count(), 3);
    for (int i = 0; i < second.size(); ++i)
        QCOMPARE(row->layout()->itemAt(i)->widget(), second.at(i));

    // Moved to the front: the same child, now first.
    updates.clear();
    set({QStringLiteral("z"), QStringLiteral("x")});
    // One "x" is left, and it gets the first of the two children; the second one goes. "z" moves
    // from index 2 to 0 as the same object, without an update and without a new child.
    QCOMPARE(row->items(), (QList<QWidget*>{second.at(2), second.at(0)}));
    QCOMPARE(row->layout()->itemAt(0)->widget(), second.at(2));
    QVERIFY(updates.isEmpty());
    QCOMPARE(created, 4);
}

void TestChatMessageView::toolErrorTakesTwoLines() {
    test::ManualFrameClock clock;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::failed);
    QString longError;
    // Twelve sentences are far more than two lines of a row 420 px wide can hold, so the cut is
    // certain whatever the font.
    for (int i = 0; i < 12; ++i) longError += QStringLiteral("远程服务暂时不可用，请稍后重试。");
    m.toolActivities = {
        {QStringLiteral("search"), QStringLiteral("搜索"), QStringLiteral("failed"), 0, longError},
        {QStringLiteral("short"), QStringLiteral("短"), QStringLiteral("failed"), 0,
         QStringLiteral("超时")},
        // Longer than the row's 420 px, shorter than the message column: the row is as tall
        // as the text needs at its own width, not at the column's.
        {QStringLiteral("mid"), QStringLiteral("发送邮件"), QStringLiteral("completed"), 100,
         QStringLiteral("SMTP 服务器拒绝连接：认证失败，请检查账号密码是否正确，以及服务器"
                        "是否允许从当前网络地址登录。")},
        {QStringLiteral("after"), QStringLiteral("之后"), QStringLiteral("running"), 0, {}}};
    f.set(m);
    f.window.show();
    // Line breaks and heights depend on the final sizes, so the test waits until the window is
    // really on screen before it reads them.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    auto* row = f.view->findChild<ToolActivityRow*>(QStringLiteral("chat-tool-search"));
    QVERIFY(row);
    ElidedText* error = row->errorText();
    const QStringList lines = error->shownLines();
    QCOMPARE(lines.size(), 2);
    // The ellipsis character U+2026 may stand at the end of the last line alone. On the first line
    // it would mean that the text was cut there instead of wrapped.
    QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
    QVERIFY(!lines.first().endsWith(QChar(0x2026)));
    const int lineHeight = QFontMetrics(error->font()).height();
    // Both lines fit in what the row gives the text, below its 4 px gap.
    QVERIFY2(
        error->contentsRect().height() >= 2 * lineHeight,
        qPrintable(
            QStringLiteral("%1 < %2").arg(error->contentsRect().height()).arg(2 * lineHeight)));
    QVERIFY(error->geometry().bottom() < row->height());
    // The second line has ink: it is painted, not cut off.
    const QImage shot = error->grab().toImage();
    // The top edge moves down by one line, which leaves the strip where the second line belongs.
    // The text may report two lines and still be clipped when painted, so the pixels themselves
    // are checked.
    const QRect second = error->contentsRect().adjusted(0, lineHeight, 0, 0);
    bool ink = false;
    // Both loops end at the first pixel that counts as ink: red above 150 with green below 150, as
    // in reddish text. A white background fails on green, and black text fails on red.
    for (int y = second.top(); y <= second.bottom() && !ink; ++y)
        for (int x = second.left(); x <= second.right() && !ink; ++x)
            ink = QColor(shot.pixel(x, y)).red() > 150 && QColor(shot.pixel(x, y)).green() < 150;
    QVERIFY(ink);
    auto* shortRow = f.view->findChild<ToolActivityRow*>(QStringLiteral("chat-tool-short"));
    QVERIFY(shortRow);
    QCOMPARE(shortRow->errorText()->shownLines(), QStringList{QStringLiteral("超时")});
    // Reserving two lines for each error would also pass the checks above, so the short one has to
    // stay below that height.
    QVERIFY(shortRow->errorText()->contentsRect().height() < 2 * lineHeight);
    auto* mid = f.view->findChild<ToolActivityRow*>(QStringLiteral("chat-tool-mid"));
    auto* after = f.view->findChild<ToolActivityRow*>(QStringLiteral("chat-tool-after"));
    QVERIFY(mid && after);
    // Makes sure that this case means something: the column has to be clearly wider than a row.
    // Were they equally wide, a height worked out from the column's width would happen to be
    // right.
    QVERIFY(f.view->width() > ToolActivityRow::maxWidth + 100);
    QCOMPARE(mid->errorText()->shownLines().size(), 2);
    QVERIFY(mid->errorText()->contentsRect().height() >= 2 * lineHeight);
    // y = height() is the first line below the row, so the two values may be equal. A row given
    // too little height would let the next one start inside it.
    const QPoint midBottom = mid->mapTo(f.view, QPoint(0, mid->height()));
    QVERIFY(midBottom.y() <= after->mapTo(f.view, QPoint(0, 0)).y());
}

void TestChatMessageView::links_data() {
    QTest::addColumn<QString>("label");
    // The server's address is not known when the rows are made, so "@" is replaced in the test,
    // both in the link and in the list expected from the browser.
    QTest::addColumn<QString>("url");  // "@" stands for the fake server's origin
    QTest::addColumn<bool>("browserSucceeds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("browser");
    QTest::addColumn<QString>("savedAs");  // the file in Downloads, "" for none

    QTest::newRow("https") << "页面"
                           << "https://example.com/page?q=1" << true << ""
                           << QStringList{QStringLiteral("https://example.com/page?q=1")} << "";
    QTest::newRow("http") << "x"
                          << "http://example.com" << true << ""
                          << QStringList{QStringLiteral("http://example.com")} << "";
    // The address is valid and is handed over, so it appears in the list; the message comes from
    // the opener's refusal.
    QTest::newRow("browser refuses") << "x"
                                     << "https://example.com" << false << "链接打开失败"
                                     << QStringList{QStringLiteral("https://example.com")} << "";
    QTest::newRow("file:") << "passwd"
                           << "file:///etc/passwd" << true << "链接打开失败" << QStringList{} << "";
    QTest::newRow("file: document")
        << "a.pdf"
        << "file:///tmp/a.pdf" << true << "链接打开失败" << QStringList{} << "";
    QTest::newRow("javascript:") << "x"
                                 << "javascript:alert(1)" << true << "链接打开失败" << QStringList{}
                                 << "";
    QTest::newRow("bare host") << "x"
                               << "example.com" << true << "链接打开失败" << QStringList{} << "";
    QTest::newRow("custom scheme")
        << "x"
        << "vorlane://open/thing" << true << "链接打开失败" << QStringList{} << "";
    QTest::newRow("no host") << "x"
                             << "https:///path" << true << "链接打开失败" << QStringList{} << "";
    QTest::newRow("empty") << "x"
                           << "" << true << "链接打开失败" << QStringList{} << "";
    // The name comes from the label and the extension from the address, which gives 季度报告.docx. An
    // address of a document is downloaded and does not go to the browser.
    QTest::newRow("docx") << "季度报告"
                          << "@/files/report.docx" << true << "文件已保存到下载目录"
                          << QStringList{} << "季度报告.docx";
    // The extension of the address has the last word: "x.exe" becomes "x.exe.pdf". A label cannot
    // make a downloaded document end in a program's extension.
    QTest::newRow("label's program extension stays part of the name")
        << "x.exe"
        << "@/files/a.pdf" << true << "文件已保存到下载目录" << QStringList{} << "x.exe.pdf";
    // "Report.PDF" already ends in the extension of the address, apart from capitals, so no second
    // one is added and its spelling is kept.
    QTest::newRow("label already ends in the address's kind")
        << "Report.PDF"
        << "@/files/a.pdf" << true << "文件已保存到下载目录" << QStringList{} << "Report.PDF";
    // "download?id=7" has no extension, so the label decides both that this is a document and what
    // it is called, after its blanks are trimmed.
    QTest::newRow("address without a kind: the label's stands")
        << " 表格.xlsx "
        << "@/files/download?id=7" << true << "文件已保存到下载目录" << QStringList{}
        << "表格.xlsx";
    QTest::newRow("blank label: the address's name")
        << "  "
        << "@/files/report.docx" << true << "文件已保存到下载目录" << QStringList{}
        << "report.docx";
    QTest::newRow("download fails")
        << "缺失"
        << "@/files/missing.pdf" << true << "文件下载失败，请检查网络后重试" << QStringList{} << "";
    // The extension of the address outweighs the label "a.pdf" here too: a program is not
    // downloaded by the view but handed to the browser like any other page.
    QTest::newRow("program address is no document")
        << "a.pdf"
        << "@/files/tool.exe" << true << "" << QStringList{QStringLiteral("@/files/tool.exe")}
        << "";
}

void TestChatMessageView::links() {
    QFETCH(QString, label);
    QFETCH(QString, url);
    QFETCH(bool, browserSucceeds);
    QFETCH(QString, message);
    QFETCH(QStringList, browser);
    QFETCH(QString, savedAs);
    FileFixture files;
    // One handler serves all rows: a path with "missing" gives 404, and any other path under
    // /files/ gives the same bytes. The content type is neutral, so the kind of a file has to come
    // from its address or its label.
    files.server.onPrefix("GET", "/files/",
                          [](const httplib::Request& req, httplib::Response& res) {
                              if (req.path.find("missing") != std::string::npos) {
                                  res.status = 404;
                                  return;
                              }
                              res.status = 200;
                              res.set_content("document bytes", "application/octet-stream");
                          });
    RecordingLinkOpener opener;
    opener.succeeds = browserSucceeds;
    ViewFixture f(files.service.get());
    f.set(answer(MessagePhase::complete, QStringLiteral("x")));
    f.window.show();
    const QString origin = files.server.origin();
    url.replace(u'@', origin);
    for (QString& b : browser) b.replace(u'@', origin);

    // The task is awaited to its end, so the bar already shows the last message and not the one
    // about the running download.
    test::awaitTask(f.assistant()->openLink(label, url));
    QCOMPARE(barText(f.view), message);
    QCOMPARE(opener.opened, browser);
    const QStringList saved = test::filesUnder(files.downloads());
    if (savedAs.isEmpty()) {
        // Nothing may be left behind when no file is expected, and that includes a partly written
        // one after a failed download.
        QVERIFY2(saved.isEmpty(), qPrintable(saved.join(u',')));
        QVERIFY(files.platform->opened.isEmpty());
    } else {
        QCOMPARE(saved, QStringList{savedAs});
        QCOMPARE(files.platform->opened, QStringList{files.inDownloads(savedAs)});
    }
    // An outside link must not reach the download service at all, so the fake server has to see no
    // request.
    if (!url.startsWith(origin)) QCOMPARE(files.server.requestCount(), 0);
}

void TestChatMessageView::documentLinkShowsProgressFirst() {
    FileFixture files;
    files.server.on("GET", "/files/r.pdf", FakeBackend::text(200, "pdf", "application/pdf"));
    ViewFixture f(files.service.get());
    f.set(answer(MessagePhase::complete, QStringLiteral("x")));
    f.window.show();
    // The task runs up to its first wait as soon as it is made, so the progress message is already
    // there before anything is awaited.
    auto task = f.assistant()->openLink(QStringLiteral("r"), files.url("/files/r.pdf"));
    QCOMPARE(barText(f.view), QStringLiteral("文件下载中..."));
    test::awaitTask(std::move(task));
    QCOMPARE(barText(f.view), QStringLiteral("文件已保存到下载目录"));

    // The view gone before the download ends: nothing is shown.
    files.server.on("GET", "/files/late.pdf",
                    files.server.delayed(std::chrono::milliseconds(200),
                                         FakeBackend::text(200, "pdf", "application/pdf")));
    // Clears the message of the first download, so that the text seen next can have come from the
    // second one alone.
    MessageBar::hide(f.view);
    auto late = f.assistant()->openLink(QStringLiteral("late"), files.url("/files/late.pdf"));
    QCOMPARE(barText(&f.window), QStringLiteral("文件下载中..."));
    // The bar belongs to the window and outlives the view, so it is cleared before the view is
    // deleted. Any text found at the end would then have been put there by the task after its view
    // was gone.
    MessageBar::hide(&f.window);
    // The response is held back for 200 ms, which leaves time to delete the view in the middle of
    // the download. The test still holds the task, so it runs on and has to notice on its own that
    // the view no longer exists.
    delete f.view;
    f.view = nullptr;
    test::awaitTask(std::move(late));
    QVERIFY(barText(&f.window).isEmpty());
}

void TestChatMessageView::reusedDocument() {
    FileFixture files;
    files.server.on("GET", "/files/r.pdf", FakeBackend::text(200, "pdf", "application/pdf"));
    ViewFixture f(files.service.get());
    f.set(answer(MessagePhase::complete, QStringLiteral("x")));
    f.window.show();
    test::awaitTask(f.assistant()->openLink(QStringLiteral("r"), files.url("/files/r.pdf")));
    QCOMPARE(barText(f.view), QStringLiteral("文件已保存到下载目录"));
    test::awaitTask(f.assistant()->openLink(QStringLiteral("r"), files.url("/files/r.pdf")));
    QCOMPARE(barText(f.view), QStringLiteral("复用已下载文件"));
    QCOMPARE(test::filesUnder(files.downloads()), QStringList{QStringLiteral("r.pdf")});
    // The file is opened both times although it was saved once: a kept file saves the download,
    // not the opening.
    QCOMPARE(files.platform->opened.size(), 2);
}

void TestChatMessageView::sourceChipPassesItsShownText() {
    RecordingLinkOpener opener;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, QStringLiteral("x"));
    // A source without a name shows its address as the label, and clicking it has to open that
    // address just the same.
    m.sources = {{QString(), QStringLiteral("https://example.com/a")},
                 {QStringLiteral("官网"), QStringLiteral("https://example.com/b")}};
    f.set(m);
    f.window.show();
    const auto chips = f.view->findChildren<MessageChip*>(QStringLiteral("chat-source"));
    QCOMPARE(chips.size(), 2);
    QStringList labels;
    for (auto* chip : chips) labels << chip->label();
    // findChildren() is not used for order here: the labels and the opened links are looked up
    // with contains(), so the test holds in whatever order the chips are found.
    QVERIFY(labels.contains(QStringLiteral("https://example.com/a")));
    QVERIFY(labels.contains(QStringLiteral("官网")));
    for (auto* chip : chips) chip->click();
    QCOMPARE(opener.opened.size(), 2);
    QVERIFY(opener.opened.contains(QStringLiteral("https://example.com/a")));

    // Follow-up questions are sent as written.
    m.similarQuestions = {QStringLiteral("下一步呢？")};
    f.set(m);
    auto* question = f.view->findChild<MessageChip*>(QStringLiteral("chat-question"));
    QVERIFY(question);
    // The question goes to the send callback word for word. It must not be taken for a link
    // although it is the same kind of chip as a source.
    question->click();
    QCOMPARE(f.sent, QStringList{QStringLiteral("下一步呢？")});
}

// A source's name is cut only when the row has no more width for it.
void TestChatMessageView::sourceChipsTakeTheFreeWidth() {
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, QStringLiteral("x"));
    m.sources = {{QStringLiteral("行业研究 R&D 报告"), QStringLiteral("https://example.com/r")},
                 {QString(), QStringLiteral("https://example.com/data/q3")},
                 {QStringLiteral("官方公告"), QStringLiteral("https://example.com/news")}};
    f.set(m);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const auto chips = f.view->findChildren<MessageChip*>(QStringLiteral("chat-source"));
    QCOMPARE(chips.size(), 3);
    // The three chips fit side by side in 900 px, so none may be shortened. A fixed greatest width
    // per chip would cut the long address although there is room.
    for (auto* chip : chips) QCOMPARE(chip->shownLabel(), chip->label());
    // Narrower than its name, a chip cuts it, with an ellipsis.
    MessageChip* url = chips.at(1);
    // Resized by hand to 30 px less than it asks for, which the layout would not do while there is
    // space. No event is handled in between, so the size holds until the next line reads the
    // label.
    url->resize(url->sizeHint().width() - 30, url->height());
    QVERIFY2(url->shownLabel().endsWith(QChar(0x2026)), qPrintable(url->shownLabel()));
}

void TestChatMessageView::outsideTextIsPlain() {
    test::ManualFrameClock clock;
    // Holds three traps at once: a tag that would turn text bold, a picture that would be fetched
    // from another server, and an "&" that Qt takes as the mark of a keyboard shortcut on buttons.
    const QString html = QStringLiteral("<b>x</b><img src=\"https://e.example/p.png\"> R&D");
    // The user's bubble, with a file.
    ViewFixture user;
    ChatMessage question = ChatMessage::complete(QStringLiteral("u"), MessageRole::user, html);
    ChatAttachment file;
    file.id = QStringLiteral("f1");
    file.name = QStringLiteral("R&D <i>plan</i>.pdf");
    file.url = QStringLiteral("https://e.example/plan.pdf");
    question.attachments = {file};
    user.set(question);
    user.window.show();
    QCOMPARE(user.view->userMessage()->bubble()->text(), html);

    // An answer with a source, a tool and a follow-up question.
    ViewFixture f;
    ChatMessage m =
        answer(MessagePhase::complete, QStringLiteral("# ") + html + QStringLiteral("\n\n") + html);
    m.attachments = {file};
    m.sources = {{html, QStringLiteral("https://e.example")}};
    m.toolActivities = {{QStringLiteral("t"), html, QStringLiteral("running"), 0, {}}};
    m.similarQuestions = {html};
    f.set(m);
    f.window.show();
    auto* source = f.view->findChild<MessageChip*>(QStringLiteral("chat-source"));
    auto* followUp = f.view->findChild<MessageChip*>(QStringLiteral("chat-question"));
    QCOMPARE(source->label(), html);
    QCOMPARE(followUp->label(), html);
    auto* tool = f.view->findChild<ToolActivityRow*>(QStringLiteral("chat-tool-t"));
    QCOMPARE(tool->titleText()->text(), html);
    // The title may be shortened to fit its row, so only its start is compared. "<b>" among the
    // drawn characters shows that the tag was painted as text.
    QCOMPARE(tool->titleText()->shownLines().join(QString()).left(3), QStringLiteral("<b>"));
    // Their tool tips show the text as written, not as markup.
    QCOMPARE(shownToolTip(source->toolTip()), html);
    QCOMPARE(shownToolTip(followUp->toolTip()), html);
    QCOMPARE(shownToolTip(tool->titleText()->toolTip()), html);
    // The body keeps the markup as text: a heading and a paragraph, no picture, no link.
    auto* body = f.view->findChild<SimpleMarkdown*>(QStringLiteral("simple-markdown"));
    QVERIFY(body);
    const auto blocks = body->paintedBlocks();
    QCOMPARE(blocks.size(), 2);
    // The key holds the heading's level and its full text, so the tags must have come through the
    // parser unchanged.
    QCOMPARE(blocks[0].key, QStringLiteral("markdown-heading-1-") + html);
    QCOMPARE(blocks[1].kind, QStringLiteral("paragraph"));
    QVERIFY(body->paintedLinks().isEmpty());
    // No picture widget may exist in the whole answer. One that failed to load would look
    // harmless, but it would already have sent a request to the address in the text.
    QVERIFY(f.view->findChildren<NetworkPicture*>().isEmpty());

    for (QWidget* root : {static_cast<QWidget*>(user.view), static_cast<QWidget*>(f.view)}) {
        bool nameShown = false;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // A QLabel guesses its format unless told otherwise and would show text with tags as
            // rich text. Each label in both views therefore has to be set to plain text, including
            // those that hold no outside text today.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            if (label->text().contains(file.name)) nameShown = true;
        }
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            // An "&" of outside text never becomes a keyboard shortcut.
            QVERIFY2(QKeySequence::mnemonic(button->text()).isEmpty(), qPrintable(button->text()));
            // The name may sit in a label or belong to a button that carries it as accessible name
            // or tool tip. Any of these will do, as long as it is exactly the name with its tags
            // and its "&".
            if (button->accessibleName() == file.name || button->toolTip() == file.name)
                nameShown = true;
        }
        QVERIFY2(nameShown, "the file name is shown as written");
    }
}

void TestChatMessageView::streamingReusesWidgets() {
    test::ManualFrameClock clock;
    ViewFixture f;
    f.set(answer(MessagePhase::thinking));
    f.window.show();
    ChatMessage m = answer(MessagePhase::streaming, QStringLiteral("第一段"));
    m.reasoningContent = ChatText(QStringLiteral("思考"));
    m.toolActivities = {
        {QStringLiteral("search"), QStringLiteral("搜索"), QStringLiteral("running"), 0, {}}};
    f.set(m);
    m.sources = {{QStringLiteral("s"), QStringLiteral("https://s.example")}};
    m.similarQuestions = {QStringLiteral("q1")};
    m.memoryUpdated = QStringLiteral("1");
    // All parts of the answer are put in place before counting starts, including the placeholder
    // for the infographic, so that their first creation does not show up in the count.
    m.infographicStatus = QStringLiteral("generating");
    f.set(m);
    QCoreApplication::processEvents();

    test::ViewProbe probe(f.view);
    for (int i = 0; i < 200; ++i) {
        ChatText content = m.content;
        // Each 20th step adds a paragraph break, so ten new paragraphs begin during the run. They
        // must be drawn by the one body widget and not get a widget each.
        content.append(i % 20 == 19 ? u"\n\n" : u"字 ");
        ChatText reasoning = *m.reasoningContent;
        reasoning.append(u"…");
        QList<ChatToolActivity> tools = m.toolActivities;
        // Whole-number division gives 0, 0, 1, 1 and so on up to 99. The bar thus starts without a
        // fraction, changes to one with a fraction, and does so without a new widget.
        tools[0].percent = i / 2;
        m = m.copyWith(
            {.content = content, .reasoningContent = reasoning, .toolActivities = tools});
        f.set(m);
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    QCOMPARE(probe.created(), 0);
    QVERIFY(f.view->findChild<SimpleMarkdown*>(QStringLiteral("simple-markdown")));

    // The end of the answer brings its action row, once.
    m.phase = MessagePhase::complete;
    f.set(m);
    // Taken as the base for the checks below, because the number of widgets in the action row is
    // of no concern here.
    const int withActions = probe.created();
    QVERIFY(withActions > 0);
    f.set(m);
    m.similarQuestions = {QStringLiteral("q1"), QStringLiteral("q2")};
    f.set(m);
    m.similarQuestions = {QStringLiteral("q1"), QStringLiteral("q2")};
    f.set(m);
    // Of the four updates since the base, the first repeats the message, the second adds "q2" and
    // the third repeats that list in a new object. One new chip means that lists are compared by
    // content and that "q1" kept its chip.
    QCOMPARE(probe.created(), withActions + 1);  // one chip for the new question
}

void TestChatMessageView::failedPicturesTakeNoSpace() {
    test::ManualFrameClock clock;
    FileFixture files;
    QImage png(64, 64, QImage::Format_ARGB32);
    png.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    files.server.on("GET", "/pics/ok.png",
                    FakeBackend::text(200, bytes.toStdString(), "image/png"));
    // The two bad addresses fail at different stages: this one in the request, with 404, and the
    // next one in decoding, because it answers 200 and claims to be a PNG.
    files.server.on("GET", "/pics/bad.png", FakeBackend::text(404, "gone"));
    files.server.on("GET", "/pics/junk.png", FakeBackend::text(200, "not a picture", "image/png"));
    PictureLoader::shared().setClient(&files.client);
    // The loader serves the whole process while the client dies with this test. The guard is
    // declared after the files, so it runs before them and the loader does not keep a pointer to a
    // client that is gone. Clearing the cache keeps these pictures out of later tests.
    auto restore = qScopeGuard([] {
        PictureLoader::shared().setClient(nullptr);
        PictureLoader::shared().clearCache();
    });

    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, QStringLiteral("body"));
    f.set(m);
    f.window.show();
    QCoreApplication::processEvents();
    // The height without pictures is the base for both later checks: one row may add its gap and
    // its height, and a row of failed pictures may add nothing.
    const int plainHeight = f.view->heightForWidth(900);

    m.answerImages = {files.url("/pics/bad.png"), files.url("/pics/ok.png"),
                      files.url("/pics/junk.png")};
    f.set(m);
    auto pictures = f.view->findChildren<NetworkPicture*>(QStringLiteral("chat-answer-image"));
    QCOMPARE(pictures.size(), 3);
    // Loading needs the event loop, so the condition is tried again and again until it holds or
    // the time runs out. It waits for the end of loading, not for success, since two of the three
    // are bound to fail.
    QTRY_VERIFY(std::none_of(pictures.begin(), pictures.end(),
                             [](NetworkPicture* p) { return p->isLoading(); }));
    QVERIFY(pictures[0]->failed());
    QVERIFY(pictures[1]->hasPicture());
    QVERIFY(pictures[2]->failed());
    // The same message again must not bring the failed pictures back into view or start the row
    // anew.
    f.set(m);
    QCoreApplication::processEvents();
    QWidget* slot = f.view->findChild<QWidget*>(QStringLiteral("chat-slot-pictures"));
    QVERIFY(slot->isVisibleTo(f.view));
    QVERIFY(!pictures[0]->isVisibleTo(f.view));
    QVERIFY(!pictures[2]->isVisibleTo(f.view));
    // The one that loaded starts the row, 32 px square.
    QCOMPARE(pictures[1]->x(), 0);
    QCOMPARE(pictures[1]->size(), QSize(32, 32));
    // One gap of 12 px and one row of 32 px. The picture is 64 px square at its source, so it is
    // also scaled down to reach this height.
    QCOMPARE(f.view->heightForWidth(900), plainHeight + 12 + 32);

    // When every picture failed, the row and its gap go.
    m.answerImages = {files.url("/pics/bad.png"), files.url("/pics/junk.png")};
    f.set(m);
    auto* row = f.view->findChild<KeyedFlowRow*>(QStringLiteral("chat-answer-images"));
    // Asked from the row and not with findChildren(), which could still find the removed picture
    // while it waits for its deletion.
    QCOMPARE(row->items().size(), 2);
    const auto allFailed = [row] {
        const QList<QWidget*> items = row->items();
        return std::all_of(items.begin(), items.end(),
                           [](QWidget* p) { return static_cast<NetworkPicture*>(p)->failed(); });
    };
    // Pictures can fail long after the message was set, so the slot has to be hidden when the last
    // one fails and not just when a message arrives.
    QTRY_VERIFY(allFailed());
    QVERIFY(!slot->isVisibleTo(f.view));
    QCoreApplication::processEvents();
    QCOMPARE(f.view->heightForWidth(900), plainHeight);
}

void TestChatMessageView::speechFetchesOnceAndReplays() {
    test::ManualFrameClock clock;
    test::ManualTimerSource timers;
    test::FakeMediaPlayers players;
    ViewFixture f(nullptr, true);
    // The blanks around the address must be gone in what the player opens and in what the view
    // keeps.
    f.speechAddress = QStringLiteral("  https://tts.example/a1.mp3 ");
    f.speechDelayMs = 100;
    f.set(answer(MessagePhase::complete, QStringLiteral("读我")));
    f.window.show();
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    QVERIFY(!f.speakButton()->isInert());

    // Two quick taps: one fetch, the second ignored while preparing.
    f.speakButton()->click();
    // The label changes within the click, before the address has arrived. The second click falls
    // into this stretch and must neither start another fetch nor cancel the first.
    QCOMPARE(f.speakLabel(), QStringLiteral("正在生成语音"));
    f.speakButton()->click();
    QCOMPARE(f.speechFetches, 1);
    // There is no address yet, so no player is needed. One is made when the fetch ends, which is
    // exactly 100 ms later on the manual clock.
    QVERIFY(players.created.isEmpty());
    timers.advance(100);
    QCOMPARE(players.created.size(), 1);
    test::FakeMediaPlayer* player = players.last();
    QCOMPARE(player->opens.size(), 1);
    QCOMPARE(player->opens[0].url, QStringLiteral("https://tts.example/a1.mp3"));
    QVERIFY(player->opens[0].play);
    // Preparing has two stages, fetching the address and opening it in the player, and the label
    // stays the same through both. A click in the second stage is ignored just like one in the
    // first.
    QCOMPARE(f.speakLabel(), QStringLiteral("正在生成语音"));  // still opening
    f.speakButton()->click();
    QCOMPARE(player->opens.size(), 1);
    player->finishOpen();
    QCOMPARE(f.speakLabel(), QStringLiteral("停止朗读"));
    QCOMPARE(f.assistant()->speechUrl(),
             std::optional(QStringLiteral("https://tts.example/a1.mp3")));

    // A tap while speaking stops the player.
    f.speakButton()->click();
    // Stopping keeps the address and the player, which the next steps use to play again.
    QCOMPARE(player->stops, 1);
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));

    // The kept address plays again without a fetch, on the same player.
    player->autoFinish = true;
    f.speakButton()->click();
    QCOMPARE(f.speechFetches, 1);
    QCOMPARE(players.created.size(), 1);
    // A second open of the kept address, with the number of fetches still at 1, shows that playing
    // again does not ask the speech service.
    QCOMPARE(player->opens.size(), 2);
    QCOMPARE(player->lastUrl(), QStringLiteral("https://tts.example/a1.mp3"));
    QCOMPARE(f.speakLabel(), QStringLiteral("停止朗读"));
    // The audio ends by itself.
    player->setPlaying(false);
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    QVERIFY(barText(f.view).isEmpty());

    // The next chunk of the same answer keeps the address and the player.
    ChatMessage same = answer(MessagePhase::complete, QStringLiteral("读我 again"));
    f.set(same);
    QVERIFY(f.assistant()->speechUrl());
    QCOMPARE(player->stops, 1);

    // The view going away releases its player.
    delete f.view;
    f.view = nullptr;
    // The player may be deleted through the event loop, so ordinary events and deferred deletions
    // are both handled before the pointer is checked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(players.created[0].isNull());
}

void TestChatMessageView::speechFailures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetchFails");
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<QString>("message");
    // Tells whether the address stays after the failure. It does when there was one at all, even
    // one that could not be played, and then a new try goes without a fetch.
    QTest::addColumn<bool>("keepsAddress");
    QTest::newRow("empty address")
        << QStringLiteral("") << false << false << QStringLiteral("请先配置后端语音服务") << false;
    QTest::newRow("blank address") << QStringLiteral("  \n ") << false << false
                                   << QStringLiteral("请先配置后端语音服务") << false;
    QTest::newRow("the fetch fails")
        << QString() << true << false << QStringLiteral("语音生成或播放失败") << false;
    QTest::newRow("the player cannot open it")
        << QStringLiteral("https://tts.example/a.mp3") << false << true
        << QStringLiteral("语音生成或播放失败") << true;
    // The address is turned down without waiting for the player, so this row needs no failed open,
    // and it shows the same message as a failed playback.
    QTest::newRow("not a web address") << QStringLiteral("file:///tmp/a.mp3") << false << false
                                       << QStringLiteral("语音生成或播放失败") << true;
}

void TestChatMessageView::speechFailures() {
    QFETCH(QString, address);
    QFETCH(bool, fetchFails);
    QFETCH(bool, openFails);
    QFETCH(QString, message);
    QFETCH(bool, keepsAddress);
    test::ManualFrameClock clock;
    test::FakeMediaPlayers players;
    ViewFixture f(nullptr, true);
    f.speechAddress = address;
    f.speechFails = fetchFails;
    f.set(answer(MessagePhase::complete, QStringLiteral("读我")));
    f.window.show();

    f.speakButton()->click();
    // Just this row gets as far as a pending open, which has to be failed by hand. In the others
    // the fetch takes no time, so the click itself already ends in the failure message.
    if (openFails) {
        QCOMPARE(f.speakLabel(), QStringLiteral("正在生成语音"));
        QVERIFY(players.last() && players.last()->hasPendingOpen());
        players.last()->failOpen();
    }
    QCOMPARE(barText(f.view), message);
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    // After any failure the view has to be idle again. If it stayed in the preparing state, the
    // next click would be ignored and the retry below could not work.
    QVERIFY(!f.assistant()->preparingSpeech());
    QVERIFY(!f.assistant()->speaking());
    QCOMPARE(bool(f.assistant()->speechUrl()), keepsAddress);
    // A failed try can be tried again.
    f.speakButton()->click();
    // With the address kept, the second click goes straight to the player and the count stays at
    // 1. Without it, the second click has to fetch again, which gives 2.
    QCOMPARE(f.speechFetches, keepsAddress ? 1 : 2);
}

void TestChatMessageView::speechForgetsOnAnotherId() {
    test::ManualFrameClock clock;
    test::ManualTimerSource timers;
    test::FakeMediaPlayers players;
    // Set on the collection, before any player exists, so that it applies to the one the view
    // makes later.
    players.autoFinish = true;
    ViewFixture f(nullptr, true);
    f.speechAddress = QStringLiteral("https://tts.example/a1.mp3");
    f.set(answer(MessagePhase::complete, QStringLiteral("一")));
    f.window.show();
    f.speakButton()->click();
    test::FakeMediaPlayer* player = players.last();
    QVERIFY(player && player->playing());
    QCOMPARE(f.speakLabel(), QStringLiteral("停止朗读"));

    // Another message: the address is forgotten and the player stops.
    ChatMessage other = answer(MessagePhase::complete, QStringLiteral("二"));
    // A different id in the same view means a different answer, as when a view is reused. The
    // address belongs to the old one and would read out the wrong text.
    other.id = QStringLiteral("a2");
    f.set(other);
    QCoreApplication::processEvents();
    QCOMPARE(player->stops, 1);
    QVERIFY(!player->playing());
    QVERIFY(!f.assistant()->speechUrl());
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    f.speechAddress = QStringLiteral("https://tts.example/a2.mp3");
    f.speakButton()->click();
    // A second fetch is the proof that the first address was really dropped and not just hidden
    // behind the label.
    QCOMPARE(f.speechFetches, 2);
    QCOMPARE(player->lastUrl(), QStringLiteral("https://tts.example/a2.mp3"));
    QCOMPARE(players.created.size(), 1);  // one player per view

    // An address fetched for the earlier message is neither kept nor played for the new one.
    f.speakButton()->click();  // stop
    f.speechDelayMs = 50;
    f.speechAddress = QStringLiteral("https://tts.example/late.mp3");
    ChatMessage third = answer(MessagePhase::complete, QStringLiteral("三"));
    third.id = QStringLiteral("a3");
    f.set(third);
    // The fetch begins for "a3" and the id changes to "a4" while it waits. When the address
    // arrives, the view has to compare the id it fetched for with the one it shows now.
    f.speakButton()->click();
    third.id = QStringLiteral("a4");
    f.set(third);
    timers.advance(50);
    // The last address opened is still that of "a2", so late.mp3 was dropped. This is not a
    // failure the user should hear about, so no message appears either.
    QCOMPARE(player->lastUrl(), QStringLiteral("https://tts.example/a2.mp3"));
    QVERIFY(!f.assistant()->speechUrl());
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    QVERIFY(barText(f.view).isEmpty());

    // An open cut short by another message shows no failure.
    player->autoFinish = false;
    f.speechDelayMs = 0;
    f.speakButton()->click();
    QVERIFY(player->hasPendingOpen());
    third.id = QStringLiteral("a5");
    f.set(third);
    QCoreApplication::processEvents();
    QVERIFY(!player->hasPendingOpen());
    QVERIFY(barText(f.view).isEmpty());
    QCOMPARE(f.speakLabel(), QStringLiteral("朗读"));
    // The address had already been kept when the open began, so it has to be cleared together with
    // the open that was cut short.
    QVERIFY(!f.assistant()->speechUrl());
}

void TestChatMessageView::speechViewDestroyedDuringFetch() {
    test::ManualFrameClock clock;
    test::ManualTimerSource timers;
    test::FakeMediaPlayers players;
    players.autoFinish = true;
    ViewFixture f(nullptr, true);
    f.speechAddress = QStringLiteral("https://tts.example/a1.mp3");
    f.speechDelayMs = 100;
    f.set(answer(MessagePhase::complete, QStringLiteral("读我")));
    f.window.show();
    f.speakButton()->click();
    QCOMPARE(f.speechFetches, 1);
    // The fetch still waits on the manual timer when the view goes. Advancing the timer afterwards
    // resumes it, and what follows must not touch the deleted view or make a player for it.
    delete f.view;
    f.view = nullptr;
    timers.advance(100);
    QCoreApplication::processEvents();
    QVERIFY(players.created.isEmpty());  // nothing opened for a view that is gone
}

// The form submits through the answer's callback with its message id and function name; the
// chart loads through the answer's loader.
void TestChatMessageView::cardsReachTheController() {
    test::ManualTimerSource timers;
    ViewFixture f;
    ChatMessage m = answer(MessagePhase::complete, QStringLiteral("x"));
    m.confirmForm = QStringLiteral("{\"rules\":[{\"field\":\"a\",\"title\":\"A\"}]}");
    // The blanks around the name are deliberate: a name is trimmed to decide whether the form
    // shows, but it reaches the callback exactly as the message had it.
    m.functionName = QStringLiteral(" book ");
    m.chartId = QStringLiteral("c1");
    f.set(m);
    f.window.show();
    QCoreApplication::processEvents();
    auto* form = f.view->findChild<ChatConfirmForm*>(QStringLiteral("chat-confirm-form"));
    QVERIFY(form);
    // submit() is called directly, so the test does not depend on how the form's button is found
    // or laid out.
    test::awaitTask(form->submit());
    QCOMPARE(f.submitted.size(), 1);
    // Only the start is compared. It fixes the message id, the untrimmed function name and the
    // fact that the values are a JSON object, and leaves the values themselves to the form.
    QVERIFY2(f.submitted.first().startsWith(QStringLiteral("a1/ book /{")),
             qPrintable(f.submitted.first()));
    // Checks that the id was asked for at least once; a chart that loads again on a later update
    // would pass as well.
    QVERIFY(f.chartLoads.contains(QStringLiteral("c1")));
}

// These tests need widgets, a clipboard and fonts, so they run with a full QApplication.
QTEST_MAIN(TestChatMessageView)
#include "tst_chatmessageview.moc"
