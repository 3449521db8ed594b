/*
 * Drives the PPT workspace page through its own widgets, with a fake backend, picker, recorder and
 * clock around it, and checks what is shown, which messages appear and what is sent. A Page holds
 * one such set-up: its constructor registers default replies, a test replaces the ones it cares
 * about, and open() then builds and shows the widget and waits until loading is over. After that a
 * test acts by object name, waits for the controller or the server to get somewhere, and flushes
 * the view sync before it looks at widgets, because they catch up with the state at a sync. The
 * controller belongs to the fixture and not to the page, so a page can be deleted and opened again
 * over the same run. Tests whose name has a twin ending in _data run once for each row of that
 * table.
 */
#include "core/files/FileTestSupport.h"
#include "features/ppt/PptTestSupport.h"
#include "features/ppt/data/DemoPptRepository.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "features/ppt/presentation/PptTemplateTile.h"
#include "features/ppt/presentation/PptWorkspace.h"
#include "media/VoiceInput.h"
#include "support/FakeVoiceRecorder.h"
#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/ViewProbe.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSelect.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

// A whole reply, with its own code and data, so it is registered without okEnvelope(). The
// record's id goes into request paths (custom/7) while templateId names the widgets
// (ppt-template-tile-c7); tests use both. The first name holds markup and an ampersand to show
// that names are not read as rich text, and its cover has no reply registered, which the cover
// checks rely on.
const char* kOwn =
    R"({"code":0,"data":{"records":[{"id":"7","templateId":"c7","name":"<b>x</b> R&D","coverUrl":"/covers/missing.png"},{"id":"8","templateId":"c8","name":"第二个"}]}})";

// Answers the dialogs from scripts; reads files from a map (a missing path cannot be read).
class ScriptedPicker : public ComposerFilePicker {
public:
    // One entry for each pickFilesOf() call, used from the front. With no entry left the call
    // answers an empty list, which is how a test plays a cancelled dialog.
    std::deque<QStringList> files;
    // The same for pickFile(); an empty queue, or a queued nullopt, stands for a cancelled dialog.
    std::deque<std::optional<QString>> single;
    // Keyed by the exact path string, so the backslashes of a Windows path have to match what the
    // dialog answered.
    QMap<QString, QByteArray> contents;
    // One "group:ext,ext" entry for each dialog opened, in order. Both kinds of dialog write here,
    // so index 0 is the first dialog of the test whichever kind it was.
    QStringList groups;

    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return std::nullopt; }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    QCoro::Task<QStringList> pickFilesOf(QWidget*, QString group, QStringList extensions) override {
        // Noted before the answer is looked up, so a cancelled dialog leaves its entry too.
        groups << group + u':' + extensions.join(u',');
        QStringList answer;
        if (!files.empty()) {
            answer = files.front();
            files.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString group,
                                                 QStringList extensions) override {
        groups << group + u':' + extensions.join(u',');
        std::optional<QString> answer;
        if (!single.empty()) {
            answer = single.front();
            single.pop_front();
        }
        co_return answer;
    }
    std::optional<QByteArray> readFile(const QString& path) override {
        // Asked apart from value(), which gives an empty array for an unknown path: an empty file
        // and an unreadable one would otherwise look the same.
        if (!contents.contains(path)) return std::nullopt;
        return contents.value(path);
    }
};

// The surroundings of one workspace page. Construction and open() are two steps so that a test can
// replace a default reply, or put a file into the download folder, before the page makes its first
// requests.
struct Page {
    Page() {
        x.f.server.onApi("GET", "/ppt/docmee/options", FakeBackend::json(200, okEnvelope("{}")));
        x.f.server.onApi("GET", "/ppt/docmee/template/options",
                         FakeBackend::json(200, okEnvelope("{}")));
        x.f.server.onApi(
            "POST", "/ppt/docmee/template/page",
            FakeBackend::json(
                200,
                okEnvelope(
                    R"({"records":[{"templateId":"t1","name":"蓝"},{"templateId":"t2","name":"绿"}]})")));
        // Passed as it stands, since kOwn already carries the envelope the other replies get from
        // okEnvelope().
        x.f.server.onApi("GET", "/ppt/docmee/template/custom/page", FakeBackend::json(200, kOwn));
        x.f.server.onApi(
            "POST", "/ppt/docmee/outline",
            FakeBackend::json(200, okEnvelope(R"({"taskId":"o1","markdown":"<b>x</b> R&D"})")));
        // The address comes in the first reply, so a default run completes without asking for a
        // status. A test that wants polling answers with a taskId instead.
        x.f.server.onApi("POST", "/completions/ppt",
                         FakeBackend::json(200, okEnvelope(R"({"pptUrl":"/decks/a.pptx"})")));
        x.f.server.onApi("GET", "/decks/a.pptx",
                         FakeBackend::text(200, "deck-bytes", "application/octet-stream"));
        // The registration that tests replace when a deck download has to be held back or has to
        // fail.
        x.f.server.on("GET", "/decks/a.pptx",
                      FakeBackend::text(200, "deck-bytes", "application/octet-stream"));
        // Both folders lie in the temporary directory, so saved decks and templates disappear with
        // the Page.
        platform->downloads = root.filePath(QStringLiteral("Downloads"));
        platform->temporary = root.filePath(QStringLiteral("tmp"));
        downloads = std::make_unique<FileDownloadService>(&x.f.services.client(), platform);
        // The two readable files. Any other path a test picks is unreadable until the test adds it
        // here.
        picker->contents.insert("/docs/a.pdf", "A");
        picker->contents.insert("C:\\docs\\b.docx", "B");
    }
    // The widget goes first, while the controller, the download service and this object, to which
    // its callbacks point, still exist: a destructor's body runs before the members are destroyed.
    // Without a call to open() the pointer is null and the delete does nothing.
    ~Page() { delete page; }

    // Builds the page anew on the fixture's controller. It may be called a second time once the
    // earlier page has been deleted, as the test for leaving during a run does; calling it with a
    // page still there would lose that page.
    void open() {
        PptWorkspaceEnvironment env;
        env.picker = picker;
        // Each recorder gets the same shared control, so a test can still read the started paths
        // when the recorder itself is gone.
        env.recorder = [c = voiceControl] { return std::make_unique<FakeVoiceRecorder>(c); };
        const QString folder = root.path();
        env.voiceFolder = [folder] { return folder; };
        // Reads the member at each call, so the page sees a fixed time unless a test changes it.
        env.clock = [this] { return now; };
        // The callback is the header button's action and merely counts. The demonstration test
        // passes true where false stands here, together with a null download service.
        page = new PptWorkspace(
            &x.controller(), downloads.get(), [this] { ++toggles; }, false, std::move(env));
        page->resize(1280, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // Waits for the four requests of the opening: two for options, one for the catalogue and
        // one for the user's own templates. The picks test counts on exactly these four.
        QTRY_VERIFY(!x.controller().loading());
        // Brings the widgets up to date now instead of at a later turn of the event loop, so that
        // a test can look at them at once.
        ViewSync::flushAll();
    }
    // Looks up by object name and gives null when there is no such child or it is not a W. With
    // the default type a test can ask about visibility or size without knowing the widget's class.
    template <class W = QWidget>
    W* find(const QString& key) const {
        return page->findChild<W*>(key);
    }
    KitTextArea* prompt() const { return find<KitTextArea>("ppt-prompt-field"); }
    // Replaces the whole prompt. setPlainText() leaves the cursor at the start, so it is moved to
    // the end: a line break typed next must follow the text, as the Shift+Enter row expects.
    void type(const QString& text) {
        prompt()->setPlainText(text);
        prompt()->moveCursor(QTextCursor::End);
        ViewSync::flushAll();
    }
    // Return and the keypad's Enter are different keys in Qt, hence the key parameter: the keypad
    // row passes Key_Enter with KeypadModifier.
    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier, int key = Qt::Key_Return) {
        prompt()->setFocus();
        QTest::keyClick(prompt(), Qt::Key(key), modifiers);
        ViewSync::flushAll();
    }
    void click(const QString& key) {
        auto* w = find<QAbstractButton>(key);
        QVERIFY2(w, qPrintable(key));
        // QAbstractButton::click() does nothing on a disabled button, so a caller has to wait
        // until the button is enabled when its state may still lag behind.
        w->click();
        // Queued events run first and the views are synced after them, so that changes made by
        // those events are shown as well.
        QCoreApplication::processEvents();
        ViewSync::flushAll();
    }
    // An empty string stands for no bar or a bar without text, so comparing with QString() checks
    // that nothing is being said.
    QString message() const {
        MessageBar* bar = MessageBar::of(page);
        return bar ? bar->text() : QString();
    }
    std::vector<RecordedRequest> outlines() const { return x.requestsTo("/ppt/docmee/outline"); }
    std::vector<RecordedRequest> decks() const { return x.requestsTo("/completions/ppt"); }
    // Passes at once when nothing is running. The run must have begun before the call, or the wait
    // is over before there is anything to wait for.
    void runToEnd() {
        QTRY_VERIFY(!x.controller().running());
        ViewSync::flushAll();
    }

