// Memory held by the studio's pictures, each against a baseline of the same run:
// - a finished job at 1440x900 whose picture is a 6000x4000 JPEG, or a 4096x4096 PNG, against the
//   same job with a picture of the frame's own size (goal: at most 1.5x);
// - the material library with 50 thumbnails of 2048x2048 against 50 of the tiles' size (goal: at
//   most 1.5x), and the time of one scroll step of its grid (the scroll bar moved by a wheel
//   step, the viewport repainted) against the same grid with icons only (at most 1.5x);
// - three picked 24-megapixel pictures in the reference slots: what the page holds beyond their
//   bytes (goal: at most 1 MiB).
// Exits 1 when a goal is missed.
#include "../HeapCounter.h"
#include "core/network/ApiClient.h"
#include "core/network/dto/StorageFileDto.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/DemoGenerationRepository.h"
#include "features/employees/presentation/GenerationComposer.h"
#include "features/employees/presentation/GenerationJobView.h"
#include "features/employees/presentation/GenerationMediaFrame.h"
#include "features/employees/presentation/GenerationWorkspace.h"
#include "features/employees/presentation/MaterialLibraryDialog.h"
#include "support/FakeEndpoints.h"
#include "ui/files/ComposerFilePicker.h"
#include "ui/widgets/PictureLoader.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <tuple>

using namespace vorlane;
using namespace vorlane::test;

namespace {

// Paints an ellipse inset by a fifth of each side on a flat ground, then encodes it in memory, so
// the tests need no picture files. For 6000x4000 the ellipse starts at (1200, 800) and measures
// 3600x2400.
QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(40, 90, 160));
    p.setBrush(QColor(240, 200, 80));
    p.drawEllipse(image.rect().adjusted(size.width() / 5, size.height() / 5, -size.width() / 5,
                                        -size.height() / 5));
    // The painter has to let go of the image before save() reads it below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

// Keeps the event loop and the pending view updates running for the given milliseconds instead of
// sleeping, so replies, timers and repaints can finish before the heap is read.
void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ViewSync::flushAll();
    }
}

// Polls done() between rounds of events and view updates, and gives up after ms milliseconds. The
// condition must be cheap and free of side effects, since it runs once per round and once more at
// the end.
template <class Done>
bool waitUntil(Done done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ViewSync::flushAll();
    }
    // Asked again rather than assumed, so a condition met during the last round still counts as
    // success and a timeout yields false.
    return done();
}

