// Parses arbitrary text as the answers' Markdown: whole, fed in pieces cut at places the input
// chooses, and as the view streams it, one prefix after another with the inline scan of every
// block that may have changed. The incremental parse must equal the whole one, the hand-decided
// line tests and inline scan the patterns they stand for (where a pattern decides at all).
#include "features/chat/domain/MarkdownParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vorlane;
using namespace vorlane::markdown;

namespace {

// Prefixes parsed at most: every one of a short text, evenly spaced ones of a long text.
constexpr qsizetype kPrefixes = 256;
// The patterns backtrack on long subjects; they are compared on shorter ones.
constexpr qsizetype kPatternLine = 256;
constexpr qsizetype kPatternText = 2048;

void scanChanged(const IncrementalParser& parser) {
    const QList<Block>& blocks = parser.blocks();
    for (qsizetype i = parser.firstChanged(); i < blocks.size(); ++i) {
        (void)inlineSpans(blocks[i].text);
        for (const QStringList& row : blocks[i].rows)
            for (const QString& cell : row) (void)inlineSpans(cell);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the piece lengths (1..64, varying by a step).
    const int base = 1 + data[0] % 64;
    const int step = data[1] % 17;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QList<Block> whole = parseBlocks(text);
    if (whole.isEmpty()) std::abort();

    IncrementalParser parser;
    ChatText streamed;
    qsizetype at = 0;
    int n = 0;
    while (at < text.size()) {
        const qsizetype len = std::min<qsizetype>(1 + (base + step * n++) % 64, text.size() - at);
        streamed.append(QStringView(text).sliced(at, len));
        at += len;
        parser.update(streamed);
    }
    if (parser.update(streamed) != whole) std::abort();

    // As the view streams it.
    IncrementalParser view;
    ChatText prefix;
    const qsizetype stride = std::max<qsizetype>(1, (text.size() + kPrefixes - 1) / kPrefixes);
    for (qsizetype end = 0; end < text.size();) {
        const qsizetype next = std::min(text.size(), end + stride);
        prefix.append(QStringView(text).sliced(end, next - end));
        end = next;
        view.update(prefix);
        scanChanged(view);
    }
    if (view.update(prefix) != whole) std::abort();

    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.size() > kPatternLine) continue;
        const auto expected = lineTestsByPattern(line);
        if (expected && lineTests(line) != *expected) std::abort();
    }
    for (const Block& b : whole) {
        const QList<Span> spans = inlineSpans(b.text);
        if (b.text.size() <= kPatternText) {
            const auto expected = inlineSpansByPattern(b.text);
            if (expected && spans != *expected) std::abort();
        }
    }
    return 0;
}
