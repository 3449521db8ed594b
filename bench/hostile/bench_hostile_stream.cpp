// Hostile answers streamed in 8-character chunks, each against plain prose of the same length with
// its line breaks at the same places, streamed the same way in the same run. Two figures per
// answer: the parse alone (what the view runs on each chunk: the Markdown parser and the inline
// scan of the changed blocks, or the infographic reader) and the whole view (a SimpleMarkdown in
// a scroll area, or the infographic card: layout and paint). Gate: neither costs more than three
// times the prose (not for the readable infographic answer, whose prose twin shows no card). For
// the readable infographic answer (about 60 KB, read to its end) also the
// cost per chunk of the last tenth of the stream against the first tenth, of the reading and of
// the card: a chunk must not cost more as the card grows (gate 1.3).
#include "features/chat/domain/InfographicDocument.h"
#include "features/chat/domain/MarkdownParser.h"
#include "features/chat/presentation/ChatInfographicView.h"
#include "features/chat/presentation/SimpleMarkdown.h"
#include "ui/widgets/ViewSync.h"

#include "core/errors/VorlaneError.h"

#include <QApplication>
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

constexpr qsizetype kChunk = 8;
constexpr double kGate = 3.0;
constexpr double kTenthsGate = 1.3;

enum class Kind { markdown, infographic };

struct Answer {
    const char* name;
    Kind kind;
    QString text;
    bool tenths = false;  // gated on its last tenth against its first
};

// Prose with the line breaks of `shape`: every other character replaced by the next one of a
// plain sentence.
QString proseShaped(const QString& shape) {
    static const QString sentence = QStringLiteral(
        "The report compares the two plans and explains why the second one costs less over "
        "three years, with the savings coming mostly from shared hosting and fewer licences. ");
    QString out(shape.size(), Qt::Uninitialized);
    qsizetype k = 0;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        out[i] = shape[i] == u'\n' ? QChar(u'\n') : sentence[k++ % sentence.size()];
    }
    return out;
}

