#pragma once

#include <QString>

#include <optional>

namespace vorlane::text {

// White space as the program's trimming rules count it: ASCII blanks and line ends, U+0085,
// the Unicode space separators, the line and paragraph separators, and U+FEFF.
bool isBlank(char32_t c);

// Removes that white space from both ends.
QString trim(const QString& s);
// Removes that white space from the start only.
QString trimLeft(const QString& s);
// True when nothing but white space remains.
bool isBlank(const QString& s);

// Reads an optionally signed decimal integer of 64 bits; surrounding white space is allowed.
std::optional<qint64> parseDecimalInt(const QString& s);

// Cuts `s` to at most `units` UTF-16 units without splitting a surrogate pair.
QString cutUtf16(const QString& s, qsizetype units);

// A tool tip that shows `s` as written. Qt renders a tool tip that looks like HTML as rich text,
// so text from outside goes through here: text with markup characters comes back escaped inside
// a rich-text paragraph that keeps its white space; other text comes back unchanged.
QString toolTip(const QString& s);

}  // namespace vorlane::text
