/*
 * Drives the real music page, controller and repository against a fake HTTP backend and checks
 * what the page shows and which requests leave it. Each test builds a Scene, which registers
 * default answers; the test replaces the routes it cares about, calls open(), acts through clicks,
 * keys or page methods, and then reads widgets, the recorded requests and the fake player or
 * microphone. Timers and animation frames are moved by hand, while network answers arrive through
 * the event loop, so network results are awaited with the QTRY macros. Widgets are read after
 * ViewSync::flushAll(), which the Scene helpers call for most actions.
 */
#include "core/files/FileTestSupport.h"
#include "core/network/MusicApi.h"
#include "features/music/application/MusicController.h"
#include "features/music/data/ApiMusicRepository.h"
#include "features/music/presentation/MusicExtendDialog.h"
#include "features/music/presentation/MusicTrackList.h"
#include "features/music/presentation/MusicWorkspace.h"
#include "media/MpvMediaPlayer.h"
#include "media/VoiceInput.h"
#include "support/FakeEndpoints.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeVoiceRecorder.h"
#include "support/KeyboardWalk.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/SongRequest.h"
#include "support/ViewProbe.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitCheckBox.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/kit/KitTextField.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/ModalBarrier.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <cmath>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The five resources cover the row rules: s1 carries markup in its title and lyrics, s2 and s3
// share one address, the fourth has neither id nor address, and the fifth repeats the id s2 with
// an ftp address. rowKeys() expects the keys s1, s2, s3, #3 and #4 from them, so adding or
// reordering resources changes tests far from here.
const char* kHistory = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[
    {"id":"s1","audioId":"a1","prompt":"<b>x</b>&y","originalUrl":"/music/a.wav","lyricText":"[Verse]\n<i>第一句</i>"},
    {"id":"s2","audioId":"a2","prompt":"B","originalUrl":"/music/b.wav"},
    {"id":"s3","audioId":"a3","prompt":"同址","originalUrl":"/music/b.wav"},
    {"id":"","audioId":"a4","prompt":"无址"},
    {"id":"s2","audioId":"a5","prompt":"重复","originalUrl":"ftp://host/x.wav"}]}]}})";
// An empty list leaves a submitted song running: tests that answer the job with this still find
// the controller generating, which is how they hold the page in its busy state.
const char* kNoTracks = R"({"code":0,"data":[]})";
// Neither track has an audio address, and pollsRepaintOnlyTheProgress() relies on the song still
// counting as generating after a hundred answers like this one.
const char* kRunningTracks = R"({"code":0,"data":[
    {"id":"r1","audioId":"x1","taskId":"job-1","materialStatus":"1","lyrics":{"title":"草稿一"}},
    {"id":"r2","audioId":"x2","taskId":"job-1","materialStatus":"1","lyrics":{"title":"草稿二"}}]})";
// m-2's first track, and a second task with a track of its own.
const char* kTwoTasks = R"({"code":0,"data":{"records":[
  {"taskId":"m-2","id":22,"originalPrompt":"夏夜","resources":[
    {"id":"s1","audioId":"a1","prompt":"A","originalUrl":"/music/a.wav"}]},
  {"taskId":"m-3","id":23,"originalPrompt":"冬","resources":[
    {"id":"s9","audioId":"a9","prompt":"C","originalUrl":"/music/c.wav"}]}]}})";

// The id is pasted into the JSON without escaping, so it must contain no quote or backslash.
// taskId("job-1") answers {"code":0,"data":"job-1"}.
FakeBackend::Handler taskId(const std::string& id) {
    return FakeBackend::json(200, R"({"code":0,"data":")" + id + R"("})");
}

// The page over a real controller on the fake backend, with fake players and microphone.
struct Scene {
    // Registers answers that suit most tests. A test registers the same route again after this,
    // and before the request goes out, to get another answer, as fieldsAfterSubmission() does with
    // a 500 for the song submission.
    explicit Scene(bool realPlayer = false) {
        // The fakes have to be in place before the page asks for a player. With realPlayer true
        // the optional stays empty, so such a test must not touch players.
        if (!realPlayer) players.emplace();
        f.signIn();
        f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kHistory));
        f.server.onApi("GET", "/aiMusic/task/m-2", FakeBackend::json(200, kNoTracks));
        f.server.onApi("POST", "/aiMusic/generate", taskId("job-1"));
        f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kNoTracks));
        f.server.onApi("POST", "/chat/audio",
                       FakeBackend::json(200, R"({"code":0,"data":"你好呀"})"));
        // Both folders lie inside the temporary directory, so what a test saves disappears with
        // the scene and no two scenes share files.
        platform->downloads = root.filePath(QStringLiteral("Downloads"));
        platform->temporary = root.filePath(QStringLiteral("tmp"));
        controller = std::make_unique<MusicController>(std::make_shared<ApiMusicRepository>(
            &f.services.music(), &f.services.completions(), &f.services.chat()));
        downloads = std::make_unique<FileDownloadService>(&f.services.client(), platform);
        // The factory is a global that outlives the scene. The old one is kept here and put back
        // by the destructor, or later tests would go on receiving recorders tied to this scene's
        // control.
        savedRecorder = voiceRecorderFactory();
        // The lambda holds its own shared reference to the control, so a recorder made by the page
        // can still report to it however long the recorder lives.
        voiceRecorderFactory() = [c = mic] { return std::make_unique<FakeVoiceRecorder>(c); };
    }
    ~Scene() {
        // The page is a child of the window and holds plain pointers to the controller and the
        // download service. Deleting the window in the destructor body removes the page before
        // those members are destroyed. After a test has deleted the window and set it to null,
        // this does nothing.
        delete window;
        voiceRecorderFactory() = savedRecorder;
    }
    // Kept apart from the constructor so that a test can replace routes before the page exists.
    // The QVERIFY here returns from open() alone: the failure is recorded, but the calling test
    // goes on.
    void open(bool sidebarVisible = true, QSize size = QSize(1280, 800)) {
        window = new QWidget;
        window->resize(size);
        // The callback counts presses of the button that brings the sidebar back, which
        // headerButtons() reads through toggles.
        page = new MusicWorkspace(
            controller.get(), downloads.get(), [this] { ++toggles; }, sidebarVisible, window);
        // No layout ties the page to the window, so its geometry is set by hand. A test that
        // resizes the window has to set the page's geometry again as well.
        page->setGeometry(0, 0, size.width(), size.height());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ViewSync::flushAll();
    }
    // Shows the history task with its five tracks.
    void showTracks() {
        // The history must be loaded before its task can be selected. The tracks come from the
        // history answer, so the rows are there even while the task's own request is still
        // unanswered; playbackFollowsTheTrackIdAcrossARefresh() depends on that.
        awaitTask(controller->loadHistory());
        controller->selectHistory(QStringLiteral("m-2"));
        ViewSync::flushAll();
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        // The search covers all descendants of the window, including dialogs and menus parented
        // under it. The result is null before open(), after the window is deleted, and when the
        // name or the type does not match.
        return window ? window->findChild<W*>(name) : nullptr;
    }
    KitTextArea* prompt() const { return find<KitTextArea>(QStringLiteral("music-prompt-field")); }
    KitTextField* title() const { return find<KitTextField>(QStringLiteral("music-title-field")); }
    KitTextArea* style() const { return find<KitTextArea>(QStringLiteral("music-style-field")); }
    // The key is the track's id, or "#" with the zero-based position when the id is empty or
    // already taken, as in "#3".
    MusicTrackRow* row(const QString& key) const {
        return find<MusicTrackRow>(QStringLiteral("music-track-row-") + key);
    }
    KitIconButton* play(const QString& key) const {
        return find<KitIconButton>(QStringLiteral("music-track-play-") + key);
    }
    // An empty string stands both for no message bar and for a bar without text, so a test can
    // compare it to "" to show that nothing was said.
    QString message() const {
        MessageBar* bar = MessageBar::of(window);
        return bar ? bar->text() : QString();
    }
    // Sends one key event per character, so the field's key handling runs for each. keyClicks
    // turns characters into Latin-1 keys, which limits this helper to Latin text; Chinese text
    // goes in through setPrompt() or insertPlainText().
    void typePrompt(const QString& text) {
        prompt()->setFocus();
        QTest::keyClicks(prompt(), text);
        ViewSync::flushAll();
    }
    // Replaces the whole document in one step and neither needs nor sets the focus, unlike
    // typePrompt().
    void setPrompt(const QString& text) {
        prompt()->setPlainText(text);
        ViewSync::flushAll();
    }
    // The events go straight to the widget at its centre. For a null widget the QVERIFY records
    // the failure and leaves this helper only, so the test continues without the click.
    void click(QWidget* w) {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        ViewSync::flushAll();
    }
    // Activates the button without a pointer and without flushing the views. The request leaves
    // later, so callers wait for it with QTRY_COMPARE on count() or for the state it leads to.
    void send() {
        auto* button = find<InteractiveScale>(QStringLiteral("music-send-button"));
        QVERIFY(button);
        button->activate();
    }
    // Takes the path as onApi() does, without the "/api/admin" that the recorded requests carry:
    // count("POST", "/aiMusic/generate") matches "/api/admin/aiMusic/generate". The match is
    // exact, so other routes with the same beginning are not counted.
    int count(const std::string& method, const std::string& apiPath) const {
        int n = 0;
        for (const auto& r : f.server.requests())
            n += r.method == method && r.path == "/api/admin" + apiPath ? 1 : 0;
        return n;
    }
    // Later matches overwrite earlier ones, so the newest request is returned as a copy. It is
    // empty when nothing matched; callers dereference it only after count() has shown a request.
    std::optional<RecordedRequest> last(const std::string& method, const std::string& apiPath) {
        std::optional<RecordedRequest> out;
        for (const auto& r : f.server.requests())
            if (r.method == method && r.path == "/api/admin" + apiPath) out = r;
        return out;
    }
    // Runs one entry of a row's actions menu.
    void menuAction(const QString& key, const QString& value) {
        // The menu is created by the press on the row's button, and the row then gives it out
        // through openMenu(). Entries are named after the button plus their value, such as
        // "music-track-actions-s1-video".
        auto* more = find<KitIconButton>(QStringLiteral("music-track-actions-") + key);
        QVERIFY(more);
        click(more);
        KitMenu* menu = row(key)->openMenu();
        QVERIFY(menu);
        auto* item = menu->findChild<KitButton*>(QStringLiteral("music-track-actions-") + key +
                                                 u'-' + value);
        QVERIFY(item);
        // The entry is clicked through the button's own click(), so neither its place in the menu
        // nor the pointer matters.
        item->click();
        ViewSync::flushAll();
    }

    // Members are destroyed in reverse order, and the order here is needed: the controller and the
    // download service hold pointers into the services of f and must go first, while the manual
    // timers and frame clock exist before everything that may use them and outlast it.
    ManualTimerSource timers;
    ManualFrameClock frames;
    std::optional<FakeMediaPlayers> players;
    // Shared between the test and each recorder the page makes, so starts, permission queries and
    // file paths can still be read after a recorder is gone.
    std::shared_ptr<FakeVoiceRecorder::Control> mic =
        std::make_shared<FakeVoiceRecorder::Control>();
    VoiceRecorderFactory savedRecorder;
    QTemporaryDir root;
    std::shared_ptr<RecordingFilePlatform> platform = std::make_shared<RecordingFilePlatform>();
    ServicesFixture f;
    std::unique_ptr<MusicController> controller;
    std::unique_ptr<FileDownloadService> downloads;
    // Owned by the scene. A test that deletes the window early must set this to null, or the
    // destructor deletes it a second time.
    QWidget* window = nullptr;
    MusicWorkspace* page = nullptr;
    int toggles = 0;
};