// Signs in to the fake backend and points the process-wide picture loader at this fixture's client
// by address. It therefore has to outlive the picture loading, which is why main creates one
// before the first measurement and keeps it to the end.
struct Served {
    Served() {
        f.signIn();
        PictureLoader::shared().setClient(&f.services.client());
    }
    // Registers the bytes under the path and returns the full address to load. The handler owns
    // its own copy of the body, so the caller's array may go away, but it keeps only the pointer
    // in type, which must stay valid as a string literal does.
    QString serve(const std::string& path, QByteArray bytes, const char* type) {
        const std::string body = bytes.toStdString();
        f.server.on("GET", path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
        return f.server.origin() + QString::fromStdString(path);
    }
    ServicesFixture f;
};

// Heap held by a finished job's page showing `url`, once its picture is in.
std::int64_t jobHeld(const QString& url) {
    // Emptied before the starting figure is taken, so a picture cached by an earlier measurement
    // neither spares this load nor shifts the difference.
    PictureLoader::shared().clearCache();
    const std::int64_t before = bench::heapNow();
    std::int64_t held = 0;
    {
        // The window owns the view and lives only in this block, so the heap has to be read before
        // the closing brace.
        QWidget window;
        window.resize(1440, 900);
        auto* view = new GenerationJobView(nullptr, &window);
        view->resize(1440, 900);
        window.show();
        GenerationResult result;
        result.phase = GenerationPhase::completed;
        result.prompt = QStringLiteral("咖啡杯");
        result.ratio = QStringLiteral("16:9");
        result.mediaUrl = url;
        view->setResult(result);
        if (!waitUntil([&] {
                return view->frame()->picture() && view->frame()->picture()->hasPicture();
            })) {
            std::printf("picture did not load: %s\n", qPrintable(url));
        }
        // Leaves time for work still queued after the picture arrived, so the reading is nearer to
        // what the page keeps than to the peak of loading.
        settleFor(100);
        held = bench::heapNow() - before;
    }
    PictureLoader::shared().clearCache();
    return held;
}

// The demonstration repository with a library on a server: the files given.
class LibraryRepository : public GenerationRepository {
public:
    QList<StorageFileDto> files;
    bool holdsUserData() const override { return false; }
    QList<GenerationJob> initialJobs(GenerationKind kind) const override {
        return demo.initialJobs(kind);
    }
    QCoro::Task<std::optional<QList<GenerationHistoryRecord>>> historyRecords(
        GenerationKind) override {
        co_return std::nullopt;
    }
    std::optional<QCoro::Task<>> deleteRecord(QString) override { return std::nullopt; }
    std::unique_ptr<GenerationRun> run(GenerationKind kind, GenerationRequest request,
                                       Report report) override {
        return demo.run(kind, std::move(request), std::move(report));
    }
    QCoro::Task<QString> polish(GenerationKind, QString prompt) override { co_return prompt; }
    QCoro::Task<QString> transcribeAudio(QByteArray) override { co_return QString(); }
    // Always returns an engaged optional holding a task, unlike deleteRecord, whose empty optional
    // offers no task at all.
    std::optional<QCoro::Task<QList<StorageFileDto>>> storageFiles(
        std::optional<QString>) override {
        return list();
    }
    QCoro::Task<std::optional<StorageFileDto>> addStorageFile(QByteArray, QString, QString,
                                                              SessionScope::Guard) override {
        co_return std::nullopt;
    }
    QCoro::Task<> deleteStorageFile(QString) override { co_return; }

private:
    // A separate coroutine because storageFiles returns an optional around a task, which is not
    // itself a coroutine type. QCoro tasks start at the call and this one never suspends, so files
    // is read at that moment and must be filled in beforehand.
    QCoro::Task<QList<StorageFileDto>> list() { co_return QList<StorageFileDto>(files); }
    DemoGenerationRepository demo;
};

// Answers as if the user had chosen a file, without a dialog or a disk. The path is only a label:
// readFile ignores it and returns bytes, which shares its data with the caller's array through
// Qt's implicit sharing.
class Picker : public ComposerFilePicker {
public:
    QByteArray bytes;
    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { co_return QString(); }
    QCoro::Task<QStringList> pickFiles(QWidget*) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString, QStringList) override {
        co_return QStringLiteral("/p/big.jpg");
    }
    std::optional<QByteArray> readFile(const QString&) override { return bytes; }
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, because the platform plugin is chosen there.
    // The offscreen platform lets the windows be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Gathers the verdicts: a missed goal turns it false for good, yet the remaining measurements
    // still run and print.
    bool ok = true;
    Served served;

    // ---- a finished job ----
    const QString frameSized =
        served.serve("/frame.jpg", encoded(QSize(732, 412), "JPG"), "image/jpeg");
    const QString bigJpeg =
        served.serve("/big.jpg", encoded(QSize(6000, 4000), "JPG"), "image/jpeg");
    const QString bigPng = served.serve("/big.png", encoded(QSize(4096, 4096), "PNG"), "image/png");
    // At 4 bytes a pixel the frame-sized picture decodes to about 1.15 MiB, while 6000x4000 takes
    // about 91.6 MiB and 4096x4096 takes 64 MiB. A page that kept the full decode would land far
    // above 1.5x.
    const std::int64_t baseline = jobHeld(frameSized);
    for (const auto& [name, url] :
         {std::pair{"6000x4000 JPEG", bigJpeg}, std::pair{"4096x4096 PNG", bigPng}}) {
        const std::int64_t held = jobHeld(url);
        // The floor of one byte keeps the division defined if the baseline difference comes out
        // zero or negative.
        const double ratio = double(held) / double(std::max<std::int64_t>(1, baseline));
        std::printf("job with a %s: %.2f MiB held, frame-sized %.2f MiB: %.2fx (goal <= 1.5x)\n",
                    name, held / 1048576.0, baseline / 1048576.0, ratio);
        ok = ok && ratio <= 1.5;
    }

