// The advisor's welcome: its column, the action cards and what they send, updates in place, plain
// text, the avatar's sources and the scene's pulse on injected timers.
#include "core/files/FileTestSupport.h"
#include "features/chat/ScriptedChatRepository.h"
#include "features/chat/application/ChatController.h"
#include "features/chat/presentation/welcome/AdvisorAvatar.h"
#include "features/chat/presentation/welcome/AdvisorScene.h"
#include "features/chat/presentation/welcome/AdvisorWelcome.h"
#include "features/chat/presentation/welcome/WelcomeAction.h"
#include "features/chat/presentation/welcome/WelcomeText.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/ViewProbe.h"
#include "ui/assets/AppAssets.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vorlane;
using vorlane::test::FakeBackend;
using vorlane::test::FileFixture;

namespace {

// One call of the send callback, text and files kept together, so a test can check how often the
// welcome sent as well as what it sent.
struct Sent {
    QString text;
    QList<ChatAttachment> files;
};

// Builds an advisor with exactly the wanted number of detail lines and actions; the id matters to
// tests that swap one advisor for another. Texts are numbered from 1, and prompts grow with the
// index: three actions get prompts of 5, 10 and 15 characters, which gives their cards the
// different widths that layout() compares.
Advisor advisorWith(int details, int actions, qint64 id = 7) {
    Advisor a;
    a.id = id;
    a.code = QStringLiteral("ORVS_TEST");
    a.name = QStringLiteral("测试军师");
    a.avatarAsset = AppAssets::advisor(1);
    a.tagline = QStringLiteral("钱够不够、赚不赚、什么时候会断");
    for (int i = 0; i < details; ++i)
        a.detailLines << QStringLiteral("细节 %1 · 产品 · 客户 · 渠道").arg(i + 1);
    for (int i = 0; i < actions; ++i) {
        a.actions << AdvisorAction{QStringLiteral("示例 %1").arg(i + 1),
                                   QStringLiteral("请帮我看看").repeated(i + 1)};
    }
    return a;
}

// The welcome filling a window of the given size; what it sends is recorded.
struct Fixture {
    // The callback captures this and appends to sent, so a Fixture has to stay where it was
    // constructed. Adding the welcome to the layout makes it a child of the window, which deletes
    // it; a test may also delete it earlier, since a destroyed child takes itself off its parent.
    explicit Fixture(const Advisor& advisor, QSize size = QSize(900, 1000)) {
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        // Zero margins make the welcome exactly as large as the window, so the window sizes given
        // by tests can be used directly in expected positions.
        layout->setContentsMargins(0, 0, 0, 0);
        welcome = new AdvisorWelcome(
            advisor, [this](const QString& text, const QList<ChatAttachment>& files) {
                sent.append({text, files});
            });
        layout->addWidget(welcome);
    }
    // Waits until the window is really on screen and then handles what is still queued, so
    // geometry is settled and the first paint can have happened before a test measures anything.
    // Tests that need a state before the first frame set it up ahead of this call.
    void show() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    // Geometry in the welcome's coordinates, however deeply the widget is nested. mapTo() needs
    // the welcome to be an ancestor of w, and the result goes stale with the next layout, so tests
    // call it again after each change.
    QRect inWelcome(QWidget* w) const { return QRect(w->mapTo(welcome, QPoint(0, 0)), w->size()); }

