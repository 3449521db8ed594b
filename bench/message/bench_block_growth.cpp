// One growing block streamed into one ChatMessageView in a 1440x900 scroll area that follows the
// end: a fenced code block, a table and one long paragraph with many inline code runs. For each,
// the cost of a chunk (10 to 50 characters appended, setMessage, the layout and a paint of the
// viewport) is measured while the block is about 4 K characters long and while it is about 32 K.
// The two sizes are measured in turns, best of three. Gate: the chunk at 32 K costs at most 1.3
// times the chunk at 4 K, by mean and by median, for each block.
#include "features/chat/presentation/ChatMessageView.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace vorlane;

namespace {

constexpr qsizetype kSmall = 4 * 1024;
constexpr qsizetype kLarge = 32 * 1024;
constexpr int kChunks = 100;
constexpr double kGate = 1.3;

// The text of each block, grown until it is at least `size` characters long.
QString codeBlock(qsizetype size) {
    QString out = QStringLiteral("Here is the code:\n\n```cpp\n");
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("    int value_%1 = compute(%1, \"text\") * 3;  // step %1\n").arg(i);
    return out;
}

QString table(qsizetype size) {
    QString out = QStringLiteral("The figures:\n\n| key | value | note |\n|---|---|---|\n");
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("| k%1 | %1 | a note for row %1 with `code` in it |\n").arg(i);
    return out;
}

QString paragraph(qsizetype size) {
    QString out = QStringLiteral("Intro.\n\n");
    for (int i = 0; out.size() < size; ++i)
        out += QStringLiteral("the value `x%1` goes to `item_%1()` and then 中文说明 %1 ").arg(i);
    return out;
}

struct Figures {
    double mean = 0;
    double median = 0;
};

Figures figures(std::vector<double> ns) {
    Figures f;
    for (double v : ns) f.mean += v;
    f.mean /= double(ns.size());
    std::sort(ns.begin(), ns.end());
    f.median = ns[ns.size() / 2];
    return f;
}

// The cost of kChunks chunks that grow the block from `size` characters on.
Figures measure(const QString& text, qsizetype size, quint32 seed) {
    QScrollArea area;
    area.resize(1440, 900);
    area.setWidgetResizable(true);
    auto* view = new ChatMessageView(nullptr, ChatMessageCallbacks{});
    area.setWidget(view);
    ChatMessage message =
        ChatMessage::complete(QStringLiteral("a1"), MessageRole::assistant, text.left(size));
    message.phase = MessagePhase::streaming;
    view->setMessage(message);
    area.show();
    QApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    area.viewport()->repaint();
    QRandomGenerator rng(seed);
    std::vector<double> times;
    qsizetype at = size;
    for (int c = 0; c < kChunks && at < text.size(); ++c) {
        const qsizetype n = std::min<qsizetype>(10 + rng.bounded(41), text.size() - at);
        const auto start = Clock::now();
        message.content.append(QStringView(text).sliced(at, n));
        view->setMessage(message);
        QApplication::sendPostedEvents();
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.viewport()->repaint();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        at += n;
    }
    return figures(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    struct Kind {
        const char* name;
        std::function<QString(qsizetype)> make;
    };
    const Kind kinds[] = {{"code block", codeBlock}, {"table", table}, {"paragraph", paragraph}};
    bool passed = true;
    for (const Kind& kind : kinds) {
        const QString text = kind.make(kLarge + 60 * kChunks);
        Figures small{1e18, 1e18};
        Figures large{1e18, 1e18};
        // In turns, so that a slow moment of a shared machine hits both sizes alike.
        for (int round = 0; round < 3; ++round) {
            const Figures a = measure(text, kSmall, 20240 + round);
            const Figures b = measure(text, kLarge, 20240 + round);
            small = {std::min(small.mean, a.mean), std::min(small.median, a.median)};
            large = {std::min(large.mean, b.mean), std::min(large.median, b.median)};
        }
        const double meanRatio = large.mean / small.mean;
        const double medianRatio = large.median / small.median;
        const bool ok = meanRatio <= kGate && medianRatio <= kGate;
        passed = passed && ok;
        std::printf(
            "%-10s at 4 K: mean %.0f us, median %.0f us; at 32 K: mean %.0f us, median %.0f "
            "us; ratio mean %.2f, median %.2f (gate %.1f) %s\n",
            kind.name, small.mean / 1000, small.median / 1000, large.mean / 1000,
            large.median / 1000, meanRatio, medianRatio, kGate,
            ok ? "within the gate" : "ABOVE the gate");
        std::fflush(stdout);
    }
    return passed ? 0 : 1;
}
