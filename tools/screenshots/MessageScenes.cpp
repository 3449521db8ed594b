// Messages: a user's bubble, an answer in each phase, tool rows, the action row's and a chip's
// hover, press and focus, at the window's size, 800 px wide and in casting mode.
#include "Shots.h"

#include "features/chat/presentation/ActionRow.h"
#include "features/chat/presentation/AssistantMessage.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/MessageActionButton.h"
#include "features/chat/presentation/MessageChip.h"
#include "features/chat/presentation/ReasoningPanel.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace vorlane;

namespace {

// One text that mixes a heading, bold, a link, a list, a fenced block and inline code, so the
// single complete answer in `phases` exercises each of these kinds of Markdown.
const QString kMarkdown = QStringLiteral(
    "## 季度复盘\n\n本季度收入同比增长 **18%**，主要来自新客户。详见 [数据表](https://example.com/"
    "q3)。\n\n- 新签客户 42 家\n- 续约率 91%\n\n```\nrevenue = 1.18 * last\n```\n\n下一步建议"
    "优先推进 `渠道合作`。");

// Starts from a completed assistant message and then overwrites its phase, so one helper serves
// thinking, streaming, stopped and failed answers alike. Without `content` the answer has no text.
ChatMessage answer(const QString& id, MessagePhase phase, const QString& content = {}) {
    ChatMessage m = ChatMessage::complete(id, MessageRole::assistant, content);
    m.phase = phase;
    return m;
}

// Fills the optional parts of an answer together, so one picture shows how they stack. One tool is
// still running at 35 although the message's phase is complete.
ChatMessage fullAnswer() {
    ChatMessage m = answer(QStringLiteral("full"), MessagePhase::complete, kMarkdown);
    m.reasoningContent = ChatText(QStringLiteral("先看收入构成，再对比去年同期。"));
    m.toolActivities = {
        {QStringLiteral("search"), QStringLiteral("检索行业报告"), QStringLiteral("completed"), 100,
         std::nullopt},
        {QStringLiteral("sql"), QStringLiteral("查询销售数据库"), QStringLiteral("running"), 35,
         std::nullopt},
    };
    // The second source has an empty title, which leaves only its address to name it by. The
    // ampersand in the first title must show as typed, though Qt controls can read one as a
    // shortcut mark.
    m.sources = {{QStringLiteral("行业研究 R&D 报告"), QStringLiteral("https://example.com/r")},
                 {QString(), QStringLiteral("https://example.com/data/q3")},
                 {QStringLiteral("官方公告"), QStringLiteral("https://example.com/news")}};
    m.memoryUpdated = QStringLiteral("yes");
    m.similarQuestions = {QStringLiteral("下季度的目标应该怎么定？"),
                          QStringLiteral("哪些客户的续约风险最高？")};
    m.infographicStatus = QStringLiteral("generating");
    ChatAttachment sheet;
    sheet.id = QStringLiteral("sheet");
    sheet.name = QStringLiteral("Q3 销售数据 R&D.xlsx");
    sheet.url = QStringLiteral("https://example.com/q3.xlsx");
    sheet.fileSize = 48213;
    m.attachments = {sheet};
    // Pictures that cannot be had here: they take no space.
    m.answerImages = {QStringLiteral("https://example.invalid/a.png")};
    return m;
}

// A host window with one scrolling column of messages. Call `add` for each message, then `finish`
// once. `content` and `column` are plain pointers into the window's widget tree, so they and the
// views die with the Page.
struct Page {
    explicit Page(QSize size) : window(size) {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(&window);
        // Lets the content follow the viewport's width, so messages are laid out for the window
        // size under test instead of keeping a width of their own.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        content = new QWidget(area);
        content->setAutoFillBackground(false);
        column = new QVBoxLayout(content);
        column->setContentsMargins(40, 28, 40, 28);
        column->setSpacing(28);
        area->setWidget(content);
        outer->addWidget(area);
    }
    // The delete, retry and send callbacks are set but do nothing, so the view has handlers
    // without a controller behind it. With `speech` false `onSpeak` stays unset. The returned view
    // belongs to the page's content; callers must not delete it.
    ChatMessageView* add(const ChatMessage& m, bool casting = false, bool speech = true) {
        ChatMessageCallbacks callbacks;
        callbacks.onDelete = [] {};
        callbacks.onRetry = [] {};
        callbacks.onSend = [](const QString&) {};
        if (speech) callbacks.onSpeak = []() -> QCoro::Task<QString> { co_return QString(); };
        auto* view = new ChatMessageView(nullptr, callbacks, content);
        view->setCasting(casting);
        view->setMessage(m);
        column->addWidget(view);
        return view;
    }
    // The stretch takes up the spare height, so a few messages stay at the top instead of
    // spreading out. A message added after this would land below the stretch.
    void finish() {
        column->addStretch(1);
        window.show();
    }
    shots::HostWindow window;
    QWidget* content;
    QVBoxLayout* column;
};

ChatMessage userQuestion(const QString& text, bool withFile = false) {
    ChatMessage m = ChatMessage::complete(QStringLiteral("u"), MessageRole::user, text);
    if (withFile) {
        ChatAttachment file;
        file.id = QStringLiteral("plan");
        file.name = QStringLiteral("第三季度计划 <draft>.pdf");
        file.url = QStringLiteral("https://example.com/plan.pdf");
        file.fileSize = 1203441;
        m.attachments = {file};
    }
    return m;
}

// Puts a question, a thinking, a streaming and a complete answer on one page. `name` keeps the
// pictures of the three calls apart: "phases-800" gives "messages-phases-800-" followed by the
// theme.
void phases(const shots::SceneEnv& env, QSize size, const QString& name, bool casting) {
    Page page(size);
    // The typed `<b>` tags are part of the user's words and must show as characters, not turn the
    // text bold.
    page.add(userQuestion(
                 QStringLiteral("帮我复盘一下第三季度的销售情况，<b>重点</b>看 R&D 投入。"), true),
             casting);
    page.add(answer(QStringLiteral("t"), MessagePhase::thinking), casting);
    page.add(answer(QStringLiteral("s"), MessagePhase::streaming,
                    QStringLiteral("正在整理数据，收入同比增长")),
             casting);
    page.add(fullAnswer(), casting);
    page.finish();
    shots::save(page.window, QStringLiteral("messages-") + name + u'-' + env.theme, 500);
}

void run(const shots::SceneEnv& env) {
    const QString s = env.theme;
    phases(env, env.windowSize, QStringLiteral("phases"), false);
    // A run that is not full ends with the one phases picture at the window's own size.
    if (!env.full) return;
    phases(env, QSize(800, env.windowSize.height()), QStringLiteral("phases-800"), false);
    phases(env, env.windowSize, QStringLiteral("phases-casting"), true);

    {
        // The ends of an answer: stopped with and without text, failed, and a long user text.
        Page page(env.windowSize);
        page.add(answer(QStringLiteral("st"), MessagePhase::stopped));
        page.add(answer(QStringLiteral("st2"), MessagePhase::stopped,
                        QStringLiteral("答案写到一半就停了")));
        // Six characters repeated 30 times give 180 without a single space, so the bubble has to
        // break the line between characters.
        page.add(userQuestion(QString(6, QChar(u'长')).repeated(30)));
        page.add(answer(QStringLiteral("f"), MessagePhase::failed,
                        QStringLiteral("回答生成失败，请点击重试。")));
        // A complete answer with neither text nor a speech callback.
        page.add(answer(QStringLiteral("c"), MessagePhase::complete), false, false);
        page.finish();
        shots::save(page.window, QStringLiteral("messages-ends-") + s, 400);
    }
    {
        // Tool rows in every state, and the reasoning opened.
        Page page(env.windowSize);
        ChatMessage m = answer(QStringLiteral("tools"), MessagePhase::streaming,
                               QStringLiteral("工具运行中。"));
        m.reasoningContent =
            ChatText(QStringLiteral("用户想知道季度数据。\n\n1. 先查数据库\n2. 再对比行业报告"));
        // The rows mix status words and progress values. The fourth pairs "completed" with a long
        // error text, and the last has no id or name and a progress of 250, beyond 100.
        m.toolActivities = {
            {QStringLiteral("a"), QStringLiteral("连接数据源"), QStringLiteral("running"), 0, {}},
            {QStringLiteral("b"), QStringLiteral("下载附件"), QStringLiteral("Uploading"), 62, {}},
            {QStringLiteral("c"), QStringLiteral("生成图表"), QStringLiteral("success"), 100, {}},
            {QStringLiteral("d"), QStringLiteral("发送邮件通知所有相关的团队成员和外部合作伙伴"),
             QStringLiteral("completed"), 100,
             QStringLiteral("SMTP 服务器拒绝连接：认证失败，请检查账号密码是否正确，以及服务器"
                            "是否允许从当前网络地址登录。")},
            {QString(), QString(), QStringLiteral("running"), 250, {}},
        };
        auto* view = page.add(m);
        page.finish();
        // Opened after the window is shown and before the picture is taken. If the panel is not
        // found, the picture is still saved, without it opened.
        if (auto* panel = view->findChild<ReasoningPanel*>(QStringLiteral("chat-reasoning")))
            panel->setExpanded(true);
        shots::save(page.window, QStringLiteral("messages-tools-") + s, 400);
    }
    {
        // Hover, press and focus on the action row and a chip.
        Page page(QSize(900, 520));
        ChatMessage m = answer(QStringLiteral("states"), MessagePhase::complete,
                               QStringLiteral("这是一个完整的回答。"));
        m.sources = {{QStringLiteral("来源一"), QStringLiteral("https://example.com/1")},
                     {QStringLiteral("来源二"), QStringLiteral("https://example.com/2")}};
        m.similarQuestions = {QStringLiteral("再详细一点？"), QStringLiteral("有数据支持吗？")};
        auto* view = page.add(m);
        page.finish();
        shots::settle(200);
        const auto buttons = view->assistantMessage()->actions()->buttons();
        const auto chips = view->findChildren<MessageChip*>();
        // The steps below use button 3 and chip 2, so this check keeps the indexes in range; a
        // different layout counts as a failure instead.
        if (buttons.size() == 4 && chips.size() >= 3) {
            // Each state goes to a control of its own, so one picture holds them all: button 0
            // hovered, 1 pressed and 3 focused, chip 0 hovered and chip 2 pressed.
            shots::hover(buttons[0], true);
            shots::sendMouse(buttons[1], QEvent::MouseButtonPress, QPointF(11, 11));
            shots::tabTo(page.window, buttons[3], 40);
            shots::hover(chips[0], true);
            shots::sendMouse(chips[2], QEvent::MouseButtonPress, QPointF(12, 12));
            shots::save(page.window, QStringLiteral("messages-states-") + s, 400);
            // Released outside the control, so the press does not count as a click. The presses
            // and hovers are undone before the next picture, which is to show focus alone.
            shots::sendMouse(buttons[1], QEvent::MouseButtonRelease, QPointF(-40, -40));
            shots::sendMouse(chips[2], QEvent::MouseButtonRelease, QPointF(-40, -40));
            shots::hover(buttons[0], false);
            shots::hover(chips[0], false);
            // Chip 1 has had no hover or press so far, so only its focus look shows.
            shots::tabTo(page.window, chips[1], 40);
            shots::save(page.window, QStringLiteral("messages-chip-focus-") + s, 300);
        } else {
            shots::fail("no action row or chips");
        }
    }
}

const shots::SceneGroup group("messages", run);

}  // namespace
