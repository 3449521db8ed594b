#pragma once

// Texts for the message benchmarks: mixed Markdown of the kinds answers use.
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <vector>

namespace vorlane::bench {

// One section of mixed Markdown: heading, paragraph with inline runs, list, table, code, quote.
inline QString markdownSection(int i) {
    QString out;
    out += QStringLiteral("## Section %1\n\n").arg(i);
    out += QStringLiteral(
               "This paragraph explains step %1 with **strong words**, *a little emphasis*, "
               "some `inline code` and a [reference link](https://example.com/docs/%1). "
               "中文说明也在这里，带有更多的文字以便换行。\nA second line follows.\n\n")
               .arg(i);
    out +=
        QStringLiteral("- first point of %1\n- second point with `code`\n  1) nested\n\n").arg(i);
    out += QStringLiteral(
               "| key | value | note |\n|---|---|---|\n| a%1 | 1 | short |\n| b%1 | 2 | a "
               "longer note that wraps |\n| c%1 | 3 | [link](https://x.io/%1) |\n\n")
               .arg(i);
    out += QStringLiteral(
               "```cpp\nint f%1(int x) {\n    return x * %1;\n}\n// end of the sample\n```\n\n")
               .arg(i);
    out += QStringLiteral("> A quoted remark number %1\n> over two lines.\n\n").arg(i);
    if (i % 3 == 0) out += QStringLiteral("---\n\n");
    return out;
}

// Sections until the text reaches `size` characters.
inline QString mixedMarkdown(qsizetype size, int firstSection = 0) {
    QString out;
    for (int i = firstSection; out.size() < size; ++i) out += markdownSection(i);
    return out;
}

// An answer of about `size` characters: whole sections, the last one cut at a line end.
inline QString answerOf(qsizetype size, int seed) {
    QString out = mixedMarkdown(size, seed * 7);
    const qsizetype cut = out.lastIndexOf(u'\n', size);
    if (cut > 0) out.truncate(cut);
    return out;
}

struct Figures {
    double mean = 0;
    double p99 = 0;
};

inline Figures figures(std::vector<double> ns) {
    Figures f;
    for (double v : ns) f.mean += v;
    f.mean /= double(ns.size());
    std::sort(ns.begin(), ns.end());
    f.p99 = ns[size_t(double(ns.size() - 1) * 0.99)];
    return f;
}

}  // namespace vorlane::bench