    // ---- the library ----
    const QString bigThumb =
        served.serve("/t2048.png", encoded(QSize(2048, 2048), "PNG"), "image/png");
    const QString smallThumb =
        served.serve("/t170.png", encoded(QSize(170, 108), "PNG"), "image/png");
    struct LibraryRun {
        std::int64_t held = 0;
        double stepMs = 0;
    };
    // Opens the library dialog on 50 files and returns the heap it holds with its tiles filled,
    // plus the time of one scroll step. Each call builds its own repository, controller and
    // window, so calls can be repeated in any order.
    const auto library = [&](const QString& thumbnail, bool icons) {
        QList<StorageFileDto> files;
        for (int i = 0; i < 50; ++i) {
            StorageFileDto f;
            f.id = QString::number(i);
            f.fileName = QStringLiteral("素材 %1.png").arg(i);
            f.fileType = QStringLiteral("image");
            // Icons only: files with no preview address, shown with the picture icon.
            if (!icons) {
                // The query gives each file an address of its own, so the grid asks for 50
                // addresses instead of sharing one.
                f.fileUrl = thumbnail + QStringLiteral("?f=%1").arg(i);
                f.thumbnailUrl = f.fileUrl;
            }
            files << f;
        }
        auto repository = std::make_shared<LibraryRepository>();
        repository->files = files;
        GenerationController controller(repository);
        PictureLoader::shared().clearCache();
        LibraryRun run;
        // Read after the controller exists and the cache is empty, so the difference covers the
        // dialog, its window and the pictures loaded for them.
        const std::int64_t before = bench::heapNow();
        {
            QWidget window;
            window.resize(1440, 900);
            auto* dialog = new MaterialLibraryDialog(&controller, &window);
            dialog->resize(MaterialLibraryDialog::maxWidth, MaterialLibraryDialog::maxHeight);
            window.show();
            // The tiles have to exist before their pictures are checked: over an empty list the
            // loop below would find nothing missing and report success at once.
            waitUntil([&] { return dialog->shownTiles().size() == files.size(); });
            if (!icons) {
                waitUntil([&] {
                    for (MaterialTile* t : dialog->shownTiles()) {
                        if (!t->picture()->hasPicture()) return false;
                    }
                    return true;
                });
            }
            settleFor(100);
            // Taken before the scrolling starts, so anything the repaints allocate is not counted
            // as held.
            run.held = bench::heapNow() - before;
            // One wheel step after another down the grid and back, each painted as the screen
            // would get it: the viewport's repaint after the scroll bar moved.
            auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("material-grid-scroll"));
            QScrollBar* bar = scroll->verticalScrollBar();
            // One untimed repaint first, so the cost of the initial paint stays out of the first
            // pass.
            scroll->viewport()->repaint();
            double best = 1e300;
            for (int pass = 0; pass < 3; ++pass) {
                int steps = 0;
                QElapsedTimer timer;
                timer.start();
                // Each pass makes 80 steps, 40 down and 40 back, moving the bar by 40 a step and
                // so by up to 1600. The bar clamps at its ends, so a pass starting at the top also
                // finishes there, and steps made against an end still repaint and still count.
                for (int direction : {1, -1}) {
                    for (int i = 0; i < 40; ++i) {
                        bar->setValue(bar->value() + direction * 40);
                        scroll->viewport()->repaint();
                        ++steps;
                    }
                }
                // Nanoseconds become milliseconds per step: a pass of 160,000,000 ns is 160 ms,
                // and over 80 steps gives 2 ms. The fastest of the three passes is kept.
                best = std::min(best, timer.nsecsElapsed() / 1e6 / steps);
            }
            run.stepMs = best;
        }
        PictureLoader::shared().clearCache();
        return run;
    };
    // Twice each, taking turns, so a slow moment of a shared machine weighs on no one grid.
    LibraryRun iconsRun = library(smallThumb, true);
    LibraryRun smallRun = library(smallThumb, false);
    LibraryRun bigRun = library(bigThumb, false);
    // The second round runs in the opposite order and lowers only stepMs, through the pointers.
    // The held figures stay those of the first round.
    for (auto [run, thumbnail, icons] :
         {std::tuple{&bigRun, bigThumb, false}, std::tuple{&smallRun, smallThumb, false},
          std::tuple{&iconsRun, smallThumb, true}}) {
        run->stepMs = std::min(run->stepMs, library(thumbnail, icons).stepMs);
    }
    // The two ratios have different baselines: memory is compared with tile-sized thumbnails,
    // scrolling with the grid that shows icons only.
    const double memRatio = double(bigRun.held) / double(std::max<std::int64_t>(1, smallRun.held));
    const double frameRatio = bigRun.stepMs / std::max(1e-6, iconsRun.stepMs);
    std::printf(
        "library, 50 thumbnails of 2048x2048: %.2f MiB, tile-sized %.2f MiB: %.2fx (goal <= "
        "1.5x)\n",
        bigRun.held / 1048576.0, smallRun.held / 1048576.0, memRatio);
    std::printf(
        "library scroll step: %.3f ms with 2048x2048 thumbnails, %.3f ms tile-sized, %.3f ms icons "
        "only: %.2fx (goal <= 1.5x)\n",
        bigRun.stepMs, smallRun.stepMs, iconsRun.stepMs, frameRatio);
    ok = ok && memRatio <= 1.5 && frameRatio <= 1.5;

    // ---- three picked pictures ----
    {
        const QByteArray big = encoded(QSize(6000, 4000), "JPG");
        auto picker = std::make_shared<Picker>();
        picker->bytes = big;
        GenerationController controller(std::make_shared<DemoGenerationRepository>());
        QWidget window;
        window.resize(1440, 900);
        window.show();
        // The encoded picture, the picker, the controller and the bare window already exist here,
        // so none of them enters the difference.
        const std::int64_t before = bench::heapNow();
        auto* image =
            new GenerationWorkspace(GenerationKind::image, &controller, nullptr, {}, true, &window);
        auto* video =
            new GenerationWorkspace(GenerationKind::video, &controller, nullptr, {}, true, &window);
        image->resize(1440, 900);
        video->resize(1440, 900);
        image->setFilePicker(picker);
        video->setFilePicker(picker);
        settleFor(100);
        // What the two pages weigh with empty slots. Subtracting it below leaves only the growth
        // caused by picking: if the pages add 10 MiB and the heap then stands 10.5 MiB above the
        // start, held is 0.5 MiB.
        const std::int64_t empty = bench::heapNow() - before;
        // Fills three slots, one on the image page and two on the video page. The tasks are not
        // awaited but kept in variables while settleFor runs the event loop for them.
        auto a = image->pickReferenceImage();
        auto b = video->pickReferenceImage();
        auto c = video->pickLastFrameImage();
        settleFor(500);
        const std::int64_t held = bench::heapNow() - before - empty;
        // The bytes themselves are shared by the slots and the picker: all that is held is
        // beyond them.
        const std::int64_t beyond = held;
        std::printf(
            "three picked 24 MP pictures: %.3f MiB held beyond their bytes (goal <= 1 MiB)\n",
            beyond / 1048576.0);
        // An absolute limit of 1,048,576 bytes for all three slots together, not a ratio. A single
        // full decode at 4 bytes a pixel, about 91.6 MiB, would break it.
        ok = ok && beyond <= (1 << 20);
        // Deleting a child takes it off its parent's list, so the window will not delete it again.
        // Both pages are gone before the window and the controller they point to.
        delete image;
        delete video;
    }
    return ok ? 0 : 1;
}
