/*
 * Text helpers built on one definition of white space: trimming, the blank test and number parsing
 * all go through it and so agree on what counts as empty. The others cut a text by UTF-16 units
 * and prepare it for a tool tip. None of them changes its argument.
 */
#include "core/text/Text.h"

#include <limits>

namespace vorlane::text {

bool isBlank(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// None of the blank characters lies outside the Basic Multilingual Plane, so a single UTF-16
// unit decides.
static bool blankUnit(QChar c) { return isBlank(char32_t(c.unicode())); }

QString trim(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && blankUnit(s[start])) ++start;
    while (end > start && blankUnit(s[end - 1])) --end;
    if (start == 0 && end == s.size()) return s;
    return s.mid(start, end - start);
}

QString trimLeft(const QString& s) {
    qsizetype start = 0;
    while (start < s.size() && blankUnit(s[start])) ++start;
    return start == 0 ? s : s.mid(start);
}

// An empty text is blank too, since no character speaks against it.
bool isBlank(const QString& s) {
    for (QChar c : s) {
        if (!blankUnit(c)) return false;
    }
    return true;
}

std::optional<qint64> parseDecimalInt(const QString& raw) {
    const QString s = trim(raw);
    if (s.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        i = 1;
    }
    // A sign without digits is no number.
    if (i >= s.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying, as signed overflow is undefined. The division rounds toward
        // zero, which gives the exact limit: at value -922337203685477580 the digit 8 passes and
        // yields the minimum, while for 9 the limit is -922337203685477579 and the text is
        // refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 without a minus gets this far, but its positive value does not fit.
        if (value == kMin) return std::nullopt;
        return -value;
    }
    return value;
}

QString cutUtf16(const QString& s, qsizetype units) {
    if (s.size() <= units) return s;
    qsizetype n = units;
    // When the last kept unit is the first half of a pair, it goes too: a letter followed by an
    // emoji is three units, and cutting to two leaves only the letter.
    if (n > 0 && s[n - 1].isHighSurrogate()) --n;
    return s.left(n);
}

QString toolTip(const QString& s) {
    // Without "<" or "&" nothing can be read as markup or as an entity.
    if (!s.contains(u'<') && !s.contains(u'&')) return s;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + s.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace vorlane::text
