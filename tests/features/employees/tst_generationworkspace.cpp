/*
 * Tests the image and video generation page with Qt Test: a case builds a Scene or a single
 * widget, acts on it as a user would, and compares the state, texts, geometry or pixels that
 * result. Scene ties the page to a scripted repository and file picker and to hand-driven timers
 * and frames, so a test decides when answers arrive and how far an animation has run. After an
 * action a case calls settle(), which lets queued events, deletions and view updates finish before
 * the checks. The theme and the picture loader are shared by the whole process, so a case that
 * changes them puts them back at its end.
 */
#include "core/async/AsyncEvent.h"
#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/files/FileTestSupport.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationImageViewer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaDownload.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationProgressNotice.h"
#include "features/employees/presentation/GenerationPromptText.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/MaterialLibraryDialog.h"
#include "media/VoiceInput.h"
#include "media/VoiceRecorder.h"
#include "support/FakeVoiceRecorder.h"
#include "support/ManualFrameClock.h"
#include "support/ManualTimerSource.h"
#include "support/PngBytes.h"
#include "support/ViewProbe.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitChoiceChip.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/kit/KitSegmentedControl.h"
#include "ui/kit/KitSwitch.h"
#include "ui/kit/KitText.h"
#include "ui/kit/KitTextArea.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/Contrast.h"
#include "ui/widgets/AppConfirmDialog.h"
#include "ui/widgets/DialogRoute.h"
#include "ui/widgets/InteractiveScale.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/SendFace.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <deque>
#include <memory>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// The regions of the paint events one widget receives.
struct PaintRegions : QObject {
    // The filter sits on this widget alone, so paint events of its children are not recorded. Qt
    // forgets a filter object that is destroyed, so the recorder may live on the stack and die
    // before or after the widget.
    explicit PaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The region is copied out here because the event lives only for the length of its
        // delivery. Returning false afterwards passes the event on, so watching a widget does not
        // change what it draws.
        if (event->type() == QEvent::Paint) painted << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    // One entry for each paint event, in order of arrival. Tests use the size as a count of
    // repaints and the regions to see how much of the widget was drawn again.
    QList<QRegion> painted;
};

// The demonstration repository, with every request the page makes recorded and the polish
// and the library scripted by the test.
class RecordingRepository final : public GenerationRepository {
public:
    // Filled at the top of run(), before it is decided whether the run is held, so a held run is
    // recorded as well. An empty list therefore proves that a start was refused before it reached
    // the repository.
    QList<std::pair<GenerationKind, GenerationRequest>> requests;
    bool polishFails = false;
    // While set, polish() waits on it before it fails or answers. That opens a gap in which a test
    // can look at the busy state or start a job; set() then lets the answer through.
    std::shared_ptr<AsyncEvent> holdPolish;
    QString polished = QStringLiteral("润色后的提示词");
    std::optional<QList<StorageFileDto>> library;  // none: kept in the client
    bool libraryFails = false;
    bool deleteFails = false;
    QStringList deleted;
    // Runs the test reports itself, through the report of the run started last.
    bool holdRuns = false;
    // Filled by run() while holdRuns is set, and empty until then. Calling it plays the part of
    // the running job, so a test must have started one first. A later start replaces it.
    Report heldReport;

    bool holdsUserData() const override { return false; }
    QList<GenerationJob> initialJobs(GenerationKind kind) const override {
        return demo.initialJobs(kind);
    }
    QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> historyRecords(
        GenerationKind) override {
        co_return std::nullopt;
    }
    // No task at all, as opposed to a task that yields nothing as in historyRecords(): a caller
    // has to test the optional before it can await.
    std::optional<QCoro::Task<>> deleteRecord(QString) override { return std::nullopt; }
    std::unique_ptr<GenerationRun> run(GenerationKind kind, GenerationRequest request,
                                       Report report) override {
        // The request is copied into the list before it is moved on to the demonstration. The
        // other way round, the list would hold a request whose strings had been moved away.
        requests.append({kind, request});
        if (holdRuns) {
            heldReport = std::move(report);
            // A bare run that this repository never feeds: with the report kept aside, progress
            // and the end of the job come only from the test's calls of heldReport. No timer of
            // the demonstration interferes with counts of reports or repaints.
            return std::make_unique<GenerationRun>();
        }
        return demo.run(kind, std::move(request), std::move(report));
    }
    QCoro::Task<QString> polish(GenerationKind, QString) override {
        // The wait comes first and polishFails is read after it, so a test may still choose
        // between failure and success while the request hangs.
        if (holdPolish) co_await holdPolish->wait();
        if (polishFails) throw ApiException(QStringLiteral("polish failed"));
        co_return polished;
    }
    QCoro::Task<QString> transcribeAudio(QByteArray bytes) override {
        // The blanks around the text are there to be removed: the voice case expects a prompt of
        // "画" to become "画 一只猫", with a single space between the two. An empty recording yields an
        // empty text.
        co_return bytes.isEmpty() ? QString() : QStringLiteral("  一只猫  ");
    }
    std::optional<QCoro::Task<QList<StorageFileDto>>> storageFiles(
        std::optional<QString>) override {
        // Two different kinds of nothing: without a scripted library there is no task and the
        // caller keeps the files itself, while an empty list is a library that was loaded and
        // holds no file.
        if (!library) return std::nullopt;
        return listLibrary();
    }
    QCoro::Task<std::optional<StorageFileDto>> addStorageFile(
        QByteArray bytes, QString name, QString type, SessionScope::Guard session) override {
        // Goes to the demonstration even when a library is scripted, so an uploaded file does not
        // appear in `library`. A test that wants it listed there has to add it.
        return demo.addStorageFile(std::move(bytes), std::move(name), std::move(type),
                                   std::move(session));
    }
    QCoro::Task<> deleteStorageFile(QString id) override {
        // The failure is thrown before the id is noted, so `deleted` lists successful deletions
        // only. The file also leaves the scripted library, so a later load no longer returns it.
        if (deleteFails) throw ApiException(QStringLiteral("delete failed"));
        deleted << id;
        if (library) library->removeIf([&](const StorageFileDto& f) { return f.id == id; });
        co_return;
    }

private:
    // A coroutine of its own, so that storageFiles() can decide between no task and a task, and a
    // failure reaches whoever awaits the task instead of being thrown out of storageFiles(). The
    // flag is read at each load: a test clears it and the dialog's reload then succeeds.
    QCoro::Task<QList<StorageFileDto>> listLibrary() {
        if (libraryFails) throw ApiException(QStringLiteral("load failed"));
        // A copy: QCoro's return_value moves from an lvalue operand.
        co_return QList<StorageFileDto>(*library);
    }
    DemoGenerationRepository demo;
};

// The open-file dialog as the test answers it.
class FakePicker : public ComposerFilePicker {
public:
    // Taken from the front, one for each pickFile(). An entry without a value is a dialog the user
    // cancelled; a dialog opened with no answer queued counts as cancelled too.
    std::deque<std::optional<QString>> answers;
    // The readable files by path. A path that is answered but not entered here stands for a file
    // that cannot be read, as readFile() then returns nothing.
    QHash<QString, QByteArray> files;
    QStringList groups;
    // While set, pickFile() stays open on it and takes its answer only afterwards. The group is
    // noted before the wait, so it can be checked while the dialog is still open.
    std::shared_ptr<AsyncEvent> hold;

    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return std::nullopt; }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString group, QStringList) override {
        groups << group;
        if (hold) co_await hold->wait();
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::optional<QByteArray> readFile(const QString& path) override {
        if (!files.contains(path)) return std::nullopt;
        return files.value(path);
    }
};

// Builds a library entry. Without a name the file is called after its id, so the entry "a1"
// becomes "a1.bin"; the id is read back from f.id because the parameter has already been moved
// from.
StorageFileDto libraryFile(QString id, QString type, QString url, QString name = {}) {
    StorageFileDto f;
    f.id = std::move(id);
    f.fileType = std::move(type);
    f.fileUrl = std::move(url);
    f.fileName = name.isEmpty() ? f.id + QStringLiteral(".bin") : std::move(name);
    return f;
}

// Whether `a` and `b` differ by more than `by` in any channel.
bool differs(QRgb a, QRgb b, int by) {
    // The limit itself still counts as equal: with `by` at 12, a channel 12 apart passes and one
    // 13 apart differs. Alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) > by || std::abs(qGreen(a) - qGreen(b)) > by ||
           std::abs(qBlue(a) - qBlue(b)) > by;
}

// The first row of each run of rows holding ink (a pixel unlike the top left one).
QList<int> inkRowStarts(const QImage& image) {
    // The top left pixel has to be background, or the whole result is turned round. The limit of
    // 60 leaves out pixels close to the ground, such as the faint edges of antialiased glyphs,
    // which would otherwise move the start of a line.
    const QRgb ground = image.pixel(0, 0);
    QList<int> starts;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = differs(image.pixel(x, y), ground, 60);
        // A row is noted only on the change from blank to ink. With ink in rows 5 to 18 and 31 to
        // 44 the result is 5 and 31; lines of text that touched without a blank row between them
        // would count as one.
        if (ink && !inside) starts << y;
        inside = ink;
    }
    return starts;
}

// The columns between the first and the last holding ink.
int inkWidth(const QImage& image) {
    // Gaps between inked columns are part of the width: with ink in columns 3 to 20 and 27 to 60
    // the answer is 60 - 3 + 1 = 58. An image without ink gives 0.
    const QRgb ground = image.pixel(0, 0);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (differs(image.pixel(x, y), ground, 60)) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles the column, so the rest of its rows need no look.
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// A page in a shown window together with the scripted parts it works with. The constructor leaves
// it settled; tests then act through type(), pick(), send() and chooseMode(), which settle again,
// and read the outcome from page->editorState(), the widgets or the repository. Animations and
// timeouts do not advance in settle(): for those a test moves `frames` or `timers` itself.
struct Scene {
    explicit Scene(GenerationKind kind = GenerationKind::image, QSize size = QSize(1280, 800)) {
        repository = std::make_shared<RecordingRepository>();
        controller = std::make_unique<GenerationController>(repository);
        files.platform->openSucceeds = true;
        window.resize(size);
        page = new GenerationWorkspace(
            kind, controller.get(), files.service.get(), [] {}, true, &window);
        // The page must have the scripted picker before a tile is clicked, or the click would not
        // reach the answers queued here.
        page->setFilePicker(picker);
        page->resize(size);
        window.show();
        settle();
    }
    // The page goes first, while the controller, the file service and the window it was built with
    // still exist. A test that deletes the page itself sets the pointer to null, since deleting
    // null does nothing and deleting the page twice would be undefined.
    ~Scene() { delete page; }

    void settle() {
        // Several rounds, because handling an event or flushing a view can post new events or
        // request a deletion. processEvents() leaves deleteLater() requests made at this loop
        // level alone, so they are sent by hand; without that a replaced widget would still be
        // found by findChild().
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ViewSync::flushAll();
        }
    }
    void type(const QString& text) {
        // Replaces the whole prompt and sends no key events. Cases about Enter and Shift+Enter
        // press keys on the field instead.
        composer()->promptField()->setPlainText(text);
        settle();
    }
    // Asked of the page at each call, so it may not be used once a test has deleted the page.
    GenerationComposer* composer() const { return page->composer(); }
    // Searches from the window, not from the page, as the warning toast and its shadow are
    // children of the window. With the name left out, the first child of type W is returned.
    template <class W = QWidget>
    W* find(const QString& name = {}) const {
        return window.findChild<W*>(name);
    }
    // The library dialog opened last (one that closed may wait for its deletion).
    MaterialLibraryDialog* libraryDialog() const {
        const auto dialogs = window.findChildren<MaterialLibraryDialog*>();
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            // A dialog that is closing or has handed over its pick can still be a child of the
            // window. Without this check a case that opens the library twice might get the first
            // dialog again and click a tile that no longer leads anywhere.
            DialogRoute* route = DialogRoute::of(*it);
            if (route && !route->isClosing() && !(*it)->picked()) return *it;
        }
        return nullptr;
    }
    QString warning() const {
        // No toast reads as an empty text, so comparing with an empty string checks that no
        // warning is up.
        GenerationWarningToast* toast = page->warningToast();
        return toast ? toast->message() : QString();
    }
    void send() {
        // Calls the page's start directly and not through the send button. The button does not
        // react while the prompt is blank, and the refused starts with their warnings could not be
        // reached through it.
        page->startGeneration();
        settle();
    }
    // Picks `path` for the tile `key`.
    void pick(const QString& key, const QString& path, QByteArray bytes = pngBytes({4, 4})) {
        // The answer and the bytes have to be in place before the click, because the click opens
        // the picker and the picker looks at once for both.
        picker->answers.push_back(path);
        picker->files.insert(path, bytes);
        GenerationUploadTile* tile = composer()->tile(key);
        QVERIFY(tile);
        // A disabled box ignores click(). Checking it here makes a locked tile fail at this point,
        // and not later as a slot that stayed empty for no visible reason.
        QVERIFY(tile->box()->isEnabled());
        tile->box()->click();
        settle();
    }
    void chooseMode(const QString& mode) {
        page->selectVideoMode(mode);
        settle();
    }

    // Members are built in this order and destroyed in reverse. The timers, the frame clock and
    // the motion preference come first, so they are in place before the constructor builds the
    // page and are still there when the page and the window go.
    ManualTimerSource timers;
    ManualFrameClock frames;
    FakeMotionPreference motion;
    FileFixture files;
    std::shared_ptr<RecordingRepository> repository;
    // Shares the repository with the test, which can therefore change its flags and read its
    // records while the controller works with it.
    std::unique_ptr<GenerationController> controller;
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    QWidget window;
    // Owned by the window as its child, but deleted by the destructor before that; null after a
    // test has deleted the page.
    GenerationWorkspace* page = nullptr;
};

