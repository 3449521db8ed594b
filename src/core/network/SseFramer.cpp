/*
 * Cuts incoming byte chunks into lines and groups the lines into event texts for a callback.
 * feedImpl finds the line ends and hands each complete line to line(), which collects content and
 * calls emit() at an empty line; finishImpl does the same for what is left at the end of the body.
 * An unfinished line waits in m_partial between calls, and a one-line event stays a view into the
 * caller's chunk until a second line or the end of the chunk forces a copy into m_event. Chunks
 * must come in stream order, with finish last, because this state carries over.
 */
#include "core/network/SseFramer.h"

#include "core/errors/VorlaneError.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlane {

namespace {

inline unsigned char byteAt(std::string_view s, std::size_t i) {
    // Where char is signed, 0xC2 would read as -62 and match none of the comparisons below.
    return static_cast<unsigned char>(s[i]);
}

// Length in bytes of the white-space character at the start of `s`, 0 when there is none.
std::size_t blankLength(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char b0 = byteAt(s, 0);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    // C2 85 is U+0085 and C2 A0 is U+00A0. A lone C2 falls through to the size check and counts as
    // no blank.
    if (b0 == 0xC2 && s.size() >= 2) {
        const unsigned char b1 = byteAt(s, 1);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    }
    if (s.size() < 3) return 0;
    const unsigned char b1 = byteAt(s, 1);
    const unsigned char b2 = byteAt(s, 2);
    if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
    if (b0 == 0xE2) {
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
            return 3;  // U+2000..200A, U+2028, U+2029, U+202F
        }
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
        return 0;
    }
    if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
    if (b0 == 0xEF) return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;  // U+FEFF
    return 0;
}

// Index of the first CR or LF in [from, n), or n.
std::size_t findLineEnd(const char* p, std::size_t from, std::size_t n) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // The bound keeps the 16-byte load inside the buffer; the loop below takes the last 0 to 15
    // bytes. Bit k of the mask stands for byte i + k, so the lowest set bit is the first line end:
    // mask 0b1000 gives i + 3.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (mask != 0) return i + std::size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') return i;
    }
    return n;
}

// The message spells out the limit, so it has to change together with kMaxLineBytes.
[[noreturn]] void tooLong(const char* what) {
    throw FormatException(
        QStringLiteral("An event-stream %1 is longer than 8 MiB.").arg(QLatin1String(what)));
}

}  // namespace

bool SseFramer::isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Fast path: eight ASCII bytes at a time.
        if (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        // C0 and C1 could only start overlong forms and leads above F4 pass U+10FFFF, so the
        // ranges leave them out. n counts continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (std::size_t(end - p) <= n) return false;
        for (std::size_t i = 1; i <= n; ++i) {
            const unsigned char cc = p[i];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E2 82 AC gives 0x20AC and passes; E0 80 80 gives 0 and fails as overlong.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += n + 1;
    }
    return true;
}

std::string_view SseFramer::trimLeadingBlanks(std::string_view s) {
    while (const std::size_t n = blankLength(s)) s.remove_prefix(n);
    return s;
}

void SseFramer::emit(EventFn fn, void* context) {
    m_hasLines = false;
    const std::string_view text = m_viewPending ? m_view : std::string_view(m_event);
    m_viewPending = false;
    const bool parsed = fn(context, text);
    // The callback has seen the text before this check, so it must cope with bytes that are not
    // UTF-8. `text` may point into m_event, which is why the clear comes after both.
    const bool valid = parsed || isValidUtf8(text);
    m_event.clear();
    if (!valid) throw FormatException(QStringLiteral("The event stream is not valid UTF-8."));
}

void SseFramer::line(std::string_view l, bool inChunk, EventFn fn, void* context) {
    if (l.size() > kMaxLineBytes) tooLong("line");
    if (l.empty()) {
        // Empty lines in a row yield no empty events, but a bare "data:" line opens an event and
        // yields an empty text.
        if (m_hasLines) emit(fn, context);
        return;
    }
    std::string_view content;
    if (l.size() >= 5 && l.compare(0, 5, "data:") == 0) {
        content = trimLeadingBlanks(l.substr(5));
    } else if (l[0] == '{' || l[0] == '[') {
        content = l;
    } else {
        if (!isValidUtf8(l)) {
            throw FormatException(QStringLiteral("The event stream is not valid UTF-8."));
        }
        return;
    }
    if (!m_hasLines) {
        m_hasLines = true;
        if (inChunk) {
            m_view = content;
            m_viewPending = true;
        } else {
            // This line lives in a local string of the caller that is gone after the call, so a
            // view would dangle.
            m_event.assign(content);
        }
        return;
    }
    if (m_viewPending) {
        m_event.assign(m_view);
        m_viewPending = false;
    }
    if (m_event.size() + 1 + content.size() > kMaxLineBytes) tooLong("event");
    m_event.push_back('\n');
    m_event.append(content);
}

void SseFramer::feedImpl(std::string_view bytes, EventFn fn, void* context) {
    std::size_t i = 0;
    // A CR that closed the last chunk already ended its line; in "a\r" followed by "\nb" the LF
    // belongs to that same end. An empty chunk leaves the flag set.
    if (m_skipLf && !bytes.empty()) {
        if (bytes[0] == '\n') i = 1;
        m_skipLf = false;
    }
    const std::size_t n = bytes.size();
    const char* base = bytes.data();
    try {
        while (i < n) {
            std::size_t j = findLineEnd(base, i, n);
            if (j == n) {
                if (m_partial.size() + (n - i) > kMaxLineBytes) tooLong("line");
                m_partial.append(bytes.substr(i));
                break;
            }
            if (m_partial.empty()) {
                line(bytes.substr(i, j - i), true, fn, context);
            } else {
                if (m_partial.size() + (j - i) > kMaxLineBytes) tooLong("line");
                m_partial.append(bytes.substr(i, j - i));
                // Moved out first so that m_partial is already empty if line() throws; the clear()
                // is needed because a moved-from string has an unspecified value.
                const std::string whole = std::move(m_partial);
                m_partial.clear();
                line(whole, false, fn, context);
            }
            if (base[j] == '\r') {
                if (j + 1 < n) {
                    if (base[j + 1] == '\n') ++j;
                } else {
                    m_skipLf = true;
                }
            }
            i = j + 1;
        }
    } catch (...) {
        m_viewPending = false;
        throw;
    }
    // The caller's bytes go away: keep a pending one-line event.
    if (m_viewPending) {
        m_event.assign(m_view);
        m_viewPending = false;
    }
}

void SseFramer::finishImpl(EventFn fn, void* context) {
    // A body that stops after "data: x", with no line end or empty line, still yields "x".
    if (!m_partial.empty()) {
        const std::string whole = std::move(m_partial);
        m_partial.clear();
        line(whole, false, fn, context);
    }
    if (m_hasLines) emit(fn, context);
}

namespace {
// Keeps only UTF-8 texts; returning false lets the framer raise the error.
auto collector(std::vector<std::string>& out) {
    return [&out](std::string_view t) {
        if (!SseFramer::isValidUtf8(t)) return false;
        out.emplace_back(t);
        return true;
    };
}
}  // namespace

void SseFramer::feed(std::string_view bytes, std::vector<std::string>& out) {
    feed(bytes, collector(out));
}

void SseFramer::finish(std::vector<std::string>& out) { finish(collector(out)); }

}  // namespace vorlane