    QWidget window;
    AdvisorWelcome* welcome;
    QList<Sent> sent;
};

// Renders the widget with its children and reads the middle pixel. The centre is taken from the
// image's own size, not the widget's, so it stays right on screens with more than one device pixel
// per unit.
QRgb pixelAtCentre(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// The scene's pulse progress at each of its paints.
struct PaintLog : QObject {
    explicit PaintLog(AdvisorScene* scene) : scene(scene) { scene->installEventFilter(this); }
    // The filter runs before the scene handles the paint, so the value logged is the progress
    // about to be drawn. Returning false lets the event go on to the scene; true would swallow it
    // and nothing would be painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) drawn << scene->pulseProgress();
        return false;
    }
    AdvisorScene* scene;
    QList<double> drawn;
};

// Compares colours channel by channel and leaves alpha out. With the default tolerance a red of
// 0x10, which is 16, matches anything from 10 to 22, which absorbs small differences from scaling
// and blending.
bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, once per row where a slot of the same name
// ending in _data supplies rows. Each test builds its own Fixture, so widgets are not carried from
// one row to the next; the shared picture loader is what cleanup() has to reset.
class TestAdvisorWelcome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row. The loader is shared by the whole process and is
    // given the client of a fixture local to avatar(), so it must let go of that pointer before
    // another test loads a picture. Emptying the cache stops a picture fetched in one row from
    // answering a later one.
    void cleanup() {
        PictureLoader::shared().setClient(nullptr);
        PictureLoader::shared().clearCache();
    }

    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("details");
        QTest::addColumn<int>("actions");
        QTest::newRow("narrow, bare") << 420 << 0 << 0;
        QTest::newRow("narrow, two lines, one action") << 420 << 2 << 1;
        QTest::newRow("narrow, three actions") << 420 << 1 << 3;
        QTest::newRow("wide, no actions") << 1300 << 2 << 0;
        QTest::newRow("wide, one action") << 1300 << 0 << 1;
        QTest::newRow("wide, three actions") << 1300 << 2 << 3;
    }
    // Walks down the column from top to bottom, carrying the lower edge of the last item in bottom
    // and checking each next item against it. Expected positions thus follow from the measured
    // text heights, and fonts of different heights do not upset the test.
    void layout() {
        QFETCH(int, width);
        QFETCH(int, details);
        QFETCH(int, actions);
        Fixture f(advisorWith(details, actions), QSize(width, 1200));
        f.show();
        WelcomeColumn* column = f.welcome->column();
        // Texts are as wide as the column until it exceeds maxWidth, then stay at that limit. At a
        // window width of 420 the column has 420 - 40 = 380 to offer.
        const int inner = std::min(column->width(), WelcomeColumn::maxWidth);
        const int centre = f.inWelcome(column).center().x();
        QCOMPARE(column->width(), width - 40);
        QCOMPARE(f.inWelcome(column).top(), 53);

        // The scene on top, centred; the tagline 25 below it as wide as the column.
        const QRect scene = f.inWelcome(f.welcome->scene());
        QCOMPARE(scene.size(), QSize(236, 110));
        QCOMPARE(scene.top(), 53);
        QVERIFY(std::abs(scene.center().x() - centre) <= 1);
        const QRect tagline = f.inWelcome(f.welcome->tagline());
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the + 1 wherever an edge is carried on. Here the tagline starts at 53 + 110 + 25 =
        // 188.
        QCOMPARE(tagline.top(), scene.bottom() + 1 + 25);
        QCOMPARE(tagline.width(), inner);
        QVERIFY(std::abs(tagline.center().x() - centre) <= 1);

        // Each detail line 4 below the one before.
        QCOMPARE(f.welcome->detailLines().size(), details);
        int bottom = tagline.bottom() + 1;
        for (WelcomeText* line : f.welcome->detailLines()) {
            const QRect r = f.inWelcome(line);
            QCOMPARE(r.top(), bottom + 4);
            QCOMPARE(r.width(), inner);
            bottom = r.bottom() + 1;
        }

        QCOMPARE(f.welcome->actions().size(), actions);
        if (actions == 0) {
            // Nothing after the last line: no 58 gap either.
            QCOMPARE(column->heightForWidth(column->width()), bottom - 53);
            QVERIFY(column->actionsRect().isEmpty());
            return;
        }
        // A negative left marks that no card has been seen yet. It selects the gap above the card,
        // 58 before the first and 10 between cards, and skips the comparison of left edges until
        // there is one to compare with.
        int left = -1;
        int widest = 0;
        for (WelcomeAction* card : f.welcome->actions()) {
            const QRect r = f.inWelcome(card);
            QCOMPARE(r.top(), bottom + (left < 0 ? 58 : 10));
            if (left >= 0) QCOMPARE(r.left(), left);  // one left edge
            left = r.left();
            // The group is as wide as its widest card, and that width is what gets centred.
            // Narrower cards share the left edge and so may sit left of the centre themselves.
            widest = std::max(widest, r.width());
            QVERIFY(r.height() >= 44);
            QVERIFY(r.width() <= 730);
            bottom = r.bottom() + 1;
        }
        // The cards as a whole centred; a single card is centred itself.
        QVERIFY(std::abs((left + widest / 2.0) - centre) <= 1.0);
        // The column's height runs from its top at 53 to the end of the last card, so no space is
        // left over below. The scroll range relies on this same height.
        QCOMPARE(column->heightForWidth(column->width()), bottom - 53);
        if (actions == 1) {
            // Centres may differ by one because QRect::center() rounds to whole pixels when a
            // width is even.
            QVERIFY(std::abs(f.inWelcome(f.welcome->actions()[0]).center().x() - centre) <= 1);
        } else {
            // Cards of different content have different widths, left-aligned.
            QVERIFY(f.welcome->actions()[0]->width() < f.welcome->actions()[2]->width());
        }
    }

    void cardsAreAsWideAsTheirContentUpTo730() {
        Advisor a = advisorWith(0, 2);
        a.actions[0] = {QStringLiteral("短"), QStringLiteral("一句")};
        // Ten characters repeated twelve times make 120, far more than one line of a card can
        // hold, so the upper limit on the width takes effect. The window of 1300 leaves the column
        // 1260, enough for the limit of 730 to decide rather than the screen.
        a.actions[1] = {QStringLiteral("长"), QStringLiteral("很长的一段示例请求，").repeated(12)};
        Fixture f(a, QSize(1300, 1000));
        f.show();
        WelcomeAction* small = f.welcome->actions()[0];
        WelcomeAction* large = f.welcome->actions()[1];
        QVERIFY(small->width() < 200);
        QCOMPARE(large->width(), 730);
        // The long prompt wraps: its card is taller than the one-line card.
        QVERIFY(large->height() > small->height() + 20);
        // The prompt lines up with the title text.
        QCOMPARE(small->promptLeft(), small->titleTextLeft());
        // The prompt's left edge is 36: 10, then 18, then 8. The title's text begins at the same
        // 36, so both have to move together if one of these distances changes.
        QCOMPARE(small->promptLeft(), 10 + 18 + 8);

        // On a narrow screen the long card takes the column's width.
        f.window.resize(500, 1000);
        QCoreApplication::processEvents();
        // The column is now 500 - 40 = 460 wide, less than 730, so the available width takes over
        // as the limit. The card is the same object as before, resized by the new layout.
        QCOMPARE(large->width(), f.welcome->column()->width());
    }

    void scrollsWhenTallerThanTheArea() {
        Fixture f(advisorWith(4, 3), QSize(420, 300));
        f.show();
        QScrollBar* bar = f.welcome->scrollView()->verticalScrollBar();
        const int content = f.welcome->column()->heightForWidth(f.welcome->column()->width());
        QVERIFY(bar->maximum() > 0);
        // The scroll range is everything that does not fit: the column's height plus 53 above and
        // 16 below it, less the visible height. A content of 700 in a viewport of 300 would give
        // 700 + 53 + 16 - 300 = 469.
        QCOMPARE(bar->maximum(), content + 53 + 16 - f.welcome->scrollView()->viewport()->height());
    }

    // The expected text is the title, one blank and the prompt. With an empty prompt the blank
    // stays, since the card itself does not trim. An empty expected text stands for nothing being
    // sent at all.
    void cardSends_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        const QString t = QStringLiteral("开始分诊");
        const QString p = QStringLiteral("直接说清现在最想解决的经营问题");
        QTest::newRow("click") << t << p << "click" << t + u' ' + p;
        QTest::newRow("space") << t << p << "space" << t + u' ' + p;
        QTest::newRow("enter") << t << p << "enter" << t + u' ' + p;
        QTest::newRow("empty prompt") << t << QString() << "click" << t + u' ';
        QTest::newRow("press outside") << t << p << "drag-out" << QString();
    }
    void cardSends() {
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        Advisor a = advisorWith(0, 2);
        // The second card is the one under test, so a card that sent the first action's text, or
        // its own index wrongly, would be noticed.
        a.actions[1] = {title, prompt};
        Fixture f(a);
        f.show();
        WelcomeAction* card = f.welcome->actions()[1];
        if (how == u"click") {
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        } else if (how == u"space" || how == u"enter") {
            // Key events need the card to have focus in the way a keyboard user gives it, by
            // tabbing. The row "enter" sends Key_Return, the main key, not the one on the number
            // pad.
            card->setFocus(Qt::TabFocusReason);
            QTest::keyClick(card, how == u"space" ? Qt::Key_Space : Qt::Key_Return);
        } else {
            QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
            // The button goes down inside the card and comes up 30 pixels beyond its top left
            // corner, which must cancel the click as on an ordinary button.
            QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(-30, -30));
        }
        if (expected.isEmpty()) {
            QVERIFY(f.sent.isEmpty());
            return;
        }
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent[0].text, expected);
        QVERIFY(f.sent[0].files.isEmpty());
    }

    void cardSendsThroughTheController_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("question");
        QTest::newRow("title and prompt") << QStringLiteral("说说现金流") << "风险速查 说说现金流";
        // The trailing blank is trimmed away by the controller.
        QTest::newRow("empty prompt") << QString() << "风险速查";
    }
    // Follows a click through the real controller down to the repository. It shows that the text
    // in the transcript and the text in the request are the same, and that a blank left by an
    // empty prompt reaches neither.
    void cardSendsThroughTheController() {
        QFETCH(QString, prompt);
        QFETCH(QString, question);
        auto repo = std::make_shared<test::ScriptedRepository>(true);
        ChatController controller(repo);
        Advisor advisor =
            controller.shell().advisors().at(controller.shell().selectedAdvisorIndex());
        advisor.actions = {AdvisorAction{QStringLiteral("风险速查"), prompt}};
        QWidget window;
        // The window is declared after the controller and owns the welcome, so the welcome is
        // destroyed first and its callback cannot outlive the controller it refers to. No layout
        // is used here, so the welcome has to be given its size by hand.
        auto* welcome = new AdvisorWelcome(
            advisor,
            [&controller](const QString& text, const QList<ChatAttachment>& files) {
                controller.transcript().send(text, files);
            },
            &window);
        window.resize(800, 800);
        welcome->resize(800, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WelcomeAction* card = welcome->actions().at(0);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        const QList<ChatMessage> messages = controller.transcript().messages();
        // The user's question comes first in the transcript and one more message follows it.
        // Exactly one request may go out, so a click that sent twice would fail here.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).role, MessageRole::user);
        QCOMPARE(messages.at(0).content, question);
        QVERIFY(messages.at(0).attachments.isEmpty());
        QCOMPARE(repo->requests.size(), 1);
        QCOMPARE(repo->requests.at(0).message, question);
    }

    // Goes through a series of setAdvisor() calls on one welcome, each building on the state the
    // last one left. Widgets are compared by pointer: the same pointers mean they were kept and
    // refilled, which preserves focus and avoids flicker.
    void updatesInPlace() {
        Fixture f(advisorWith(2, 2));
        f.show();
        const auto cards = f.welcome->actions();
        const auto lines = f.welcome->detailLines();
        AdvisorScene* scene = f.welcome->scene();
        // Placed after show() so that the widgets made at construction and the first paints are
        // not counted.
        test::ViewProbe probe(f.welcome);

        // New texts, same shape: nothing is made anew.
        Advisor changed = advisorWith(2, 2);
        changed.tagline = QStringLiteral("新的介绍");
        changed.detailLines[1] = QStringLiteral("新的细节");
        changed.actions[0] = {QStringLiteral("新标题"), QStringLiteral("新的请求")};
        f.welcome->setAdvisor(changed);
        QCoreApplication::processEvents();
        QCOMPARE(probe.created(), 0);
        QCOMPARE(f.welcome->actions(), cards);
        QCOMPARE(f.welcome->detailLines(), lines);
        QCOMPARE(f.welcome->scene(), scene);
        QCOMPARE(f.welcome->tagline()->text(), QStringLiteral("新的介绍"));
        QCOMPARE(lines[1]->text(), QStringLiteral("新的细节"));
        QCOMPARE(cards[0]->action().title, QStringLiteral("新标题"));

        // The same advisor again repaints nothing.
        probe.reset();
        f.welcome->setAdvisor(changed);
        QCoreApplication::processEvents();
        QCOMPARE(probe.paints(), 0);
        // The click proves that the kept card sends its new action, not the one it was created
        // with.
        QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
        QCOMPARE(f.sent.last().text, QStringLiteral("新标题 新的请求"));

        // One more action: one card more; fewer lines: the extra goes.
        changed.actions << AdvisorAction{QStringLiteral("第三"), QStringLiteral("请求")};
        changed.detailLines.removeLast();
        f.welcome->setAdvisor(changed);
        QCoreApplication::processEvents();
        // Widgets removed with deleteLater() are not destroyed by processEvents() called from a
        // test, so their deferred deletions are delivered explicitly. Without this the removed
        // line would still turn up in findChildren() below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(probe.created(), 1);
        QCOMPARE(f.welcome->actions().size(), 3);
        QCOMPARE(f.welcome->actions().mid(0, 2), cards);
        QCOMPARE(f.welcome->detailLines().size(), 1);
        // Two texts remain, the tagline and the one detail line left. Looking at the children
        // rather than at detailLines() shows that the removed line is really gone and not just
        // dropped from the list.
        QCOMPARE(f.welcome->column()->findChildren<WelcomeText*>().size(), 2);
        // The first card has moved up to follow the remaining line at the usual gap of 58, so
        // removing a line also triggered a new layout.
        QCOMPARE(f.inWelcome(f.welcome->actions()[0]).top(),
                 f.inWelcome(f.welcome->detailLines()[0]).bottom() + 1 + 58);

        // No actions at all: the cards go, and so does their gap.
        changed.actions.clear();
        f.welcome->setAdvisor(changed);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.welcome->column()->findChildren<WelcomeAction*>().isEmpty());
        WelcomeColumn* column = f.welcome->column();
        QCOMPARE(column->heightForWidth(column->width()),
                 f.inWelcome(f.welcome->detailLines()[0]).bottom() + 1 - 53);
    }

    void textsArePlain() {
        Advisor a = advisorWith(1, 1);
        // Tags and an entity together: a rich text display would drop the first and turn the
        // second into a plain ampersand, and either would change the measured width below.
        a.tagline = QStringLiteral("<b>粗体</b> &amp; <i>斜体</i>");
        a.detailLines = {QStringLiteral("<a href=\"https://example.com\">链接</a>")};
        a.actions = {AdvisorAction{QStringLiteral("R&D <u>"), QStringLiteral("<br>换行")}};
        Fixture f(a);
        f.show();
        // Nothing that could read markup: no label at all, texts kept as given.
        QVERIFY(f.welcome->findChildren<QLabel*>().isEmpty());
        WelcomeText* tagline = f.welcome->tagline();
        QCOMPARE(tagline->text(), a.tagline);
        QCOMPARE(f.welcome->detailLines()[0]->text(), a.detailLines[0]);
        QCOMPARE(f.welcome->actions()[0]->accessibleName(), QStringLiteral("R&D <u>"));
        // The tagline's width is that of the literal characters, tags included.
        QFont font;
        font.setPixelSize(17);
        // Measures the raw string in a font of 17 pixels. Had the tags been read as markup, the
        // natural width would be shorter by all their characters, far beyond the 2 pixels allowed
        // for rounding.
        const int literal = QFontMetrics(font).horizontalAdvance(a.tagline);
        QVERIFY2(std::abs(tagline->naturalWidth() - literal) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(tagline->naturalWidth()).arg(literal)));
        // The ampersand also survives, neither doubled nor taken as a shortcut marker, in the
        // accessible name as well as in the message to send.
        QCOMPARE(f.welcome->actions()[0]->message(), QStringLiteral("R&D <u> <br>换行"));
    }

    // The column remote says whether the downloaded picture ends up on screen. In all the other
    // rows, whether there is no address or loading fails, the built-in picture has to show
    // instead.
    void avatar_data() {
        QTest::addColumn<QString>("address");  // a path is served by the fake backend
        QTest::addColumn<bool>("remote");
        QTest::newRow("no address") << QStringLiteral("none") << false;
        QTest::newRow("blank address") << QStringLiteral("   ") << false;
        QTest::newRow("picture") << QStringLiteral("/pics/ok.png") << true;
        QTest::newRow("not found") << QStringLiteral("/pics/missing.png") << false;
        QTest::newRow("not a picture") << QStringLiteral("/pics/junk.png") << false;
        QTest::newRow("no network") << QStringLiteral("offline") << false;
    }
    void avatar() {
        QFETCH(QString, address);
        QFETCH(bool, remote);
        // Declared before the Fixture, so the server and client outlive the widgets that may still
        // be loading from them.
        FileFixture files;
        // An oblong picture in one flat colour: its shape differs from the square avatar, and its
        // centre keeps the same colour whatever scaling or cropping is applied.
        QImage png(120, 80, QImage::Format_ARGB32);
        png.fill(QColor(0x10, 0x70, 0x30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        files.server.on("GET", "/pics/ok.png",
                        FakeBackend::text(200, bytes.toStdString(), "image/png"));
        files.server.on("GET", "/pics/missing.png", FakeBackend::text(404, "gone"));
        // Status and content type claim a picture, but the body cannot be decoded, so this row
        // fails later than the 404 one, in decoding rather than in the download.
        files.server.on("GET", "/pics/junk.png",
                        FakeBackend::text(200, "not a picture", "image/png"));
        // Set before the welcome is built so that the avatar finds a client when it starts
        // loading. The offline row leaves the loader without one.
        if (address != u"offline") PictureLoader::shared().setClient(&files.client);

        Advisor a = advisorWith(0, 0);
        if (address != u"none") {
            // Three cases: a path becomes an address on the local server, "offline" gets a host
            // that cannot exist, and the blank address is passed on unchanged. The row "none"
            // leaves avatarUrl as it was.
            a.avatarUrl = address.startsWith(u'/') ? files.url(address.toStdString())
                          : address == u"offline"  ? QStringLiteral("https://example.invalid/a.png")
                                                   : address;
        }
        Fixture f(a);
        f.show();
        AdvisorAvatar* avatar = f.welcome->scene()->avatar();
        QCOMPARE(avatar->size(), QSize(54, 54));
        // An address made up of blanks counts as none, so the avatar must not keep it as a remote
        // address or try to load it.
        const bool hasAddress = address != u"none" && !address.trimmed().isEmpty();
        QCOMPARE(!avatar->remoteUrl().isEmpty(), hasAddress);
        if (hasAddress) {
            // Loading is asynchronous, so the check is repeated until it ends, by success or by
            // failure. What is shown may be judged after that; earlier the built-in picture could
            // pass for a failed load.
            QTRY_VERIFY(!avatar->isLoading());
            // Decoded at the shown size, not the picture's own.
            const QImage& image = avatar->remoteImage();
            if (remote)
                QVERIFY(std::min(image.width(), image.height()) <=
                        qCeil(54 * avatar->devicePixelRatioF()));
        }
        QCOMPARE(avatar->showsRemote(), remote);
        // What the user sees: the served picture, or the advisor's built-in one.
        const QRgb seen = pixelAtCentre(avatar);
        const QPixmap asset = AppAssets::pixmap(a.avatarAsset, QSize(54, 54));
        const QRgb builtIn = asset.toImage().pixel(27, 27);
        QVERIFY2(near(seen, remote ? qRgb(0x10, 0x70, 0x30) : builtIn),
                 qPrintable(QString::number(seen, 16)));
    }

    // Ticks come every 8 s from the first frame. One that finds the scene covered is dropped, not
    // made up for: a cover from 5 to 12 s swallows the tick at 8 s, and the next pulse comes at 16
    // s rather than at 12 s.
    void pulseRhythm_data() {
        QTest::addColumn<QString>("cover");  // "", "barrier", "dialog", "motion-off"
        QTest::addColumn<int>("coverFrom");
        QTest::addColumn<int>("coverUntil");
        QTest::addColumn<int>("disposeAt");  // -1: kept
        QTest::addColumn<QList<int>>("pulses");
        QTest::newRow("nothing on top") << QString() << 0 << 0 << -1 << QList<int>{0, 8000, 16000};
        QTest::newRow("barrier from 5 to 12 s")
            << QStringLiteral("barrier") << 5000 << 12000 << -1 << QList<int>{0, 16000};
        QTest::newRow("modal dialog from 5 to 12 s")
            << QStringLiteral("dialog") << 5000 << 12000 << -1 << QList<int>{0, 16000};
        QTest::newRow("barrier before the first frame until 10 s")
            << QStringLiteral("barrier") << -1 << 10000 << -1 << QList<int>{16000};
        QTest::newRow("disposed during the second pulse")
            << QString() << 0 << 0 << 9000 << QList<int>{0, 8000};
        QTest::newRow("animations switched off")
            << QStringLiteral("motion-off") << -1 << 20000 << -1 << QList<int>{};
        QTest::newRow("minimised from 5 to 12 s")
            << QStringLiteral("minimised") << 5000 << 12000 << -1 << QList<int>{0, 16000};
        // The first pulse waits out the minimised window and ends before the 16 s tick.
        QTest::newRow("minimised during the first pulse until 12 s")
            << QStringLiteral("minimised") << 1000 << 12000 << -1 << QList<int>{0, 16000};
    }
    // Plays 20 s of simulated time in frames of 16 ms, noting when pulses start. The last pulse,
    // from 16 s, takes 2.8 s and ends at 18.8 s, so a scene still alive at the end must be at
    // rest.
    void pulseRhythm() {
        QFETCH(QString, cover);
        QFETCH(int, coverFrom);
        QFETCH(int, coverUntil);
        QFETCH(int, disposeAt);
        QFETCH(QList<int>, pulses);
        // Timers, clock and motion preference are declared before the Fixture so that they exist
        // when the scene is built and are destroyed after it.
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        test::FakeMotionPreference motion;
        Fixture f(advisorWith(1, 1));
        // A guarded pointer turns null when the welcome is deleted in the middle of the run, which
        // later checks use to tell whether there is still a scene.
        QPointer<AdvisorScene> scene = f.welcome->scene();
        QList<int> started;
        connect(scene.data(), &AdvisorScene::pulseStarted, scene.data(),
                [&] { started << int(timers.nowMs()); });

        QPointer<ModalBarrier> barrier;
        // The dialog also has the window as its parent. Declared after the Fixture, it is
        // destroyed first and takes itself off the window, so it is not deleted twice.
        std::unique_ptr<QDialog> dialog;
        auto coverUp = [&] {
            if (cover == u"barrier") {
                barrier = new ModalBarrier(f.welcome, new QWidget);
                barrier->open();
            } else if (cover == u"dialog") {
                dialog = std::make_unique<QDialog>(&f.window);
                dialog->setModal(true);
                dialog->show();
            } else if (cover == u"motion-off") {
                motion.disabled = true;
            } else if (cover == u"minimised") {
                f.window.showMinimized();
            }
        };
        // Undoes whichever cover is up and leaves the others alone, so it also runs without harm
        // in the rows that have none. Restoring a window takes time on a real platform, hence the
        // wait before the simulated time goes on.
        auto coverDown = [&] {
            if (barrier) barrier->done(0);
            if (dialog) dialog->hide();
            if (f.window.isMinimized()) {
                f.window.showNormal();
                QVERIFY(QTest::qWaitForWindowExposed(&f.window));
            }
            motion.disabled = false;
            QCoreApplication::processEvents();
        };
        // A negative start means covered before the window is first shown. The loop cannot do
        // this, as its check ignores negative moments.
        if (coverFrom < 0) coverUp();
        f.show();

        const int frame = 16;
        for (int t = 0; t <= 20000; t += frame) {
            // Whether moment `at` falls within this frame.
            auto now = [&](int at) { return at >= 0 && t >= at && t - frame < at; };
            // True in exactly one frame for each moment. For 5000 that is t = 5008, as 4992 < 5000
            // <= 5008; 12000 is a multiple of 16 and falls on its own frame. A moment of 0 matches
            // the first frame.
            if (now(coverFrom)) coverUp();
            if (now(coverUntil)) coverDown();
            if (now(disposeAt)) {
                QVERIFY(scene->isPulsing());
                // At t = 9008 the pulse begun at 8000 is about a second into its 2.8 s, so both a
                // timer and an animation are live when the scene goes. f.welcome dangles from here
                // on; the rest of the loop uses the window and the guarded pointer.
                delete f.welcome;
                QVERIFY(!scene);
                // No timer and no animation outlive the scene.
                QCOMPARE(timers.pendingCount(), 0);
                QCOMPARE(clock.users(), 0);
            }
            // The first round advances by 0, which fires what is due at once while the time is
            // still 0. From then on the timers' time equals t, so the recorded starts can be
            // compared with whole multiples of 8000. Covers change before this step, so a tick
            // sees the state of its own frame.
            timers.advance(t == 0 ? 0 : frame);
            clock.advance(frame);
            // A minimised window takes no frames.
            if (f.window.isMinimized()) QCOMPARE(clock.users(), 0);
        }
        QCOMPARE(started, pulses);
        if (scene) {
            QVERIFY(!scene->isPulsing());
            QCOMPARE(scene->pulseValue(), 0.0);
        }
    }

    // Follows one pulse through its values: 1400 ms up and 1400 ms down. pulseValue() runs evenly
    // with time and pulseProgress() is its eased form, so the two agree at 0, one half and 1 and
    // differ in between.
    void pulseShape() {
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        Fixture f(advisorWith(0, 0));
        AdvisorScene* scene = f.welcome->scene();
        QVERIFY(!scene->hasAnimation());  // made at first use
        QVERIFY(scene->hasPulseTimer());
        QSignalSpy starts(scene, &AdvisorScene::pulseStarted);
        QCOMPARE(scene->backgroundOpacity(), 0.34);
        // At rest the figure is a square of 124 * 0.98 = 121.52 around the point (118, 64), where
        // 118 is half the scene's width of 236.
        QCOMPARE(scene->figureRect(),
                 QRectF(118 - 62 * 0.98, 64 - 62 * 0.98, 124 * 0.98, 124 * 0.98));
        f.show();
        // Advancing by 0 fires what the first shown frame has made due, which starts the first
        // pulse without any time passing.
        timers.advance(0);
        QCOMPARE(starts.count(), 1);
        QVERIFY(scene->isPulsing());

        clock.advance(700);
        QVERIFY(std::abs(scene->pulseValue() - 0.5) < 0.01);
        QVERIFY(std::abs(scene->pulseProgress() - 0.5) < 0.01);  // eased, symmetric
        // At 1050 of 1400 ms the even value is 0.75, and an ease-in-out curve lies above it in its
        // second half.
        clock.advance(350);
        QVERIFY(scene->pulseProgress() > scene->pulseValue());  // ease-in-out past the middle

        // Another advisor while the pulse runs: the new first frame starts no second pulse.
        Advisor other = advisorWith(0, 0, 99);
        f.welcome->setAdvisor(other);
        // repaint() paints at once instead of queueing, and the following advance by 0 fires
        // anything that paint made due, so a second start would already be counted in the next
        // check.
        scene->repaint();
        timers.advance(0);
        QCOMPARE(starts.count(), 1);

        clock.advance(350);  // the top: 1400 ms
        QCOMPARE(scene->pulseValue(), 1.0);
        QCOMPARE(scene->backgroundOpacity(), 0.5);
        const QRectF top = scene->figureRect();
        QVERIFY(std::abs(top.width() - 124 * 1.015) < 1e-6);
        // The centre is now at 66, two lower than the 64 at rest, while the side has grown to 124
        // * 1.015 = 125.86. Horizontally the figure stays where it was.
        QVERIFY(std::abs(top.center().y() - (2 + 2 + 62)) < 1e-6);
        QVERIFY(std::abs(top.center().x() - 118) < 1e-6);
        QVERIFY(scene->isPulsing());  // and down again
        clock.advance(700);
        QVERIFY(std::abs(scene->pulseValue() - 0.5) < 0.01);
        clock.advance(700);
        QCOMPARE(scene->pulseValue(), 0.0);
        QVERIFY(!scene->isPulsing());
        QCOMPARE(clock.users(), 0);
    }

    // A pulse under way when the window is minimised stands where it is, holding no frames, and
    // goes on from there once the window is restored.
    void pulseWaitsWhileMinimised() {
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        Fixture f(advisorWith(0, 0));
        AdvisorScene* scene = f.welcome->scene();
        QSignalSpy starts(scene, &AdvisorScene::pulseStarted);
        f.show();
        timers.advance(0);
        QCOMPARE(starts.count(), 1);
        // 704 ms is 44 frames of 16 ms and gives 704 / 1400, about 0.503, hence the tolerance of
        // 0.02 around one half.
        clock.run(704);
        const double reached = scene->pulseValue();
        QVERIFY(std::abs(reached - 0.5) < 0.02);

        f.window.showMinimized();
        // Checked without processing events in between: the pulse has to give up its frames as
        // part of the state change itself, so a hidden window costs no further wake-ups.
        QCOMPARE(clock.users(), 0);
        // Both timers and clock move on by 10 s, long enough to pass the tick at 8 s and to finish
        // the pulse several times over if it were still running.
        for (int t = 0; t < 10000; t += 16) {
            timers.advance(16);
            clock.advance(16);
        }
        QCOMPARE(scene->pulseValue(), reached);
        QVERIFY(scene->isPulsing());
        QCOMPARE(starts.count(), 1);  // the 8 s tick found the window minimised

        f.window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(clock.users(), 1);
        // Another 704 ms make 1408, just past the 1400 of the way up. The value stands at exactly
        // 1, so the surplus of 8 ms is not carried into the way down, which then gets its own
        // 1408.
        clock.run(704);
        QCOMPARE(scene->pulseValue(), 1.0);
        clock.run(1408);
        QCOMPARE(scene->pulseValue(), 0.0);
        QVERIFY(!scene->isPulsing());
        QCOMPARE(clock.users(), 0);
    }

    // A pulse draws the scene once per visible step of its drawing rather than on every frame,
    // and the last drawing is the scene at rest.
    void pulseDrawsInVisibleSteps() {
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        Fixture f(advisorWith(0, 0));
        AdvisorScene* scene = f.welcome->scene();
        f.show();
        timers.advance(0);
        QVERIFY(scene->isPulsing());
        // Lets the paint requested at the start happen before the log is attached, so it counts
        // just the drawings made while the clock moves.
        QCoreApplication::processEvents();
        PaintLog paints(scene);
        QCOMPARE(clock.intervalMs(), AdvisorScene::pulseFrameMs);
        int frames = 0;
        while (scene->isPulsing()) {
            clock.advance(16);
            QCoreApplication::processEvents();
            ++frames;
        }
        // Shows that the loop really ran through a whole pulse: with 1400 ms each way that takes
        // at least 2800 / 16 = 175 frames, many of which are expected to draw nothing.
        QVERIFY(frames >= 2 * AdvisorScene::pulseHalfMs / 16);
        // Progress travels a distance of 2, up to 1 and back to 0. A step of 0.02, for instance,
        // would make 100 steps, so between 75 and 102 drawings would pass. Fewer than one per step
        // is fine because a single frame may cross more than one.
        const int steps = int(2 / AdvisorScene::pulseStep);
        QVERIFY2(paints.drawn.size() >= steps * 3 / 4 && paints.drawn.size() <= steps + 2,
                 qPrintable(QString::number(paints.drawn.size())));
        // No drawing jumps: each is within two steps of the one before.
        for (qsizetype i = 1; i < paints.drawn.size(); ++i)
            QVERIFY(std::abs(paints.drawn.at(i) - paints.drawn.at(i - 1)) <=
                    2 * AdvisorScene::pulseStep);
        QCOMPARE(paints.drawn.last(), 0.0);
        // The top has to be drawn exactly; stopping at the last whole step below 1 would cut the
        // pulse short.
        QVERIFY(*std::max_element(paints.drawn.begin(), paints.drawn.end()) == 1.0);
    }

    // The pulse asks for a frame only when its next visible step is due: on a clock that keeps
    // to the frames asked for, nearly every frame draws a step.
    void pulseFramesComeOnItsSteps() {
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        Fixture f(advisorWith(0, 0));
        AdvisorScene* scene = f.welcome->scene();
        f.show();
        timers.advance(0);
        QVERIFY(scene->isPulsing());
        QCoreApplication::processEvents();
        PaintLog paints(scene);
        int frames = 0;
        int idle = 0;
        while (scene->isPulsing()) {
            // The interval is read anew for each frame because the scene changes it as it goes,
            // asking for longer waits where the easing is slow. Advancing by just that much plays
            // a clock that keeps to what was asked for.
            const int interval = clock.intervalMs();
            QVERIFY(interval >= AdvisorScene::pulseFrameMs || frames > 0);
            const qsizetype before = paints.drawn.size();
            clock.advance(interval);
            QCoreApplication::processEvents();
            ++frames;
            if (paints.drawn.size() == before) ++idle;
            // Ends the loop with a failure should the pulse stop making progress, for instance on
            // an interval of 0, instead of hanging the test run.
            QVERIFY(frames < 200);
        }
        const int steps = int(2 / AdvisorScene::pulseStep);
        QVERIFY2(paints.drawn.size() >= steps * 3 / 4 && paints.drawn.size() <= steps + 2,
                 qPrintable(QString::number(paints.drawn.size())));
        // The first frame of each way finds no step yet; every other frame draws one.
        QVERIFY2(idle <= 3, qPrintable(QStringLiteral("%1 of %2").arg(idle).arg(frames)));
        QCOMPARE(paints.drawn.last(), 0.0);
    }

    void sceneDrawsItsLayers() {
        // The pulse's top looks brighter than its rest: the background's opacity rises.
        test::ManualTimerSource timers;
        test::ManualFrameClock clock;
        Fixture f(advisorWith(0, 0));
        f.show();
        AdvisorScene* scene = f.welcome->scene();
        // Taken before the timers are advanced, so no pulse has begun and this is the scene at
        // rest. The single jump of 1400 ms below then lands exactly on the top.
        const QImage rest = scene->grab().toImage();
        timers.advance(0);
        clock.advance(1400);
        const QImage peak = scene->grab().toImage();
        QCOMPARE(rest.size(), peak.size());
        QVERIFY(rest != peak);
        // The ring: white just outside the avatar's circle, above its centre.
        const QRect avatar = scene->avatar()->geometry();
        // The avatar's geometry is in logical units while the grabbed image is in device pixels,
        // so positions are multiplied by the ratio. At a ratio of 2, a point at 30 is found at
        // pixel 60.
        const qreal ratio = rest.devicePixelRatio();
        const QRgb ring =
            rest.pixel(int(avatar.center().x() * ratio), int((avatar.top() - 1) * ratio));
        QVERIFY2(qRed(ring) > 220 && qGreen(ring) > 220 && qBlue(ring) > 220,
                 qPrintable(QString::number(ring, 16)));
    }
};

// Creates the QApplication that widgets need and runs the test class. As the class is declared in
// a .cpp with Q_OBJECT, its generated meta-object code has to be included at the end of the same
// file, or the test would not link.
QTEST_MAIN(TestAdvisorWelcome)
#include "tst_advisorwelcome.moc"
