// Parses arbitrary text as the answers' Markdown, whole and fed in pieces cut at places the
// input chooses: the incremental parse must equal the whole one, and the fast inline scan the
// single pattern's.
#include "features/chat/domain/MarkdownParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vorlane;
using namespace vorlane::markdown;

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

    for (const Block& b : whole) {
        // The single pattern backtracks on long texts; compare on the short ones.
        const QList<Span> spans = inlineSpans(b.text);
        if (b.text.size() <= 2048 && spans != inlineSpansByPattern(b.text)) std::abort();
        for (const QStringList& row : b.rows)
            for (const QString& cell : row) (void)inlineSpans(cell);
    }
    return 0;
}