    // Members are destroyed from the last to the first, so the fixture, declared first, outlives
    // the download service that holds a pointer to its client.
    PptFixture x;
    QTemporaryDir root;
    // Records the files that would be opened, and says where downloads go; the download tests read
    // both.
    std::shared_ptr<RecordingFilePlatform> platform = std::make_shared<RecordingFilePlatform>();
    std::unique_ptr<FileDownloadService> downloads;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::shared_ptr<FakeVoiceRecorder::Control> voiceControl =
        std::make_shared<FakeVoiceRecorder::Control>();
    // Owned here and deleted in the destructor. A test that deletes the page itself sets this back
    // to null, so that it is not deleted twice.
    PptWorkspace* page = nullptr;
    int toggles = 0;
    // Milliseconds, and part of the deck's file name: this value gives
    // VorlaneAI-1700000000000.pptx. Changing it breaks the names expected in deckDownloadMessages.
    qint64 now = 1700000000000;
};

// Turns the mode into the word that also ends the menu items' object names, so one column of a
// table can both choose a mode and check it.
QString modeName(PptWorkspace* page) { return pptModeName(page->mode()); }

}  // namespace

// Each test function builds its own surroundings, so no requests, files or settings pass from one
// test or row to the next. The motion preference is the one thing they share.
class TestPptWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set once for the whole class: the tests check visibility and sizes straight after a flush
    // and do not wait for a transition.
    void initTestCase() { m_motion.disabled = true; }
    // The focus chain is built within one window: a menu's window is not linked into it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("setTabOrder"))); }

    void frameAndHero() {
        Page s;
        s.open();
        QCOMPARE(s.find<WorkspaceHeader>("ppt-header")->title(), QStringLiteral("PPT员工"));
        s.find<WorkspaceHeader>("ppt-header")->button()->click();
        // The header button does not fold anything itself; it calls the function given to the
        // page, which here counts one call.
        QCOMPARE(s.toggles, 1);
        QVERIFY(s.find("ppt-hero")->isVisible());
        QVERIFY(!s.find("ppt-progress")->isVisible());
        QCOMPARE(s.prompt()->placeholderText(), QStringLiteral("添加你的需求"));
        // The widget is 10 px taller than the closed composer's stated height, so that part is
        // taken off before comparing.
        QCOMPARE(s.find("ppt-composer")->height() - 10, PptWorkspace::composerClosedHeight);
        QCOMPARE(s.find<KitText>("ppt-counter")->text(), QStringLiteral("0/1000"));
        s.type("  ab  ");
        // The counter shows the text as typed: two blanks, two letters and two blanks make 6,
        // although the blanks at the ends are not sent.
        QCOMPARE(s.find<KitText>("ppt-counter")->text(), QStringLiteral("6/1000"));
        // The composer is at most 732 px wide and 28 px above the bottom.
        QWidget* composer = s.find("ppt-composer");
        // The widget is 14 px wider than the box measured here, 746 px in all. The 1280 px window
        // leaves room for the full width.
        QCOMPARE(composer->width() - 14, 732);
    }

    // The rows cross the ways of sending with the mode and with blank text. The outlines column is
    // the number of outline requests expected, so 0 means that nothing may leave the page, and an
    // empty message means that the page stays silent about it.
    void sendAndEnter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("outlines");
        QTest::addColumn<QString>("message");
        QTest::newRow("Enter sends") << "季度复盘"
                                     << "enter"
                                     << "smart" << 1 << "";
        QTest::newRow("keypad Enter sends") << "季度复盘"
                                            << "keypad"
                                            << "text" << 1 << "";
        QTest::newRow("send control") << "季度复盘"
                                      << "send"
                                      << "smart" << 1 << "";
        QTest::newRow("Shift+Enter breaks the line") << "季度复盘"
                                                     << "shift"
                                                     << "smart" << 0 << "";
        QTest::newRow("blank Enter") << "   "
                                     << "enter"
                                     << "smart" << 0 << "";
        QTest::newRow("blank send") << " \n "
                                    << "send"
                                    << "smart" << 0 << "";
        // The one refusal that speaks. A blank prompt is turned down without a word, but here the
        // user did write something and has to learn that a document is needed.
        QTest::newRow("file mode without documents") << "季度复盘"
                                                     << "enter"
                                                     << "file" << 0 << "文件生成模式请先上传文档";
    }
    // Chooses the row's mode through the real menu, even when it is the default one, types the
    // text, sends it in the row's way and then compares requests, message, phase and prompt.
    void sendAndEnter() {
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QString, mode);
        QFETCH(int, outlines);
        QFETCH(QString, message);
        Page s;
        s.open();
        s.page->openModeMenu();
        QVERIFY(s.page->modeMenu());
        QCOMPARE(s.page->modeMenu()->items().size(), 3);
        s.page->modeMenu()->findChild<QAbstractButton*>("ppt-mode-" + mode)->click();
        ViewSync::flushAll();
        QCOMPARE(modeName(s.page), mode);
        s.type(text);
        auto* send = s.find<InteractiveScale>("ppt-send");
        // Whether the control can be used depends on the trimmed text and not on the mode: in the
        // file row it is active, and the refusal comes when the prompt is sent.
        QCOMPARE(send->isInteractive(), !text.trimmed().isEmpty());
        if (how == u"enter") s.enter();
        if (how == u"keypad") s.enter(Qt::KeypadModifier, Qt::Key_Enter);
        if (how == u"shift") s.enter(Qt::ShiftModifier);
        // Called for the blank row too, where the control is not interactive, to check that
        // activating it still sends nothing.
        if (how == u"send") send->activate();
        // Rows that expect no request need time in which a wrong one could show up; runToEnd()
        // alone would return at once there.
        QTest::qWait(100);
        s.runToEnd();
        QCOMPARE(int(s.outlines().size()), outlines);
        QCOMPARE(s.message(), message);
        if (outlines == 0 && how != u"shift") QCOMPARE(s.x.controller().phase(), PptPhase::idle);
        if (outlines) {
            QCOMPARE(s.x.controller().phase(), PptPhase::completed);
            // Prompt and settings stay after the call.
            QCOMPARE(s.prompt()->toPlainText(), text);
        }
        // The line break stands at the very end because type() left the cursor there.
        if (how == u"shift") QCOMPARE(s.prompt()->toPlainText(), text + u'\n');
    }

    void runningDisablesAndIgnores() {
        Page s;
        // Replaces the default outline reply by one that stays out until release("o"), which keeps
        // the run in its outline step for as long as the checks need.
        s.x.f.server.onApi(
            "POST", "/ppt/docmee/outline",
            s.x.f.server.held(
                "o", FakeBackend::json(200, okEnvelope(R"({"taskId":"o1","markdown":"m"})"))));
        s.open();
        s.type("第一");
        s.enter();
        // The request reaches the server asynchronously, so its arrival is awaited before the
        // running state is checked.
        QTRY_COMPARE(int(s.outlines().size()), 1);
        ViewSync::flushAll();
        QVERIFY(s.find("ppt-progress")->isVisible());
        QCOMPARE(s.find<KitText>("ppt-progress-text")->text(), QStringLiteral("正在生成大纲"));
        QVERIFY(!s.find("ppt-pick-files")->isEnabled());
        QVERIFY(!s.find("ppt-settings-toggle")->isEnabled());
        QVERIFY(!s.find<InteractiveScale>("ppt-send")->isInteractive());
        // The mode may be changed during a run, unlike the files and the settings.
        QVERIFY(s.find("ppt-mode-chip")->isEnabled());
        // A second Enter during the run must not start another outline. The short wait gives such
        // a request time to arrive before the count is taken again.
        s.enter();
        QTest::qWait(50);
        QCOMPARE(int(s.outlines().size()), 1);
        s.x.f.server.release("o");
        s.runToEnd();
        QCOMPARE(s.x.controller().phase(), PptPhase::completed);
    }

    // The status polls of a deck being made, as many as a run makes before its time-out, make no
    // widget and repaint nothing but the progress.
    void statusPollsRepaintOnlyTheProgress() {
        Page s;
        // A taskId without an address makes the controller ask for the status until the deck is
        // there.
        s.x.f.server.onApi("POST", "/completions/ppt",
                           FakeBackend::json(200, okEnvelope(R"({"taskId":"d1"})")));
        // The same answer each time, so the run stays in the generating phase through the whole
        // loop.
        s.x.f.server.onApi(
            "GET", "/ppt/docmee/status",
            FakeBackend::json(200, okEnvelope(R"({"taskId":"d1","status":"RUNNING"})")));
        s.open();
        s.type("季度汇报");
        s.enter();
        QTRY_COMPARE(int(s.decks().size()), 1);
        // One waiting timer means that the next poll is armed; advancing the clock before that
        // would not set off a poll.
        QTRY_COMPARE(s.x.timers.pendingCount(), 1);
        ViewSync::flushAll();
        QCoreApplication::processEvents();
        QWidget* progress = s.find("ppt-progress");
        QVERIFY(progress->isVisible());

        // A blinking text cursor repaints its field: no field has the focus.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // Lets the repaint caused by taking away the focus happen before the probe starts to
        // count.
        QCoreApplication::processEvents();
        // Made after the page has settled, so that what the opening created and painted is not
        // counted.
        ViewProbe probe(s.page);
        // 89 steps of 2000 ms are 178 seconds of the manual clock. The phase is checked after the
        // loop to show that the run had still not timed out.
        const int polls = 89;
        for (int i = 1; i <= polls; ++i) {
            s.x.timers.advance(2000);
            QTRY_COMPARE(int(s.x.requestsTo("/ppt/docmee/status").size()), i);
            // Waits until the reply has been handled and the next poll armed; otherwise the next
            // advance could come too early and the loop would lose a poll.
            QTRY_COMPARE(s.x.timers.pendingCount(), 1);
            ViewSync::flushAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.x.controller().phase(), PptPhase::generating);
        QCOMPARE(probe.created(), 0);
        // The names of widgets that painted are joined into one string, so a failure prints which
        // ones they were.
        QCOMPARE(probe.paintedBesides({progress}).join(u' '), QString());
    }

    // Steps are written "kind:argument". count and tile take the end of an object name, ppt-... is
    // the object name of a select with the index of its item from 0, tab takes a segment's index,
    // and delete takes a templateId. The outline body is compared as a whole, the deck body by its
    // end.
    void settingsGoIntoTheRequest_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outlineBody");
        QTest::addColumn<QString>("deckPart");
        QTest::newRow("defaults")
            << QStringList{}
            << R"({"type":1,"content":"做PPT","fileUrls":[],"language":"简体中文","scene":"智能决策","audience":"智能决策","textAmount":"适中"})"
            << "\"slideCount\":12,\"language\":\"简体中文\",\"generationType\":\"smart\","
               "\"textMode\":\"smart\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":"
               "\"智能决策\",\"exportAs\":\"pptx\",\"taskId\":\"o1\"}";
        // The count sent is the middle of the range the user sees: 25-35 becomes 30, and 20-30 in
        // the next row becomes 25. The template appears in the deck request alone, as its last
        // field.
        QTest::newRow("25-35, English, a template")
            << QStringList{"count:30", "ppt-language:2", "tile:t2"}
            << R"({"type":1,"content":"做PPT","fileUrls":[],"language":"English","scene":"智能决策","audience":"智能决策","textAmount":"适中"})"
            << "\"slideCount\":30,\"language\":\"English\",\"generationType\":\"smart\","
               "\"textMode\":\"smart\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":"
               "\"智能决策\",\"exportAs\":\"pptx\",\"taskId\":\"o1\",\"templateId\":\"t2\"}";
        // Goes back to the first tab after choosing an own template: the choice is kept although
        // its tile is no longer shown, so c8 is still sent.
        QTest::newRow("20-30, audience, scene, own template")
            << QStringList{"count:25", "ppt-audience:1", "ppt-scene:2", "tab:1", "tile:c8", "tab:0"}
            << R"({"type":1,"content":"做PPT","fileUrls":[],"language":"简体中文","scene":"产品发布","audience":"企业管理者","textAmount":"适中"})"
            << "\"slideCount\":25,\"language\":\"简体中文\",\"generationType\":\"smart\","
               "\"textMode\":\"smart\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":"
               "\"企业管理者\",\"exportAs\":\"pptx\",\"taskId\":\"o1\",\"templateId\":\"c8\"}";
        // The expected text closes right after the taskId, which shows that the templateId is left
        // out altogether and not sent empty.
        QTest::newRow("deleting the chosen template clears it")
            << QStringList{"tab:1", "tile:c8", "delete:c8"}
            << R"({"type":1,"content":"做PPT","fileUrls":[],"language":"简体中文","scene":"智能决策","audience":"智能决策","textAmount":"适中"})"
            << "\"slideCount\":12,\"language\":\"简体中文\",\"generationType\":\"smart\","
               "\"textMode\":\"smart\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":"
               "\"智能决策\",\"exportAs\":\"pptx\",\"taskId\":\"o1\"}";
        QTest::newRow("deleting another keeps the choice")
            << QStringList{"tab:1", "tile:c8", "delete:c7"}
            << R"({"type":1,"content":"做PPT","fileUrls":[],"language":"简体中文","scene":"智能决策","audience":"智能决策","textAmount":"适中"})"
            << "\"slideCount\":12,\"language\":\"简体中文\",\"generationType\":\"smart\","
               "\"textMode\":\"smart\",\"format\":\"pptx\",\"textAmount\":\"适中\",\"audience\":"
               "\"智能决策\",\"exportAs\":\"pptx\",\"taskId\":\"o1\",\"templateId\":\"c8\"}";
    }
    // Plays the row's steps in the open settings, closes them, sends the prompt and compares both
    // requests.
    void settingsGoIntoTheRequest() {
        QFETCH(QStringList, steps);
        QFETCH(QString, outlineBody);
        QFETCH(QString, deckPart);
        Page s;
        // The paths use the record ids 7 and 8, while the steps name the tiles c7 and c8.
        answerApi(s.x.f.server, "DELETE", "/ppt/docmee/template/custom/7", 200, R"({"code":0})");
        answerApi(s.x.f.server, "DELETE", "/ppt/docmee/template/custom/8", 200, R"({"code":0})");
        s.open();
        s.click("ppt-settings-toggle");
        QVERIFY(s.page->settingsOpen());
        QVERIFY(s.find("ppt-settings")->isVisible());
        // The open settings hide the prompt, which is why they are closed again before anything is
        // typed.
        QVERIFY(!s.prompt()->isVisible());
        for (const QString& step : steps) {
            const QString kind = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            if (kind == u"count") s.click("ppt-slide-count-" + arg);
            // Here the kind is itself the object name: "ppt-language:2" opens that select and
            // clicks its third item.
            if (kind.startsWith(u"ppt-")) {
                auto* select = s.find<KitSelect>(kind);
                select->click();
                QVERIFY(select->menu());
                QCOMPARE(select->menu()->options().itemHeight, 48);
                select->menu()->items().at(arg.toInt())->click();
                ViewSync::flushAll();
            }
            if (kind == u"tab") {
                s.find<KitSegmentedControl>("ppt-template-tabs")->segment(arg.toInt())->click();
                ViewSync::flushAll();
            }
            if (kind == u"tile") s.click("ppt-template-tile-" + arg);
            if (kind == u"delete") {
                auto* tile = s.find<PptTemplateTile>("ppt-template-tile-" + arg);
                tile->openMenu();
                tile->menu()->findChild<QAbstractButton*>("ppt-template-delete-" + arg)->click();
                // The dialog may take a turn of the event loop to appear. The assignment inside
                // the check keeps the button that was found in the last try.
                QAbstractButton* confirm = nullptr;
                QTRY_VERIFY(
                    confirm = s.page->window()->findChild<QAbstractButton*>("app-confirm-confirm"));
                confirm->click();
                // Waits until the tile is really gone, so that the next step and the requests see
                // the list without that template.
                QTRY_VERIFY(!s.find("ppt-template-tile-" + arg));
                ViewSync::flushAll();
            }
        }
        s.click("ppt-settings-close");
        QVERIFY(!s.page->settingsOpen());
        // Typed with blanks at both ends, while the expected content is "做PPT": the request
        // carries the trimmed text.
        s.type("  做PPT ");
        s.enter();
        s.runToEnd();
        QCOMPARE(int(s.outlines().size()), 1);
        // Compared as text and not as parsed JSON, so the order of the fields counts as well.
        QCOMPARE(bodyText(s.outlines().at(0)), outlineBody);
        QVERIFY2(bodyText(s.decks().at(0)).endsWith(deckPart),
                 qPrintable(bodyText(s.decks().at(0))));
    }

    // Follows one set of documents through picking, cancelling, replacing, a failed send, removal
    // and a send that works. The steps build on each other, so their order matters.
    void picks() {
        Page s;
        s.open();
        // Seven answers for a limit of five: the first five are kept and the rest dropped without
        // an error.
        s.picker->files.push_back(
            {"/docs/a.pdf", "C:\\docs\\b.docx", "/3", "/4", "/5", "/6", "/7"});
        s.click("ppt-pick-files");
        QTRY_COMPARE(s.page->files().size(), 5);
        QCOMPARE(s.picker->groups.value(0), QStringLiteral("文档:pdf,doc,docx,txt,md,ppt,pptx"));
        ViewSync::flushAll();
        // The chips are numbered from 0, so number 4 is the fifth and last.
        QTRY_VERIFY(s.find("ppt-file-chip-4"));
        // A chip shows the file name without its folder, also for a path with backslashes:
        // C:\docs\b.docx gives b.docx.
        QCOMPARE(s.find("ppt-file-chip-1")->findChild<KitText*>()->text(),
                 QStringLiteral("b.docx"));
        // Cancelling keeps them; picking again replaces them.
        s.click("ppt-pick-files");
        QTest::qWait(20);
        QCOMPARE(s.page->files().size(), 5);
        // The third path has no contents in the picker. Picking does not read the files, so it is
        // accepted here and fails later, when the prompt is sent.
        s.picker->files.push_back({"/docs/a.pdf", "C:\\docs\\b.docx", "/gone.txt"});
        s.click("ppt-pick-files");
        QTRY_COMPARE(s.page->files().size(), 3);
        // Changing the mode keeps them; a chip's remove drops its file.
        s.page->openModeMenu();
        s.page->modeMenu()->findChild<QAbstractButton*>("ppt-mode-file")->click();
        ViewSync::flushAll();
        QCOMPARE(s.page->files().size(), 3);

        // A file that cannot be read sends nothing and keeps prompt and files.
        s.type("用文档");
        s.enter();
        QTest::qWait(50);
        QCOMPARE(s.message(), QStringLiteral("无法读取所选文件"));
        // Still the four requests of the opening. Two of the three documents could be read, yet
        // neither was sent: one unreadable file stops the sending before the first upload.
        QCOMPARE(s.x.f.server.requestCount(), 4);
        QCOMPARE(s.prompt()->toPlainText(), QStringLiteral("用文档"));
        QCOMPARE(s.page->files().size(), 3);

        QTRY_VERIFY(s.find("ppt-file-chip-remove-2"));
        // Number 2 is the unreadable file, so the two that are left can be sent.
        s.click("ppt-file-chip-remove-2");
        QCOMPARE(s.page->files(), (QStringList{"/docs/a.pdf", "C:\\docs\\b.docx"}));
        s.x.f.server.onApi("POST", "/sys-file/upload/url",
                           FakeBackend::json(200, okEnvelope("\"https://f/x\"")));
        s.enter();
        s.runToEnd();
        const auto uploads = s.x.requestsTo("/sys-file/upload/url");
        // One upload request for each document, in the order of the files, so index 1 belongs to
        // b.docx.
        QCOMPARE(int(uploads.size()), 2);
        QVERIFY(QString::fromStdString(uploads.at(1).target).contains("fileName=b.docx"));
        // In file mode with documents the outline has type 2; the requests checked in
        // settingsGoIntoTheRequest have type 1.
        QVERIFY(bodyText(s.outlines().at(0)).startsWith(R"({"type":2,)"));
    }

    // How a transcript joins the prompt: it is trimmed, and a blank is put between when the prompt
    // holds text. "主题" and "你好" give 2 + 1 + 2 = 5 characters, while a prompt of two blanks gets
    // no third one and ends with 4.
    void voice_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("counter");
        QTest::newRow("empty prompt") << ""
                                      << " 你好 "
                                      << "你好"
                                      << ""
                                      << "2/1000";
        QTest::newRow("blank prompt") << "  "
                                      << "你好"
                                      << "  你好"
                                      << ""
                                      << "4/1000";
        QTest::newRow("after text") << "主题"
                                    << "你好"
                                    << "主题 你好"
                                    << ""
                                    << "5/1000";
        // A transcript of blanks leaves the prompt as it was and is reported to the user.
        QTest::newRow("nothing heard") << "主题"
                                       << "  "
                                       << "主题"
                                       << "未识别到可用文本"
                                       << "2/1000";
        // 998 letters and the joining blank leave room for one character of the limit of 1000, so
        // "你" stays and the other two are dropped.
        QTest::newRow("cut at the limit")
            << QString(998, u'a') << "你好吗" << QString(998, u'a') + u' ' + u'你' << ""
            << "1000/1000";
        // An emoji is one character, two UTF-16 units.
        const QString smiles = QString(QStringLiteral("😀")).repeated(998);
        // The 998 emoji take 1996 UTF-16 units but count as 998, so the same single character
        // still fits. A limit measured with QString::size() would fail this row.
        QTest::newRow("emoji count as characters")
            << smiles << "你好吗" << smiles + u' ' + u'你' << ""
            << "1000/1000";
    }
    // Records, confirms and waits for the transcript, then checks the prompt, the counter and the
    // message, and that the recording has been cleaned up.
    void voice() {
        QFETCH(QString, before);
        QFETCH(QString, transcript);
        QFETCH(QString, after);
        QFETCH(QString, message);
        QFETCH(QString, counter);
        Page s;
        // The transcript is put into the JSON without escaping, so a row must not contain quotes,
        // backslashes or line breaks.
        answerApi(s.x.f.server, "POST", "/chat/audio", 200,
                  QByteArray(R"({"code":0,"data":")") + transcript.toUtf8() + "\"}");
        s.open();
        s.type(before);
        s.click("ppt-voice");
        QTRY_VERIFY(s.page->voice()->isRecording());
        ViewSync::flushAll();
        QVERIFY(s.find("ppt-record-label")->isVisible());
        QCOMPARE(s.find<KitText>("ppt-record-label")->text(), QStringLiteral("00:00"));
        // value(0) gives an empty string when no recording was started, so the check fails cleanly
        // instead of reading past the end.
        QVERIFY(
            QFileInfo(s.voiceControl->startedPaths.value(0)).fileName().startsWith("ppt_voice_"));
        s.click("ppt-record-confirm");
        // Neither recording nor transcribing may be going on; asking about one of them could pass
        // while the other still runs.
        QTRY_VERIFY(!s.page->voice()->isTranscribing() && !s.page->voice()->isRecording());
        ViewSync::flushAll();
        QCOMPARE(s.prompt()->toPlainText(), after);
        QCOMPARE(s.find<KitText>("ppt-counter")->text(), counter);
        QCOMPARE(s.message(), message);
        // The sound file is a temporary one and must be gone once its text has arrived.
        QVERIFY(!QFile::exists(s.voiceControl->startedPaths.value(0)));
        // The voice button is back in the place of the recording controls.
        QVERIFY(s.find("ppt-voice")->isVisible());
    }

    // Goes from a finished run through a download that is held, one that fails, and back to the
    // editor. The second download relies on the button having been freed after the first.
    void resultAndDownloads() {
        Page s;
        s.open();
        s.type("做PPT");
        s.enter();
        s.runToEnd();
        QVERIFY(s.find("ppt-result")->isVisible());
        // The outline shows as written, not as markup.
        QCOMPARE(s.find<QLabel>("ppt-result-outline")->text(), QStringLiteral("<b>x</b> R&D"));
        QCOMPARE(s.find<QLabel>("ppt-result-outline")->textFormat(), Qt::PlainText);
        auto* download = s.find<KitButton>("ppt-result-download");
        QVERIFY(download->isVisible());

        // The deck download shares its flag with the template downloads.
        s.x.f.server.on(
            "GET", "/decks/a.pptx",
            s.x.f.server.held("deck", FakeBackend::text(200, "deck", "application/octet-stream")));
        download->click();
        // Checked before the flush: the message comes with the click itself, while the button's
        // text and state follow at the sync.
        QCOMPARE(s.message(), QStringLiteral("PPT下载中..."));
        ViewSync::flushAll();
        QVERIFY(s.page->downloading());
        QCOMPARE(download->text(), QStringLiteral("下载中"));
        QVERIFY(!download->isEnabled());
        // The button is disabled now, so this click must not start a second transfer.
        download->click();
        // The held request may or may not have reached the server by now, so the check below
        // allows one more than this count. Two more would mean that the disabled button started a
        // download.
        const int before = s.x.f.server.requestCount();
        s.x.f.server.release("deck");
        QTRY_VERIFY(!s.page->downloading());
        QCOMPARE(s.message(), QStringLiteral("PPT已保存到下载目录"));
        // A saved deck is also handed to the platform to be opened, once.
        QCOMPARE(s.platform->opened.size(), 1);
        QVERIFY(QFileInfo(s.platform->opened.at(0)).fileName().startsWith("VorlaneAI-"));
        QVERIFY(s.platform->opened.at(0).endsWith(".pptx"));
        QVERIFY(s.x.f.server.requestCount() <= before + 1);

        // A failed download says so and frees the button. The button is enabled again at the
        // sync after the first download ended.
        s.x.f.server.on("GET", "/decks/a.pptx", FakeBackend::text(404, "no"));
        // A click on the button while it is still disabled would do nothing, and the wait for the
        // failure message would run out.
        QTRY_VERIFY(download->isEnabled());
        download->click();
        QTRY_COMPARE(s.message(), QStringLiteral("PPT下载失败，请稍后重试"));
        QTRY_VERIFY(!s.page->downloading());

        // Leaves the result, which puts the controller back to idle and shows the start screen
        // again.
        s.click("ppt-result-new");
        QCOMPARE(s.x.controller().phase(), PptPhase::idle);
        QVERIFY(s.find("ppt-hero")->isVisible());
    }

    // What happens when the download folder already holds a file of the deck's name. An empty
    // openedName means that nothing may be opened.
    void deckDownloadMessages_data() {
        QTest::addColumn<QByteArray>("existing");  // empty: no file of that name yet
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("openedName");
        QTest::addRow("new file") << QByteArray() << 200 << QStringLiteral("PPT已保存到下载目录")
                                  << QStringLiteral("VorlaneAI-1700000000000.pptx");
        // The bytes on disk equal those sent by the server, so no second copy is made: the
        // existing file is opened, and the message says so.
        QTest::addRow("identical file reused")
            << QByteArray("deck-bytes") << 200 << QStringLiteral("已打开下载文件")
            << QStringLiteral("VorlaneAI-1700000000000.pptx");
        // Same name but other contents: the new deck is saved with " (1)" before the extension,
        // and the older file keeps its bytes.
        QTest::addRow("other file of that name kept")
            << QByteArray("older") << 200 << QStringLiteral("PPT已保存到下载目录")
            << QStringLiteral("VorlaneAI-1700000000000 (1).pptx");
        QTest::addRow("transfer fails")
            << QByteArray() << 500 << QStringLiteral("PPT下载失败，请稍后重试") << QString();
    }
    void deckDownloadMessages() {
        QFETCH(QByteArray, existing);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, openedName);
        Page s;
        // The download folder is an optional value of the platform, set by Page. It is created
        // here because the existing file must be in place before the download.
        const QDir folder(*s.platform->downloads);
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // The name the page will choose, made of the prefix and the fixed time of Page::now.
        const QString named = folder.filePath(QStringLiteral("VorlaneAI-1700000000000.pptx"));
        if (!existing.isEmpty()) writeFile(named, existing);
        // Set before the run, which still completes: the deck's file is not fetched until the
        // download button is clicked.
        if (status != 200) s.x.f.server.on("GET", "/decks/a.pptx", FakeBackend::text(status, "no"));
        s.open();
        s.type("做PPT");
        s.enter();
        s.runToEnd();
        s.click("ppt-result-download");
        QTRY_VERIFY(!s.page->downloading());
        QCOMPARE(s.message(), message);
        if (openedName.isEmpty()) {
            QVERIFY(s.platform->opened.isEmpty());
        } else {
            // Holds for the reused file as well: it is opened although nothing new was saved.
            QCOMPARE(s.platform->opened.size(), 1);
            QCOMPARE(QFileInfo(s.platform->opened.at(0)).fileName(), openedName);
            QCOMPARE(readAll(folder.filePath(openedName)), QByteArray("deck-bytes"));
        }
        // A file already there is never overwritten.
        if (!existing.isEmpty()) QCOMPARE(readAll(named), existing);
        // Enabled again at the next sync after the download ended.
        QTRY_VERIFY(s.find<KitButton>("ppt-result-download")->isEnabled());
    }

    // The page has one downloading flag for decks and templates. The test holds the deck back,
    // tries a template beside it, and tries again once the deck is in.
    void templateDownloadWaitsForTheDeckDownload() {
        Page s;
        // A template download takes two steps: this request gives the address, and the file is
        // then fetched from there. The second step is made to fail below.
        answerApi(s.x.f.server, "POST", "/ppt/docmee/template/custom/8/download", 200,
                  R"({"code":0,"data":"/templates/8.pptx"})");
        s.x.f.server.on("GET", "/templates/8.pptx", FakeBackend::text(404, "gone"));
        s.x.f.server.on(
            "GET", "/decks/a.pptx",
            s.x.f.server.held("deck", FakeBackend::text(200, "deck", "application/octet-stream")));
        s.open();
        s.type("做PPT");
        s.enter();
        s.runToEnd();
        s.click("ppt-result-download");
        // The flag is already set when the click returns, so there is no gap in which a second
        // download could begin.
        QVERIFY(s.page->downloading());
        // Back in the editor while the deck still comes: the user's templates cannot be
        // downloaded beside it.
        s.click("ppt-result-new");
        s.page->setSettingsOpen(true);
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        auto* tile = s.find<PptTemplateTile>("ppt-template-tile-c8");
        QVERIFY(tile);
        tile->openMenu();
        tile->menu()->findChild<QAbstractButton*>("ppt-template-download-c8")->click();
        // Time for a wrong request to arrive. The path holds the record id 8, not the templateId
        // c8.
        QTest::qWait(100);
        QCOMPARE(int(s.x.requestsTo("/custom/8/download").size()), 0);
        QCOMPARE(s.message(), QStringLiteral("PPT下载中..."));
        QVERIFY(s.page->downloading());

        s.x.f.server.release("deck");
        QTRY_VERIFY(!s.page->downloading());
        QCOMPARE(s.message(), QStringLiteral("PPT已保存到下载目录"));

        // Once the deck is in, the template goes; a file that cannot be had says so.
        tile->openMenu();
        tile->menu()->findChild<QAbstractButton*>("ppt-template-download-c8")->click();
        QTRY_COMPARE(s.message(), QStringLiteral("模板下载失败，请稍后重试"));
        // One request in all: the refused click was dropped and not kept for later.
        QCOMPARE(int(s.x.requestsTo("/custom/8/download").size()), 1);
        QTRY_VERIFY(!s.page->downloading());
        // Still the deck alone; the template that could not be had opened nothing.
        QCOMPARE(s.platform->opened.size(), 1);
    }

    void demonstrationResultHasNoDownload() {
        // Not handed to anyone, yet it drives the demonstration's waiting. It is declared first,
        // so it outlives the controller and the page.
        ManualTimerSource timers;
        PptController demo(std::make_shared<DemoPptRepository>());
        // The one page built without the Page helper: it has no download service, no sidebar
        // callback and the last flag set to true, and it needs no server.
        PptWorkspace page(&demo, nullptr, {}, true);
        page.resize(1280, 800);
        page.show();
        ViewSync::flushAll();
        page.findChild<KitTextArea*>("ppt-prompt-field")->setPlainText("演示");
        ViewSync::flushAll();
        page.findChild<InteractiveScale*>("ppt-send")->activate();
        // 1500 ms of the manual clock take the demonstration from the click to the completed
        // phase, with no real waiting.
        timers.advance(1500);
        ViewSync::flushAll();
        QCOMPARE(demo.phase(), PptPhase::completed);
        QVERIFY(page.findChild<QWidget*>("ppt-result")->isVisible());
        // The button exists but stays hidden, so the lookup gives a widget here and not null.
        QVERIFY(!page.findChild<QWidget*>("ppt-result-download")->isVisible());
        QVERIFY(page.findChild<QWidget*>("ppt-result-new")->isVisible());
        // Eight tiles on the first tab, no upload on it.
        page.setSettingsOpen(true);
        // The settings were opened while the result was showing; this brings the editor back so
        // that their panel can be examined.
        demo.showEditor();
        ViewSync::flushAll();
        QCOMPARE(page.settingsPanel()->grid()->tiles().size(), 8);
    }

    // The controller outlives the page, so a run may end with no page there or with a new one. A
    // late reply must not throw a user who has just come back onto the result of the abandoned
    // run.
    void leavingDuringARunShowsTheEditor() {
        Page s;
        s.x.f.server.onApi(
            "POST", "/completions/ppt",
            s.x.f.server.held("deck",
                              FakeBackend::json(200, okEnvelope(R"({"pptUrl":"/decks/a.pptx"})"))));
        s.open();
        s.type("做PPT");
        s.enter();
        QTRY_COMPARE(int(s.decks().size()), 1);
        delete s.page;
        s.page = nullptr;
        s.x.controller().showEditor();  // the main window, entering again
        s.open();
        // The deck arrives now, after showEditor(). The phase has to stay idle, and the wait gives
        // a late change time to happen.
        s.x.f.server.release("deck");
        QTest::qWait(100);
        ViewSync::flushAll();
        QCOMPARE(s.x.controller().phase(), PptPhase::idle);
        QVERIFY(s.find("ppt-hero")->isVisible());
        // The prompt belongs to the page that was deleted, so the new one starts empty.
        QVERIFY(s.prompt()->toPlainText().isEmpty());
    }

    // One long walk through the user's own templates: upload, display, rename, delete, download.
    // Later parts use what earlier ones left, such as the new name in the delete question.
    void ownTemplates() {
        Page s;
        // The upload is answered as running, so its end is learnt from the status request, which
        // the manual timer sets off.
        s.x.f.server.onApi(
            "POST", "/ppt/docmee/template/custom/upload",
            FakeBackend::json(200, okEnvelope(R"({"taskId":"u1","status":"RUNNING"})")));
        s.x.f.server.onApi("GET", "/ppt/docmee/template/custom/upload/status",
                           FakeBackend::json(200, okEnvelope(R"({"status":"SUCCESS"})")));
        answerApi(s.x.f.server, "PUT", "/ppt/docmee/template/custom/7", 200, R"({"code":0})");
        s.open();
        s.page->setSettingsOpen(true);
        ViewSync::flushAll();
        // The first tab has no upload and no tile menus.
        QVERIFY(!s.find("ppt-template-upload")->isVisible());
        // Passes both when a catalogue tile has no menu button and when it has a hidden one.
        QVERIFY(!s.find("ppt-template-menu-t1") || !s.find("ppt-template-menu-t1")->isVisible());

        // An upload processing: the button says so; its outcome switches to the own tab.
        s.picker->single.push_back(QStringLiteral("C:\\t\\我的.pptx"));
        s.picker->contents.insert("C:\\t\\我的.pptx", "PK");
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        QVERIFY(s.find("ppt-template-upload")->isVisible());
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(0)->click();
        ViewSync::flushAll();
        QVERIFY(!s.find("ppt-template-upload")->isVisible());
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        s.click("ppt-template-upload");
        QTRY_VERIFY(s.x.controller().uploadingTemplate());
        ViewSync::flushAll();
        QCOMPARE(s.page->settingsPanel()->uploadButton()->text(), QStringLiteral("模板处理中"));
        QVERIFY(!s.page->settingsPanel()->uploadButton()->isEnabled());
        QCOMPARE(s.picker->groups.value(0), QStringLiteral("PPT模板:ppt,pptx"));
        // The status is asked after a delay, so the timer must be waiting before the clock is
        // moved on by 2000 ms.
        QTRY_VERIFY(s.x.timers.pendingCount() >= 1);
        s.x.timers.advance(2000);
        QTRY_COMPARE(s.message(), QStringLiteral("自定义模板上传完成"));
        QVERIFY(s.page->settings().customTab);
        // The file's bytes are the request body as they are, without a form around them.
        QCOMPARE(s.x.requestsTo("/custom/upload").at(0).body, std::string("PK"));

        // Names show as written; a cover that cannot be had leaves the grey area.
        ViewSync::flushAll();
        auto* tile = s.find<PptTemplateTile>("ppt-template-tile-c7");
        QVERIFY(tile);
        QCOMPARE(tile->item().name, QStringLiteral("<b>x</b> R&D"));
        // The failure is known after the request for the cover has been answered, hence the wait.
        QTRY_VERIFY(tile->coverFailed());
        QCOMPARE(tile->accessibleName(), QStringLiteral("<b>x</b> R&D"));

        // Rename: the field holds the name, at most 100 characters; blank sends nothing.
        tile->openMenu();
        QCOMPARE(tile->menu()->options().itemHeight, 48);
        QCOMPARE(tile->menu()->items().size(), 3);
        tile->menu()->findChild<QAbstractButton*>("ppt-template-rename-c7")->click();
        KitTextField* field = nullptr;
        QTRY_VERIFY(field = s.page->window()->findChild<KitTextField*>("ppt-rename-field"));
        QCOMPARE(field->text(), QStringLiteral("<b>x</b> R&D"));
        // 150 characters are put in and the field keeps 100: the limit also holds for text set by
        // code.
        field->setText(QString(150, u'名'));
        QCOMPARE(field->text().size(), 100);
        field->setText("   ");
        s.page->window()->findChild<QAbstractButton*>("ppt-rename-confirm")->click();
        // Confirming a blank name closes the dialog like any other; the check that follows is that
        // no rename was sent.
        QTRY_VERIFY(!s.page->window()->findChild<KitTextField*>("ppt-rename-field"));
        QTest::qWait(50);
        QCOMPARE(int(s.x.requestsTo("/custom/7").size()), 0);

        tile->openMenu();
        tile->menu()->findChild<QAbstractButton*>("ppt-template-rename-c7")->click();
        // A new dialog with a new field: the one from the first dialog is gone, so the pointer has
        // to be set again.
        QTRY_VERIFY(field = s.page->window()->findChild<KitTextField*>("ppt-rename-field"));
        field->setText(" 新名字 ");
        s.page->window()->findChild<QAbstractButton*>("ppt-rename-confirm")->click();
        QTRY_COMPARE(int(s.x.requestsTo("/custom/7").size()), 1);
        // The blanks around the new name are not sent.
        QCOMPARE(bodyText(s.x.requestsTo("/custom/7").at(0)),
                 QStringLiteral(R"({"name":"新名字"})"));
        // Looked up again by the unchanged templateId, since a rename changes the name and not the
        // object name.
        QTRY_COMPARE(s.find<PptTemplateTile>("ppt-template-tile-c7")->item().name,
                     QStringLiteral("新名字"));

        // Delete asks with the name, as written; "取消" sends nothing.
        tile->openMenu();
        tile->menu()->findChild<QAbstractButton*>("ppt-template-delete-c7")->click();
        QAbstractButton* cancel = nullptr;
        QTRY_VERIFY(cancel = s.page->window()->findChild<QAbstractButton*>("app-confirm-cancel"));
        auto* dialog = s.page->window()->findChild<AppConfirmDialog*>();
        QVERIFY(dialog);
        // Goes through the dialog's labels for one that has both the exact question and plain text
        // format; a name such as "<b>x</b>" would otherwise be drawn as markup.
        bool namedAsWritten = false;
        for (auto* label : dialog->findChildren<QLabel*>())
            namedAsWritten |= label->text() == QStringLiteral("确定要删除“新名字”吗？") &&
                              label->textFormat() == Qt::PlainText;
        QVERIFY(namedAsWritten);
        cancel->click();
        // Gives a delete that was wrongly sent the time to take the template off the list; both
        // are still there afterwards.
        QTest::qWait(250);
        QCOMPARE(s.x.controller().customTemplates().size(), 2);

        // Template download: empty address gives no message and frees the flag.
        answerApi(s.x.f.server, "POST", "/ppt/docmee/template/custom/8/download", 200,
                  R"({"code":0,"data":""})");
        // Takes away the message left by the upload, so that an empty message below really means
        // that this download said nothing.
        MessageBar::hide(s.page);
        auto* second = s.find<PptTemplateTile>("ppt-template-tile-c8");
        second->openMenu();
        second->menu()->findChild<QAbstractButton*>("ppt-template-download-c8")->click();
        QTRY_COMPARE(int(s.x.requestsTo("/custom/8/download").size()), 1);
        QTRY_VERIFY(!s.page->downloading());
        QCOMPARE(s.message(), QString());
        // With an address it is saved under the template's name.
        answerApi(s.x.f.server, "POST", "/ppt/docmee/template/custom/8/download", 200,
                  R"({"code":0,"data":"/decks/a.pptx"})");
        second->openMenu();
        second->menu()->findChild<QAbstractButton*>("ppt-template-download-c8")->click();
        QTRY_COMPARE(s.message(), QStringLiteral("模板已保存到下载目录"));
        // The first file opened in this test, since the download without an address opened none.
        // Its name is the template's own with .pptx added.
        QCOMPARE(QFileInfo(s.platform->opened.value(0)).fileName(), QStringLiteral("第二个.pptx"));
    }

    // The server may send records that share a templateId. Each must get its own tile, in the
    // order of the records, and none may take the place of another.
    void repeatedTemplateIdsKeepTheirTiles_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("catalogue") << false << QStringList{"蓝", "绿", "红"};
        QTest::newRow("own templates") << true << QStringList{"甲", "乙"};
    }
    void repeatedTemplateIdsKeepTheirTiles() {
        QFETCH(bool, custom);
        QFETCH(QStringList, names);
        Page s;
        s.x.f.server.onApi(
            "POST", "/ppt/docmee/template/page",
            FakeBackend::json(
                200,
                okEnvelope(
                    R"({"records":[{"templateId":"t1","name":"蓝"},{"templateId":"t1","name":"绿"},{"templateId":"t2","name":"红"}]})")));
        s.x.f.server.onApi(
            "GET", "/ppt/docmee/template/custom/page",
            FakeBackend::json(
                200,
                R"({"code":0,"data":{"records":[{"id":"7","templateId":"c7","name":"甲"},{"id":"9","templateId":"c7","name":"乙"}]}})"));
        answerApi(s.x.f.server, "POST", "/ppt/docmee/template/custom/9/download", 200,
                  R"({"code":0,"data":""})");
        s.open();
        s.page->setSettingsOpen(true);
        ViewSync::flushAll();
        if (custom) s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        // Taken from the grid and not looked up by name: tiles with the same templateId share an
        // object name, and findChild() would give just one of them.
        const QList<PptTemplateTile*> tiles = s.page->settingsPanel()->grid()->tiles();
        QStringList shown;
        for (PptTemplateTile* tile : tiles) {
            QVERIFY(tile->isVisible());
            shown << tile->item().name;
        }
        QCOMPARE(shown, names);
        // Each tile sits in its own place.
        QCOMPARE(QSet<QPoint>({tiles.at(0)->pos(), tiles.at(1)->pos()}).size(), 2);
        if (!custom) return;
        // The second one's menu acts on its own record.
        PptTemplateTile* second = tiles.at(1);
        second->openMenu();
        // Searched inside the second tile's own menu, because the first tile's item has the same
        // object name.
        second->menu()->findChild<QAbstractButton*>("ppt-template-download-c7")->click();
        // The request must carry the record id 9. A lookup by templateId would find the first
        // record and ask for 7.
        QTRY_COMPARE(int(s.x.requestsTo("/custom/9/download").size()), 1);
        QCOMPARE(int(s.x.requestsTo("/custom/7/download").size()), 0);
        QTRY_VERIFY(!s.page->downloading());
    }

    // A change to one template, or the choice of one, makes no tile and repaints no other tile.
    void oneTemplateChangedRepaintsOnlyItsTile_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("changed");
        QTest::newRow("renamed") << "rename"
                                 << "c7";
        QTest::newRow("chosen") << "choose"
                                << "c8";
    }
    void oneTemplateChangedRepaintsOnlyItsTile() {
        QFETCH(QString, change);
        QFETCH(QString, changed);
        Page s;
        answerApi(s.x.f.server, "PUT", "/ppt/docmee/template/custom/7", 200, R"({"code":0})");
        s.open();
        s.page->setSettingsOpen(true);
        ViewSync::flushAll();
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        // The grid itself is probed, so that painting elsewhere on the page does not count.
        PptTemplateGrid* grid = s.page->settingsPanel()->grid();
        const QList<PptTemplateTile*> tiles = grid->tiles();
        QCOMPARE(tiles.size(), 2);
        auto* tile = s.find<PptTemplateTile>("ppt-template-tile-" + changed);
        QVERIFY(tile);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // The first tile's cover cannot be had: its tile repaints once that is known.
        QTRY_VERIFY(s.find<PptTemplateTile>("ppt-template-tile-c7")->coverFailed());
        // Whatever the opening still paints (slower on a loaded machine) is over: 100 ms pass
        // without a paint.
        const auto quiet = [grid] {
            ViewProbe idle(grid);
            QTest::qWait(100);
            return idle.paints() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 10000);
        ViewProbe probe(grid);
        if (change == u"rename") {
            // Renamed through the controller and not through the dialog, since opening and closing
            // that would repaint the tiles below it.
            awaitTask(s.x.controller().renameCustomTemplate(tile->item(), QStringLiteral("新名")));
        } else {
            tile->click();
        }
        ViewSync::flushAll();
        QTest::qWait(50);
        QCOMPARE(probe.created(), 0);
        // The same pointers in the same order: the tiles were updated in place and not built
        // again.
        QCOMPARE(grid->tiles(), tiles);
        if (change == u"rename")
            QCOMPARE(tile->item().name, QStringLiteral("新名"));
        else
            QVERIFY(tile->isSelected());
        // Without this check the next one would also pass if nothing had been repainted at all.
        QVERIFY(probe.paintsOf(tile->objectName()) > 0);
        QCOMPARE(probe.paintedBesides({tile}).join(u' '), QString());
    }

    // Two failures with two outcomes: a file that cannot be read is reported in the message bar
    // and never sent, while an upload refused by the server sets the controller's error and leaves
    // the bar empty.
    void unreadableTemplateFile() {
        Page s;
        s.open();
        s.page->setSettingsOpen(true);
        s.find<KitSegmentedControl>("ppt-template-tabs")->segment(1)->click();
        ViewSync::flushAll();
        s.picker->single.push_back(QStringLiteral("/nowhere.pptx"));
        s.click("ppt-template-upload");
        QTRY_COMPARE(s.message(), QStringLiteral("无法读取所选文件"));
        QCOMPARE(int(s.x.requestsTo("/custom/upload").size()), 0);
        // A failed upload shows no completion and keeps the tab.
        s.x.f.server.onApi("POST", "/ppt/docmee/template/custom/upload",
                           FakeBackend::json(200, okEnvelope(R"({"status":"FAILED"})")));
        // This file can be read, so the upload really goes out and the server's FAILED reply,
        // given without any polling, is what ends it.
        s.picker->single.push_back(QStringLiteral("/ok.pptx"));
        s.picker->contents.insert("/ok.pptx", "PK");
        // Clears the message about the unreadable file, so that the last check sees just what the
        // second upload did.
        MessageBar::hide(s.page);
        s.click("ppt-template-upload");
        QTRY_COMPARE(s.x.controller().errorMessage().value_or(QString()),
                     QStringLiteral("自定义模板上传失败"));
        QCOMPARE(s.message(), QString());
    }

    // The keyboard alone: Tab from the first control reaches every control the pointer can use,
    // in reading order, and each looks focused.
    void keyboardWalk_data() {
        QTest::addColumn<int>("documents");
        QTest::addColumn<QStringList>("expected");
        const QStringList toolbar{"ppt-mode-chip", "ppt-pick-files", "ppt-settings-toggle",
                                  "ppt-voice", "ppt-send"};
        QTest::newRow("composer") << 0
                                  << QStringList{"expand-sidebar", "ppt-prompt-field"} + toolbar;
        QTest::newRow("two documents")
            << 2
            << QStringList{"expand-sidebar", "ppt-file-chip-remove-0", "ppt-file-chip-remove-1",
                           "ppt-prompt-field"} +
                   toolbar;
        // The fifth chip wraps to a second row, under the first.
        QTest::newRow("five documents in two rows")
            << 5
            << QStringList{"expand-sidebar",         "ppt-file-chip-remove-0",
                           "ppt-file-chip-remove-1", "ppt-file-chip-remove-2",
                           "ppt-file-chip-remove-3", "ppt-file-chip-remove-4",
                           "ppt-prompt-field"} +
                   toolbar;
    }
    void keyboardWalk() {
        QFETCH(int, documents);
        QFETCH(QStringList, expected);
        Page s;
        s.open();
        // Long names, so that the chips fill the row and the fifth has to wrap. None of these
        // files is read, so most need no contents in the picker.
        const QStringList picked{"/docs/a.pdf", "C:\\docs\\b.docx",
                                 "/docs/2026年第一季度华东区销售数据与客户回访记录汇总表.xlsx",
                                 "/docs/新员工入职培训手册与各部门规章制度汇编（修订版）.docx",
                                 "/docs/竞品分析.pdf"};
        // Set directly, without the dialog; mid(0, 0) gives an empty list and so the plain
        // composer.
        s.page->setPickedFiles(picked.mid(0, documents));
        // With a blank prompt the send control is not interactive, and the walk expects it as its
        // last stop.
        s.type(QStringLiteral("季度复盘"));
        // A chip added to the shown composer shows on the next turn of the event loop.
        if (documents > 0) QTRY_VERIFY(s.find("ppt-file-chip-remove-0")->isVisible());
        KeyboardWalk walk(s.page);
        walk.walk();
        QCOMPARE(walk.names(), expected);
        // A negative index means that no control is out of order; otherwise the description of the
        // walk is printed.
        QVERIFY2(walk.firstOutOfReadingOrder() < 0, qPrintable(walk.describe()));
        QVERIFY2(walk.withoutFocusLook().isEmpty(), qPrintable(walk.withoutFocusLook().join(u' ')));
    }

    // Space, Return or Enter on a document's remove mark drops that document; the focus moves
    // to the mark that took its place, else to the prompt.
    void keyboardRemovesDocument_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("focused");
        QTest::newRow("space on the first")
            << int(Qt::Key_Space) << 2 << 0 << QStringList{"C:\\docs\\b.docx"}
            << "ppt-file-chip-remove-0";
        // With mark 1 gone no later mark moves up, so the focus goes to the one before it, number
        // 0. The prompt gets it when no document is left, as in the next row.
        QTest::newRow("return on the last")
            << int(Qt::Key_Return) << 2 << 1 << QStringList{"/docs/a.pdf"}
            << "ppt-file-chip-remove-0";
        QTest::newRow("enter on the only one")
            << int(Qt::Key_Enter) << 1 << 0 << QStringList() << "ppt-prompt-field";
    }
    void keyboardRemovesDocument() {
        QFETCH(int, key);
        QFETCH(int, documents);
        QFETCH(int, pressed);
        QFETCH(QStringList, left);
        QFETCH(QString, focused);
        Page s;
        s.open();
        s.page->setPickedFiles(QStringList{"/docs/a.pdf", "C:\\docs\\b.docx"}.mid(0, documents));
        const QString mark = QStringLiteral("ppt-file-chip-remove-%1").arg(pressed);
        QTRY_VERIFY(s.find(mark) && s.find(mark)->isVisible());
        KeyboardWalk::press(s.find(mark), Qt::Key(key));
        ViewSync::flushAll();
        QCOMPARE(s.page->files(), left);
        // Delivers the pending deletions, so that chips already dropped but not yet destroyed are
        // not counted below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The pattern ends after the number and so leaves out the remove marks, whose names begin
        // in the same way.
        QCOMPARE(
            s.page->findChildren<QWidget*>(QRegularExpression("^ppt-file-chip-[0-9]+$")).size(),
            left.size());
        // Checked first because the following lines use the pointer.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(QApplication::focusWidget()->isVisible());
    }

    // Enter, Return or Space on the focused send control starts the outline, as a click does.
    void keyboardSend_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    // Presses the key on the control itself and waits for the request, which comes in
    // asynchronously; the run is not followed further.
    void keyboardSend() {
        QFETCH(int, key);
        Page s;
        s.open();
        s.type(QStringLiteral("季度复盘"));
        KeyboardWalk::press(s.find("ppt-send"), Qt::Key(key));
        QTRY_COMPARE(s.outlines().size(), size_t(1));
    }

    // The mode chip opens its menu from the keyboard, on its first row; Down and Enter choose
    // the next mode.
    void keyboardModeMenu_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    // Moves through the menu by keys alone and then checks both the page's mode and the chip's
    // label.
    void keyboardModeMenu() {
        QFETCH(int, key);
        Page s;
        s.open();
        KeyboardWalk::press(s.find("ppt-mode-chip"), Qt::Key(key));
        // The menu may not exist yet right after the key press, so its presence and its visibility
        // are awaited together.
        QTRY_VERIFY(s.page->modeMenu() && s.page->modeMenu()->isVisible());
        KitMenu* menu = s.page->modeMenu();
        QCOMPARE(menu->highlightedItem(), menu->findChild<KitButton*>("ppt-mode-smart"));
        // The keys go to the row that has the focus.
        QTest::keyClick(menu->highlightedItem(), Qt::Key_Down);
        QCOMPARE(menu->highlightedItem(), menu->findChild<KitButton*>("ppt-mode-file"));
        QTest::keyClick(menu->highlightedItem(), Qt::Key_Return);
        ViewSync::flushAll();
        QCOMPARE(modeName(s.page), QStringLiteral("file"));
        // The chip names the chosen mode by its label, not by the short name that modeName()
        // gives.
        QCOMPARE(s.find<QAbstractButton>("ppt-mode-chip")->text(), pptModeLabel(PptMode::file));
    }

private:
    // A member, so the preference lasts as long as the test object and covers all its tests.
    FakeMotionPreference m_motion;
};

// Makes a main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPptWorkspace)
#include "tst_pptworkspace.moc"
