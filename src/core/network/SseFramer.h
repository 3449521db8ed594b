#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Splits an event-stream body into event texts, incrementally. Lines end at LF, CR LF or a lone
// CR; each line must be valid UTF-8. "data:" lines (leading white space of the value removed)
// and lines that begin with "{" or "[" are collected; an empty line ends the event, joining its
// lines with LF. Every other line is ignored.
class SseFramer {
public:
    // Appends the event texts completed by `bytes` to `out`. Throws FormatException for bytes
    // that are not UTF-8.
    void feed(std::string_view bytes, std::vector<std::string>& out);
    // The end of the body: ends a last line and a last event.
    void finish(std::vector<std::string>& out);

    // Whether `bytes` is valid UTF-8 (no overlongs, surrogates or values past U+10FFFF).
    static bool isValidUtf8(std::string_view bytes);
    // Removes leading white space (ASCII blanks and the Unicode space characters) from UTF-8.
    static std::string_view trimLeadingBlanks(std::string_view s);

private:
    void line(std::string_view l, std::vector<std::string>& out);

    std::string m_partial;  // an unfinished line
    std::string m_event;    // the lines of the current event, joined by LF
    bool m_hasLines = false;
    bool m_skipLf = false;  // the previous chunk ended with CR
};

}  // namespace vorlane
