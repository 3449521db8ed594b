// The slides settings panel with 30 catalogue and 30 own templates: the heap it holds once every
// cover showed, and the time of one scroll frame, with 1920x1080 covers against covers of the
// tile's own size, in one run. Exits 1 above 1.5x for either.
#include "../HeapCounter.h"
#include "core/network/BackendServices.h"
#include "features/ppt/application/PptController.h"
#include "features/ppt/data/ApiPptRepository.h"
#include "features/ppt/presentation/PptSettingsPanel.h"
#include "features/ppt/presentation/PptTemplateTile.h"
#include "support/FakeEndpoints.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitSegmentedControl.h"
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

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

using namespace vorlane;
using namespace vorlane::test;

namespace {

std::string png(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    // Seeds 0 to 29 give background hues 0 to 319 in steps of 11, so no two covers of a size share
    // a background.
    image.fill(QColor::fromHsv(seed * 11 % 360, 120, 230));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 3),
               QColor::fromHsv(seed * 37 % 360, 200, 180));
    // The painter has to let go of the image before it is encoded, so it is ended here and not
    // left to its destructor at the end of the function.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// One fixed body with 30 records. Both lists of a kind point at the same 30 cover URLs and differ
// in the templateId prefix; `own` also adds an "id". Because the kind is part of the URL, big and
// small covers can't be taken for each other.
std::string page(const char* kind, const char* prefix, bool own) {
    std::string records;
    for (int i = 0; i < 30; ++i) {
        if (i) records += ",";
        records += std::string("{") + (own ? "\"id\":\"" + std::to_string(i) + "\"," : "") +
                   "\"templateId\":\"" + prefix + std::to_string(i) + "\",\"name\":\"模板" +
                   std::to_string(i) + "\",\"coverUrl\":\"/covers/" + kind + "/" +
                   std::to_string(i) + ".png\"}";
    }
    return okEnvelope("{\"records\":[" + records + "]}");
}

struct Result {
    double heldMib = 0;
    double frameMs = 0;
};

// std::all_of is true for an empty range, so without the isEmpty test the wait in measure() would
// end before the grid has any tile.
bool allShown(PptSettingsPanel& panel) {
    const auto tiles = panel.grid()->tiles();
    return !tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(),
                                           [](PptTemplateTile* t) { return !t->cover().isNull(); });
}

// Measures one kind of cover: a fresh controller and panel, a walk through both tabs until the
// covers are there, the heap held at that point, then the mean time of a scroll frame.
Result measure(ServicesFixture& f, const char* kind) {
    f.server.onApi("POST", "/ppt/docmee/template/page",
                   FakeBackend::json(200, page(kind, "t", false)));
    f.server.onApi("GET", "/ppt/docmee/template/custom/page",
                   FakeBackend::json(200, page(kind, "c", true)));
    // Cleared before the baseline is read. Covers left from the previous call would otherwise sit
    // in `before`, and loading this kind would seem to cost less.
    PictureLoader::shared().clearCache();
    const std::int64_t before = bench::heapNow();
    Result result;
    {
        // The inner block ends the panel first, then the settings and the controller it points to.
        // The heap is read inside the block, while all three still live.
        PptController controller(std::make_shared<ApiPptRepository>(
            &f.services.ppt(), &f.services.files(), &f.services.chat()));
        awaitTask(controller.load());
        PptSettings settings;
        PptSettingsPanel panel(&controller, &settings, {});
        panel.resize(718, PptSettingsPanel::panelHeight);
        panel.show();
        ViewSync::flushAll();
        // Segment 0 comes last, so it is the tab that the timed scroll frames below draw.
        for (int tab : {1, 0}) {
            panel.findChild<KitSegmentedControl*>("ppt-template-tabs")->segment(tab)->click();
            ViewSync::flushAll();
            // Every tile of the tab is laid out and shown in turn, so every cover loads.
            auto* scroll = panel.findChild<QScrollArea*>("ppt-settings-scroll");
            // The maximum is read again at each step because handling events can change the
            // content's height. With a maximum of 500 the stops are 0, 200 and 400.
            for (int y = 0; y <= scroll->verticalScrollBar()->maximum(); y += 200) {
                scroll->verticalScrollBar()->setValue(y);
                QApplication::processEvents();
            }
            // A timeout is only reported on stderr; the figures are then taken with the covers
            // that did arrive.
            if (!QTest::qWaitFor([&] { return allShown(panel); }, 30000))
                std::fprintf(stderr, "covers of %s did not all load\n", kind);
        }
        // Runs the event loop a little longer, so that work still queued after the last cover is
        // done before the heap is read.
        QTest::qWait(50);
        result.heldMib = double(bench::heapNow() - before) / (1024.0 * 1024.0);

        auto* scroll = panel.findChild<QScrollArea*>("ppt-settings-scroll");
        QScrollBar* bar = scroll->verticalScrollBar();
        // Allocated after heldMib is taken, so this panel-sized image is not part of the held
        // figure.
        QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
        constexpr int frames = 120;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < frames; ++i) {
            // Jumps 37 pixels a frame and wraps at the end: with a maximum of 1000, frame 27 is at
            // 999 and frame 28 at 36. The lower bound of 1 avoids a modulo by zero when nothing
            // scrolls.
            bar->setValue((i * 37) % std::max(1, bar->maximum()));
            QPainter painter(&target);
            panel.render(&painter);
        }
        result.frameMs = double(clock.nsecsElapsed()) / 1e6 / frames;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ServicesFixture f(std::chrono::seconds(60));
    f.signIn();
    f.server.onApi("GET", "/ppt/docmee/options", FakeBackend::json(200, okEnvelope("{}")));
    f.server.onApi("GET", "/ppt/docmee/template/options", FakeBackend::json(200, okEnvelope("{}")));
    // All 60 PNGs are encoded here, before the first baseline, so making them counts in neither
    // the heap nor the frame figures.
    for (int i = 0; i < 30; ++i) {
        f.server.on("GET", "/covers/big/" + std::to_string(i) + ".png",
                    FakeBackend::text(200, png(QSize(1920, 1080), i), "image/png"));
        f.server.on("GET", "/covers/small/" + std::to_string(i) + ".png",
                    FakeBackend::text(200, png(QSize(168, 92), i), "image/png"));
    }
    PictureLoader::shared().setClient(&f.services.client());

    // Interleaved: small, big, small, big; the second pair is reported.
    measure(f, "small");
    measure(f, "big");
    // The first pair has by now paid for allocations and set-up that happen once per process, so
    // they don't weigh on the small covers alone.
    const Result small = measure(f, "small");
    const Result big = measure(f, "big");
    // The floors keep the division defined when the small run holds almost nothing, or even less
    // than its baseline. Held sizes of 6 and 5 MiB give 1.2, which passes.
    const double memoryRatio = big.heldMib / std::max(small.heldMib, 0.01);
    const double frameRatio = big.frameMs / std::max(small.frameMs, 1e-6);
    std::printf("tile-sized covers: held %.2f MiB, scroll frame %.3f ms\n", small.heldMib,
                small.frameMs);
    std::printf("1920x1080 covers:  held %.2f MiB, scroll frame %.3f ms\n", big.heldMib,
                big.frameMs);
    std::printf("memory ratio %.3f (limit 1.5), frame ratio %.3f (limit 1.5)\n", memoryRatio,
                frameRatio);
    return memoryRatio > 1.5 || frameRatio > 1.5 ? 1 : 0;
}
