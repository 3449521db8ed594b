// What assistive technology reads of a message: an answer's plain text and its links (each
// opened by its press action the way a click opens it), kept in step with the streamed text, and
// a user's bubble.
#include "features/chat/presentation/ChatMessageView.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "features/chat/presentation/UserBubble.h"
#include "ui/widgets/LinkOpener.h"
#include "ui/widgets/MessageBar.h"

#include <QAccessible>
#include <QTest>

using namespace vorlane;

namespace {

class RecordingLinkOpener : public LinkOpener {
public:
    RecordingLinkOpener() { LinkOpener::setCurrent(this); }
    ~RecordingLinkOpener() override { LinkOpener::setCurrent(nullptr); }
    bool openWebLink(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

const QString kAnswer = QStringLiteral(
    "第一段，先说**结论**和`代码`。\n\n"
    "请看 [官网](https://example.com/a) 与 [使用文档](https://docs.example.com/b) 了解详情。");

// One message view in a shown window.
struct View {
    explicit View(const ChatMessage& message) {
        window.resize(900, 700);
        view = new ChatMessageView(nullptr, ChatMessageCallbacks{}, &window);
        view->setMessage(message);
        view->resize(860, std::max(200, view->heightForWidth(860)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void set(const ChatMessage& message) {
        view->setMessage(message);
        view->resize(860, std::max(200, view->heightForWidth(860)));
        QCoreApplication::processEvents();
    }
    SimpleMarkdown* markdown() const { return view->findChild<SimpleMarkdown*>(); }

    QWidget window;
    ChatMessageView* view;
};

ChatMessage answer(const QString& content) {
    return ChatMessage::complete(QStringLiteral("a1"), MessageRole::assistant, content);
}

// Every interface below `root` in the accessible tree, depth first.
QList<QAccessibleInterface*> walk(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> out;
    for (int i = 0; root && i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        out << child << walk(child);
    }
    return out;
}

}  // namespace

class TestMessageAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Found from the message view down: the answer as static text without its marks, its two
    // links as children with their labels, addresses and places on screen.
    void answerHoldsItsTextAndLinks() {
        View v(answer(kAnswer));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(v.view);
        QVERIFY(root);
        QAccessibleInterface* text = nullptr;
        for (QAccessibleInterface* i : walk(root)) {
            if (i->object() == v.markdown()) text = i;
        }
        QVERIFY(text);
        QCOMPARE(text->role(), QAccessible::StaticText);
        const QString plain =
            QStringLiteral("第一段，先说结论和代码。\n请看 官网 与 使用文档 了解详情。");
        QCOMPARE(text->text(QAccessible::Value), plain);
        QCOMPARE(text->text(QAccessible::Name), plain);
        QAccessibleTextInterface* reading = text->textInterface();
        QVERIFY(reading);
        QCOMPARE(reading->characterCount(), int(plain.size()));
        QCOMPARE(reading->text(0, 3), QStringLiteral("第一段"));

        QCOMPARE(text->childCount(), 2);
        const QStringList names{QStringLiteral("官网"), QStringLiteral("使用文档")};
        const QStringList urls{QStringLiteral("https://example.com/a"),
                               QStringLiteral("https://docs.example.com/b")};
        const QRect area(v.markdown()->mapToGlobal(QPoint(0, 0)), v.markdown()->size());
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* link = text->child(i);
            QVERIFY(link && link->isValid());
            QCOMPARE(link->role(), QAccessible::Link);
            QCOMPARE(link->text(QAccessible::Name), names.at(i));
            QCOMPARE(link->text(QAccessible::Value), urls.at(i));
            QCOMPARE(link->text(QAccessible::Description), urls.at(i));
            QVERIFY(link->state().linked);
            QCOMPARE(link->parent(), text);
            QCOMPARE(text->indexOfChild(link), i);
            QVERIFY(!link->rect().isEmpty());
            QVERIFY(area.contains(link->rect()));
            QCOMPARE(text->childAt(link->rect().center().x(), link->rect().center().y()), link);
        }
        // The second link lies after the first on the line.
        QVERIFY(text->child(1)->rect().left() > text->child(0)->rect().right());
        // The walk from the view met both links too.
        int linksSeen = 0;
        for (QAccessibleInterface* i : walk(root)) linksSeen += i->role() == QAccessible::Link;
        QCOMPARE(linksSeen, 2);
    }

    // Pressing a link opens it as a click does, under the same rule: only web links reach the
    // browser; others are reported as failed.
    void pressOpensTheLinkAsAClickDoes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("web") << QStringLiteral("https://example.com/page")
                             << QStringList{QStringLiteral("https://example.com/page")}
                             << QString();
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QStringList{}
                                << QStringLiteral("链接打开失败");
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << QStringList{}
                                    << QStringLiteral("链接打开失败");
    }
    void pressOpensTheLinkAsAClickDoes() {
        QFETCH(QString, url);
        QFETCH(QStringList, opened);
        QFETCH(QString, message);
        RecordingLinkOpener opener;
        View v(answer(QStringLiteral("打开 [这里](%1) 看看。").arg(url)));
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(v.markdown());
        QCOMPARE(text->childCount(), 1);
        QAccessibleActionInterface* action = text->child(0)->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        action->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        QCOMPARE(opener.opened, opened);
        MessageBar* bar = MessageBar::of(v.view);
        QCOMPARE(bar ? bar->text() : QString(), message);
    }

    // While an answer streams, its interface stays and reads the text as it is now; a link's
    // interface is kept while the link stays, and goes with it.
    void followsTheStreamedText() {
        View v(answer(QStringLiteral("开头")));
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(v.markdown());
        QCOMPARE(text->childCount(), 0);
        QCOMPARE(text->text(QAccessible::Value), QStringLiteral("开头"));

        v.set(answer(QStringLiteral("开头 [甲](https://a.example/)")));
        QCOMPARE(QAccessible::queryAccessibleInterface(v.markdown()), text);
        QCOMPARE(text->childCount(), 1);
        QAccessibleInterface* first = text->child(0);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("甲"));

        v.set(answer(QStringLiteral("开头 [甲](https://a.example/) 和 [乙](https://b.example/)")));
        QCOMPARE(text->childCount(), 2);
        QCOMPARE(text->child(0), first);
        QCOMPARE(text->child(1)->text(QAccessible::Name), QStringLiteral("乙"));
        QCOMPARE(text->text(QAccessible::Value), QStringLiteral("开头 甲 和 乙"));

        v.set(answer(QStringLiteral("改写后没有链接")));
        QCOMPARE(text->childCount(), 0);
        QVERIFY(!text->child(0));
        QCOMPARE(text->text(QAccessible::Value), QStringLiteral("改写后没有链接"));
    }

    void userBubbleHoldsItsText() {
        const QString said = QStringLiteral("帮我看看 **这份** 报表\n第二行");
        View v(ChatMessage::complete(QStringLiteral("u1"), MessageRole::user, said));
        auto* bubble = v.view->findChild<UserBubble*>();
        QVERIFY(bubble);
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(bubble);
        QVERIFY(text);
        QCOMPARE(text->role(), QAccessible::StaticText);
        QCOMPARE(text->text(QAccessible::Name), said);  // a user's text is shown as written
        QCOMPARE(text->text(QAccessible::Value), said);
        QCOMPARE(text->textInterface()->characterCount(), int(said.size()));
        QCOMPARE(text->childCount(), 0);
        bool found = false;
        for (QAccessibleInterface* i : walk(QAccessible::queryAccessibleInterface(v.view)))
            found |= i == text;
        QVERIFY(found);
    }
};

QTEST_MAIN(TestMessageAccessibility)
#include "tst_messageaccessibility.moc"