// Every recorder a page makes is a scripted one for as long as this lives.
struct ScriptedMicrophone {
    // The members are initialised before this body runs, so `saved` holds the former factory by
    // the time it is replaced. The new factory captures its own share of the control: recorders
    // made by one page, one after the other, report to the same object that the test reads.
    ScriptedMicrophone() : saved(voiceRecorderFactory()) {
        voiceRecorderFactory() = [c = control] { return std::make_unique<FakeVoiceRecorder>(c); };
    }
    // Cases create this before their Scene, so it is destroyed after it: the page finds the
    // scripted factory from its first moment, and the former factory returns only once the page is
    // gone.
    ~ScriptedMicrophone() { voiceRecorderFactory() = saved; }
    std::shared_ptr<FakeVoiceRecorder::Control> control =
        std::make_shared<FakeVoiceRecorder::Control>();
    VoiceRecorderFactory saved;
};

// A missing value shows as "-" and an empty one as nothing, so the joined request texts of
// startChecks tell the two apart.
QString show(const std::optional<QByteArray>& b) { return b ? QString::fromLatin1(*b) : "-"; }
QString show(const std::optional<QString>& s) { return s ? *s : QStringLiteral("-"); }

// The standard curve, cubic Bezier (0.2, 0) (0, 1), at x: its parameter found by bisection.
double standardCurveAt(double x) {
    // One coordinate of a curve from 0 to 1 whose two control points have the coordinates a and b.
    // The x values are 0.2 and 0, the y values 0 and 1.
    const auto bezier = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0;
    double hi = 1;
    // x grows steadily with the parameter, so halving the interval closes in on the one parameter
    // that belongs to x; 60 halvings exhaust the precision of a double. For x = 0.2 it finds t =
    // 0.5, since 0.6 · 0.25 · 0.5 + 0.125 = 0.2, and y there is 0.375 + 0.125 = 0.5.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.2, 0.0, mid) < x ? lo : hi) = mid;
    }
    return bezier(0.0, 1.0, (lo + hi) / 2);
}

}  // namespace

// Lets a QVariant carry the phase, which the test data columns of that type rely on. The macro
// specialises a global template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(GenerationPhase)

class TestGenerationWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row as well as before each test without rows, and skips
    // the row if a check in it fails.
    void init() {
        // The loader is shared by the whole process: a picture left in its cache by an earlier
        // case would spare a request and upset the case that counts them.
        PictureLoader::shared().clearCache();
        // A theme change left running by a test would tint the next one's pictures.
        QVERIFY(!AppThemeState::instance().isChanging());
        // Pixel and colour checks expect the light theme unless they set another. A case that goes
        // dark has to switch back itself, or it is the next one that fails here.
        QVERIFY(!AppThemeState::instance().isDark());
    }

    // ---- the start checks ----

    void startChecks_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("setup");  // first, last, clip, libraryImage, libraryClip
        QTest::addColumn<QString>("warning");
        // Twelve fields joined by a bar: prompt, ratio, quality, seconds, sound, mode, picture
        // bytes, picture address, last frame bytes, clip bytes, clip name, clip address. Empty
        // when the start must be refused. Picked pictures hold "P" and picked clips "V", so the
        // place of the letter shows which slot the bytes went to.
        QTest::addColumn<QString>("request");  // what start received

        QTest::newRow("image empty") << false << "首尾帧"
                                     << "   " << QStringList() << "请先输入图片提示词"
                                     << "";
        // An ideographic space followed by a plain one: both count as blank, so this is an empty
        // prompt.
        QTest::newRow("video empty") << true << "首尾帧"
                                     << "\u3000 " << QStringList() << "请先输入视频提示词"
                                     << "";
        // The prompt is sent without the blanks around it. The quality goes out as 1K although the
        // panel shows no quality chip selected before the user picks one.
        QTest::newRow("image plain") << false << "首尾帧"
                                     << "  一只猫 " << QStringList() << ""
                                     << "一只猫|1:1|1K|4|1|first_last_frame|-|-|-|-|-|-";
        QTest::newRow("image picture") << false << "首尾帧"
                                       << "猫" << QStringList{"first"} << ""
                                       << "猫|1:1|1K|4|1|first_last_frame|P|-|-|-|-|-";
        // A last frame does not make up for a missing first one; in this mode the opening picture
        // is what a start depends on.
        QTest::newRow("video no first frame") << true << "首尾帧"
                                              << "海" << QStringList{"last"} << "请上传开头画面"
                                              << "";
        QTest::newRow("video first frame") << true << "首尾帧"
                                           << "海" << QStringList{"first", "last"} << ""
                                           << "海|16:9|普清480p|4|1|first_last_frame|P|-|P|-|-|-";
        // The opening picture may come from the library. Its address is then sent and the bytes
        // stay empty.
        QTest::newRow("video library first frame")
            << true << "首尾帧"
            << "海" << QStringList{"libraryImage"} << ""
            << "海|16:9|普清480p|4|1|first_last_frame|-|https://cdn.example/a.png|-|-|-|-";
        QTest::newRow("reference nothing") << true << "参考图"
                                           << "海" << QStringList() << "请上传参考图片或参考视频"
                                           << "";
        // In the reference mode a clip is enough without any picture. One from the library brings
        // its name and its address, but no bytes.
        QTest::newRow("reference library clip only")
            << true << "参考图"
            << "海" << QStringList{"libraryClip"} << ""
            << "海|16:9|普清480p|4|1|reference|-|-|-|-|c.mp4|https://cdn.example/c.mp4";
        // A clip from the disk brings its bytes and the last part of its path as its name, and has
        // no address.
        QTest::newRow("reference picked clip")
            << true << "参考图"
            << "海" << QStringList{"clip"} << ""
            << "海|16:9|普清480p|4|1|reference|-|-|-|V|clip.mp4|-";
    }
    void startChecks() {
        QFETCH(bool, video);
        QFETCH(QString, mode);
        QFETCH(QString, prompt);
        QFETCH(QStringList, setup);
        QFETCH(QString, warning);
        QFETCH(QString, request);
        Scene s(video ? GenerationKind::video : GenerationKind::image);
        // Has to come before the slots are filled: the clip tile exists only in "参考图", and a
        // change of mode drops the slot of the mode that is left. The page starts in "首尾帧", so
        // that mode needs no switch.
        if (mode != u"首尾帧") s.chooseMode(mode);
        if (setup.contains("libraryImage")) {
            s.repository->library = QList<StorageFileDto>{
                libraryFile("9", "image", "https://cdn.example/a.png", "a.png")};
        }
        if (setup.contains("libraryClip")) {
            s.repository->library = QList<StorageFileDto>{
                libraryFile("8", "video", "https://cdn.example/c.mp4", "c.mp4")};
        }
        if (s.repository->library) {
            // The library dialog answers with its one file.
            const QString id = s.repository->library->first().id;
            // Spawned and not awaited, because the task ends only when the dialog is answered, and
            // the answer is the click further down.
            spawn(s.page->manageMaterials());
            s.settle();
            auto* dialog = s.libraryDialog();
            QVERIFY(dialog);
            // The dialog opens on the pictures; the clip has no tile until the type is switched to
            // the videos.
            if (setup.contains("libraryClip")) dialog->typeChoice()->setCurrentIndex(1);
            // The list arrives from a task, so the tile may take a few turns of the event loop to
            // appear.
            QTRY_VERIFY(dialog->tile(id));
            dialog->tile(id)->click();
            // Runs the dialog's closing to its end, so that nothing of it lies over the page in
            // the steps that follow.
            s.frames.run(400);
            s.settle();
        }
        // The two pages name the tile of the first picture differently; the last frame and the
        // clip exist on the video page only.
        const QString firstKey =
            video ? "generation-video-reference-image" : "generation-reference-upload";
        if (setup.contains("first")) s.pick(firstKey, "C:\\pics\\first.jpg", "P");
        if (setup.contains("last")) s.pick("generation-video-last-frame", "/home/u/last.png", "P");
        if (setup.contains("clip")) s.pick("generation-video-reference-video", "/v/clip.mp4", "V");
        s.type(prompt);
        s.send();
        QCOMPARE(s.warning(), warning);
        if (request.isEmpty()) {
            // The refusal has to happen in the page: a request that reached the repository would
            // be on this list even if the job had failed afterwards.
            QVERIFY(s.repository->requests.isEmpty());
            // Nothing was cleared by a refused start.
            QCOMPARE(s.composer()->promptText(), prompt);
            return;
        }
        QCOMPARE(s.repository->requests.size(), 1);
        const GenerationRequest& r = s.repository->requests.first().second;
        // Joined into one text, so that a single comparison covers the whole request and a failure
        // prints each field beside the expected one. The sound flag turns into 1 or 0.
        const QString got = QStringList{r.prompt,
                                        r.ratio,
                                        r.quality,
                                        QString::number(r.durationSeconds),
                                        QString::number(r.generateAudio),
                                        r.mode,
                                        show(r.referenceImageBytes),
                                        show(r.referenceImageUrl),
                                        show(r.lastFrameBytes),
                                        show(r.referenceVideoBytes),
                                        show(r.referenceVideoName),
                                        show(r.referenceVideoUrl)}
                                .join(u'|');
        QCOMPARE(got, request);
        // The start clears the prompt and every slot; the settings stay.
        QCOMPARE(s.composer()->promptText(), QString());
        // A slot left filled would quietly travel with the next job. The mode is checked apart
        // from this, as a start must not reset it.
        const GenerationComposerState& e = s.page->editorState();
        QVERIFY(!e.referenceImageBytes && !e.referenceImageUrl && !e.lastFrameImageBytes &&
                !e.referenceVideoBytes && !e.referenceVideoUrl && !e.referenceVideoName);
        QCOMPARE(e.videoMode, mode);
        QVERIFY(!e.settingsOpen);
    }

    void enterStartsAndPicksKeepNames() {
        Scene s;
        // The name is what follows the last backslash here, although startChecks also picks paths
        // with forward slashes. Both kinds have to be cut whatever system the test runs on.
        s.pick("generation-reference-upload", "C:\\Users\\me\\猫.png");
        QCOMPARE(s.page->editorState().referenceImageName, std::optional<QString>("猫.png"));
        s.type("一只猫");
        // A real key press on the field, where Scene::send() would go past the key handling this
        // case is about.
        QTest::keyClick(s.composer()->promptField(), Qt::Key_Return);
        s.settle();
        QCOMPARE(s.repository->requests.size(), 1);
        // Shift+Enter breaks the line instead.
        s.type("两只猫");
        QTest::keyClick(s.composer()->promptField(), Qt::Key_Return, Qt::ShiftModifier);
        s.settle();
        QCOMPARE(s.repository->requests.size(), 1);
    }

    // ---- slots ----

    void slotRules() {
        // The reference picture comes either from the disk as bytes or from the library as an
        // address. Setting one clears the other, or a request could carry two different pictures
        // for a single slot.
        Scene s(GenerationKind::video);
        s.repository->library =
            QList<StorageFileDto>{libraryFile("1", "image", "https://cdn.example/a.png", "a.png"),
                                  libraryFile("2", "video", "https://cdn.example/c.mp4", "c.mp4")};
        // Goes through the real dialog from opening to closing, as the user does. The library
        // stays the same throughout, so it can be called again for the same file.
        const auto chooseFromLibrary = [&](const QString& id) {
            spawn(s.page->manageMaterials());
            s.settle();
            auto* dialog = s.libraryDialog();
            QVERIFY(dialog);
            // File 2 is the clip, which is listed under the videos; the dialog opens on the
            // pictures each time.
            if (id == u"2") dialog->typeChoice()->setCurrentIndex(1);
            QTRY_VERIFY(dialog->tile(id));
            dialog->tile(id)->click();
            s.frames.run(400);
            s.settle();
        };
        // A picked picture after a library one drops the library address, and the reverse.
        chooseFromLibrary("1");
        QCOMPARE(s.page->editorState().referenceImageUrl,
                 std::optional<QString>("https://cdn.example/a.png"));
        s.pick("generation-video-reference-image", "/p/b.png");
        QVERIFY(!s.page->editorState().referenceImageUrl);
        QVERIFY(s.page->editorState().referenceImageBytes);
        chooseFromLibrary("1");
        QVERIFY(!s.page->editorState().referenceImageBytes);
        // The name belongs to the picture as well: after the second library choice it is a.png
        // again, not the b.png picked in between.
        QCOMPARE(s.page->editorState().referenceImageName, std::optional<QString>("a.png"));

        // "参考图" and back loses the last frame; the first picture stays.
        s.pick("generation-video-last-frame", "/p/last.png");
        s.chooseMode("参考图");
        QVERIFY(!s.page->editorState().lastFrameImageBytes);
        // The mode decides which second tile is on the page: the clip in "参考图", the last frame in
        // "首尾帧". With its tile gone, a slot that kept its value could no longer be seen or removed
        // by the user.
        QVERIFY(s.composer()->tile("generation-video-reference-video"));
        QVERIFY(!s.composer()->tile("generation-video-last-frame"));
        s.pick("generation-video-reference-video", "/v/x.mp4", "V");
        s.chooseMode("首尾帧");
        QVERIFY(!s.page->editorState().referenceVideoBytes);
        QVERIFY(!s.page->editorState().referenceVideoName);
        // The picture taken from the library has lasted through both switches, as both modes have
        // a tile for it.
        QVERIFY(s.page->editorState().referenceImageUrl);

        // A library clip switches to "参考图" and keeps the last frame for the way back.
        s.pick("generation-video-last-frame", "/p/last.png");
        // This path differs from the mode choice above, which drops the last frame at once. Here
        // the user asked for a clip and not for another mode, so the picture waits in the state
        // although its tile is hidden.
        chooseFromLibrary("2");
        QCOMPARE(s.page->editorState().videoMode, QStringLiteral("参考图"));
        QCOMPARE(s.page->editorState().referenceVideoUrl,
                 std::optional<QString>("https://cdn.example/c.mp4"));
        QVERIFY(s.page->editorState().lastFrameImageBytes);
        // A clip tile never shows a preview, only its icon with a remove badge.
        GenerationUploadTile* clip = s.composer()->tile("generation-video-reference-video");
        QVERIFY(clip->hasContent());
        QVERIFY(!clip->showsPicture());
        QVERIFY(clip->removeBadge()->isVisible());
        // Removing works on a clip that has only an address, just as it does on one picked as
        // bytes.
        clip->removeBadge()->click();
        s.settle();
        QVERIFY(!s.page->editorState().referenceVideoUrl);
    }

    void cancelledOrLatePicksChangeNothing() {
        Scene s;
        // The user closes the file dialog without choosing.
        s.picker->answers.push_back(std::nullopt);
        s.composer()->tile("generation-reference-upload")->box()->click();
        s.settle();
        QVERIFY(!s.page->editorState().referenceImageBytes);
        // An unreadable file leaves the slot as it was.
        s.picker->answers.push_back(QStringLiteral("/gone.png"));
        s.composer()->tile("generation-reference-upload")->box()->click();
        s.settle();
        QVERIFY(!s.page->editorState().referenceImageBytes);
        // A dialog that answers after the page is gone touches nothing.
        s.picker->hold = std::make_shared<AsyncEvent>();
        s.picker->answers.push_back(QStringLiteral("/late.png"));
        s.picker->files.insert("/late.png", pngBytes({4, 4}));
        s.composer()->tile("generation-reference-upload")->box()->click();
        s.settle();
        // The page dies while its pick is still waiting; the picker lives on through the Scene's
        // own share. Once the event is set, the suspended pick resumes without a page, and the
        // case passes if it touches nothing that has gone.
        delete s.page;
        // Keeps the Scene's destructor from deleting the page a second time.
        s.page = nullptr;
        s.picker->hold->set();
        s.settle();
    }

    // ---- while generating ----

    void controlsWhileGenerating() {
        // Declared before the Scene so that the page gets the scripted recorder and not a real
        // microphone.
        ScriptedMicrophone mic;
        Scene s(GenerationKind::video);
        s.pick("generation-video-reference-image", "/p/a.png");
        // A recording started before the job stays controllable.
        spawn(s.page->voice().startVoice());
        s.settle();
        QVERIFY(s.page->voice().isRecording());
        s.type("海浪");
        s.send();
        QCOMPARE(s.page->shownForm(), QStringLiteral("progress"));
        GenerationComposer* c = s.composer();
        // Read-only rather than disabled, while the buttons that would change the job's settings
        // are switched off.
        QVERIFY(c->promptField()->isReadOnly());
        QVERIFY(!c->modeChip()->isEnabled());
        QVERIFY(!c->settingsButton()->isEnabled());
        QVERIFY(!c->polishButton()->isEnabled());
        QVERIFY(!c->sendButton()->isInteractive());
        // A running recording must still have a way to end. If the job locked these two as well,
        // the microphone would stay on until the job was over.
        QVERIFY(c->cancelRecordButton()->isEnabled());
        QVERIFY(c->confirmRecordButton()->isEnabled());
        // Drawn at 45 % once the fade is over.
        s.frames.run(200);
        QCOMPARE(c->settingsButton()->contentOpacity(), 0.45);
        // Tiles cannot pick, their remove badges still work.
        GenerationUploadTile* first = c->tile("generation-video-reference-image");
        QVERIFY(!first->box()->isEnabled());
        QVERIFY(!c->tile("generation-video-last-frame")->box()->isEnabled());
        // With the recording gone the voice button falls under the same lock as the others: no new
        // recording starts during a job.
        spawn(s.page->voice().cancelVoice());
        s.settle();
        QVERIFY(!c->voiceButton()->isEnabled());
    }

    void foregroundRunEndsInResult() {
        Scene s;
        s.type("咖啡");
        s.send();
        QCOMPARE(s.page->shownForm(), QStringLiteral("progress"));
        QCOMPARE(s.page->foregroundNotice()->text(), QStringLiteral("正在为您生成图片..."));
        QVERIFY(!s.page->hero());
        // The demonstration run: 700 ms queued, then eight steps of 260 ms.
        s.timers.advance(700 + 8 * 260);
        s.settle();
        QCOMPARE(s.page->shownForm(), QStringLiteral("result"));
        GenerationJobView* view = s.page->jobView();
        QCOMPARE(view->frame()->shownState(), QStringLiteral("completed"));
        QVERIFY(view->frame()->downloadButton()->isVisibleTo(view));
        // A finished picture opens 117 px down.
        QCOMPARE(view->scrollController()->initialScrollOffset(), 117.0);
        // Back to the editor: the hero, the settings kept.
        s.controller->showEditor(GenerationKind::image);
        s.settle();
        QCOMPARE(s.page->shownForm(), QStringLiteral("editor"));
        QVERIFY(s.page->hero());
    }

    // A hundred progress reports of the running job make no widget and repaint nothing but the
    // progress notice; the job's end then shows its result.
    void progressReportsRepaintOnlyTheProgress_data() {
        QTest::addColumn<bool>("video");
        QTest::newRow("image") << false;
        QTest::newRow("video") << true;
    }
    void progressReportsRepaintOnlyTheProgress() {
        QFETCH(bool, video);
        Scene s(video ? GenerationKind::video : GenerationKind::image);
        // Keeps the demonstration from reporting on its own timers; the counts below would
        // otherwise include its reports.
        s.repository->holdRuns = true;
        if (video) s.pick("generation-video-reference-image", "/p/a.png");
        s.type("咖啡");
        s.send();
        QVERIFY(s.repository->heldReport);
        GenerationUpdate running;
        // The change from queued to generating may change more on the page than a progress value
        // does, so it is reported and settled before anything is counted.
        running.phase = GenerationPhase::generating;
        s.repository->heldReport(running);
        s.settle();
        QCOMPARE(s.page->shownForm(), QStringLiteral("progress"));
        GenerationProgressNotice* notice = s.page->foregroundNotice();
        QVERIFY(notice);

        // A blinking text cursor repaints its field: no field has the focus.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        // Starts counting here, after the page has settled in its progress form, so that building
        // that form is not counted.
        ViewProbe probe(&s.window);
        // Shows that the reports did arrive. Without this count, a page that dropped them would
        // pass the check for few repaints just as well.
        QSignalSpy rows(s.controller.get(), &GenerationController::jobChanged);
        for (int i = 1; i <= 100; ++i) {
            GenerationUpdate update;
            // From about 0.0099 to 0.9901: a hundred different values, none of which reaches 1.
            update.progress = i / 101.0;
            s.repository->heldReport(update);
            s.settle();
        }
        QCOMPARE(rows.count(), 100);
        QCOMPARE(probe.created(), 0);
        // paintedBesides() lists the other widgets that were drawn, so a failure names them in its
        // message.
        QCOMPARE(probe.paintedBesides({notice}).join(u' '), QString());
        // The same object as before: a notice replaced by an equal one would begin its pulse and
        // its count again.
        QCOMPARE(s.page->foregroundNotice(), notice);

        GenerationUpdate done;
        done.phase = GenerationPhase::completed;
        done.mediaAsset = QStringLiteral("assets/images/original/image_bg.png");
        s.repository->heldReport(done);
        s.settle();
        QCOMPARE(s.page->shownForm(), QStringLiteral("result"));
    }

    // The composer's shadow lies just under it, around its box, through the panel's growth.
    void composerShadowFollows() {
        Scene s(GenerationKind::video);
        s.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* shadow = s.find<QWidget>(QStringLiteral("generation-composer-shadow"));
        QVERIFY(shadow);
        GenerationComposer* c = s.composer();
        // The shadow reaches 8 px past the sides, 6 above and 12 below. A composer of 800 x 166 at
        // (100, 400) needs a shadow of 816 x 184 at (92, 394).
        const auto check = [&] {
            QCOMPARE(shadow->geometry(), c->geometry().marginsAdded(QMargins(8, 6, 8, 12)));
            QCOMPARE(shadow->isVisible(), c->isVisible());
            const QObjectList siblings = c->parentWidget()->children();
            // Siblings are painted in the order of this list, so the place directly before the
            // composer is the one just under it, with no other widget in between.
            QCOMPARE(siblings.indexOf(shadow) + 1, siblings.indexOf(c));
        };
        check();
        // The shadow is larger than the composer and would otherwise swallow clicks meant for the
        // page around it.
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        const int collapsed = c->height();
        c->settingsButton()->click();
        s.settle();
        // Half of the 160 ms the composer takes to grow. The shadow has to keep up during the
        // movement and not merely jump to the end position.
        s.frames.run(80);
        check();  // midway
        s.frames.run(200);
        QVERIFY(c->height() > collapsed);
        check();
    }

    void sendPictureAndChips() {
        Scene s(GenerationKind::video);
        QCOMPARE(s.composer()->sendPicture(), QStringLiteral("send_disable"));
        QVERIFY(!s.composer()->sendButton()->isInteractive());
        // A blank and an ideographic space do not make a prompt, the same rule as in the start
        // checks.
        s.type(" \u3000");
        QCOMPARE(s.composer()->sendPicture(), QStringLiteral("send_disable"));
        s.type("海");
        QCOMPARE(s.composer()->sendPicture(), QStringLiteral("send"));
        QVERIFY(s.composer()->sendButton()->isInteractive());
        // The shared send face, so that it reads on the dark composer too.
        auto* face = dynamic_cast<SendFace*>(s.composer()->sendButton()->child());
        QVERIFY(face && face->active());

        s.composer()->settingsButton()->click();
        s.settle();
        // Longer than the 160 ms growth, so the panel has its final size before its chips are read
        // and clicked.
        s.frames.run(200);
        GenerationSettingsPanel* panel = s.composer()->settingsPanel();
        QVERIFY(panel->isVisible());
        QStringList durations;
        // Twelve chips, one for each whole second from 4 to 15.
        for (int i = 4; i <= 15; ++i) {
            KitChoiceChip* chip = panel->chip(QString::number(i) + u's');
            QVERIFY2(chip, qPrintable(QString::number(i)));
            durations << chip->text();
        }
        QCOMPARE(durations.first(), QStringLiteral("4s"));
        QCOMPARE(durations.last(), QStringLiteral("15s"));
        QVERIFY(panel->chip("4s")->isChecked());
        // Exactly one duration can be chosen: the new chip goes on and the former goes off, and
        // the state holds the number without its unit.
        panel->chip("15s")->click();
        s.settle();
        QCOMPARE(s.page->editorState().durationSeconds, 15);
        QVERIFY(panel->chip("15s")->isChecked());
        QVERIFY(!panel->chip("4s")->isChecked());
        QCOMPARE(panel->chip("高清1080p")->sizeHint().width(), 96);
        QCOMPARE(panel->chip("4s")->sizeHint(), QSize(43, 36));
        // The sound row flips the switch wherever it is clicked.
        QVERIFY(panel->audioSwitch()->isChecked());
        auto* row = panel->findChild<QWidget*>("generation-audio-row");
        // Five pixels from the row's left edge, on the label and away from the switch itself. The
        // row passes the click on, so the whole of it is a target.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, row->height() / 2));
        s.settle();
        QVERIFY(!s.page->editorState().generateAudio);
        QVERIFY(!panel->audioSwitch()->isChecked());
        // Closing the panel keeps the prompt.
        panel->findChild<KitIconButton*>("generation-settings-close")->click();
        s.settle();
        QVERIFY(!s.page->editorState().settingsOpen);
        QCOMPARE(s.composer()->promptText(), QStringLiteral("海"));
    }

    void imageQualityStartsUnselected() {
        Scene s;
        s.composer()->settingsButton()->click();
        s.settle();
        GenerationSettingsPanel* panel = s.composer()->settingsPanel();
        // No chip is marked, yet a start sends 1K, as the rows of startChecks show. Marking one
        // here would suggest a choice that the user has not made.
        QVERIFY(!panel->chip("标准")->isChecked());
        QVERIFY(!panel->chip("高清")->isChecked());
        QVERIFY(panel->chip("1:1")->isChecked());
        // chip() gives null for a label the panel does not have, and audioSwitch() does the same
        // on the image page, so these check that the controls are absent and not merely hidden.
        QVERIFY(!panel->chip("4s"));  // no duration on the image page
        QVERIFY(!panel->audioSwitch());
        panel->chip("高清")->click();
        s.settle();
        QCOMPARE(s.page->editorState().quality, QStringLiteral("高清"));
        QVERIFY(panel->chip("高清")->isChecked());
        // The composer grows to the panel and the toolbar strip over 160 ms.
        QCOMPARE(s.composer()->targetHeight(), GenerationSettingsPanel::imageHeight + 53);
        s.frames.run(200);
        QCOMPARE(s.composer()->currentHeight(), GenerationSettingsPanel::imageHeight + 53);
        s.composer()->settingsButton()->click();
        s.settle();
        s.frames.run(200);
        QCOMPARE(s.composer()->currentHeight(), 166);
    }

    // Every control of the video panel stays inside it at the widths a window allows; the
    // duration chips wrap 8 px apart both ways.
    void videoPanelKeepsItsControls_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("560") << 560;
        QTest::newRow("430") << 430;
        QTest::newRow("390") << 390;
    }
    void videoPanelKeepsItsControls() {
        QFETCH(int, width);
        // The panel stands alone in a bare host, so its width is exactly that of the row and not
        // what a page would leave for it.
        QWidget host;
        auto* panel = new GenerationSettingsPanel(true, &host);
        panel->resize(width, GenerationSettingsPanel::videoHeight);
        host.resize(panel->size());
        host.show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCOMPARE(panel->width(), width);
        // QRect::right() is the last column inside the rectangle, hence the strict comparison: in
        // a panel 390 wide a control may end at column 389. The position is mapped because the
        // controls lie in nested widgets.
        const auto inside = [panel](QWidget* w) {
            const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
            return r.left() >= 0 && r.right() < panel->width();
        };
        QStringList names{"generation-settings-close", "manage-materials-button",
                          "generation-audio-switch"};
        for (const QString& name : names) {
            auto* w = panel->findChild<QWidget*>(name);
            QVERIFY2(w, qPrintable(name));
            QVERIFY2(w->isVisibleTo(panel), qPrintable(name));
            QVERIFY2(inside(w), qPrintable(name));
        }
        QList<QRect> chips;
        for (int i = 4; i <= 15; ++i) {
            KitChoiceChip* chip = panel->chip(QString::number(i) + u's');
            QVERIFY(chip);
            QVERIFY2(inside(chip), qPrintable(chip->text()));
            chips << QRect(chip->mapTo(panel, QPoint(0, 0)), chip->size());
        }
        // The neighbours are compared in pairs. Both right() and bottom() are inclusive, so one
        // more is taken off: a chip in columns 0 to 42 followed by one at 51 leaves 51 - 42 - 1 =
        // 8 px. A chip on a new row has to start under the first one.
        for (qsizetype i = 1; i < chips.size(); ++i) {
            const QRect a = chips.at(i - 1);
            const QRect b = chips.at(i);
            if (b.top() == a.top()) {
                QCOMPARE(b.left() - a.right() - 1, 8);
            } else {
                QCOMPARE(b.top() - a.bottom() - 1, 8);
                QCOMPARE(b.left(), chips.first().left());
            }
        }
        // The public materials scroll inside the panel rather than widen it.
        auto* list = panel->findChild<QWidget*>("generation-public-materials");
        QVERIFY(list);
        QVERIFY(inside(list));
    }

    void settingsPanelFitsTheWindow_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("panelHeight");
        // Here the page has room for the panel at its full height; the row for the smaller video
        // window below is the one where it is cut and has to scroll.
        QTest::newRow("video 1280x800")
            << true << QSize(1280, 800) << GenerationSettingsPanel::videoHeight;
        QTest::newRow("image 800x600")
            << false << QSize(800, 600) << GenerationSettingsPanel::imageHeight;
        // 600 less the header, the composer's 28 px below and 12 px above, the toolbar strip.
        QTest::newRow("video 800x600")
            << true << QSize(800, 600)
            << 600 - WorkspaceHeader::headerHeight - 28 - 12 - GenerationComposer::toolbarStrip;
    }
    void settingsPanelFitsTheWindow() {
        QFETCH(bool, video);
        QFETCH(QSize, size);
        QFETCH(int, panelHeight);
        Scene s(video ? GenerationKind::video : GenerationKind::image, size);
        s.composer()->settingsButton()->click();
        s.settle();
        s.frames.run(600);
        s.settle();
        auto* panel = s.find<QWidget>(QStringLiteral("generation-settings-panel"));
        auto* close = s.find<QWidget>(QStringLiteral("generation-settings-close"));
        QVERIFY(panel && close && close->isVisible());
        QCOMPARE(panel->height(), panelHeight);
        // The close button shows below the header, inside the page.
        const QRect shown(close->mapTo(s.page, QPoint(0, 0)), close->size());
        QVERIFY2(shown.top() >= WorkspaceHeader::headerHeight && s.page->rect().contains(shown),
                 qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
        // Scrolled to its end, the panel shows its last control whole.
        auto* scroll = s.find<QAbstractScrollArea>(QStringLiteral("generation-settings-scroll"));
        QVERIFY(scroll);
        // At the end of the scroll range the last control must be whole. If the range were
        // computed from the full panel and not from the cut one, the end could not be reached.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        s.settle();
        // What stands last depends on the page: the public materials on the video page and the
        // last choice chip on the image page. The cast gives both branches the same type.
        QWidget* last = video ? s.find<QWidget>(QStringLiteral("generation-public-materials"))
                              : static_cast<QWidget*>(panel->findChildren<KitChoiceChip*>().last());
        QVERIFY(last);
        const QRect lastShown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        QVERIFY2(scroll->viewport()->rect().contains(lastShown),
                 qPrintable(QStringLiteral("%1 below %2")
                                .arg(lastShown.bottom())
                                .arg(scroll->viewport()->height())));
    }

    void modeMenu() {
        Scene s(GenerationKind::video);
        s.composer()->modeChip()->click();
        s.settle();
        KitMenu* menu = s.composer()->modeMenu();
        QVERIFY(menu);
        QCOMPARE(menu->items().size(), 2);
        // The second entry is "参考图". The state and the chip's label are both checked, as the
        // choice has to reach the page and come back to the composer.
        menu->items().at(1)->click();
        s.settle();
        QCOMPARE(s.page->editorState().videoMode, QStringLiteral("参考图"));
        QCOMPARE(s.composer()->modeChip()->text(), QStringLiteral("参考图"));
    }

    // A mode switch swaps the reference row over 160 ms: the old row fades and narrows from the
    // right while the new one, usable at once, fades and grows in. Without animations the row
    // swaps at once.
    void modeSwitchSwapsTheRow() {
        // Draws the row's children on a transparent picture without the row's background, so a
        // pixel with any alpha comes from a child. Parts cut away by a mask or not drawn at all
        // stay at alpha 0.
        const auto inked = [](QWidget* w, QRect area) {
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > 0) return true;
                }
            }
            return false;
        };
        // One pass with animations and one without, each on a page of its own.
        for (const bool still : {false, true}) {
            Scene s(GenerationKind::video);
            s.motion.disabled = still;
            // The first switch only prepares the state: it is run to its end, so that the swap
            // under test starts from a row at rest.
            s.chooseMode("参考图");
            s.frames.run(400);
            QVERIFY(!s.composer()->leavingUploadsRow());
            QWidget* before = s.composer()->uploadsRow();
            s.chooseMode("首尾帧");
            QWidget* row = s.composer()->uploadsRow();
            QVERIFY(row != before);
            QWidget* leaving = s.composer()->leavingUploadsRow();
            // Without animations no old row stays behind, and the new one carries no opacity
            // effect that nothing would ever remove.
            if (still) {
                QVERIFY(!leaving);
                QVERIFY(!row->graphicsEffect());
                continue;
            }
            QVERIFY(leaving);
            // The old row lies exactly where the new one is, so the exchange does not move the
            // rest of the composer.
            QCOMPARE(leaving->geometry(), row->geometry());
            // The help icon at the old row's right end, the tiles at its left.
            const QRect rightEnd(leaving->width() - 30, 0, 30, leaving->height());
            const QRect leftEnd(0, 0, 60, leaving->height());
            QVERIFY(inked(leaving, rightEnd));
            QCOMPARE(s.composer()->uploadsSwapProgress(), 0.0);
            // At progress 0 the new row cannot be seen yet but already takes clicks, so the user
            // need not wait for the animation.
            QVERIFY(s.composer()->tile("generation-video-last-frame")->box()->isEnabled());

            // 64 of the 160 ms: far enough for the right end to be cut away and too early for the
            // swap to be over.
            s.frames.run(64);
            const double t = s.composer()->uploadsSwapProgress();
            QVERIFY2(t > 0.2 && t < 1, qPrintable(QString::number(t)));
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
            QVERIFY(fade);
            QCOMPARE(fade->opacity(), t);
            // The visible part grows from the left and is rounded up to whole pixels: a row 333
            // wide at half way shows 167 columns. Fade and mask share one progress, so they cannot
            // drift apart.
            QCOMPARE(row->mask().boundingRect(),
                     QRect(0, 0, int(std::ceil(row->width() * t)), row->height()));
            QVERIFY(!inked(leaving, rightEnd));
            QVERIFY(inked(leaving, leftEnd));
            // A pick in the middle of the swap lands in the new row.
            s.pick("generation-video-last-frame", "/p/last.png");
            QVERIFY(s.page->editorState().lastFrameImageBytes);

            // More than is left of the 160 ms. The effect and the mask must both be taken off at
            // the end; an empty mask means that none is set.
            s.frames.run(200);
            QCOMPARE(s.composer()->uploadsSwapProgress(), 1.0);
            QVERIFY(!s.composer()->leavingUploadsRow());
            QVERIFY(!row->graphicsEffect());
            QVERIFY(row->mask().isEmpty());
        }
    }

    // Tab from the first control walks the video page in reading order (the reference tiles, the
    // prompt, the mode chip, the settings, polish and voice buttons, the send button), each
    // showing its focus, and comes back to the first; Enter or Space on the send button starts
    // the job.
    void keyboardWalk_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardWalk() {
        QFETCH(int, key);
        Scene s(GenerationKind::video);
        // States are then reached without running frames, so each step can read the focus at once.
        s.motion.disabled = true;
        s.window.activateWindow();
        // A widget only becomes QApplication::focusWidget() in an active window, so the walk
        // cannot begin before that.
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        // With a blank prompt the send button does not react; the text makes it a stop on the
        // walk.
        s.type("海浪");
        GenerationComposer* c = s.composer();
        const QList<QWidget*> walk = {c->tile("generation-video-reference-image")->box(),
                                      c->tile("generation-video-last-frame")->box(),
                                      c->promptField(),
                                      c->modeChip(),
                                      c->settingsButton(),
                                      c->polishButton(),
                                      c->voiceButton(),
                                      c->sendButton()};
        // The text field does not draw its own focus: the composer around it does. The other
        // controls are pressables that keep it in their own state.
        const auto showsFocus = [&](QWidget* w) {
            if (w == c->promptField()) return c->isFocused();
            auto* pressable = qobject_cast<KitPressable*>(w);
            return pressable && pressable->controlState().focused;
        };
        // The window gave its first control the focus unseen; the walk starts from the keyboard.
        if (QWidget* given = QApplication::focusWidget()) given->clearFocus();
        walk.first()->setFocus(Qt::TabFocusReason);
        // Nine steps for eight controls: the last index wraps to 8 % 8 = 0 and checks that Tab has
        // come back to the first tile. Tab is pressed after the first eight checks only.
        for (qsizetype i = 0; i <= walk.size(); ++i) {
            QWidget* expected = walk.at(i % walk.size());
            QWidget* at = QApplication::focusWidget();
            QVERIFY2(at == expected,
                     qPrintable(QStringLiteral("step %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(at ? at->objectName() : QStringLiteral("nothing"),
                                         expected->objectName())));
            QVERIFY2(showsFocus(at), qPrintable(at->objectName()));
            if (i < walk.size()) QTest::keyClick(at, Qt::Key_Tab);
        }
        // A video job needs its reference picture before the send starts it.
        s.pick("generation-video-reference-image", "/p/a.png");
        walk.last()->setFocus(Qt::TabFocusReason);
        // The key goes to the button itself and not through Scene::send(), which would start the
        // job whether or not the button listened.
        QTest::keyClick(walk.last(), Qt::Key(key));
        s.settle();
        QCOMPARE(s.page->shownForm(), QStringLiteral("progress"));
    }

    void compactToolbarWhileRecording() {
        ScriptedMicrophone mic;
        Scene s(GenerationKind::video, QSize(420, 700));
        // 420 wide leaves the composer under 400 px: the compact toolbar.
        QVERIFY(s.composer()->isCompact());
        QVERIFY(s.composer()->polishButton()->isVisible());
        spawn(s.page->voice().startVoice());
        s.settle();
        QVERIFY(s.page->voice().isRecording());
        // The mode, settings and polish controls give way to the recording's label and its cancel
        // button, which would not fit beside them at this width. The send button stays.
        QVERIFY(!s.composer()->modeChip()->isVisible());
        QVERIFY(!s.composer()->settingsButton()->isVisible());
        QVERIFY(!s.composer()->polishButton()->isVisible());
        QVERIFY(s.composer()->recordLabel()->isVisible());
        QVERIFY(s.composer()->cancelRecordButton()->isVisible());
        QVERIFY(s.composer()->sendButton()->isVisible());
        QCOMPARE(s.composer()->recordLabel()->text(), QStringLiteral("00:00"));
        // The label counts on the timer source, so five seconds pass in one step; the settle()
        // before reading lets the new text through.
        s.timers.advance(5000);
        s.settle();
        QCOMPARE(s.composer()->recordLabel()->text(), QStringLiteral("00:05"));
        spawn(s.page->voice().cancelVoice());
        s.settle();
        QVERIFY(s.composer()->polishButton()->isVisible());
    }

    // ---- the result views ----

    void progressTexts_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<GenerationPhase>("phase");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        // On the editor the wording for a running job is used even while it is queued: the
        // foreground flag takes precedence over the phase. 65 s show as 01:05, and the image text
        // has no time in it.
        QTest::newRow("fg video") << true << GenerationPhase::queued << true << 65
                                  << "正在努力生成视频...（已等待 01:05）";
        QTest::newRow("fg image") << false << GenerationPhase::generating << true << 65
                                  << "正在为您生成图片...";
        // Outside the foreground the phase does matter: queued reads the same for both kinds, and
        // generating has a text for each.
        QTest::newRow("queued video")
            << true << GenerationPhase::queued << false << 0 << "任务排队中...";
        QTest::newRow("queued image")
            << false << GenerationPhase::queued << false << 0 << "任务排队中...";
        QTest::newRow("video") << true << GenerationPhase::generating << false << 0
                               << "正在加载视频...";
        QTest::newRow("image") << false << GenerationPhase::generating << false << 0
                               << "正在生成图片...";
    }
    void progressTexts() {
        QFETCH(bool, video);
        QFETCH(GenerationPhase, phase);
        QFETCH(bool, foreground);
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        QCOMPARE(generation::progressText(video, phase, foreground, elapsed), text);
    }

    void elapsedCountsFromTheNotice() {
        // The timer source has to exist before the notice is shown, since the count begins with
        // showing it. The 65 seconds are then a single step.
        ManualTimerSource timers;
        ManualFrameClock frames;
        GenerationProgressNotice notice(true, GenerationPhase::generating, true);
        notice.show();
        QCOMPARE(notice.text(), QStringLiteral("正在努力生成视频...（已等待 00:00）"));
        timers.advance(65'000);
        QCOMPARE(notice.text(), QStringLiteral("正在努力生成视频...（已等待 01:05）"));
        // The image notice has no count.
        GenerationProgressNotice image(false, GenerationPhase::generating, true);
        image.show();
        timers.advance(5000);
        // The seconds themselves stay at 0, so the image notice does not count in secret either.
        QCOMPARE(image.elapsedSeconds(), 0);
    }

    // The pulse: 0.45 to 1.0 over 900 ms through the standard curve, then back, without end.
    void noticeOpacityFollowsThePulse_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("progress");  // of the 900 ms run, before easing
        QTest::newRow("start") << 0 << 0.0;
        QTest::newRow("a fifth up") << 180 << 0.2;
        QTest::newRow("half up") << 450 << 0.5;
        QTest::newRow("top") << 900 << 1.0;
        // Back on the way down: 1080 - 900 = 180 ms are a fifth of the run, which leaves 1 - 0.2 =
        // 0.8. The easing is applied to this value, so the way down is the way up mirrored and not
        // a curve of its own.
        QTest::newRow("a fifth down") << 1080 << 0.8;
        QTest::newRow("half down") << 1350 << 0.5;
        QTest::newRow("bottom") << 1800 << 0.0;
        // The second cycle: 2250 - 1800 = 450 ms, half way up once more. This row would fail if
        // the pulse stopped after one cycle.
        QTest::newRow("half up again") << 2250 << 0.5;
    }
    void noticeOpacityFollowsThePulse() {
        QFETCH(int, ms);
        QFETCH(double, progress);
        ManualTimerSource timers;
        ManualFrameClock frames;
        QWidget window;
        auto* notice =
            new GenerationProgressNotice(false, GenerationPhase::generating, false, &window);
        window.show();
        // Before the first frame the notice stands at the low end of the pulse.
        QCOMPARE(notice->opacity(), 0.45);
        // Frames 90 ms apart land on the turns at 900 and 1800.
        for (int t = 0; t < ms; t += 90) frames.advance(std::min(90, ms - t));
        // For "a fifth up" the curve gives 0.5 at 0.2, so the opacity must be 0.45 + 0.55 · 0.5 =
        // 0.725. The small tolerance covers rounding in the two computations.
        QVERIFY(qAbs(notice->opacity() - (0.45 + 0.55 * standardCurveAt(progress))) < 1e-3);
    }

    // A pulse frame repaints the notice alone, from its picture drawn once.
    void noticePulseRepaintsOnlyItself() {
        ManualTimerSource timers;
        ManualFrameClock frames;
        QWidget window;
        window.resize(400, 300);
        auto* neighbour = new QLabel(QStringLiteral("提示词"), &window);
        // Kept clear of the notice, which starts at (100, 100), so a repaint of the label could
        // only come from an update wider than the notice.
        neighbour->setGeometry(0, 0, 200, 40);
        auto* notice =
            new GenerationProgressNotice(false, GenerationPhase::generating, false, &window);
        notice->setGeometry(QRect(QPoint(100, 100), notice->sizeHint()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Both probes start after the first exposure has been drawn, so the initial painting is
        // not counted.
        ViewProbe others(neighbour);
        ViewProbe pulse(notice);
        for (int i = 0; i < 20; ++i) {
            frames.advance(16);
            QCoreApplication::processEvents();
        }
        QVERIFY(pulse.paints() >= 10);
        QCOMPARE(others.paints(), 0);
    }

    // The editor's notice on the page: a pulse frame repaints its icon and its text alone, with
    // the page painted by the notice itself, so nothing under it repaints and the strip beside
    // the glyphs is not sent again.
    void editorNoticePulseRepaintsItsGlyphsOnly_data() {
        QTest::addColumn<bool>("video");
        QTest::newRow("image") << false;
        QTest::newRow("video") << true;
    }
    void editorNoticePulseRepaintsItsGlyphsOnly() {
        QFETCH(bool, video);
        Scene s(video ? GenerationKind::video : GenerationKind::image);
        s.repository->holdRuns = true;
        if (video) s.pick("generation-video-reference-image", "/p/a.png");
        s.type("咖啡");
        s.send();
        GenerationProgressNotice* notice = s.page->foregroundNotice();
        QVERIFY(notice);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        s.frames.run(400);
        s.settle();
        // The notice is far wider than its icon and text. Without this, a repaint of the whole
        // widget could pass as one of the glyphs alone.
        QVERIFY(notice->width() > 600);
        // The attribute tells Qt that the widget fills all its pixels itself, which spares the
        // drawing of the page beneath. It also binds the notice to paint its ground, which is
        // checked by the corner pixel at the end.
        QVERIFY(notice->testAttribute(Qt::WA_OpaquePaintEvent));

        ViewProbe probe(&s.window);
        PaintRegions regions(notice);
        // 990 ms in steps of 33, more than one full way of the pulse.
        for (int i = 0; i < 30; ++i) {
            s.frames.advance(33);
            QCoreApplication::processEvents();
        }
        QVERIFY(regions.painted.size() >= 5);
        QCOMPARE(probe.paintedBesides({notice, s.composer()}).join(u' '), QString());
        // The icon (36 wide, centred) and the text line under it, a pixel of room around them.
        const int textWidth = notice->fontMetrics().horizontalAdvance(notice->text());
        for (const QRegion& painted : regions.painted) {
            // The icon needs 36 px and one on either side, so 38; a text wider than that sets the
            // limit with its own width and a margin of 40.
            QVERIFY2(painted.boundingRect().width() <= std::max(38, textWidth + 40),
                     qPrintable(QString::number(painted.boundingRect().width())));
            // Points just inside two opposite corners: a region that held either would have
            // reached past the glyphs.
            QVERIFY(!painted.contains(QPoint(2, 2)));
            QVERIFY(!painted.contains(QPoint(notice->width() - 3, notice->height() - 3)));
        }
        // It looks as the page does beside its glyphs.
        const QImage shot = s.window.grab().toImage();
        const QPoint corner = notice->mapTo(&s.window, QPoint(2, 2));
        QCOMPARE(shot.pixelColor(corner).rgb(), AppPalette::of(s.page).background.rgb());
    }

    // The pulse asks for a frame only when its opacity reaches another colour level on what lies
    // under it: on a clock that keeps to the frames asked for, every frame but those of the
    // turns repaints, and a run shows each level it passes.
    void noticeFramesComeOnItsSteps_data() {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("dark");
        QTest::newRow("editor, light") << true << false;
        QTest::newRow("editor, dark") << true << true;
        QTest::newRow("media frame") << false << false;
    }
    void noticeFramesComeOnItsSteps() {
        QFETCH(bool, foreground);
        QFETCH(bool, dark);
        // The theme changes at once; the pulse then runs.
        FakeMotionPreference motion;
        // Switched off only for the change of theme, which would otherwise still be fading while
        // the pulse is measured, and switched on again since the pulse itself needs animations.
        motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        motion.disabled = false;
        ManualTimerSource timers;
        ManualFrameClock frames;
        GenerationMediaFrame frame(nullptr);
        GenerationResult result;
        result.phase = GenerationPhase::generating;
        result.ratio = QStringLiteral("16:9");
        frame.setResult(result);
        frame.resize(732, 412);
        QWidget page;
        page.resize(900, 300);
        GenerationProgressNotice* notice =
            foreground
                ? new GenerationProgressNotice(false, GenerationPhase::generating, true, &page)
                : nullptr;
        QWidget* shown = foreground ? &page : static_cast<QWidget*>(&frame);
        if (notice)
            notice->setGeometry(QRect(QPoint(0, 100), QSize(900, notice->sizeHint().height())));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // In the second case the notice is the one the media frame has made for its result, so it
        // is looked up there.
        if (!notice) notice = frame.findChild<GenerationProgressNotice*>("generation-progress");
        QVERIFY(notice);
        QCoreApplication::processEvents();
        QVERIFY(notice->testAttribute(Qt::WA_OpaquePaintEvent));

        PaintRegions regions(notice);
        int asked = 0;
        int idle = 0;
        // Two runs, out and back: the clock keeps to the frames asked for.
        for (qint64 elapsed = 0; elapsed < 1800;) {
            // The clock is moved by the interval that is asked of it at that moment. A fixed step
            // would hide whether the notice asks for frames it has no use for.
            const int interval = frames.intervalMs();
            const qsizetype before = regions.painted.size();
            frames.advance(interval);
            elapsed += interval;
            QCoreApplication::processEvents();
            ++asked;
            // A frame after which no new region was recorded: it was asked for and brought no
            // visible change.
            if (regions.painted.size() == before) ++idle;
        }
        // The frames that find no new level: the turns at the top and the bottom, and the first.
        QVERIFY2(idle <= 3, qPrintable(QStringLiteral("%1 of %2").arg(idle).arg(asked)));
        // At most 30 frames a second.
        QVERIFY2(asked <= 1800 / 33 + 4, qPrintable(QString::number(asked)));
        QVERIFY(asked >= 10);
        // Back to the light theme without a fade, as init() refuses to start the next case while a
        // change is running or the theme is dark.
        motion.disabled = true;
        AppThemeState::instance().setMode(AppThemeMode::light);
    }

    // In the media frame the notice paints the frame's fill under itself: a pulse frame repaints
    // nothing beneath it, and the frame looks as it did with the fill painted by the frame. A
    // frame too small to hold it clear of the rounded corners paints under it as before.
    void noticeOnTheFrameRepaintsNothingUnderIt_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("16:9 frame") << QSize(732, 412) << true;
        QTest::newRow("low frame") << QSize(732, 70) << true;
        QTest::newRow("frame not clear of the corners") << QSize(110, 70) << false;
    }
    void noticeOnTheFrameRepaintsNothingUnderIt() {
        QFETCH(QSize, frameSize);
        QFETCH(bool, opaque);
        ManualTimerSource timers;
        ManualFrameClock frames;
        GenerationMediaFrame frame(nullptr);
        GenerationResult result;
        result.phase = GenerationPhase::generating;
        result.ratio = QStringLiteral("16:9");
        frame.setResult(result);
        frame.resize(frameSize);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCoreApplication::processEvents();
        auto* notice = frame.findChild<GenerationProgressNotice*>("generation-progress");
        QVERIFY(notice);
        // Being opaque is a promise to fill the whole rectangle. Over rounded corners the notice
        // cannot keep it without drawing outside the frame's shape, so the small frame must not
        // have the attribute.
        QCOMPARE(notice->testAttribute(Qt::WA_OpaquePaintEvent), opaque);

        ViewProbe frameProbe(&frame);
        ViewProbe pulse(notice);
        for (int i = 0; i < 20; ++i) {
            frames.advance(16);
            QCoreApplication::processEvents();
        }
        QVERIFY(pulse.paints() >= 10);
        // The probe on the frame counts everything in it: with the fill its own, only the notice.
        if (opaque) {
            // The frame's count includes the notice. Equal numbers mean that not one repaint went
            // to anything else in it.
            QCOMPARE(frameProbe.paints(), pulse.paints());
        } else {
            QVERIFY(frameProbe.paints() > pulse.paints());
        }

        // The notice's corner shows the frame's fill, as the frame painted it.
        const QImage shot = frame.grab().toImage();
        // One pixel inside the notice, where there is no glyph: this shows the ground the notice
        // paints, or leaves to the frame, in the frame's own colour.
        const QPoint corner = notice->mapTo(&frame, QPoint(1, 1));
        QCOMPARE(shot.pixelColor(corner).rgb(), QColor::fromRgb(0xE9E9E9).rgb());
    }

    void parseRatio_data() {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<double>("value");
        QTest::newRow("16:9") << "16:9" << 16.0 / 9.0;
        QTest::newRow("9:16") << "9:16" << 0.5625;
        QTest::newRow("decimals") << "2.5:1" << 2.5;
        // Text that is not two usable numbers counts as a square. That includes a height of zero,
        // which would mean a division by zero, and a third part, which is refused and not ignored.
        QTest::newRow("abc") << "abc" << 1.0;
        QTest::newRow("zero") << "4:0" << 1.0;
        QTest::newRow("three parts") << "1:2:3" << 1.0;
        QTest::newRow("empty") << "" << 1.0;
    }
    void parseRatio() {
        QFETCH(QString, ratio);
        QFETCH(double, value);
        QCOMPARE(generation::parseRatio(ratio), value);
    }

    void formatElapsed_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("59") << 59 << "00:59";
        // 754 = 12 · 60 + 34.
        QTest::newRow("754") << 754 << "12:34";
        // Minutes do not turn into hours: 6000 s are 100 minutes, and the minutes simply take a
        // third digit.
        QTest::newRow("6000") << 6000 << "100:00";
    }
    void formatElapsed() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(generation::formatElapsed(seconds), text);
    }

    void frameAndOffset_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<GenerationPhase>("phase");
        QTest::addColumn<bool>("media");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("download");
        // The offset and the download button both need a picture that is finished and has media.
        // Each of the other rows takes one of these conditions away, and both fall back.
        QTest::newRow("finished picture")
            << false << GenerationPhase::completed << true << 117.0 << true;
        QTest::newRow("picture without media")
            << false << GenerationPhase::completed << false << 0.0 << false;
        QTest::newRow("running picture")
            << false << GenerationPhase::generating << true << 0.0 << false;
        QTest::newRow("failed picture") << false << GenerationPhase::failed << true << 0.0 << false;
    }
    void frameAndOffset() {
        QFETCH(bool, video);
        QFETCH(GenerationPhase, phase);
        QFETCH(bool, media);
        QFETCH(double, offset);
        QFETCH(bool, download);
        ManualFrameClock frames;
        GenerationJobView view(nullptr);
        view.resize(900, 700);
        view.show();
        GenerationResult result;
        result.isVideo = video;
        result.phase = phase;
        result.prompt = QStringLiteral("提示");
        result.ratio = QStringLiteral("16:9");
        // Without this the result is finished but has nothing to show or to save.
        if (media)
            result.mediaAsset = QStringLiteral("assets/images/original/generated_coffee.png");
        view.setResult(result);
        QCoreApplication::processEvents();
        QCOMPARE(view.scrollController()->initialScrollOffset(), offset);
        QCOMPARE(view.frame()->downloadButton()->isVisibleTo(&view), download);
        // 16:9 at the full 732 px: about 411.75 high.
        QCOMPARE(view.frame()->heightForWidth(732), 412);
    }

    void failureTexts() {
        ManualFrameClock frames;
        GenerationMediaFrame frame(nullptr);
        GenerationResult result;
        result.phase = GenerationPhase::failed;
        frame.setResult(result);
        auto* text = frame.findChild<KitText*>("generation-error-text");
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("图片生成失败，请修改提示词后重试"));
        result.isVideo = true;
        frame.setResult(result);
        // Looked up again, since the second setResult() may have put another widget in place of
        // the first.
        text = frame.findChild<KitText*>("generation-error-text");
        QCOMPARE(text->text(), QStringLiteral("生成的视频可能涉及版权限制，请修改输入内容后重试"));
        QCOMPARE(frame.heightForWidth(500), 378);
    }

    // The state texts and the badge on the frame's fixed light grey read in both themes.
    void frameTextsRead_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void frameTextsRead() {
        QFETCH(bool, dark);
        FakeMotionPreference motion;
        motion.disabled = true;
        AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        // The frame keeps this grey in the dark theme too, so colours picked for a dark page would
        // not do on it. Hence both themes are measured against the same fill.
        const QColor frameFill = QColor::fromRgb(0xE9E9E9);
        GenerationMediaFrame frame(nullptr);
        GenerationResult result;
        result.isVideo = true;
        result.phase = GenerationPhase::generating;
        frame.setResult(result);
        auto* notice = frame.findChild<GenerationProgressNotice*>("generation-progress");
        QVERIFY(notice);
        // 4.5 is the contrast WCAG asks for normal text; the badge, being a graphic, is held to 3.
        QVERIFY(contrastRatio(notice->color(), frameFill) >= 4.5);
        // The same notice on the page keeps the colour of its theme.
        GenerationProgressNotice onPage(true, GenerationPhase::generating, true);
        QCOMPARE(onPage.color().rgb(), dark ? 0xFF696B70 : 0xFFC7C7C7);
        result.phase = GenerationPhase::failed;
        frame.setResult(result);
        auto* text = frame.findChild<KitText*>("generation-error-text");
        QVERIFY(text);
        QVERIFY2(contrastRatio(text->color(), frameFill) >= 4.5, qPrintable(text->color().name()));
        QVERIFY(contrastRatio(frame.badgeColor(), frameFill) >= 3.0);
        // The badge has to stand out against white as well as against the grey of the frame.
        QVERIFY(contrastRatio(frame.badgeColor(), Qt::white) >= 3.0);
        AppThemeState::instance().setMode(AppThemeMode::light);
    }

    // The prompt's lines stand 16 x 1.65 = 26.4 px apart, however they break.
    void promptLineHeight_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << QStringLiteral("一只白色陶瓷咖啡杯") << 1;
        QTest::newRow("two lines") << QStringLiteral("一只白色陶瓷咖啡杯\n木质桌面") << 2;
        QTest::newRow("a blank line") << QStringLiteral("清晨的海边\n\n薄雾") << 3;
        // 84 full-width characters of 16 px make 1344 px, and at most 31 of them fit in 500 px, so
        // the text breaks into three lines without a line break of its own.
        QTest::newRow("wrapped")
            << QString(QStringLiteral("海浪拍打礁石，镜头缓慢推进，")).repeated(6) << 3;
    }
    void promptLineHeight() {
        QFETCH(QString, prompt);
        QFETCH(int, lines);
        GenerationPromptText text;
        text.setText(prompt);
        constexpr int width = 500;
        QCOMPARE(text.lineCount(width), lines);
        // Rounded up over the whole text and not line by line: 27 px for one line, 53 for two
        // (52.8) and 80 for three (79.2). Rounding each line would give 81 for three.
        QCOMPARE(text.heightForWidth(width), int(std::ceil(lines * 16 * 1.65)));
        text.resize(width, text.heightForWidth(width));
        const QImage image = text.grab().toImage();
        const QList<int> starts = inkRowStarts(image);
        QVERIFY(!starts.isEmpty());
        // The glyphs stand in the middle of their 26.4 px box.
        QVERIFY2(starts.first() >= 3 && starts.first() <= 9,
                 qPrintable(QString::number(starts.first())));
        // Two lines with nothing between them: their inked rows must start one line height apart,
        // give or take a pixel for the rounding to whole rows.
        if (prompt.contains(u'\n') && !prompt.contains(QStringLiteral("\n\n"))) {
            QCOMPARE(starts.size(), 2);
            QVERIFY2(std::abs(starts[1] - starts[0] - 26.4) <= 1,
                     qPrintable(QString::number(starts[1] - starts[0])));
        }
        // The wrapped text. First and third line are measured, two line heights or 52.8 px apart,
        // so an error in the spacing would count twice. The blank line case is left out, as it has
        // ink on two lines only.
        if (lines == 3 && !prompt.contains(u'\n')) {
            QCOMPARE(starts.size(), 3);
            QVERIFY2(std::abs(starts[2] - starts[0] - 52.8) <= 1,
                     qPrintable(QString::number(starts[2] - starts[0])));
        }
    }

    // The frame's shadow (0x0A000000, 20 px blur) shows past its edge on every side, also where
    // the frame takes the page's whole width.
    void frameShadowReachesPastTheFrame_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide page") << 900;
        QTest::newRow("narrow page") << 480;
    }
    void frameShadowReachesPastTheFrame() {
        QFETCH(int, width);
        ManualFrameClock frames;
        GenerationJobView view(nullptr);
        view.resize(width, 1200);
        view.show();
        GenerationResult result;
        result.phase = GenerationPhase::failed;
        result.prompt = QStringLiteral("提示");
        result.ratio = QStringLiteral("16:9");
        view.setResult(result);
        QCoreApplication::processEvents();
        GenerationMediaFrame* frame = view.frame();
        const QRect box(frame->mapTo(&view, QPoint(0, 0)), frame->size());
        // 36 px stay free on either side up to the full width of 732: the page of 900 gives 732,
        // the one of 480 gives 408.
        QCOMPARE(box.width(), std::min(732, width - 72));
        const QImage image = view.grab().toImage();
        const QRgb ground = image.pixel(2, 2);
        const int midY = box.center().y();
        const int midX = box.center().x();
        // Darker by a few levels 6 px out; untouched 40 px out.
        const auto darkening = [&](int x, int y) {
            // Positive when the pixel is darker than the page; the ground is taken from the corner
            // of the view, away from the frame and its shadow.
            return qGray(ground) - qGray(image.pixel(x, y));
        };
        for (const QPoint& near : {QPoint(box.left() - 6, midY), QPoint(box.right() + 6, midY),
                                   QPoint(midX, box.top() - 6), QPoint(midX, box.bottom() + 6)}) {
            QVERIFY2(darkening(near.x(), near.y()) >= 2,
                     qPrintable(QStringLiteral("%1,%2: %3")
                                    .arg(near.x())
                                    .arg(near.y())
                                    .arg(darkening(near.x(), near.y()))));
            // The upper limit keeps the shadow faint: at full strength a black of alpha 10 takes
            // about 10 levels off a light ground, and 6 px outside the edge only part of that is
            // left.
            QVERIFY(darkening(near.x(), near.y()) <= 5);
        }
        QCOMPARE(darkening(midX, box.top() - 40), 0);
        // The fill reaches the frame's edge.
        QCOMPARE(QColor(image.pixel(box.left(), midY)).name(), QStringLiteral("#e9e9e9"));
    }

    void doubleTapZoomsAboutThePoint() {
        ManualFrameClock frames;
        GenerationImageViewer viewer(QStringLiteral("assets/images/original/generated_coffee.png"),
                                     std::nullopt, nullptr);
        viewer.resize(1000, 800);
        viewer.show();
        viewer.load();
        QVERIFY(viewer.hasPicture());
        const QPointF tap(300, 200);
        const QRectF before = viewer.pictureRect();
        // The point on the picture under the tap before the zoom.
        const QPointF onPicture = (tap - before.topLeft()) / (before.width());
        QTest::mouseDClick(&viewer, Qt::LeftButton, {}, tap.toPoint());
        QCOMPARE(viewer.doubleTapPosition(), tap);
        // Part of the way through, to see that the zoom is animated and does not jump.
        frames.run(80);
        QVERIFY(viewer.isZooming());
        frames.run(200);
        QCOMPARE(viewer.zoom(), 2.5);
        const QRectF after = viewer.pictureRect();
        const QPointF stays = after.topLeft() + onPicture * after.width();
        QVERIFY2(std::abs(stays.x() - tap.x()) < 0.5 && std::abs(stays.y() - tap.y()) < 0.5,
                 qPrintable(QStringLiteral("%1,%2").arg(stays.x()).arg(stays.y())));
        // At another point than the first: from the enlarged state a double tap leads back to 1
        // wherever it falls.
        QTest::mouseDClick(&viewer, Qt::LeftButton, {}, QPoint(600, 500));
        frames.run(300);
        QCOMPARE(viewer.zoom(), 1.0);
        // A pinch to 1.005x counts as 1x: the next double tap zooms in.
        viewer.setTransform(1.005, QPointF());
        QTest::mouseDClick(&viewer, Qt::LeftButton, {}, QPoint(500, 400));
        frames.run(300);
        QCOMPARE(viewer.zoom(), 2.5);
    }

    // A generated picture in the result view, the viewer and a tile is fetched once.
    void generatedPictureFetchedOnce() {
        ManualFrameClock frames;
        FileFixture f;
        // The loader outlives this case, while the client belongs to the fixture on the stack. It
        // is therefore set back to null at the end, before the fixture goes.
        PictureLoader::shared().setClient(&f.client);
        f.server.on("GET", "/gen/a.png",
                    FakeBackend::text(200, pngBytes({4, 4}).toStdString(), "image/png"));
        const QString url = f.url("/gen/a.png");
        GenerationMediaFrame frame(nullptr);
        frame.resize(732, 412);
        GenerationResult result;
        result.phase = GenerationPhase::completed;
        result.ratio = QStringLiteral("16:9");
        result.mediaUrl = url;
        frame.setResult(result);
        frame.show();
        QVERIFY(frame.picture());
        // The answer comes over a connection served by the event loop, so the check is repeated
        // until the picture is there.
        QTRY_VERIFY(frame.picture()->hasPicture());
        GenerationImageViewer viewer(std::nullopt, url, nullptr);
        viewer.resize(1000, 800);
        viewer.show();
        viewer.load();
        QTRY_VERIFY(viewer.hasPicture());
        GenerationUploadTile tile(QStringLiteral("assets/images/original/upload.png"), std::nullopt,
                                  true);
        tile.show();
        // The tile is given the address and no bytes, as for a file from the library, so it has to
        // ask the loader as well.
        tile.setContent(std::nullopt, QStringLiteral("a.png"), url);
        QTRY_VERIFY(tile.picture()->hasPicture());
        // One request for three widgets. This holds because they load one after the other from the
        // loader's cache, which init() emptied, so the first does fetch.
        QCOMPARE(f.server.requestCount(), 1);
        PictureLoader::shared().setClient(nullptr);
    }

    // ---- downloads ----

    void downloads() {
        ManualFrameClock frames;
        FileFixture f;
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* view = new QWidget(&window);
        const QString asset = QStringLiteral("assets/images/original/generated_coffee.png");
        // The demonstration picture is saved under its own name and opened.
        awaitTask(downloadGenerationMedia(view, asset, f.service.get(), std::nullopt));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("文件已保存到下载目录"));
        const QString saved = f.inDownloads(QStringLiteral("generated_coffee.png"));
        QVERIFY(QFileInfo::exists(saved));
        // Exactly one file opened, and it is the saved one.
        QCOMPARE(f.platform->opened, QStringList{saved});
        // The same file again is reused.
        awaitTask(downloadGenerationMedia(view, asset, f.service.get(), std::nullopt));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("已打开下载文件"));
        // A failed download, and an address that is not a web one.
        f.server.on("GET", "/broken.png", FakeBackend::json(500, "{}"));
        awaitTask(
            downloadGenerationMedia(view, std::nullopt, f.service.get(), f.url("/broken.png")));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("文件下载失败，请稍后重试"));
        // The next failure has the same text. With the old message taken away, finding it again
        // proves that the second call reported its own failure.
        MessageBar::hide(&window);
        awaitTask(downloadGenerationMedia(view, std::nullopt, f.service.get(),
                                          QStringLiteral("file:///etc/passwd")));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("文件下载失败，请稍后重试"));
        // Two openings, both of the demonstration picture. Neither the failed download nor the
        // refused address led to one.
        QCOMPARE(f.platform->opened.size(), 2);
        // The view gone before the answer: no message.
        MessageBar::hide(&window);
        // The task is kept and not awaited yet. It has run up to its first wait by the time the
        // call returns, which is why the message about the running download is already shown.
        auto task =
            downloadGenerationMedia(view, std::nullopt, f.service.get(), f.url("/broken.png"));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("文件下载中..."));
        // The view goes while the download is under way. The task has to notice that when it
        // resumes; the bar belongs to the window and still shows the earlier text, so a failure
        // message would be seen.
        delete view;
        awaitTask(std::move(task));
        QCOMPARE(MessageBar::of(&window)->text(), QStringLiteral("文件下载中..."));
    }

    // ---- the toast ----

    void toastReplacesAndHides() {
        Scene s;
        s.send();
        QCOMPARE(s.warning(), QStringLiteral("请先输入图片提示词"));
        GenerationWarningToast* toast = s.page->warningToast();
        // The toast hangs on the window and not on the page, so it is not deleted with the page by
        // Qt's ownership. The end of this case checks that the page takes it along.
        QCOMPARE(toast->parentWidget(), &s.window);
        QCOMPARE(toast->size(), QSize(376, 64));
        // It fades in as a whole, its text with its card, sliding down from 8 px above.
        s.frames.run(40);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect());
        QVERIFY(fade);
        QVERIFY(toast->presence() > 0 && toast->presence() < 1);
        QCOMPARE(fade->opacity(), toast->presence());
        // It slides from 17 - 8 = 9 to 17. At 40 ms it must have left neither end for good: the
        // start is still allowed, the resting place is not.
        QVERIFY(toast->y() < 17 && toast->y() >= 9);
        s.frames.run(200);
        // The effect is taken off once the toast has arrived, as it would otherwise keep drawing
        // the toast through a buffer.
        QVERIFY(!toast->graphicsEffect());
        QCOMPARE(toast->y(), 17);
        QCOMPARE(toast->x(), (s.window.width() - 376) / 2);
        // The light card keeps a dark icon in both themes.
        for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
            s.motion.disabled = true;
            AppThemeState::instance().setMode(mode);
            auto* icon = toast->findChild<KitGlyph*>("generation-warning-icon");
            QVERIFY(icon);
            QVERIFY(icon->color().lightness() < 80);
        }
        AppThemeState::instance().setMode(AppThemeMode::light);
        s.motion.disabled = false;
        // Two of the first warning's three seconds have gone by when the second comes.
        s.timers.advance(2000);
        // A second warning within 3 s replaces the first and shows a full 3 s.
        spawn(s.page->optimizePrompt());
        s.settle();
        QCOMPARE(s.warning(), QStringLiteral("请先输入提示词后再润色"));
        // 4.5 s after the first warning and 2.5 s after the second: the toast would be gone by now
        // if the first warning's timer were still running.
        s.timers.advance(2500);
        QVERIFY(s.page->warningToast());
        // 3.1 s after the second warning, just past its full time.
        s.timers.advance(600);
        s.settle();
        QVERIFY(!s.page->warningToast());
        // The close button hides it at once.
        s.send();
        s.page->warningToast()->closeButton()->click();
        s.settle();
        QVERIFY(!s.page->warningToast());
        QVERIFY(!s.find<GenerationWarningToast>("generation-warning-toast"));
        // The toast goes with the page.
        s.send();
        // Here the page dies with a toast still up. The window survives, so the search below is
        // made on it directly; find() would do as well, but nothing may ask the page any more.
        delete s.page;
        s.page = nullptr;
        QCoreApplication::processEvents();
        QVERIFY(!s.window.findChild<GenerationWarningToast*>("generation-warning-toast"));
    }

    // The card itself is 376 x 64 on screen, 17 px below the window's top, in both themes.
    void toastCardSize_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void toastCardSize() {
        QFETCH(bool, dark);
        {
            // Both changes of theme take effect at once: the scene's clock dies with it.
            FakeMotionPreference motion;
            motion.disabled = true;
            AppThemeState::instance().setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        }
        Scene s;
        // The prompt is empty, so the start is refused and the warning comes up.
        s.send();
        s.frames.run(400);
        s.settle();
        GenerationWarningToast* toast = s.page->warningToast();
        QVERIFY(toast);
        const QImage image = s.window.grab().toImage();
        // The card's fill and border are the only yellow on the page.
        QRect card;
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // Red well above blue is what makes yellow; greys and the other colours of the
                // page do not pass. Uniting the pixels gives the smallest rectangle around them,
                // which is the card with its border.
                if (qRed(c) - qBlue(c) >= 20) card |= QRect(x, y, 1, 1);
            }
        }
        s.motion.disabled = true;
        // Done before the comparison, because a failing QCOMPARE returns at once and would leave
        // the dark theme to the next case.
        AppThemeState::instance().setMode(AppThemeMode::light);
        // In a window 1280 wide the card begins at (1280 - 376) / 2 = 452.
        QCOMPARE(card, QRect((s.window.width() - 376) / 2, 17, 376, 64));
        // Its shadow lies under it, outside the card, and goes with it.
        auto* shadow = s.window.findChild<QWidget*>("generation-warning-shadow");
        QVERIFY(shadow);
        QVERIFY(shadow->geometry().contains(toast->geometry()));
        // The shadow covers more of the page than the card does and must not take clicks there.
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        s.page->warningToast()->closeButton()->click();
        s.settle();
        QVERIFY(!s.window.findChild<QWidget*>("generation-warning-shadow"));
    }

    void polish() {
        Scene s;
        s.type("猫");
        // Holds the answer back, so that the busy state can be seen and a start can come in
        // between.
        s.repository->holdPolish = std::make_shared<AsyncEvent>();
        spawn(s.page->optimizePrompt());
        s.settle();
        QVERIFY(s.page->editorState().polishing);
        QVERIFY(s.composer()->polishButton()->isBusy());
        QVERIFY(!s.composer()->polishButton()->isEnabled());
        // A start meanwhile: the late polish fills the cleared prompt.
        s.send();
        QCOMPARE(s.composer()->promptText(), QString());
        s.repository->holdPolish->set();
        s.settle();
        QCOMPARE(s.composer()->promptText(), QStringLiteral("润色后的提示词"));
        QVERIFY(!s.page->editorState().polishing);
        // A failure warns and ends the polish.
        s.repository->holdPolish.reset();
        s.repository->polishFails = true;
        // The job started above still holds the page; the polish belongs to the editor, so the
        // case goes back to it first. The prompt now holds the polished text, so the request gets
        // past the check for an empty one and reaches the failure.
        s.controller->showEditor(GenerationKind::image);
        s.settle();
        spawn(s.page->optimizePrompt());
        s.settle();
        QCOMPARE(s.warning(), QStringLiteral("提示词润色失败，请稍后重试"));
        QVERIFY(!s.page->editorState().polishing);
    }

    // ---- voice ----

    void voice() {
        ScriptedMicrophone mic;
        Scene s;
        s.type("画");
        spawn(s.page->voice().startVoice());
        s.settle();
        QCOMPARE(mic.control->starts, 1);
        // The name of the recording starts with its purpose, and the path is kept by the control,
        // so the file can be looked for after the transcription.
        QVERIFY(QFileInfo(mic.control->startedPaths.first())
                    .fileName()
                    .startsWith("generation_voice_"));
        QVERIFY(s.composer()->recordLabel()->isVisible());
        spawn(s.page->voice().confirmVoice());
        s.settle();
        // The recording is read and transcribed in tasks, so the end is waited for and not assumed
        // after one settle().
        QTRY_VERIFY(!s.page->voice().isTranscribing());
        s.settle();
        // The answer was "  一只猫  ": it is trimmed and added to the prompt after a single space,
        // and what was typed before stays.
        QCOMPARE(s.composer()->promptText(), QStringLiteral("画 一只猫"));
        // The recording is of no use after its transcription and must not stay on the disk.
        QVERIFY(!QFileInfo::exists(mic.control->startedPaths.first()));
        // Refused permission: its message in the toast.
        mic.control->permission = false;
        spawn(s.page->voice().startVoice());
        s.settle();
        QCOMPARE(s.warning(), QStringLiteral("请先开启麦克风权限"));
    }

    // ---- the library dialog ----

    void libraryStates() {
        Scene s(GenerationKind::video);
        // A video and an audio file but no picture: the dialog opens on the pictures and so starts
        // empty, although the library is not.
        s.repository->library = QList<StorageFileDto>{
            libraryFile("v1", "video", "https://cdn.example/v1.mp4", "clip.mp4"),
            libraryFile("a1", "audio", "https://cdn.example/a.mp3")};
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("empty"));
        // Only video files, shown under "视频" without another load.
        dialog->typeChoice()->setCurrentIndex(1);
        s.settle();
        QCOMPARE(dialog->shownState(), QStringLiteral("grid"));
        // One tile, not two: the audio file is not counted among the videos.
        QCOMPARE(dialog->shownTiles().size(), 1);
        MaterialTile* tile = dialog->tile("v1");
        QCOMPARE(tile->objectName(), QStringLiteral("material-tile-v1"));
        QCOMPARE(tile->previewKind(), QStringLiteral("video"));
        // A failed load shows the error and its reload.
        s.repository->libraryFails = true;
        dialog->closeButton()->click();
        s.frames.run(400);
        s.settle();
        spawn(s.page->manageMaterials());
        s.settle();
        dialog = s.libraryDialog();
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("error"));
        QCOMPARE(dialog->errorText()->text(), QStringLiteral("素材加载失败，请重试"));
        s.repository->libraryFails = false;
        dialog->reloadButton()->click();
        // Empty and not a grid: the second dialog opened on the pictures again, and the library
        // still has none.
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("empty"));
    }

    // The grid starts at the top, its tiles at most 170 px wide, and the dialog keeps 20 px from
    // the window's edges as the window changes.
    void libraryGridAndSize() {
        Scene s(GenerationKind::video);
        s.repository->library = QList<StorageFileDto>{libraryFile("i1", "image", {}, "a.png"),
                                                      libraryFile("i2", "image", {}, "b.png")};
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("grid"));
        s.frames.run(400);
        s.settle();
        // The full size, as 1280 x 800 leaves more than 20 px on each side.
        QCOMPARE(dialog->size(), QSize(760, 560));
        MaterialTile* first = dialog->tile("i1");
        QVERIFY(first);
        auto* scroll = dialog->findChild<QAbstractScrollArea*>("material-grid-scroll");
        QVERIFY(scroll);
        // A few tiles must not be centred in the viewport: the first one stands in its top left
        // corner.
        QCOMPARE(first->mapTo(scroll->viewport(), QPoint(0, 0)), QPoint(0, 0));
        QVERIFY2(first->width() <= 170, qPrintable(QString::number(first->width())));
        s.window.resize(600, 500);
        s.settle();
        // 600 - 2 · 20 = 560 and 500 - 2 · 20 = 460. After the window grows again the dialog has
        // to return to its full size, not stay at the smaller one.
        QCOMPARE(dialog->size(), QSize(560, 460));
        s.window.resize(1280, 800);
        s.settle();
        QCOMPARE(dialog->size(), QSize(760, 560));
    }

    // "图片" and "视频" carry a picture and a video camera icon before their labels.
    void libraryTypeIcons() {
        Scene s(GenerationKind::video);
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        s.frames.run(400);
        s.settle();
        for (int i = 0; i < 2; ++i) {
            KitButton* segment = dialog->typeChoice()->segment(i);
            QVERIFY(!segment->icon().isNull());
            QCOMPARE(segment->iconSize(), QSize(16, 16));
            // The advance is the room the label takes, and its ink is slightly narrower. The three
            // pixels taken off below allow for that at both ends.
            const int label = segment->fontMetrics().horizontalAdvance(segment->text());
            // Ink from the icon's left edge to the label's end: 16 + 8 + the label (asked again
            // while the choice may still be fading in on a loaded machine).
            int ink = 0;
            // The condition assigns as it compares, and is evaluated again at each try, so the
            // message shows the width of the last picture taken.
            QTRY_VERIFY2((ink = inkWidth(segment->grab().toImage())) >= label + 16 + 8 - 3,
                         qPrintable(QStringLiteral("%1 %2").arg(ink).arg(label)));
        }
    }

    // A tile is a card with a border in the border colour; its name stands level with its delete
    // button in the middle of the 42 px footer.
    void libraryTileCard() {
        Scene s(GenerationKind::video);
        s.repository->library = QList<StorageFileDto>{libraryFile("i1", "image", {}, "a.png")};
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("grid"));
        s.frames.run(400);
        s.settle();
        MaterialTile* tile = dialog->tile("i1");
        QVERIFY(tile);
        const QImage image = tile->grab().toImage();
        const QColor border = AppPalette::of(tile).border;
        // The leftmost column at half height, where the card's edge is straight. The limit of 12
        // allows for a border that is blended with what lies beside it.
        const QColor edge = image.pixelColor(0, image.height() / 2);
        QVERIFY2(!differs(edge.rgb(), border.rgb(), 12),
                 qPrintable(edge.name() + u' ' + border.name()));
        auto* name = tile->findChild<QWidget*>("material-tile-name");
        QVERIFY(name);
        // The footer is the lowest strip of the tile, so its middle lies 42 / 2 = 21 px below this
        // line. Name and button are compared with each other and then with that middle, each to
        // one pixel.
        const int footerTop = tile->height() - MaterialTile::footerHeight;
        QVERIFY(std::abs(name->geometry().center().y() -
                         tile->deleteButton()->geometry().center().y()) <= 1);
        QVERIFY(std::abs(name->geometry().center().y() -
                         (footerTop + MaterialTile::footerHeight / 2)) <= 1);
    }

    void libraryDeleteAsks() {
        Scene s(GenerationKind::video);
        s.repository->library = QList<StorageFileDto>{
            libraryFile("1", "image", "https://cdn.example/a.png", "<b>猫</b>.png")};
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QTRY_VERIFY(dialog->tile("1"));
        // The tile's tool tip shows the name as written, not as markup.
        const QString toolTip = dialog->tile("1")->toolTip();
        QTextDocument tip;
        tip.setHtml(toolTip);
        // Qt guesses whether a tool tip is rich text. If it takes this one for markup, the reader
        // sees the text that the document renders, and otherwise the string itself; either way the
        // tags must be readable.
        QCOMPARE(Qt::mightBeRichText(toolTip) ? tip.toPlainText() : toolTip,
                 QStringLiteral("<b>猫</b>.png"));
        // Cancelling keeps the file.
        dialog->tile("1")->deleteButton()->click();
        s.settle();
        auto* confirm = s.find<AppConfirmDialog>();
        QVERIFY(confirm);
        // The file's name is plain text inside the question.
        bool asked = false;
        for (QLabel* label : confirm->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("确定删除“<b>猫</b>.png”吗？")) {
                // The text alone is not enough: a label left to guess its format would hold the
                // same string and still show it in bold.
                asked = label->textFormat() == Qt::PlainText;
            }
        }
        QVERIFY(asked);
        confirm->cancelButton()->click();
        s.frames.run(400);
        s.settle();
        QVERIFY(s.repository->deleted.isEmpty());
        QVERIFY(dialog->tile("1"));
        // A yes deletes it.
        dialog->tile("1")->deleteButton()->click();
        s.settle();
        // Looked up again, since the first question closed with the cancel and this is another
        // dialog.
        confirm = s.find<AppConfirmDialog>();
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        s.frames.run(400);
        s.settle();
        // The deletion runs in a task behind the confirmation, so both its record and the emptied
        // grid are waited for.
        QTRY_COMPARE(s.repository->deleted, QStringList{"1"});
        QTRY_COMPARE(dialog->shownState(), QStringLiteral("empty"));
        // Closing the dialog picks nothing.
        dialog->closeButton()->click();
        s.frames.run(400);
        s.settle();
        QVERIFY(!s.page->editorState().referenceImageUrl);
    }

    // A deletion takes its tile only: the others keep their widgets and are not repainted.
    // (Through the controller: the confirmation's barrier would repaint what it covered.)
    void libraryDeletionKeepsTheOtherTiles() {
        Scene s(GenerationKind::video);
        s.repository->library = QList<StorageFileDto>{libraryFile("i1", "image", {}, "a.png"),
                                                      libraryFile("i2", "image", {}, "b.png"),
                                                      libraryFile("i3", "image", {}, "c.png")};
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->shownTiles().size(), 3);
        s.frames.run(400);
        s.settle();
        // The widgets themselves are kept, to be compared by identity after the deletion.
        const QList<MaterialTile*> tiles = dialog->shownTiles();
        auto* grid = dialog->findChild<QWidget*>(QStringLiteral("material-grid"));
        QVERIFY(grid);
        // Attached once the dialog has come to rest, or its opening would count as repaints of the
        // tiles.
        ViewProbe probe(grid);
        spawn(s.controller->deleteStorageFile(QStringLiteral("i3")));
        s.settle();
        QTRY_COMPARE(dialog->shownTiles().size(), 2);
        // Real time for a late repaint or a delayed rebuild to show up. Without it the counts
        // could be read while such work is still queued.
        QTest::qWait(50);
        // The same two objects in the same order, so the grid was not rebuilt with new tiles that
        // merely look alike.
        QCOMPARE(dialog->shownTiles(), tiles.mid(0, 2));
        QCOMPARE(probe.created(), 0);
        QCOMPARE(probe.paintsOf(QStringLiteral("material-tile-i1")), 0);
        QCOMPARE(probe.paintsOf(QStringLiteral("material-tile-i2")), 0);
        QCOMPARE(dialog->shownState(), QStringLiteral("grid"));
    }

    void libraryKeptInTheClient() {
        // No library is scripted, so storageFiles() returns no task and the files stay in the
        // client. The upload goes to the demonstration through addStorageFile().
        Scene s(GenerationKind::video);
        spawn(s.page->manageMaterials());
        s.settle();
        auto* dialog = s.libraryDialog();
        QVERIFY(dialog);
        s.picker->answers.push_back(QStringLiteral("D:\\素材\\人像.png"));
        s.picker->files.insert(QStringLiteral("D:\\素材\\人像.png"), pngBytes({4, 4}));
        dialog->uploadButton()->click();
        s.settle();
        // Reading and adding the file takes several steps, so the tile is waited for.
        QTRY_COMPARE(dialog->shownTiles().size(), 1);
        MaterialTile* tile = dialog->shownTiles().first();
        QVERIFY(tile->file().id.startsWith("local-storage-"));
        QCOMPARE(tile->file().fileName, QStringLiteral("人像.png"));
        // The picker is asked for pictures because the dialog stands on the pictures; the type
        // decides which files can be chosen.
        QCOMPARE(s.picker->groups.last(), QStringLiteral("图片"));
        // A file without an address cannot be picked.
        tile->click();
        s.settle();
        QCOMPARE(MessageBar::of(&s.window)->text(), QStringLiteral("本地演示素材不会提交到后端"));
        // Still the open dialog, since libraryDialog() passes over one that is closing or has made
        // its pick. The click only explained itself.
        QVERIFY(s.libraryDialog());
    }
};

// Supplies main() with an application object and runs the slots in the order of their declaration.
// The include that follows brings in the meta-object code, which a class with Q_OBJECT needs when
// it is declared in a source file and not in a header.
QTEST_MAIN(TestGenerationWorkspace)
#include "tst_generationworkspace.moc"
