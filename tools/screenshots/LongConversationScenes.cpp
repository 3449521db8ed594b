// The stand-in's longest conversation in the main window at 1440x900: opened at its end, flicked
// up with the wheel, at its top, back at the end, an answer streamed at its end, and text
// selected in an answer and copied.
#include "Shots.h"
#include "StandinApp.h"
#include "app/VorlaneApp.h"
#include "app/shell/ChatPage.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace vorlane;
using namespace shots;

namespace {

// Takes the main window through one long stored conversation and saves a picture at each stage.
// The group signs in, loads the history, then works on the live message list, where each stage
// starts from the scroll position and messages the one before left behind, so their order matters.
// A failed sign-in, load or lookup ends the run early, while a wrong scroll position or an empty
// copy is reported and the run goes on. The wheel helper sends events straight to the list's
// viewport at its centre, 120 angle units to a notch, with positive notches scrolling up.
void wheel(QWidget* viewport, int notches) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

const SceneGroup group("longconversation", [](const SceneEnv& env) {
    if (!env.full || !env.standin) return;
    const QString s = env.theme;
    const auto app = standinApp(env, QSize(1440, 900));
    VorlaneApp& root = *app;
    if (!signInAsDemo(root)) return;
    auto* page = root.findChild<ChatPage*>();
    ChatController& chat = root.state().controllers().chat();
    settle(600);
    const QString id = QStringLiteral("1004");
    chat.transcript().openHistory(id);
    // Waits for both conditions, up to 20 seconds, because the later steps index into the messages
    // and need the list filled.
    if (!waitFor(
            [&] {
                return chat.transcript().isHistoryLoaded(id) &&
                       !chat.transcript().messages().isEmpty();
            },
            20000)) {
        fail("the long conversation did not load");
        return;
    }
    // A missing page also gives a null area, so this one check covers the later uses of page as
    // well.
    ChatMainArea* area = page ? page->chatArea() : nullptr;
    if (!area) {
        fail("no chat area");
        return;
    }
    save(root, QStringLiteral("long-end-") + s, 600);
    std::printf("long conversation: %lld messages shown, %lld views built\n",
                static_cast<long long>(chat.transcript().messages().size()),
                static_cast<long long>(area->builtMessageIds().size()));

    // A fast flick up: three notches a frame for two seconds.
    QWidget* viewport = area->messageList()->viewport();
    QScrollBar* bar = area->messageList()->verticalScrollBar();
    // Kept from before the flick, to compare with the position after it.
    const int end = bar->value();
    // 120 frames of 16 ms make about 1.9 seconds, and 3 notches a frame come to 360 in all.
    for (int frame = 0; frame < 120; ++frame) {
        wheel(viewport, 3);
        settle(16);
    }
    save(root, QStringLiteral("long-flicked-") + s, 300);
    if (bar->value() >= end) fail("the wheel did not scroll the list up");
    SmoothScrollPosition* position = page->scrollController()->position();
    // The list may still be gliding after the last wheel event. The jumps below start once it is
    // at rest, so a glide can't carry the list away from the place to be pictured.
    waitFor([&] { return !position->isGliding(); }, 10000);

    page->scrollController()->jumpTo(0);
    save(root, QStringLiteral("long-top-") + s, 400);
    page->scrollController()->jumpTo(bar->maximum() / 2);
    save(root, QStringLiteral("long-middle-") + s, 400);
    // The maximum is read again for this jump instead of reusing the value from the start, as the
    // list's height can change while other messages are shown.
    page->scrollController()->jumpTo(bar->maximum());
    save(root, QStringLiteral("long-back-at-end-") + s, 400);

    // An answer streamed at the end, followed.
    chat.transcript().send(QStringLiteral("把最近四周的情况总结成一张表。"));
    settle(300);
    save(root, QStringLiteral("long-streaming-") + s, 50);
    // The short wait above gives the answer time to start; this one lasts until generation ends,
    // at most 10 seconds.
    waitFor([&] { return !chat.transcript().isGenerating(); }, 10000);
    save(root, QStringLiteral("long-answered-") + s, 500);
    // The answer makes the content taller, so value and maximum agree only if the list moved along
    // with it.
    if (bar->value() != bar->maximum()) fail("the answer at the end was not followed");

    // Text selected by a drag in the code block of the stored answer before the question, then
    // copied.
    const QList<ChatMessage> messages = chat.transcript().messages();
    // The question and its answer are now the last two messages, which puts the stored answer
    // third from the end: with 42 messages, index 39.
    const QString stored = messages.at(messages.size() - 3).id;
    // A message far from the visible part may have no view yet, so it is scrolled to before its
    // view is asked for.
    if (!area->messageView(stored)) area->scrollToMessage(stored);
    settle(300);
    ChatMessageView* answer = area->messageView(stored);
    SimpleMarkdown* text = answer ? answer->findChild<SimpleMarkdown*>() : nullptr;
    if (!text) {
        fail("no answer text to select");
        return;
    }
    // The mapped y is relative to the visible part, so adding the scroll value turns it into a
    // list position. With the bar at 5000 and the text at y 300, the jump goes to 5240 and leaves
    // 60 px above the text.
    page->scrollController()->jumpTo(bar->value() + text->mapTo(viewport, QPoint()).y() - 60);
    settle(300);
    // Emptied first, so that text found there later can only come from the copy below.
    QApplication::clipboard()->clear();
    QString copied;
    // Takes both the button that changed and the buttons held: a move has no changed button but
    // the left one held, a release the reverse.
    const auto send = [text](QEvent::Type type, QPointF at, Qt::MouseButton button,
                             Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, text->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(text, &event);
    };
    // The code block's place is found by trying: a press outside it selects nothing.
    for (int y = 4; y < text->height() && copied.isEmpty(); y += 6) {
        // Tries y at 4, 10, 16 and so on. Each try drags 304 px right and 14 px down, then copies,
        // and the loop ends at the first try that puts text on the clipboard.
        send(QEvent::MouseButtonPress, QPointF(16, y), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(320, y + 14), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPointF(320, y + 14), Qt::LeftButton, Qt::NoButton);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        // Sent to the text view itself, so the copy does not depend on which widget has the focus.
        QApplication::sendEvent(text, &copy);
        copied = QApplication::clipboard()->text();
    }
    save(root, QStringLiteral("long-selected-") + s, 200);
    std::printf("copied from the answer: %s\n", qPrintable(copied.left(60)));
    if (copied.isEmpty()) fail("nothing was copied from the answer");
});

}  // namespace