std::vector<Answer> answers() {
    std::vector<Answer> out;
    out.push_back({"8,000 \"[a](\"", Kind::markdown, QStringLiteral("[a](").repeated(8000)});
    const QString wide = "# a" + QString(400, u' ') + "b";
    out.push_back({"heading with 400 spaces", Kind::markdown, wide});
    QString twenty;
    for (int i = 0; i < 20; ++i) twenty += wide + u'\n';
    out.push_back({"20 such headings", Kind::markdown, twenty});
    QString alias = "s: &x " + QString(55000, u'x') + "\nitems:\n";
    for (int i = 0; i < 640; ++i) alias += QStringLiteral("  - label: *x\n");
    out.push_back({"alias block", Kind::infographic, alias});
    // Within every limit to its end: 380 items, each a reused label and a description.
    QString readable = "s: &x " + QString(100, u'x') + "\nitems:\n";
    const QString prose = QStringLiteral(
        "Costs fall in the second year as the shared hosting replaces the old machines and the "
        "licences are counted again for every team ");
    for (int i = 0; i < 380; ++i) {
        readable += QStringLiteral("  - label: *x\n    desc: %1 %2\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(prose.left(126));
    }
    out.push_back({"alias block, readable", Kind::infographic, readable, true});
    out.push_back(
        {"\"-\" + 16,000 spaces + \"\\r\"", Kind::markdown, "-" + QString(16000, u' ') + "\r"});
    return out;
}

// Seconds of the first and of the last tenth of the chunks of the latest stream.
struct Tenths {
    double first = 0;
    double last = 0;
};
Tenths g_tenths;

// Streams `text` in chunks into `feed` and returns the seconds it took.
double streamed(const QString& text, const std::function<void(const ChatText&)>& feed) {
    ChatText streamedText;
    const qsizetype chunks = (text.size() + kChunk - 1) / kChunk;
    const qsizetype tenth = std::max<qsizetype>(1, chunks / 10);
    g_tenths = {};
    const auto start = Clock::now();
    auto chunkStart = start;
    for (qsizetype i = 0, at = 0; at < text.size(); ++i, at += kChunk) {
        streamedText.append(QStringView(text).sliced(at, std::min(kChunk, text.size() - at)));
        feed(streamedText);
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - chunkStart).count();
        if (i < tenth) g_tenths.first += seconds;
        if (i >= chunks - tenth) g_tenths.last += seconds;
        chunkStart = now;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double parseMarkdown(const QString& text) {
    markdown::IncrementalParser parser;
    return streamed(text, [&](const ChatText& t) {
        const QList<markdown::Block>& blocks = parser.update(t);
        for (qsizetype i = parser.firstChanged(); i < blocks.size(); ++i) {
            (void)markdown::inlineSpans(blocks[i].text);
            for (const QStringList& row : blocks[i].rows)
                for (const QString& cell : row) (void)markdown::inlineSpans(cell);
        }
    });
}

double parseInfographic(const QString& text) {
    InfographicStreamReading reading;
    // The program hands the reading the text it already holds: no copy per chunk here either.
    return streamed(text, [&](const ChatText& t) {
        const QStringView v = t.view();
        (void)reading.update(QString::fromRawData(v.data(), v.size()));
    });
}

double viewMarkdown(const QString& text) {
    QScrollArea area;
    area.resize(1440, 900);
    area.setWidgetResizable(true);
    auto* view = new SimpleMarkdown;
    area.setWidget(view);
    area.show();
    QApplication::processEvents();
    return streamed(text, [&](const ChatText& t) {
        view->setText(t);
        QApplication::sendPostedEvents();
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        area.viewport()->repaint();
    });
}

double viewInfographic(const QString& text) {
    QScrollArea area;
    area.resize(1440, 900);
    area.setWidgetResizable(true);
    auto* view = new ChatInfographicView(nullptr);
    area.setWidget(view);
    area.show();
    QApplication::processEvents();
    return streamed(text, [&](const ChatText& t) {
        view->setSyntax(t.toString());
        ViewSync::flushAll();
        QApplication::sendPostedEvents();
        area.viewport()->repaint();
    });
}

struct Ratio {
    double hostile = 1e18;
    double prose = 1e18;
    double value() const { return hostile / prose; }
};

// Seconds per stream, the best of `rounds`, the two interleaved so that a slow moment of a shared
// machine weighs on both. A short stream is repeated to last at least a quarter of a second.
Ratio measure(const QString& hostile, const QString& prose, double (*run)(const QString&),
              int rounds) {
    const double first = run(prose);
    const int repeats = int(std::clamp(0.25 / std::max(first, 1e-6), 1.0, 1000.0));
    auto timed = [&](const QString& text) {
        double total = 0;
        for (int i = 0; i < repeats; ++i) total += run(text);
        return total / repeats;
    };
    Ratio r;
    if (repeats == 1) r.prose = first;
    for (int i = 0; i < rounds; ++i) {
        if (i > 0 || repeats > 1) r.prose = std::min(r.prose, timed(prose));
        r.hostile = std::min(r.hostile, timed(hostile));
    }
    return r;
}

// The first and last tenth of the chunks of `text`, each the best of `rounds` streams.
Tenths tenthsOf(const QString& text, double (*run)(const QString&), int rounds) {
    Tenths best{1e18, 1e18};
    for (int i = 0; i < rounds; ++i) {
        run(text);
        best.first = std::min(best.first, g_tenths.first);
        best.last = std::min(best.last, g_tenths.last);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool passed = true;
    std::printf("%-28s %7s  %-30s %-30s\n", "answer", "chars", "parse: ratio (hostile/prose)",
                "view: ratio (hostile/prose)");
    // An argument picks the answers whose name holds it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Answer& a : answers()) {
        if (!QString::fromUtf8(a.name).contains(only)) continue;
        const QString prose = proseShaped(a.text);
        const bool md = a.kind == Kind::markdown;
        bool ok = true;
        if (a.tenths) {
            // Readable to its end, so that the last tenth is read as the first.
            try {
                (void)InfographicDocument::parse(a.text);
            } catch (const FormatException& e) {
                std::printf("%-28s does not read: %s\n", a.name, qPrintable(e.message()));
                passed = false;
                continue;
            }
            // The best of 9 streams each: on a loaded machine a tenth that shares its core now
            // and then measures that, not the card.
            const Tenths parse = tenthsOf(a.text, parseInfographic, 9);
            const Tenths view = tenthsOf(a.text, viewInfographic, 9);
            ok = parse.last / parse.first <= kTenthsGate && view.last / view.first <= kTenthsGate;
            const double chunks = double(std::max<qsizetype>(1, a.text.size() / kChunk / 10));
            std::printf(
                "%-28s per chunk, last tenth / first tenth: reading %.2f (%.3f/%.3f ms), card "
                "%.2f (%.3f/%.3f ms)  %s\n",
                a.name, parse.last / parse.first, parse.last / chunks * 1e3,
                parse.first / chunks * 1e3, view.last / view.first, view.last / chunks * 1e3,
                view.first / chunks * 1e3, ok ? "within the gate" : "ABOVE the gate");
            std::fflush(stdout);
        }
        const Ratio parse =
            measure(a.text, prose, md ? parseMarkdown : parseInfographic, md ? 3 : 2);
        const Ratio view = measure(a.text, prose, md ? viewMarkdown : viewInfographic, md ? 2 : 1);
        // The readable answer shows a card where its prose twin shows "unavailable": only its
        // tenths are gated.
        const bool againstProse = a.tenths || (parse.value() <= kGate && view.value() <= kGate);
        passed = passed && ok && againstProse;
        std::printf("%-28s %7lld  %5.2f (%9.2f/%9.2f ms)  %5.2f (%9.2f/%9.2f ms)  %s\n", a.name,
                    static_cast<long long>(a.text.size()), parse.value(), parse.hostile * 1e3,
                    parse.prose * 1e3, view.value(), view.hostile * 1e3, view.prose * 1e3,
                    againstProse ? "within the gate" : "ABOVE the gate");
        std::fflush(stdout);
    }
    std::printf("gates %.1f (against prose) and %.1f (tenths): %s\n", kGate, kTenthsGate,
                passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