// The requests of row actions (the task's refresh comes and goes on its own).
int actionsSent(const Scene& s) {
    // Counts every POST plus the direct fetches of audio files, whose paths start with "/music/"
    // and not with "/api/admin". The GET requests for history and tasks fall outside both, so a
    // refresh in the background cannot disturb the count.
    int n = 0;
    for (const auto& r : s.f.server.requests())
        n += r.method == "POST" || r.path.starts_with("/music/") ? 1 : 0;
    return n;
}

// The character takes one UTF-16 unit, so size() of the result is exactly n and can be compared
// with the prompt's limits.
QString repeated(int n) { return QString(n, QChar(u'音')); }

// A mono 16-bit PCM WAV of a tone.
std::string toneWav(double seconds, int rate = 8000) {
    // At the default rate toneWav(0.3) has 2400 samples and so 4800 bytes of sound data;
    // toneWav(60) has 480000 samples.
    const auto samples = std::uint32_t(seconds * rate);
    std::string out = "RIFF";
    // Writes the lowest byte first, as RIFF requires on any host: put(0x1F40, 2) appends 40 and
    // then 1F in hexadecimal.
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // The size field counts what follows it: 4 bytes for "WAVE", 24 for the format chunk with its
    // header and 8 for the data header make 36, plus two bytes per sample. For 2400 samples that
    // is 4836.
    put(36 + samples * 2, 4);
    out += "WAVEfmt ";
    // The format chunk holds 16 bytes: PCM as format 1, one channel, the rate, the bytes per
    // second, the bytes per sample frame and the bits per sample. At 8000 Hz these end as 8000,
    // 16000, 2 and 16; changing the sample width means changing several of them together.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(samples * 2, 4);
    // The sample passes through a signed and then an unsigned 16-bit type so that negative values
    // keep their two's complement bits: -6000 becomes 0xE890 and is stored as 90 E8.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(std::uint16_t(std::int16_t(6000 * std::sin(2 * M_PI * 440.0 * i / rate))), 2);
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// "_data". Each run creates its own Scene, so only process-wide state can pass from one test to
// the next, and it has to be restored by whoever changes it.
class TestMusicWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typed and pasted text, mode switches: the prompt keeps to the limit of its mode.
    void promptLimits_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("lyrics");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        // The mode is switched twice, to the other one and back. afterSwitch is compared only in
        // rows that start in lyrics mode, since going from simple to lyrics raises the limit and
        // has nothing to cut.
        QTest::addColumn<int>("afterSwitch");
        QTest::addColumn<int>("afterSwitchBack");
        QTest::newRow("typed in simple") << "type" << false << 510 << 500 << 500 << 500;
        QTest::newRow("pasted in simple") << "paste" << false << 800 << 500 << 500 << 500;
        // The 600 characters fit the 3000 of lyrics mode, are cut to 500 by the change to simple
        // mode, and stay at 500 on the way back: the part cut off is not restored.
        QTest::newRow("600 in lyrics, then simple") << "paste" << true << 600 << 600 << 500 << 500;
        QTest::newRow("short text survives") << "paste" << true << 20 << 20 << 20 << 20;
        QTest::newRow("pasted in lyrics past 3000")
            << "paste" << true << 3100 << 3000 << 500 << 500;
    }
    // Typing takes the path of single key events and pasting inserts the whole text at once, so
    // the limit has to hold on both. The counter must show the length after the cut, for example
    // "500/500" for 510 typed letters.
    void promptLimits() {
        QFETCH(QString, how);
        QFETCH(bool, lyrics);
        QFETCH(int, length);
        QFETCH(int, expected);
        QFETCH(int, afterSwitch);
        QFETCH(int, afterSwitchBack);
        Scene s;
        s.open();
        if (lyrics) s.page->setMode(true);
        s.prompt()->setFocus();
        if (how == u"type") {
            s.typePrompt(QString(length, u'a'));
        } else {
            s.prompt()->insertPlainText(repeated(length));
            ViewSync::flushAll();
        }
        QCOMPARE(s.prompt()->toPlainText().size(), expected);
        QCOMPARE(s.find<KitText>(QStringLiteral("music-prompt-counter"))->text(),
                 QString::number(expected) +
                     (lyrics ? QStringLiteral("/3000") : QStringLiteral("/500")));
        s.page->setMode(!lyrics);
        // A row that starts in simple mode must keep its length here, because the new limit is the
        // larger one.
        QCOMPARE(s.prompt()->toPlainText().size(), lyrics ? afterSwitch : expected);
        s.page->setMode(lyrics);
        QCOMPARE(s.prompt()->toPlainText().size(), afterSwitchBack);
        QVERIFY(!s.page->settingsOpen());
    }

    // Polish answers and transcripts are cut to the mode's limit; a polish keeps the text it
    // replaced for the submission.
    void polishAndVoiceText_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("lyrics");
        QTest::addColumn<int>("start");
        // For the voice rows this only repeats the transcript that the Scene constructor gives for
        // "/chat/audio"; the answer served for them comes from there, so the two texts have to be
        // changed together.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("polish cut in simple")
            << "polish" << false << 2 << repeated(700) << repeated(500);
        // The transcript is joined with a space: 498 characters, the space and the first character
        // make 500, so the other two characters of the transcript are dropped.
        QTest::newRow("voice after 498 in simple")
            << "voice" << false << 498 << "你好呀" << repeated(498) + QStringLiteral(" 你");
        // With 3 characters, the space and 3 more the text has 7, far below the lyrics limit, so
        // nothing is cut.
        QTest::newRow("voice in lyrics")
            << "voice" << true << 3 << "你好呀" << repeated(3) + QStringLiteral(" 你好呀");
        // With nothing before it the transcript gets no leading space.
        QTest::newRow("voice into an empty prompt") << "voice" << false << 0 << "你好呀"
                                                    << "你好呀";
    }
    // Both sources end in the same state: the expected text in the prompt, the cursor after its
    // last character and the focus in the field, so that the user can type on. What differs is how
    // the text arrives, which the two branches walk through.
    void polishAndVoiceText() {
        QFETCH(QString, source);
        QFETCH(bool, lyrics);
        QFETCH(int, start);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        Scene s;
        // Registered for voice rows as well, where no request reaches it. The answer is pasted
        // into the JSON unescaped, so a row's text must hold no quote, backslash or line break.
        s.f.server.onApi(
            "POST", "/completions/music/polish",
            FakeBackend::json(200, R"({"code":0,"data":")" + answer.toStdString() + R"("})"));
        s.open();
        if (lyrics) s.page->setMode(true);
        s.setPrompt(repeated(start));
        if (source == u"polish") {
            auto* polish = s.find<KitButton>(QStringLiteral("music-polish-button"));
            s.click(polish);
            // Read straight after the click, while the answer is still outstanding; the next line
            // then gives the event loop time to deliver it.
            QVERIFY(polish->isBusy());
            QTRY_VERIFY(!polish->isBusy());
            // The text from before the polish stays available next to the new one.
            // polishRefusalsAndFailure() checks the opposite case, where a failed polish leaves no
            // such text.
            QCOMPARE(s.page->prePolishPrompt(), std::optional<QString>(repeated(start)));
        } else {
            s.click(s.find(QStringLiteral("music-record-start")));
            // Recording starts asynchronously. The wait and the flush let the confirm button take
            // its place before it is pressed, and the second wait lasts until the transcript has
            // been dealt with.
            QTRY_VERIFY(s.page->voiceInput()->isRecording());
            ViewSync::flushAll();
            s.click(s.find(QStringLiteral("music-record-confirm")));
            QTRY_VERIFY(!s.page->voiceInput()->isTranscribing());
            QCOMPARE(s.mic->startedPaths.size(), 1);
            QVERIFY(QFileInfo(s.mic->startedPaths.first()).fileName().startsWith("music_voice_"));
            // The recording is a temporary file: by the time the transcription is over it must be
            // gone from the disk.
            QVERIFY(!QFile::exists(s.mic->startedPaths.first()));
        }
        QCOMPARE(s.prompt()->toPlainText(), expected);
        QCOMPARE(s.prompt()->textCursor().position(), expected.size());
        QVERIFY(s.prompt()->hasFocus());
    }

    // Two ways for a polish to end without new text. A prompt of blanks is refused with a message
    // before any request is sent, and an error from the server leaves the prompt as it was and the
    // button ready again.
    void polishRefusalsAndFailure() {
        Scene s;
        s.f.server.onApi("POST", "/completions/music/polish",
                         FakeBackend::json(500, R"({"code":1,"msg":"x"})"));
        s.open();
        s.setPrompt(QStringLiteral("  "));
        s.click(s.find(QStringLiteral("music-polish-button")));
        QCOMPARE(s.message(), QStringLiteral("请先输入内容后再润色"));
        QCOMPARE(s.count("POST", "/completions/music/polish"), 0);
        s.setPrompt(QStringLiteral("夏天"));
        s.click(s.find(QStringLiteral("music-polish-button")));
        QTRY_COMPARE(s.message(), QStringLiteral("AI润色失败，请稍后重试"));
        QCOMPARE(s.prompt()->toPlainText(), QStringLiteral("夏天"));
        // No text was replaced, so nothing may be kept as the text before the polish; otherwise a
        // later submission could carry a wrong one.
        QVERIFY(!s.page->prePolishPrompt());
        ViewSync::flushAll();
        QVERIFY(!s.find<KitButton>(QStringLiteral("music-polish-button"))->isBusy());
    }

    // Only Enter without a modifier sends, and only with text in the prompt and nothing in
    // progress. Shift+Enter breaks the line, while Ctrl, Alt and Meta with Enter neither send nor
    // insert anything.
    void enterKey_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("busy");  // "song" generating, "extension" being submitted
        QTest::addColumn<bool>("sends");
        QTest::addColumn<bool>("newLine");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "歌"
                               << "" << true << false;
        // Qt marks keys of the numeric pad with KeypadModifier, so a plain comparison with "no
        // modifier" would wrongly block this key.
        QTest::newRow("numpad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "歌"
                                      << "" << true << false;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "歌"
                                     << "" << false << true;
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "歌"
                                    << "" << false << false;
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << "歌"
                                   << "" << false << false;
        QTest::newRow("Meta+Enter") << int(Qt::Key_Return) << int(Qt::MetaModifier) << "歌"
                                    << "" << false << false;
        QTest::newRow("blank") << int(Qt::Key_Return) << 0 << "   "
                               << "" << false << false;
        QTest::newRow("generating") << int(Qt::Key_Return) << 0 << "歌"
                                    << "song" << false << false;
        QTest::newRow("extension being submitted") << int(Qt::Key_Return) << 0 << "歌"
                                                   << "extension" << false << false;
    }
    // Brings the page into the row's busy state, presses the key at the end of the prompt, and
    // checks requests, error text and prompt. The held extension is let go at the end so that its
    // coroutine can finish while the scene still exists.
    void enterKey() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, prompt);
        QFETCH(QString, busy);
        QFETCH(bool, sends);
        QFETCH(bool, newLine);
        Scene s;
        // The answer is held back until release("extend"), which keeps the extension in its
        // submission while the key is pressed.
        s.f.server.onApi("POST", "/aiMusic/extend", s.f.server.held("extend", taskId("new-1")));
        s.f.server.onApi("GET", "/aiMusic/task/new-1", FakeBackend::json(200, kNoTracks));
        s.open();
        // Keeps the running coroutine so that its result can be awaited after the release; it is
        // empty in rows without an extension.
        std::optional<QCoro::Task<QString>> extending;
        if (busy == u"song") {
            awaitTask(s.controller->generate(song(QStringLiteral("先前"), QStringLiteral("f"))));
            QVERIFY(s.controller->generating());
        } else if (busy == u"extension") {
            s.showTracks();
            extending.emplace(s.controller->extendTrack(s.controller->tracks().at(0), std::nullopt,
                                                        true, QString()));
            // Waits until the request has reached the server, so the extension is surely under way
            // before Enter is pressed.
            QTRY_COMPARE(s.count("POST", "/aiMusic/extend"), 1);
        }
        // The "song" row has already posted one song itself, so the key's effect is the difference
        // and not the total.
        const int before = s.count("POST", "/aiMusic/generate");
        s.setPrompt(prompt);
        if (busy == u"extension") QVERIFY(s.find(QStringLiteral("music-send-off"))->isVisible());
        s.prompt()->setFocus();
        s.prompt()->moveCursor(QTextCursor::End);
        QTest::keyClick(s.prompt(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Where nothing should be sent, the comparison below would succeed at once. The pause
        // gives an unwanted request time to appear first.
        QTest::qWait(50);
        QTRY_COMPARE(s.count("POST", "/aiMusic/generate") - before, sends ? 1 : 0);
        // While an extension waits for its id the send button is off, but Enter is told why
        // nothing goes out; while a song is made, Enter does nothing.
        ViewSync::flushAll();
        const QString busyText =
            busy == u"extension" ? QStringLiteral("有任务正在生成中，请稍后再试") : QString();
        QCOMPARE(show(s.controller->errorMessage()),
                 busyText.isEmpty() ? QStringLiteral("<none>") : busyText);
        QCOMPARE(s.find<KitText>(QStringLiteral("music-error-line"))->text(), busyText);
        QCOMPARE(s.find<KitText>(QStringLiteral("music-error-line"))->isVisible(),
                 !busyText.isEmpty());
        s.f.server.release("extend");
        // The coroutine works on the controller, so it is awaited here, before the scene takes the
        // controller away.
        if (extending) QCOMPARE(awaitTask(std::move(*extending)), QStringLiteral("new-1"));
        // The prompt is emptied when the submission is accepted, which comes later than the
        // request; hence the wait. If nothing was sent, the text must remain, with a line break in
        // it only after Shift+Enter.
        if (sends) QTRY_VERIFY(s.prompt()->toPlainText().isEmpty());
        if (!sends) QCOMPARE(s.prompt()->toPlainText().contains(u'\n'), newLine);
    }

    // The chips in the order chosen, then the description; both modes send them.
    void styleText_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("style");
        // The description is trimmed and appended after the chips with a comma: two chips and "
        // 抒情 " give "摇滚,流行,抒情".
        QTest::newRow("chips then description") << QStringList{"摇滚", "流行"} << "  抒情 "
                                                << "摇滚,流行,抒情";
        // The clicks leave 摇滚; 摇滚,流行; 流行; and at last 流行,摇滚. A second click removes the chip, and
        // a third adds it at the end and not at its former place.
        QTest::newRow("a chip chosen again goes last")
            << QStringList{"摇滚", "流行", "摇滚", "摇滚"} << ""
            << "流行,摇滚";
        // A blank description without chips gives an empty style, and the request must then leave
        // the field out entirely.
        QTest::newRow("nothing") << QStringList() << "   "
                                 << "";
        // The ampersand must survive in the widget's name, in the selection and in the request
        // body.
        QTest::newRow("R&B as written") << QStringList{"R&B"} << ""
                                        << "R&B";
    }
    void styleText() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, description);
        QFETCH(QString, style);
        Scene s;
        s.open();
        // The settings trigger is shown in lyrics mode only, so the mode is set before the panel
        // can be opened.
        s.page->setMode(true);
        s.click(s.find(QStringLiteral("music-settings-trigger")));
        QVERIFY(s.page->settingsOpen());
        for (const QString& chip : clicks)
            s.click(s.find(QStringLiteral("music-style-chip-") + chip));
        s.style()->setPlainText(description);
        ViewSync::flushAll();
        QCOMPARE(s.page->styleText(), style);
        // Compares every chip with the selection, so a chip that stays checked after its removal,
        // or one that lights up with another, is caught too.
        for (const QString& label : MusicWorkspace::styleChips()) {
            QCOMPARE(
                s.find<KitChoiceChip>(QStringLiteral("music-style-chip-") + label)->isChecked(),
                s.page->selectedStyles().contains(label));
        }
        // The choices go with a simple-mode song as well.
        s.page->setMode(false);
        s.setPrompt(QStringLiteral("一首歌"));
        s.send();
        QTRY_COMPARE(s.count("POST", "/aiMusic/generate"), 1);
        const QString body = bodyText(*s.last("POST", "/aiMusic/generate"));
        // The first check demands the exact value, the second that the key exists just when there
        // is a style. Together they tell a missing field from an empty one.
        QCOMPARE(body.contains(QStringLiteral("\"style\":\"") + style + u'"'), !style.isEmpty());
        QCOMPARE(body.contains(QStringLiteral("\"style\"")), !style.isEmpty());
    }

    // What stays after an accepted, a refused and a failed submission.
    void fieldsAfterSubmission_data() {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("accepted") << "accepted";
        QTest::newRow("failed") << "failed";
    }
    // An accepted song clears the prompt and the title and closes the panel, while a failed one
    // leaves all inputs and the open panel and shows the error line. Mode, chips, description and
    // gender stay in both cases, ready for the next song.
    void fieldsAfterSubmission() {
        QFETCH(QString, outcome);
        Scene s;
        // Takes the place of the answer registered by the Scene constructor, so the submission
        // reaches the server and fails there.
        if (outcome == u"failed")
            s.f.server.onApi("POST", "/aiMusic/generate", FakeBackend::json(500, "{}"));
        s.open();
        s.page->setMode(true);
        s.click(s.find(QStringLiteral("music-settings-trigger")));
        s.click(s.find(QStringLiteral("music-style-chip-爵士")));
        s.click(s.find(QStringLiteral("music-gender-m")));
        s.style()->setPlainText(QStringLiteral("慵懒"));
        s.title()->setText(QStringLiteral("夜曲"));
        s.setPrompt(QStringLiteral("[Verse]\n夜色"));
        s.send();
        QTRY_COMPARE(s.count("POST", "/aiMusic/generate"), 1);
        const bool accepted = outcome == u"accepted";
        if (accepted) {
            QTRY_VERIFY(s.prompt()->toPlainText().isEmpty());
            QVERIFY(s.title()->text().isEmpty());
            QVERIFY(!s.page->settingsOpen());
        } else {
            QTRY_VERIFY(s.controller->errorMessage().has_value());
            // The error is already set here. The pause lets any late clearing of the fields happen
            // before they are compared.
            QTest::qWait(20);
            QCOMPARE(s.prompt()->toPlainText(), QStringLiteral("[Verse]\n夜色"));
            QCOMPARE(s.title()->text(), QStringLiteral("夜曲"));
            QVERIFY(s.page->settingsOpen());
            ViewSync::flushAll();
            QCOMPARE(s.find<KitText>(QStringLiteral("music-error-line"))->text(),
                     QStringLiteral("音乐生成提交失败"));
            QVERIFY(s.find(QStringLiteral("music-error-line"))->isVisible());
        }
        QVERIFY(s.page->lyricsMode());
        QCOMPARE(s.page->selectedStyles(), QStringList{"爵士"});
        QCOMPARE(s.style()->toPlainText(), QStringLiteral("慵懒"));
        QCOMPARE(s.page->vocalGender(), QStringLiteral("m"));
        // The three fields are matched as one piece of text, so their order and neighbourhood in
        // the request count: a new field between title and gender would break this check.
        QVERIFY(QString(bodyText(*s.last("POST", "/aiMusic/generate")))
                    .contains(QStringLiteral(
                        "\"title\":\"夜曲\",\"style\":\"爵士,慵懒\",\"vocalGender\":\"m\"")));
    }

    // A submission refused while a song is generated keeps the inputs and sends nothing.
    void aRefusedSubmissionKeepsTheInputs() {
        Scene s;
        s.open();
        // Started through the controller and not through the page. The default answer for job-1
        // has no tracks, so the song is still being made while the rest of the test runs.
        awaitTask(s.controller->generate(song(QStringLiteral("先前"))));
        s.setPrompt(QStringLiteral("新歌"));
        auto* send = s.find<InteractiveScale>(QStringLiteral("music-send-button"));
        QVERIFY(!send->isInteractive());
        QVERIFY(s.find(QStringLiteral("music-send-button"))->findChild<KitSpinner*>()->isVisible());
        // Called although the button reports itself as off, so the refusal is tested beyond what a
        // pointer could trigger.
        send->activate();
        QTest::qWait(30);
        // The one request is that of the earlier song; a second would mean the refused one went
        // out.
        QCOMPARE(s.count("POST", "/aiMusic/generate"), 1);
        QCOMPARE(s.prompt()->toPlainText(), QStringLiteral("新歌"));
    }

    // Two independent conditions are combined: the button in the header depends on the sidebar
    // being hidden, the button for a new song on a task being selected. All four combinations are
    // listed.
    void headerButtons_data() {
        QTest::addColumn<bool>("sidebarVisible");
        QTest::addColumn<bool>("selected");
        QTest::newRow("sidebar shown, composer") << true << false;
        QTest::newRow("sidebar hidden, composer") << false << false;
        QTest::newRow("sidebar hidden, task selected") << false << true;
        QTest::newRow("sidebar shown, task selected") << true << true;
    }
    // Checks each button's visibility and then presses those that are visible. The press for a new
    // song clears the selection, which in turn hides that button and brings back the empty state.
    void headerButtons() {
        QFETCH(bool, sidebarVisible);
        QFETCH(bool, selected);
        Scene s;
        s.open(sidebarVisible);
        if (selected) s.showTracks();
        auto* header = s.find<WorkspaceHeader>(QStringLiteral("music-header"));
        QCOMPARE(header->title(), QStringLiteral("音乐员工"));
        QCOMPARE(header->button()->isVisible(), !sidebarVisible);
        auto* fresh = s.find<KitButton>(QStringLiteral("music-new-button"));
        QCOMPARE(fresh->isVisible(), selected);
        if (!sidebarVisible) {
            s.click(header->button());
            QCOMPARE(s.toggles, 1);
        }
        if (selected) {
            // The button must stay at least 16 pixels clear of the header's right edge.
            QVERIFY(fresh->geometry().right() <= header->width() - 16);
            s.click(fresh);
            QVERIFY(!s.controller->selectedTaskId());
            ViewSync::flushAll();
            QVERIFY(!fresh->isVisible());
            QVERIFY(s.find(QStringLiteral("music-empty-state"))->isVisible());
        }
    }

    // The same two text widgets serve both states. The heading's pointer is kept across the start
    // of a song, so the page has to change the text in place and not build a new widget.
    void emptyStateTexts() {
        Scene s;
        s.open();
        auto* heading = s.find<KitText>(QStringLiteral("music-empty-heading"));
        QCOMPARE(heading->text(), QStringLiteral("AI音乐创作"));
        QCOMPARE(s.find<KitText>(QStringLiteral("music-empty-text"))->text(),
                 QStringLiteral("我们将为您创作出令人惊叹的视觉效果"));
        awaitTask(s.controller->generate(song(QStringLiteral("歌"))));
        ViewSync::flushAll();
        QCOMPARE(heading->text(), QStringLiteral("音乐生成中..."));
        QCOMPARE(s.find<KitText>(QStringLiteral("music-empty-text"))->text(),
                 QStringLiteral("正在为您编排旋律与歌词"));
    }

    // A hundred polls of a running song with the same answer make no widget and repaint nothing
    // but the spinner that shows the song is being made.
    void pollsRepaintOnlyTheProgress() {
        Scene s;
        // This answer has tracks, unlike the default one, so rows are on the page while the song
        // is still being made.
        s.f.server.onApi("GET", "/aiMusic/task/job-1", FakeBackend::json(200, kRunningTracks));
        s.open();
        awaitTask(s.controller->generate(song(QStringLiteral("歌"))));
        QTRY_COMPARE(s.controller->tracks().size(), 2);
        ViewSync::flushAll();
        // Lets the paints caused by the new rows happen now; otherwise the probe would count them
        // as caused by the polls.
        QCoreApplication::processEvents();
        QVERIFY(s.row(QStringLiteral("r1")));
        auto* spinner = s.find(QStringLiteral("music-send-spinner"));
        QVERIFY(spinner && spinner->isVisible());

        // A blinking text cursor repaints its field: no field has the focus.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        ViewProbe probe(s.window);
        const int before = s.count("GET", "/aiMusic/task/job-1");
        for (int i = 0; i < 100; ++i) {
            // Each step of 5000 ms must set off exactly one poll, which the count of 100 below
            // confirms. A change to the polling interval therefore has to be matched here.
            s.timers.advance(5000);
            // Waits for the answer to be processed, so that the time of the next step never meets
            // a poll still under way.
            QTRY_VERIFY(!s.controller->pollInFlight());
            ViewSync::flushAll();
            QCoreApplication::processEvents();
        }
        QCOMPARE(s.count("GET", "/aiMusic/task/job-1") - before, 100);
        QVERIFY(s.controller->generating());
        QCOMPARE(probe.created(), 0);
        // The names of the widgets painted are joined into the compared text, so a failure shows
        // directly which ones repainted.
        QCOMPARE(probe.paintedBesides({spinner}).join(u' '), QString());
    }

    // While a song is made the send spinner turns on 30 frames a second and paints the
    // composer's fill under itself: its frames repaint nothing else, and it looks the same.
    void spinnerFramesPaintOnlyTheSpinner() {
        Scene s;
        s.open();
        awaitTask(s.controller->generate(song(QStringLiteral("歌"))));
        ViewSync::flushAll();
        QCoreApplication::processEvents();
        auto* spinner = s.find<KitSpinner>(QStringLiteral("music-send-spinner"));
        QVERIFY(spinner && spinner->isVisible() && spinner->isTurning());
        // Once the page's short transitions are over, the spinner alone holds the clock.
        s.frames.run(1000);
        QCoreApplication::processEvents();
        // 33 ms is the whole-number step for 30 frames a second. A shorter interval here would
        // mean that some other animation still holds the clock.
        QCOMPARE(s.frames.intervalMs(), 33);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();

        ViewProbe probe(s.window);
        // Twenty steps cover 660 ms. At least ten paints are demanded and not twenty, since Qt may
        // merge several updates of a widget into one paint.
        for (int i = 0; i < 20; ++i) {
            s.frames.advance(33);
            QCoreApplication::processEvents();
        }
        QVERIFY(probe.paintsOf(QStringLiteral("music-send-spinner")) >= 10);
        // The total equals the spinner's own number, so no other widget was painted at all.
        QCOMPARE(probe.paints(), probe.paintsOf(QStringLiteral("music-send-spinner")));
        // The picture is taken of the spinner alone, with nothing of the composer behind it. A
        // corner in the surface colour therefore proves that the spinner fills its own background.
        const QImage shot = spinner->grab().toImage();
        QCOMPARE(shot.pixelColor(0, 0).rgb(), AppPalette::of(s.page).surface.rgb());
    }

    // No recording starts while a song is generated.
    void voiceWaitsForTheSong() {
        Scene s;
        s.open();
        awaitTask(s.controller->generate(song(QStringLiteral("歌"))));
        ViewSync::flushAll();
        s.click(s.find(QStringLiteral("music-record-start")));
        // Gives a recording that should not start the time to do so before the counters are read.
        QTest::qWait(30);
        QCOMPARE(s.mic->starts, 0);
        // The refusal comes before the microphone is touched: the user is not even asked for
        // permission.
        QCOMPARE(s.mic->permissionQueries, 0);
        QVERIFY(!s.page->voiceInput()->isRecording());
        QVERIFY(!s.find(QStringLiteral("music-record-confirm"))->isVisible());
    }

    // The closed composer is 151 pixels high and the one with the settings panel 472, with an
    // animation between them that only moves with the manual frame clock. The panel can be closed
    // by its own button or by a change of mode.
    void composerHeights() {
        Scene s;
        s.open();
        QCOMPARE(s.find(QStringLiteral("music-composer"))->height(), 151);
        QVERIFY(!s.find(QStringLiteral("music-settings-trigger"))->isVisible());
        QVERIFY(s.find(QStringLiteral("music-polish-button"))->isVisible());
        s.page->setMode(true);
        ViewSync::flushAll();
        QVERIFY(s.find(QStringLiteral("music-settings-trigger"))->isVisible());
        QVERIFY(!s.find(QStringLiteral("music-polish-button"))->isVisible());
        s.click(s.find(QStringLiteral("music-settings-trigger")));
        // After 80 ms the height must lie strictly between the two ends, which shows that it is
        // animated and does not jump. With the 200 ms below, the animation has 280 ms in total to
        // arrive.
        s.frames.run(80);
        const int midway = s.find(QStringLiteral("music-composer"))->height();
        QVERIFY2(midway > 151 && midway < 472, qPrintable(QString::number(midway)));
        s.frames.run(200);
        QCOMPARE(s.find(QStringLiteral("music-composer"))->height(), 472);
        QVERIFY(s.find(QStringLiteral("music-settings-panel"))->isVisible());
        // The panel takes the place of the title and prompt fields, so the two are not shown
        // together once it is open.
        QVERIFY(!s.find(QStringLiteral("music-inputs"))->isVisible());
        s.click(s.find(QStringLiteral("music-settings-close")));
        s.frames.run(300);
        QCOMPARE(s.find(QStringLiteral("music-composer"))->height(), 151);
        // The mode switch closes the panel too.
        s.click(s.find(QStringLiteral("music-settings-trigger")));
        // No frames have run since the click, so the mode changes while the panel is still at the
        // start of its opening; the composer has to turn back and settle at the closed height.
        s.page->setMode(false);
        s.frames.run(300);
        QVERIFY(!s.page->settingsOpen());
        QCOMPARE(s.find(QStringLiteral("music-composer"))->height(), 151);
        // At 599 px the composer keeps 20 px on each side.
        s.window->resize(599, 800);
        s.page->setGeometry(0, 0, 599, 800);
        ViewSync::flushAll();
        // Works out to x 20, y 567, width 559 and height 151: the width is 599 less 20 on both
        // sides, and the lower edge stays 82 pixels above the end of the page.
        QCOMPARE(s.find(QStringLiteral("music-composer"))->geometry(),
                 QRect(20, 800 - 54 - 28 - 151, 559, 151));
    }

    // One to three lines of prompt show whole above the toolbar, at either width; a fourth scrolls.
    void promptLinesFit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("prompt");
        // The number of lines visible, not of lines in the prompt; hence the row with four lines
        // expects 3.
        QTest::addColumn<int>("lines");
        const QString three = QStringLiteral("[Verse]\n晚风吹过街角的灯\n我们把心事写成歌");
        QTest::newRow("one line, 1280") << 1280 << "一首歌" << 1;
        QTest::newRow("three lines, 1280") << 1280 << three << 3;
        QTest::newRow("three lines, 599") << 599 << three << 3;
        QTest::newRow("four lines, 599") << 599 << three + QStringLiteral("\n副歌") << 3;
    }
    // Lyrics mode is used because its title field takes room above the prompt. The text area has
    // to fit between that field and the toolbar without the composer growing beyond its 151
    // pixels.
    void promptLinesFit() {
        QFETCH(int, width);
        QFETCH(QString, prompt);
        QFETCH(int, lines);
        Scene s;
        s.open(true, QSize(width, 800));
        s.page->setMode(true);
        s.setPrompt(prompt);
        ViewSync::flushAll();
        // Layout requests wait in the event queue. Sending them now gives the widgets their final
        // places before these are measured.
        QCoreApplication::sendPostedEvents();
        auto* field = s.find<KitTextArea>(QStringLiteral("music-prompt-field"));
        QWidget* composer = s.find(QStringLiteral("music-composer"));
        QCOMPARE(composer->height(), 151);
        QCOMPARE(field->visibleLines(), lines);
        // Positions are brought into the composer's coordinates. The toolbar's geometry is used as
        // it is, so the comparison holds only while the toolbar is a direct child of the composer.
        const QRect area(field->viewport()->mapTo(composer, QPoint()), field->viewport()->size());
        const QRect toolbar = s.find(QStringLiteral("music-toolbar"))->geometry();
        QWidget* inputs = s.find(QStringLiteral("music-inputs"));
        QVERIFY(area.bottom() <= inputs->mapTo(composer, QPoint(0, inputs->height() - 1)).y());
        QVERIFY2(area.bottom() < toolbar.top(),
                 qPrintable(QStringLiteral("%1 %2").arg(area.bottom()).arg(toolbar.top())));
        QVERIFY(area.top() >=
                s.find(QStringLiteral("music-title-field"))->mapTo(composer, QPoint(0, 0)).y() +
                    28);
        // The lines shown are wholly inside the area.
        const int needed = lines * field->fontMetrics().lineSpacing() +
                           2 * int(field->document()->documentMargin());
        QVERIFY2(area.height() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(area.height()).arg(needed)));
    }

    // Goes through the menu with the pointer: it must open above the trigger, mark the current
    // mode, and after the choice change the trigger's text and the limit shown by the counter.
    void modeMenu() {
        Scene s;
        s.open();
        auto* trigger = s.find<QAbstractButton>(QStringLiteral("music-mode-trigger"));
        QCOMPARE(trigger->text(), QStringLiteral("简单模式"));
        QCOMPARE(trigger->toolTip(), QStringLiteral("切换创作模式"));
        s.click(trigger);
        KitButton* lyrics = nullptr;
        // The entries exist only once the menu is open, so the lookup is repeated inside the
        // condition and its result kept for the lines below.
        QTRY_VERIFY((lyrics = s.find<KitButton>(QStringLiteral("music-mode-lyrics"))) != nullptr);
        QVERIFY(s.find<KitButton>(QStringLiteral("music-mode-simple"))->isChecked());
        QVERIFY(!lyrics->isChecked());
        // The menu opens above the trigger.
        QVERIFY(lyrics->window()->geometry().bottom() < trigger->mapToGlobal(QPoint(0, 0)).y());
        lyrics->click();
        ViewSync::flushAll();
        QVERIFY(s.page->lyricsMode());
        QCOMPARE(trigger->text(), QStringLiteral("歌词模式"));
        QCOMPARE(s.find<KitText>(QStringLiteral("music-prompt-counter"))->text(),
                 QStringLiteral("0/3000"));
    }

    // Titles, lyrics and the chip are plain text.
    void outsideTextShowsAsWritten() {
        Scene s;
        s.open();
        s.showTracks();
        auto* row = s.row(QStringLiteral("s1"));
        QVERIFY(row);
        const QList<ElidedText*> texts = row->findChildren<ElidedText*>();
        QStringList shown;
        for (ElidedText* t : texts) {
            // With automatic detection Qt would take "<b>x</b>" for rich text and show a bold x
            // without the tags. Plain format keeps text from outside exactly as it was delivered.
            QCOMPARE(t->textFormat(), Qt::PlainText);
            shown << t->text();
        }
        QVERIFY(shown.contains(QStringLiteral("<b>x</b>&y")));
        QVERIFY(shown.contains(QStringLiteral("[Verse]\n<i>第一句</i>")));
        auto* chip = s.find<KitChoiceChip>(QStringLiteral("music-style-chip-R&B"));
        QCOMPARE(chip->text(), QStringLiteral("R&B"));
        // In a Qt button text a single ampersand marks the next letter as a shortcut, which would
        // turn "R&B" into an underlined B with Alt+B. The empty shortcut shows that the chip does
        // not treat it so.
        QVERIFY(chip->shortcut().isEmpty());
        QCOMPARE(s.find<KitText>(QStringLiteral("music-track-heading"))->text(),
                 QStringLiteral("音乐已生成"));
    }

    // Rows by id, or by position for an empty or repeated id; addresses other than http(s)
    // count as none.
    void rowKeys() {
        Scene s;
        s.open();
        s.showTracks();
        // The fourth track has no id and becomes "#3". The fifth repeats the id s2, which the
        // second track already holds, and becomes "#4"; the first holder keeps the plain id.
        QCOMPARE(s.page->trackList()->keys(), (QStringList{"s1", "s2", "s3", "#3", "#4"}));
        QVERIFY(s.play(QStringLiteral("s1"))->isEnabled());
        // "#3" has no address at all and "#4" has an ftp address; both count as not playable, so
        // their buttons are off.
        QVERIFY(!s.play(QStringLiteral("#3"))->isEnabled());
        QVERIFY(!s.play(QStringLiteral("#4"))->isEnabled());
        QVERIFY(!s.row(QStringLiteral("s1"))->showsCover());
        // "下载音频" of a track without an address does nothing.
        s.menuAction(QStringLiteral("#3"), QStringLiteral("download"));
        QTest::qWait(30);
        QVERIFY(s.message().isEmpty());
        QVERIFY(!s.page->busyKey());
    }

    // A chosen chip: blue border and label over an 8 % blue fill; others in the palette's border.
    void styleChipLook() {
        Scene s;
        s.open();
        s.page->setMode(true);
        s.click(s.find(QStringLiteral("music-settings-trigger")));
        auto* chosen = s.find<KitChoiceChip>(QStringLiteral("music-style-chip-摇滚"));
        auto* other = s.find<KitChoiceChip>(QStringLiteral("music-style-chip-流行"));
        chosen->click();  // no pointer over it, no focus ring
        ViewSync::flushAll();
        QVERIFY(chosen->isChecked() && !other->isChecked() && !chosen->hasFocus());
        const QColor blue = QColor::fromRgba(0xFF1689F4);
        // Only the widget and its children are drawn, without a window background, onto plain
        // white. A translucent fill is thus mixed with a known colour and can be computed in
        // advance.
        const auto shot = [](QWidget* w) {
            QImage image(w->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // Allows a difference of 6 in each channel, enough for rounding and smoothed edges but far
        // less than the distance between the blue border and the palette's.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
                   std::abs(a.blue() - b.blue()) <= 6;
        };
        const QImage on = shot(chosen);
        const QImage off = shot(other);
        const int mid = on.height() / 2;
        // Column 0 at half height lies on the border, column 4 inside it and still left of the
        // label.
        const QColor border = on.pixelColor(0, mid);
        QVERIFY2(near(border, blue), qPrintable(border.name()));
        const QColor fill = on.pixelColor(4, mid);
        // Eight per cent of the blue (22, 137, 244) over white gives 255 - 19 = 236 for red and
        // 255 - 9 = 246 for green. Blue would come to about 254; 255 is within the allowed
        // difference.
        const QColor expected(255 - qRound(0.08 * (255 - blue.red())),
                              255 - qRound(0.08 * (255 - blue.green())), 255);
        QVERIFY2(near(fill, expected), qPrintable(fill.name()));
        QVERIFY2(near(off.pixelColor(0, mid), AppPalette::light().border),
                 qPrintable(off.pixelColor(0, mid).name()));
        QVERIFY(near(off.pixelColor(4, mid), Qt::white));
        // No check mark: both chips are as wide as their labels.
        QCOMPARE(
            chosen->sizeHint().width() - chosen->fontMetrics().horizontalAdvance(chosen->text()),
            other->sizeHint().width() - other->fontMetrics().horizontalAdvance(other->text()));
    }

    // The send picture takes the accent of either theme, so it shows on the dark surface too.
    void sendPictureFollowsTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void sendPictureFollowsTheTheme() {
        QFETCH(bool, dark);
        // The theme changes at once, not over frames.
        const auto setTheme = [](AppThemeMode mode) {
            // Animations are off only while this object lives, which is for the length of the
            // call. The theme is then fully changed when the scene is built, and the scene itself
            // runs with the usual motion setting.
            FakeMotionPreference still;
            still.disabled = true;
            AppThemeState::instance().setMode(mode);
        };
        setTheme(dark ? AppThemeMode::dark : AppThemeMode::light);
        // The theme belongs to the whole process. The guard restores it even when a check fails
        // and returns early, and since it is declared before the scene it acts after the scene is
        // gone.
        const auto restore = qScopeGuard([&] { setTheme(AppThemeMode::light); });
        Scene s;
        s.open();
        // With text in the prompt the send button shows its active picture, the one examined here.
        s.setPrompt(QStringLiteral("一首歌"));
        QWidget* on = s.find(QStringLiteral("music-send-on"));
        QVERIFY(on->isVisible());
        QImage image(on->size(), QImage::Format_ARGB32);
        // Starting from a transparent image lets the alpha check below tell a drawn disc from a
        // spot where nothing was painted.
        image.fill(Qt::transparent);
        on->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor accent = dark ? AppPalette::dark().accent : AppPalette::light().accent;
        const QColor edge = image.pixelColor(16, 3);  // the disc, above the arrow
        QVERIFY2(edge.alpha() > 200 && std::abs(edge.red() - accent.red()) <= 8 &&
                     std::abs(edge.green() - accent.green()) <= 8 &&
                     std::abs(edge.blue() - accent.blue()) <= 8,
                 qPrintable(edge.name(QColor::HexArgb)));
    }

    // The actions menu: three groups split by two lines, in the listed order.
    void actionsMenuGroups() {
        Scene s;
        s.open();
        s.showTracks();
        const QString key = QStringLiteral("music-track-actions-s1");
        s.click(s.find<KitIconButton>(key));
        KitMenu* menu = s.row(QStringLiteral("s1"))->openMenu();
        QVERIFY(menu);
        // The order is read from positions, so the menu has to be on the screen and laid out
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QList<QWidget*> rows;
        // Entries and divider lines share the button's name as a prefix, which separates them from
        // the menu's other inner widgets.
        for (QWidget* w : menu->findChildren<QWidget*>())
            if (w->objectName().startsWith(key)) rows << w;
        // findChildren follows the object tree and not the screen, so the widgets are sorted by
        // their vertical place to check what the user sees.
        std::sort(rows.begin(), rows.end(), [menu](QWidget* a, QWidget* b) {
            return a->mapTo(menu, QPoint()).y() < b->mapTo(menu, QPoint()).y();
        });
        QStringList order;
        // Drops the prefix and the dash after it: "music-track-actions-s1-stems" becomes "stems".
        for (QWidget* w : rows) order << w->objectName().mid(key.size() + 1);
        QCOMPARE(order, (QStringList{"download", "divider", "video", "extend", "divider", "vocal",
                                     "stems"}));
        // The menu's own list holds the five actions; the two dividers are not part of it.
        QCOMPARE(menu->items().size(), 5);
        menu->dismiss();
    }

    // The keyboard alone: Tab from the first control reaches every control the pointer can use,
    // in reading order, and each looks focused.
    void keyboardWalk_data() {
        QTest::addColumn<bool>("sidebarVisible");
        QTest::addColumn<bool>("lyrics");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QStringList>("expected");
        // The stops differ by mode in one place: simple mode has the polish button where lyrics
        // mode has the settings trigger. With the sidebar hidden the button that expands it comes
        // first.
        const QStringList inputs{"music-title-field", "music-prompt-field", "music-mode-trigger"};
        const QStringList end{"music-record-start", "music-send-button"};
        QTest::newRow("simple mode")
            << true << false << false << inputs + QStringList{"music-polish-button"} + end;
        QTest::newRow("sidebar hidden")
            << false << false << false
            << QStringList{"expand-sidebar"} + inputs + QStringList{"music-polish-button"} + end;
        QTest::newRow("lyrics mode")
            << true << true << false << inputs + QStringList{"music-settings-trigger"} + end;
        // While the panel is open its controls stand in for the title and prompt fields, which
        // drop out of the walk.
        QStringList panel{"music-settings-close", "music-gender-f", "music-gender-m",
                          "music-style-field"};
        // Taken from the page's own list, so a new chip extends the expectation by itself, in the
        // order in which it is shown.
        for (const QString& chip : MusicWorkspace::styleChips())
            panel << QStringLiteral("music-style-chip-") + chip;
        QTest::newRow("settings panel open")
            << true << true << true
            << panel + QStringList{"music-mode-trigger", "music-settings-trigger"} + end;
    }
    void keyboardWalk() {
        QFETCH(bool, sidebarVisible);
        QFETCH(bool, lyrics);
        QFETCH(bool, panel);
        QFETCH(QStringList, expected);
        Scene s;
        s.open(sidebarVisible);
        s.page->setMode(lyrics);
        // Each row expects the send button among the stops, so there has to be something to send.
        s.setPrompt(QStringLiteral("一首歌"));
        if (panel) {
            s.click(s.find(QStringLiteral("music-settings-trigger")));
            // Lets the panel finish opening, because the check of the reading order depends on
            // where the controls finally stand.
            s.frames.run(300);
        }
        ViewSync::flushAll();
        KeyboardWalk walk(s.page);
        walk.walk();
        QCOMPARE(walk.names(), expected);
        // A negative result means that no control is out of order; otherwise it is the position of
        // the first one that is, and describe() prints the walk.
        QVERIFY2(walk.firstOutOfReadingOrder() < 0, qPrintable(walk.describe()));
        QVERIFY2(walk.withoutFocusLook().isEmpty(), qPrintable(walk.withoutFocusLook().join(u' ')));
    }

    // Enter, Return or Space on the focused send button sends, as a click does.
    void keyboardSend_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void keyboardSend() {
        QFETCH(int, key);
        Scene s;
        s.open();
        s.setPrompt(QStringLiteral("一首歌"));
        QWidget* send = s.find(QStringLiteral("music-send-button"));
        KeyboardWalk::press(send, Qt::Key(key));
        QTRY_COMPARE(s.count("POST", "/aiMusic/generate"), 1);
        QTRY_VERIFY(s.prompt()->toPlainText().isEmpty());
    }

    // The mode trigger opens its menu from the keyboard, on its first row; Down and Enter
    // choose the other mode.
    void keyboardModeMenu_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void keyboardModeMenu() {
        QFETCH(int, key);
        Scene s;
        s.open();
        QWidget* trigger = s.find(QStringLiteral("music-mode-trigger"));
        KeyboardWalk::press(trigger, Qt::Key(key));
        KitButton* simple = nullptr;
        // The entry must exist and be visible before keys are sent to it, so both are retried
        // together.
        QTRY_VERIFY((simple = s.find<KitButton>(QStringLiteral("music-mode-simple"))) &&
                    simple->isVisible());
        // The menu is reached through the window of one of its rows, since it is a window of its
        // own.
        auto* menu = qobject_cast<KitMenu*>(simple->window());
        QVERIFY(menu);
        QCOMPARE(menu->highlightedItem(), simple);
        // The keys go to the row that has the focus.
        QTest::keyClick(menu->highlightedItem(), Qt::Key_Down);
        QCOMPARE(menu->highlightedItem(), s.find<KitButton>(QStringLiteral("music-mode-lyrics")));
        QTest::keyClick(menu->highlightedItem(), Qt::Key_Return);
        ViewSync::flushAll();
        QVERIFY(s.page->lyricsMode());
        // The trigger is held as a plain QWidget here, so its text is read through the Qt
        // property.
        QCOMPARE(trigger->property("text").toString(), QStringLiteral("歌词模式"));
    }

    // A, B, B, B, then a late report of A and the end of B.
    void playback() {
        Scene s;
        s.open();
        s.showTracks();
        // The history gives relative addresses; the player must receive them completed with the
        // server's origin.
        const QString a = s.f.server.origin() + "/music/a.wav";
        const QString b = s.f.server.origin() + "/music/b.wav";
        s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(s.players->created.size(), 1);
        FakeMediaPlayer* player = s.players->last();
        QCOMPARE(player->opens.size(), 1);
        QCOMPARE(player->lastUrl(), a);
        QVERIFY(player->opens.last().play);
        // The row shows the pause sign once the open has been finished, which the fake does only
        // when told to.
        player->finishOpen();
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->toolTip(), QStringLiteral("暂停"));
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::pause);
        // Each open has its own number. This one is kept so that reports about it can be sent
        // after B has replaced it.
        const quint64 openA = player->currentOpen();

        s.click(s.play(QStringLiteral("s2")));
        // The second track is opened in the same player, which leaves the first one's row showing
        // play again.
        QCOMPARE(player->opens.size(), 2);
        QCOMPARE(player->lastUrl(), b);
        player->finishOpen();
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->toolTip(), QStringLiteral("播放"));
        QCOMPARE(s.play(QStringLiteral("s2"))->toolTip(), QStringLiteral("暂停"));
        // Two tracks with one address share their state.
        QCOMPARE(s.play(QStringLiteral("s3"))->toolTip(), QStringLiteral("暂停"));

        // A press on the current track pauses it and the next one resumes it; the number of opens
        // must stay at 2, or the sound would start over.
        s.click(s.play(QStringLiteral("s2")));
        QCOMPARE(player->pauses, 1);
        QCOMPARE(s.play(QStringLiteral("s2"))->glyph(), musicglyph::play);
        s.click(s.play(QStringLiteral("s2")));
        QCOMPARE(player->resumes, 1);
        QCOMPARE(player->opens.size(), 2);
        QCOMPARE(s.play(QStringLiteral("s2"))->glyph(), musicglyph::pause);

        // A late report of A's end changes nothing of B.
        QVERIFY(!player->reportEnd(openA));
        QVERIFY(!player->reportFailure(openA, QStringLiteral("late")));
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s2"))->glyph(), musicglyph::pause);

        // B plays to its end; the next press opens it again from the start.
        QVERIFY(player->reportEnd(player->currentOpen()));
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s2"))->glyph(), musicglyph::play);
        // After the end a press counts as a new open, the third, and not as a second resume.
        s.click(s.play(QStringLiteral("s2")));
        QCOMPARE(player->opens.size(), 3);
        QCOMPARE(player->lastUrl(), b);
        QCOMPARE(player->resumes, 1);
        // After a failure too.
        QVERIFY(player->reportFailure(player->currentOpen(), QStringLiteral("gone")));
        ViewSync::flushAll();
        s.click(s.play(QStringLiteral("s2")));
        QCOMPARE(player->opens.size(), 4);
        QCOMPARE(s.players->created.size(), 1);

        // A QPointer turns null when its object is destroyed, so it shows whether the player went
        // away with the page.
        const QPointer<FakeMediaPlayer> kept(player);
        delete s.window;
        s.window = nullptr;
        QVERIFY(!kept);  // released with the page
    }

    // The playing row leaves the page: the sound stops with it, and the row plays from the
    // start when it comes back.
    void playbackStopsWhenItsRowLeaves_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("新建") << "new";
        QTest::newRow("another task") << "other";
        QTest::newRow("a new song sent") << "song";
        QTest::newRow("paused, another task") << "paused";
    }
    void playbackStopsWhenItsRowLeaves() {
        QFETCH(QString, how);
        Scene s;
        // The other tests' history has a single task; here a second one is needed that can take
        // the first one's place, with a track of its own.
        s.f.server.onApi("GET", "/aiMusic/page", FakeBackend::json(200, kTwoTasks));
        s.f.server.onApi("GET", "/aiMusic/task/m-3", FakeBackend::json(200, kNoTracks));
        s.open();
        s.showTracks();
        s.click(s.play(QStringLiteral("s1")));
        FakeMediaPlayer* player = s.players->last();
        player->finishOpen();
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::pause);
        // Sound that is only paused must be stopped as well, or coming back could resume it in the
        // middle.
        if (how == u"paused") s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(player->stops, 0);  // the row is still there
        if (how == u"new") {
            s.click(s.find<KitButton>(QStringLiteral("music-new-button")));
        } else if (how == u"song") {
            s.setPrompt(QStringLiteral("新歌"));
            s.send();
            QTRY_VERIFY(s.controller->generating());
        } else {
            s.controller->selectHistory(QStringLiteral("m-3"));
        }
        ViewSync::flushAll();
        // Qt runs deferred deletions from the event loop. Without this the rows on their way out
        // could still be found under their names.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows that left
        QVERIFY(!s.row(QStringLiteral("s1")));
        // Exactly one stop, whichever way the row left. The zero checked before shows that neither
        // playing nor pausing causes one.
        QCOMPARE(player->stops, 1);
        QVERIFY(!player->playing());
        if (how == u"other") QCOMPARE(s.play(QStringLiteral("s9"))->glyph(), musicglyph::play);

        s.controller->selectHistory(QStringLiteral("m-2"));
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::play);
        s.click(s.play(QStringLiteral("s1")));
        // A second open without any resume: the track starts from the beginning, although its row
        // has the same key as before.
        QCOMPARE(player->opens.size(), 2);
        QCOMPARE(player->resumes, 0);
        // Stopping the sound this way is no playback error and must not put a message in the bar.
        QCOMPARE(s.message(), QString());
    }

    // A refresh that gives the playing track a new address keeps its row playing; the next
    // open after its end takes the new address.
    void playbackFollowsTheTrackIdAcrossARefresh() {
        Scene s;
        // Selecting the task sends this request. Its answer is held back so that s1 can start with
        // the address from the history before the new one arrives.
        s.f.server.onApi("GET", "/aiMusic/task/m-2",
                         s.f.server.held("refresh", FakeBackend::json(200, R"({"code":0,"data":[
    {"id":"s1","taskId":"m-2","audioId":"a1","prompt":"A","originalUrl":"/music/a-signed.wav"},
    {"id":"s2","taskId":"m-2","audioId":"a2","prompt":"B","originalUrl":"/music/b.wav"}]})")));
        s.open();
        s.showTracks();
        s.click(s.play(QStringLiteral("s1")));
        FakeMediaPlayer* player = s.players->last();
        player->finishOpen();
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::pause);

        s.f.server.release("refresh");
        // The history gave five tracks and the refresh gives two, so the new size shows that the
        // answer has been taken in.
        QTRY_COMPARE(s.controller->tracks().size(), 2);
        ViewSync::flushAll();
        QCOMPARE(playableAudioUrl(s.controller->tracks().at(0)),
                 s.f.server.origin() + "/music/a-signed.wav");
        QVERIFY(s.row(QStringLiteral("s1")));
        // The row is matched by the track's id and not by its address, which is why the changed
        // address neither stops nor reopens the sound.
        QCOMPARE(player->stops, 0);
        QVERIFY(player->playing());
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::pause);
        QCOMPARE(s.play(QStringLiteral("s2"))->glyph(), musicglyph::play);

        // The row still pauses the sound it started.
        s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(player->pauses, 1);
        // Pausing still works on the first open, made with the old address; the new one is used
        // only when the track is opened again further down.
        QCOMPARE(player->opens.size(), 1);
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::play);
        s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(player->resumes, 1);
        QVERIFY(player->reportEnd(player->currentOpen()));
        ViewSync::flushAll();
        s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(player->opens.size(), 2);
        QCOMPARE(player->lastUrl(), s.f.server.origin() + "/music/a-signed.wav");
    }

    // A track that cannot be played: its row shows play again and the bar says so, once the
    // failure is the current open's.
    void aTrackThatCannotPlay_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("the open fails") << "open"
                                        << "音频无法播放";
        QTest::newRow("playback fails") << "playback"
                                        << "音频无法播放";
        // s2 is pressed while s1 is still opening. Giving up an open in this way is the user's
        // choice and not a failure, so the message stays empty.
        QTest::newRow("replaced by another track") << "replaced"
                                                   << "";
    }
    void aTrackThatCannotPlay() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        Scene s;
        s.open();
        s.showTracks();
        s.click(s.play(QStringLiteral("s1")));
        FakeMediaPlayer* player = s.players->last();
        if (how == u"open") {
            // The open itself fails, so the row never reached its playing state; the "playback"
            // row fails after that state was shown.
            player->failOpen();
        } else if (how == u"playback") {
            player->finishOpen();
            ViewSync::flushAll();
            QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::pause);
            QVERIFY(player->reportFailure(player->currentOpen(), QStringLiteral("no output")));
        } else {
            s.click(s.play(QStringLiteral("s2")));
        }
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::play);
        QCOMPARE(s.play(QStringLiteral("s1"))->toolTip(), QStringLiteral("播放"));
        QCOMPARE(s.message(), message);
        // Two opens have already happened in this case, one for each track, so the count below
        // would not fit.
        if (how == u"replaced") return;
        // The next press opens the track again.
        s.click(s.play(QStringLiteral("s1")));
        QCOMPARE(player->opens.size(), 2);
    }

    // One row action at a time; the busy row shows a spinner.
    void busyGuard_data() {
        QTest::addColumn<QString>("first");
        // Full paths, because the test registers them with on(), which unlike onApi() is given the
        // path with its "/api/admin" part.
        QTest::addColumn<std::string>("path");
        QTest::addColumn<QString>("doneText");
        QTest::newRow("download") << "download" << std::string("/music/a.wav")
                                  << "音频已保存到下载目录";
        QTest::newRow("video") << "video" << std::string("/api/admin/aiMusic/video")
                               << "MV 生成任务已提交";
        QTest::newRow("vocal") << "vocal" << std::string("/api/admin/aiMusic/vocal-remove")
                               << "人声分离任务已提交";
        QTest::newRow("stems") << "stems" << std::string("/api/admin/aiMusic/vocal-remove")
                               << "12 轨分离任务已提交";
    }
    void busyGuard() {
        QFETCH(QString, first);
        QFETCH(std::string, path);
        QFETCH(QString, doneText);
        Scene s;
        // The download and the POST wait at the same gate, so one release serves every row. A
        // download row leaves the POST route unused, and the other rows leave the audio route
        // unused.
        s.f.server.on("GET", "/music/a.wav",
                      s.f.server.held("gate", FakeBackend::text(200, "RIFF....WAVE", "audio/wav")));
        s.f.server.on("POST", path, s.f.server.held("gate", taskId("new-1")));
        s.f.server.onApi("GET", "/aiMusic/task/new-1", FakeBackend::json(200, kNoTracks));
        s.open();
        s.showTracks();
        s.menuAction(QStringLiteral("s1"), first);
        QTRY_VERIFY(s.page->busyKey() == std::optional<QString>(QStringLiteral("s1")));
        // The busy key is set before the request arrives, so both are awaited; the count taken
        // below then surely includes the first action.
        QTRY_COMPARE(actionsSent(s), 1);
        if (first == u"download") QCOMPARE(s.message(), QStringLiteral("音频下载中..."));
        ViewSync::flushAll();
        // On the busy row the spinner takes the place of the actions button.
        QVERIFY(s.find(QStringLiteral("music-track-busy-s1"))->isVisible());
        QVERIFY(!s.find(QStringLiteral("music-track-actions-s1"))->isVisible());
        const auto actions = [&s] { return actionsSent(s); };
        const int requests = actions();
        // Every other action waits: nothing is sent, nothing is said.
        const QString before = s.message();
        // The actions are tried on another row, which shows that the guard covers the whole list
        // and not just the busy track.
        for (const char* other : {"download", "video", "vocal", "stems"})
            s.menuAction(QStringLiteral("s2"), QString::fromLatin1(other));
        // Gives a request that should not be sent the time to show up before the counts are
        // compared.
        QTest::qWait(50);
        QCOMPARE(actions(), requests);
        QCOMPARE(s.message(), before);
        s.f.server.release("gate");
        QTRY_VERIFY(!s.page->busyKey());
        QTRY_COMPARE(s.message(), doneText);
        ViewSync::flushAll();
        // The finished download is handed to the platform once. Its name ends in .mp3 although the
        // address ends in .wav.
        if (first == u"download") {
            QCOMPARE(s.platform->opened.size(), 1);
            QVERIFY(s.platform->opened.first().endsWith(QStringLiteral(".mp3")));
        }
    }

    void extensionDialog_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("body");
        // The prompt is sent without its outer blanks and the start as a number, not as text. With
        // the box ticked there is neither title nor style.
        QTest::newRow("kept parameters")
            << true << "30"
            << " 更长 "
            << R"({"audioId":"a2","defaultParamFlag":true,"prompt":"更长","continueAt":30})";
        // Blank prompt and start are left out of the body. The title loses its outer blanks and
        // goes along with the style, because the box is clear.
        QTest::newRow("own title and style")
            << false << ""
            << ""
            << R"({"audioId":"a2","defaultParamFlag":false,"style":"电子","title":"B 加长版"})";
        // Only the digits of the pasted text are used: "1x2 秒" gives 12.
        QTest::newRow("pasted letters and digits")
            << true << "1x2 秒"
            << ""
            << R"({"audioId":"a2","defaultParamFlag":true,"continueAt":12})";
        // The value is larger than 9223372036854775807, the largest signed 64-bit number, so the
        // start is left out and not cut short.
        QTest::newRow("start past 64 bits") << true << "99999999999999999999"
                                            << ""
                                            << R"({"audioId":"a2","defaultParamFlag":true})";
    }
    // Fills the dialog the way a user would, confirms, and compares the request body. Afterwards
    // the page has to announce the submission, free the row and select the new task.
    void extensionDialog() {
        QFETCH(bool, keep);
        QFETCH(QString, start);
        QFETCH(QString, prompt);
        QFETCH(QString, body);
        Scene s;
        s.f.server.onApi("POST", "/aiMusic/extend", taskId("new-1"));
        s.f.server.onApi("GET", "/aiMusic/task/new-1", FakeBackend::json(200, kNoTracks));
        s.open();
        s.showTracks();
        s.menuAction(QStringLiteral("s2"), QStringLiteral("extend"));
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = s.find(QStringLiteral("music-extend-dialog"))) != nullptr);
        auto* title = dialog->findChild<KitTextField*>(QStringLiteral("music-extend-title"));
        auto* style = dialog->findChild<KitTextField*>(QStringLiteral("music-extend-style"));
        // The title starts with the track's own title, and both own fields stay hidden as long as
        // the box is ticked.
        QCOMPARE(title->text(), QStringLiteral("B"));
        QVERIFY(!title->isVisible());
        auto* keepBox = dialog->findChild<KitCheckBox*>(QStringLiteral("music-extend-keep"));
        QVERIFY(keepBox->isChecked());
        // Text typed while the box was clear is not sent once it is ticked again.
        keepBox->click();
        QVERIFY(title->isVisible());
        title->setText(QStringLiteral(" B 加长版 "));
        style->setText(QStringLiteral("电子"));
        if (keep) keepBox->click();
        auto* startField = dialog->findChild<KitTextField*>(QStringLiteral("music-extend-start"));
        startField->setFocus();
        // insert() adds the text at the cursor like a paste, where setText() would replace the
        // field's content as a program does.
        startField->insert(start);
        dialog->findChild<KitTextArea*>(QStringLiteral("music-extend-prompt"))
            ->setPlainText(prompt);
        dialog->findChild<KitButton*>(QStringLiteral("music-extend-confirm"))->click();
        QTRY_COMPARE(s.count("POST", "/aiMusic/extend"), 1);
        // The whole body is compared as text, so the order of the keys matters and any additional
        // field is noticed.
        QCOMPARE(bodyText(*s.last("POST", "/aiMusic/extend")), body);
        QTRY_COMPARE(s.message(), QStringLiteral("音乐延长任务已提交"));
        QTRY_VERIFY(!s.page->busyKey());
        QCOMPARE(show(s.controller->selectedTaskId()), QStringLiteral("new-1"));
    }

    void extensionDialogClosedWithoutResult_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("Escape") << "escape";
    }
    // All three ways out must leave the page as if the dialog had never been opened: no request,
    // and no row marked as busy.
    void extensionDialogClosedWithoutResult() {
        QFETCH(QString, how);
        Scene s;
        s.open();
        s.showTracks();
        s.menuAction(QStringLiteral("s2"), QStringLiteral("extend"));
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = s.find(QStringLiteral("music-extend-dialog"))) != nullptr);
        if (how == u"cancel") {
            dialog->findChild<KitButton*>(QStringLiteral("music-extend-cancel"))->click();
        } else if (how == u"outside") {
            auto* barrier = s.window->findChild<ModalBarrier*>();
            QVERIFY(barrier);
            // A point near the corner of the barrier lies outside the dialog in the middle of the
            // page.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // The key goes to a field inside the dialog, so Escape has to work from there and not
            // only when the dialog itself has the focus.
            QTest::keyClick(dialog->findChild<KitTextField*>(QStringLiteral("music-extend-start")),
                            Qt::Key_Escape);
        }
        // Closing is animated, so the manual clock has to run before the dialog can be expected to
        // disappear.
        s.frames.run(400);
        QTRY_VERIFY(!s.find(QStringLiteral("music-extend-dialog")));
        QTest::qWait(30);
        QCOMPARE(s.count("POST", "/aiMusic/extend"), 0);
        QVERIFY(!s.page->busyKey());
    }

    // The real player without a sound device: a served WAV plays and ends, a second track
    // replaces it, and nothing reaches the page once it is gone.
    void playsThroughLibmpv() {
        // Applies to the whole process and has to be set before a player is created. The null
        // output of mpv makes no sound but keeps real time, so tracks still take as long as they
        // last.
        MpvMediaPlayer::setAudioOutput("null");
        Scene s(true);
        // 0.3 seconds lets the first track reach its end quickly, while 60 seconds make sure that
        // the second is still playing when its row is checked.
        s.f.server.on("GET", "/music/a.wav", FakeBackend::text(200, toneWav(0.3), "audio/wav"));
        s.f.server.on("GET", "/music/b.wav", FakeBackend::text(200, toneWav(60), "audio/wav"));
        s.open();
        s.showTracks();
        s.click(s.play(QStringLiteral("s1")));
        QVERIFY(s.page->player());
        QStringList failures;
        connect(s.page->player(), &MediaPlayer::failed, this,
                [&failures](quint64, const QString& m) { failures << m; });
        QList<bool> playing;
        connect(s.page->player(), &MediaPlayer::playingChanged, this,
                [&playing](bool on) { playing << on; });
        // The short tone plays and ends; its row shows play again.
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty() || playing == QList<bool>({true, false}),
                                 30000);
        QCOMPARE(failures, QStringList());
        ViewSync::flushAll();
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::play);
        s.click(s.play(QStringLiteral("s2")));
        QTRY_VERIFY_WITH_TIMEOUT(s.play(QStringLiteral("s2"))->glyph() == musicglyph::pause, 30000);
        QCOMPARE(s.play(QStringLiteral("s1"))->glyph(), musicglyph::play);
        // Opens are numbered from 1 in the player, so 2 means one open for each of the two tracks
        // and no hidden retry.
        QCOMPARE(s.page->player()->currentOpen(), quint64(2));
        const QPointer<MediaPlayer> player(s.page->player());
        delete s.window;
        // Keeps the scene's destructor from deleting the window again.
        s.window = nullptr;
        QVERIFY(!player);
        QTest::qWait(300);  // a late wake-up of the released player reaches nothing
    }

    void extendRequestRules_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::optional<qint64>>("continueAt");
        QTest::addColumn<bool>("ownFields");
        QTest::newRow("empty start") << true << "" << std::optional<qint64>() << false;
        QTest::newRow("30") << true << "30" << std::optional<qint64>(30) << false;
        // 9223372036854775807 is the last start that fits a signed 64-bit number; the row after it
        // is larger by one and has to give no start at all.
        QTest::newRow("largest 64-bit") << false << "9223372036854775807"
                                        << std::optional<qint64>(9223372036854775807LL) << true;
        QTest::newRow("past 64 bits")
            << false << "9223372036854775808" << std::optional<qint64>() << true;
    }
    // Tests the rules behind the dialog without any widget. The flag decides about the title: with
    // keep the typed one is dropped, without it the trimmed one is used, while the prompt is
    // trimmed in both cases.
    void extendRequestRules() {
        QFETCH(bool, keep);
        QFETCH(QString, start);
        QFETCH(std::optional<qint64>, continueAt);
        QFETCH(bool, ownFields);
        const MusicExtendRequest r = musicExtendRequest(
            keep, start, QStringLiteral(" 描述 "), QStringLiteral(" 标题 "), QStringLiteral(" "));
        QCOMPARE(r.defaultParamFlag, keep);
        QCOMPARE(r.prompt, QStringLiteral("描述"));
        QCOMPARE(r.continueAt, continueAt);
        QCOMPARE(r.title.has_value(), ownFields);
        if (ownFields) QCOMPARE(*r.title, QStringLiteral("标题"));
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMusicWorkspace)
#include "tst_musicworkspace.moc"
