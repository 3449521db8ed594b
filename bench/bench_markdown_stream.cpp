// An answer of 100 KB of mixed Markdown streamed in chunks of 10 to 50 characters into a
// SimpleMarkdown in a 1440x900 scroll area that follows the end. Each chunk is one setText, the
// layout and a paint of the viewport. Gate: the last thousand chunks cost at most 1.3 times the
// first thousand, by mean and by 99th percentile.
#include "features/chat/presentation/SimpleMarkdown.h"
#include "message/MessageText.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace vorlane;
using vorlane::bench::Figures;
using vorlane::bench::figures;
using vorlane::bench::mixedMarkdown;

namespace {

struct Run {
    Figures first;
    Figures last;
    int chunks = 0;
};

Run stream(const QString& answer) {
    QScrollArea area;
    area.resize(1440, 900);
    area.setWidgetResizable(true);
    auto* view = new SimpleMarkdown;
    area.setWidget(view);
    area.show();
    QApplication::processEvents();
    QRandomGenerator rng(20240);
    ChatText text;
    std::vector<double> times;
    for (qsizetype at = 0; at < answer.size();) {
        const qsizetype n = std::min<qsizetype>(10 + rng.bounded(41), answer.size() - at);
        const auto start = Clock::now();
        text.append(QStringView(answer).sliced(at, n));
        view->setText(text);
        // The scroll area takes the new height, follows the end and paints what shows.
        QApplication::sendPostedEvents();
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.viewport()->repaint();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        at += n;
    }
    Run r;
    r.chunks = int(times.size());
    r.first = figures(std::vector<double>(times.begin(), times.begin() + 1000));
    r.last = figures(std::vector<double>(times.end() - 1000, times.end()));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr double kGate = 1.3;
    const QString answer = mixedMarkdown(100 * 1024);
    // Best of three streams for each figure, so one slow moment of a shared machine does not
    // count.
    Run best;
    best.first = best.last = Figures{1e18, 1e18};
    for (int round = 0; round < 3; ++round) {
        const Run r = stream(answer);
        best.chunks = r.chunks;
        best.first.mean = std::min(best.first.mean, r.first.mean);
        best.first.p99 = std::min(best.first.p99, r.first.p99);
        best.last.mean = std::min(best.last.mean, r.last.mean);
        best.last.p99 = std::min(best.last.p99, r.last.p99);
    }
    const double meanRatio = best.last.mean / best.first.mean;
    const double p99Ratio = best.last.p99 / best.first.p99;
    const bool passed = meanRatio <= kGate && p99Ratio <= kGate;
    std::printf("answer %lld characters in %d chunks\n", static_cast<long long>(answer.size()),
                best.chunks);
    std::printf("first 1000 chunks: mean %.0f us, p99 %.0f us\n", best.first.mean / 1000,
                best.first.p99 / 1000);
    std::printf("last 1000 chunks:  mean %.0f us, p99 %.0f us\n", best.last.mean / 1000,
                best.last.p99 / 1000);
    std::printf("ratio last/first: mean %.2f, p99 %.2f (gate %.1f) %s\n", meanRatio, p99Ratio,
                kGate, passed ? "within the gate" : "ABOVE the gate");
    return passed ? 0 : 1;
}
