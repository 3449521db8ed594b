// The chat transcript as a window of a long conversation, in the main window over real
// controllers and the fake backend: opening builds only the views near the viewport, scrolling
// reuses them, older messages arriving above leave the message on screen in its place, a streamed
// answer is followed only from the end, and the scroll range matches the messages' real heights.
#include "../../../bench/message/MessageText.h"
#include "app/shell/ChatPage.h"
#include "core/async/AsyncEvent.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/page/ChatMainArea.h"
#include "support/MainWindowFixture.h"
#include "support/ViewProbe.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Turns of 1 to 4 KB of Markdown (lists, tables, code), as a long real conversation has.
QList<ChatHistoryItem> turns(int n) {
    QList<ChatHistoryItem> out;
    QRandomGenerator rng(29);
    for (int i = 0; i < n; ++i) {
        ChatHistoryItem item;
        item.recordId = QStringLiteral("r%1").arg(i);
        item.question = QStringLiteral("问题 %1：这个表格里的数字说明了什么？").arg(i);
        item.answer = bench::answerOf(1024 + int(rng.bounded(3072)), i);
        out.append(item);
    }
    return out;
}

ChatReplyChunk piece(const QString& text) {
    ChatReplyChunk chunk;
    chunk.content = text;
    return chunk;
}

// The window over one long conversation c1.
struct Fixture : MainWindowFixture {
    explicit Fixture(QSize size = {1440, 900})
        : MainWindowFixture({size,
                             {listedConversation(QStringLiteral("s1"), QStringLiteral("c1"),
                                                 QStringLiteral("长会话"))},
                             {}}) {}

    ChatMainArea* area() const { return page->chatArea(); }
    QScrollBar* scrollBar() const { return area()->messageList()->verticalScrollBar(); }
    // Opens c1 with `n` stored turns, at its end.
    void open(int n) {
        repo->history = turns(n);
        chat().transcript().openHistory(QStringLiteral("c1"));
        QTRY_COMPARE(int(chat().transcript().messages().size()), 2 * n);
        settle(400);
    }
    // A view's top in the window.
    int screenY(const QString& id) const {
        ChatMessageView* view = area()->messageView(id);
        return view ? view->mapTo(window.get(), QPoint(0, 0)).y() : INT_MIN;
    }
    // The first message whose view reaches into the viewport.
    QString firstVisible() const {
        QWidget* viewport = area()->messageList()->viewport();
        for (const QString& id : area()->builtMessageIds()) {
            ChatMessageView* view = area()->messageView(id);
            const int bottom = view->mapTo(viewport, QPoint(0, view->height())).y();
            if (bottom > 0) return id;
        }
        return {};
    }
};

// Every built view is within one viewport's height of the viewport, above or below.
void checkWindow(const Fixture& x) {
    QWidget* viewport = x.area()->messageList()->viewport();
    const int h = viewport->height();
    const QStringList built = x.area()->builtMessageIds();
    QVERIFY(!built.isEmpty());
    for (const QString& id : built) {
        ChatMessageView* view = x.area()->messageView(id);
        const int top = view->mapTo(viewport, QPoint(0, 0)).y();
        const int bottom = top + view->height();
        QVERIFY2(
            bottom >= -h - ChatMainArea::messageSpacing &&
                top <= 2 * h + ChatMainArea::messageSpacing,
            qPrintable(
                QStringLiteral("%1 at %2..%3, viewport %4").arg(id).arg(top).arg(bottom).arg(h)));
    }
    // Nothing but the built views is alive.
    int alive = 0;
    for (ChatMessageView* v : x.area()->messageList()->widget()->findChildren<ChatMessageView*>())
        alive += v->isVisibleTo(viewport);
    QCOMPARE(alive, int(built.size()));
}

}  // namespace

class TestTranscriptWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Opening builds the views of the messages near the end only: a conversation of 400 or
    // 2000 messages makes no more widgets than one of 40 (which is already longer than a screen).
    // The list opens at its end.
    void openingBuildsTheVisibleRows() {
        int shortCreated = 0;
        for (const int turns : {20, 200, 1000}) {
            Fixture x;
            ViewProbe probe(x.area()->messageList());
            x.open(turns);
            QCOMPARE(x.area()->messageIds().size(), 2 * turns);
            SmoothScrollPosition* p = x.page->scrollController()->position();
            QVERIFY(p && p->maxScrollExtent() > 2 * x.area()->messageList()->viewport()->height());
            QCOMPARE(p->pixels(), p->maxScrollExtent());
            const QStringList built = x.area()->builtMessageIds();
            QVERIFY(built.contains(x.chat().transcript().messages().last().id));
            QVERIFY2(built.size() < 2 * turns / 2, qPrintable(QString::number(built.size())));
            checkWindow(x);
            if (turns == 20) {
                shortCreated = probe.created();
            } else {
                QVERIFY2(probe.created() <= shortCreated * 3 / 2 + 20,
                         qPrintable(QStringLiteral("%1 messages: %2 widgets made, 40: %3")
                                        .arg(2 * turns)
                                        .arg(probe.created())
                                        .arg(shortCreated)));
            }
        }
    }

    // Scrolling moves the window: a view that stays in it is the same widget, and only the
    // messages that enter it get a view.
    void scrollingReusesRows_data() {
        QTest::addColumn<double>("step");  // of a viewport
        QTest::addRow("a quarter up") << -0.25;
        QTest::addRow("a screen up") << -1.0;
        QTest::addRow("a quarter down") << 0.25;
    }
    void scrollingReusesRows() {
        QFETCH(double, step);
        Fixture x;
        x.open(200);
        const int h = x.area()->messageList()->viewport()->height();
        x.page->scrollController()->jumpTo(x.scrollBar()->maximum() / 2);
        x.settle(50);
        checkWindow(x);
        QHash<QString, QPointer<ChatMessageView>> before;
        for (const QString& id : x.area()->builtMessageIds())
            before.insert(id, x.area()->messageView(id));
        x.page->scrollController()->jumpTo(x.scrollBar()->value() + step * h);
        x.settle(50);
        checkWindow(x);
        int kept = 0;
        int entered = 0;
        for (const QString& id : x.area()->builtMessageIds()) {
            if (before.contains(id)) {
                QCOMPARE(x.area()->messageView(id), before.value(id).data());
                ++kept;
            } else {
                ++entered;
            }
        }
        QVERIFY(kept > 0);
        if (std::abs(step) <= 0.25) QVERIFY2(kept > entered, qPrintable(QString::number(kept)));
    }

    // Views built while scrolling up come later than the ones below them, yet Tab passes the
    // built messages top to bottom.
    void tabFollowsTheMessageOrder() {
        Fixture x;
        x.open(60);
        const int h = x.area()->messageList()->viewport()->height();
        // Up by half a screen at a time, until views below and above were built in turn.
        for (int i = 0; i < 200 && x.area()->builtMessageIds().size() < 4; ++i) {
            x.page->scrollController()->jumpTo(std::max(0, x.scrollBar()->value() - h / 2));
            x.settle(20);
        }
        const QStringList built = x.area()->builtMessageIds();
        QVERIFY2(built.size() >= 4, qPrintable(built.join(u',')));
        // Tab from a message's first control on: the messages each control belongs to.
        QWidget* start = nullptr;
        QWidget* top = x.area()->messageView(built.first());
        for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain()) {
            if (top->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(top)) {
                start = w;
                break;
            }
        }
        QVERIFY(start);
        start->setFocus(Qt::TabFocusReason);
        QStringList passed;
        for (int presses = 0; presses < 400; ++presses) {
            QWidget* w = QApplication::focusWidget();
            if (!w || !x.area()->messageList()->isAncestorOf(w)) break;
            for (QWidget* p = w; p; p = p->parentWidget()) {
                if (auto* view = qobject_cast<ChatMessageView*>(p)) {
                    const QString id =
                        view->objectName().mid(QStringLiteral("chat-message-").size());
                    if (passed.isEmpty() || passed.last() != id) passed << id;
                    break;
                }
            }
            QTest::keyClick(w, Qt::Key_Tab);
        }
        // Down the conversation, never back (the list may build further views as focus moves).
        QStringList order;
        for (const ChatMessage& m : x.chat().transcript().messages()) order << m.id;
        // Every message built before the first press is passed, in order.
        QVERIFY2(passed.mid(0, built.size()) == built,
                 qPrintable(passed.join(u',') + QStringLiteral(" against ") + built.join(u',')));
        for (qsizetype i = 1; i < passed.size(); ++i)
            QVERIFY2(order.indexOf(passed.at(i)) > order.indexOf(passed.at(i - 1)),
                     qPrintable(passed.join(u',')));
    }

    // A flick through the whole conversation keeps the message under the view's top where it
    // is as the views near it are built: each step moves the content by the step, no more.
    void scrollingMovesByTheStep() {
        Fixture x;
        x.open(200);
        const int h = x.area()->messageList()->viewport()->height();
        for (int i = 0; i < 30 && x.scrollBar()->value() > 0; ++i) {
            const QString top = x.firstVisible();
            QVERIFY(!top.isEmpty());
            const int y = x.screenY(top);
            const int from = x.scrollBar()->value();
            const int step = std::min(from, h / 2);
            x.page->scrollController()->jumpTo(from - step);
            x.settle();
            QCOMPARE(x.screenY(top), y + step);
        }
    }

    // Older messages arriving above (the stored history under a question sent while it loaded)
    // leave the question where it was on screen as they come in; then, as on every change of the
    // message count, the page scrolls to the end.
    void olderHistoryAboveKeepsTheView() {
        Fixture x;
        x.repo->history = turns(40);
        x.repo->historyGate = std::make_shared<AsyncEvent>();
        x.chat().transcript().openHistory(QStringLiteral("c1"));
        x.settle(100);
        x.chat().transcript().send(QStringLiteral("新的问题"));
        x.settle(300);
        QVERIFY(!x.repo->sinks.isEmpty());
        // An answer longer than the view, so that the list can keep any of its lines in place.
        x.repo->sinks.last().add(piece(bench::mixedMarkdown(6000)));
        x.settle(300);
        QCOMPARE(x.chat().transcript().messages().size(), 2);
        const QString question = x.chat().transcript().messages().first().id;
        x.page->scrollController()->jumpTo(x.scrollBar()->maximum() / 2);
        x.settle(50);
        const QString top = x.firstVisible();
        const int y = x.screenY(top);
        QVERIFY(y != INT_MIN);
        x.repo->historyGate->set();
        QTRY_COMPARE(int(x.chat().transcript().messages().size()), 82);
        QCoreApplication::processEvents();
        ViewSync::flushAll();
        QCOMPARE(x.chat().transcript().messages().at(80).id, question);
        QVERIFY(x.scrollBar()->value() > 10000);
        QCOMPARE(x.screenY(top), y);
        checkWindow(x);
        x.settle(400);
        QCOMPARE(x.scrollBar()->value(), x.scrollBar()->maximum());
        checkWindow(x);
    }

    // A streamed answer at the end is followed; scrolled up into the conversation, the list
    // stays and the message on screen keeps its place.
    void streamedAnswerFollowedFromTheEnd_data() {
        QTest::addColumn<bool>("atEnd");
        QTest::addRow("at the end") << true;
        QTest::addRow("in the middle") << false;
    }
    void streamedAnswerFollowedFromTheEnd() {
        QFETCH(bool, atEnd);
        Fixture x;
        x.open(200);
        x.chat().transcript().send(QStringLiteral("再总结一下"));
        x.settle(400);
        QVERIFY(!x.repo->sinks.isEmpty());
        SmoothScrollPosition* p = x.page->scrollController()->position();
        QCOMPARE(p->pixels(), p->maxScrollExtent());
        if (!atEnd) {
            p->applyUserDrag(-p->maxScrollExtent() / 2);
            x.settle(50);
        }
        const QString top = x.firstVisible();
        const int y = x.screenY(top);
        const double kept = p->pixels();
        const double extent = p->maxScrollExtent();
        const QString text = bench::mixedMarkdown(3000);
        double last = p->pixels();
        for (int i = 0; i < 3000; i += 300) {
            x.repo->sinks.last().add(piece(text.mid(i, 300)));
            x.settle(50);
            // The list goes down with the answer (a part laid out after the scroll may leave
            // it short of the end until the next chunk).
            if (atEnd) {
                QVERIFY(p->pixels() >= last);
                last = p->pixels();
            }
        }
        x.repo->sinks.last().close();
        x.settle(300);
        QVERIFY(p->maxScrollExtent() > extent + 200);
        if (atEnd) QVERIFY(last > kept + 200);
        if (atEnd) {
            QCOMPARE(p->pixels(), p->maxScrollExtent());
            QVERIFY(x.area()->messageView(x.chat().transcript().messages().last().id));
        } else {
            QCOMPARE(p->pixels(), kept);
            QCOMPARE(x.screenY(top), y);
        }
        checkWindow(x);
    }

    // The scroll range is the messages' real height, before most of them had a view: the
    // estimate of each never-built message stays close to its measure.
    void rangeMatchesTheRealHeights() {
        Fixture x;
        x.open(60);
        const int width =
            x.area()->messageView(x.chat().transcript().messages().last().id)->width();
        int estimated = 0;
        int measured = 0;
        ChatMessageView measure(nullptr, ChatMessageCallbacks{}, x.window.get());
        measure.hide();
        for (const ChatMessage& m : x.chat().transcript().messages()) {
            estimated += estimateMessageHeight(m, width, false);
            measure.setMessage(m);
            measured += measure.heightForWidth(width);
        }
        QVERIFY2(
            std::abs(estimated - measured) <= measured / 6,
            qPrintable(QStringLiteral("estimated %1, measured %2").arg(estimated).arg(measured)));
        // Scrolled once through, every message was measured: the range is the real one.
        for (int v = x.scrollBar()->maximum(); v > 0; v -= 400) {
            x.page->scrollController()->jumpTo(v);
            x.settle();
        }
        x.page->scrollController()->jumpTo(0);
        x.settle(50);
        const int spacing =
            ChatMainArea::messageSpacing * (int(x.chat().transcript().messages().size()) - 1);
        const QMargins pad = ChatMainArea::listPadding;
        const int content =
            x.scrollBar()->maximum() + x.area()->messageList()->viewport()->height();
        QVERIFY2(std::abs(content - (measured + spacing + pad.top() + pad.bottom())) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2")
                                .arg(content)
                                .arg(measured + spacing + pad.top() + pad.bottom())));
    }
};

QTEST_MAIN(TestTranscriptWindow)
#include "tst_transcriptwindow.moc"
