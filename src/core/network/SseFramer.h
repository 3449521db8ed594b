#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorlane {

// Splits an event-stream body into event texts, incrementally. Lines end at LF, CR LF or a lone
// CR; each line must be valid UTF-8 (lines that belong to an event are checked when the event
// ends, others at once). "data:" lines (leading white space of the value removed)
// and lines that begin with "{" or "[" are collected; an empty line ends the event, joining its
// lines with LF. Every other line is ignored.
class SseFramer {
public:
    using EventFn = bool (*)(void* context, std::string_view text);

    // Calls `onEvent` with each event text that `bytes` completes; a text is valid only during
    // the call. Throws FormatException for bytes that are not UTF-8 (after the events complete
    // before them). `onEvent` may return true to say it parsed the text as JSON, which proves
    // the text UTF-8 and saves checking it a second time.
    template <class F>
    void feed(std::string_view bytes, F&& onEvent) {
        feedImpl(bytes, &trampoline<F>, &onEvent);
    }
    // The end of the body: ends a last line and a last event.
    template <class F>
    void finish(F&& onEvent) {
        finishImpl(&trampoline<F>, &onEvent);
    }
    // Collecting forms.
    void feed(std::string_view bytes, std::vector<std::string>& out);
    void finish(std::vector<std::string>& out);

    // The longest line, and the longest event text, that the framer keeps; a longer one fails the
    // stream with a FormatException.
    static constexpr std::size_t kMaxLineBytes = std::size_t(8) << 20;

    // Whether `bytes` is valid UTF-8 (no overlongs, surrogates or values past U+10FFFF).
    static bool isValidUtf8(std::string_view bytes);
    // Removes leading white space (ASCII blanks and the Unicode space characters) from UTF-8.
    static std::string_view trimLeadingBlanks(std::string_view s);

private:
    template <class F>
    static bool trampoline(void* context, std::string_view text) {
        auto& f = *static_cast<std::remove_reference_t<F>*>(context);
        if constexpr (std::is_same_v<decltype(f(text)), bool>) {
            return f(text);
        } else {
            f(text);
            return false;
        }
    }
    void feedImpl(std::string_view bytes, EventFn fn, void* context);
    void finishImpl(EventFn fn, void* context);
    // `inChunk`: the line lies in the caller's bytes, so a one-line event can be handed out
    // without a copy.
    void line(std::string_view l, bool inChunk, EventFn fn, void* context);
    void emit(EventFn fn, void* context);

    std::string m_partial;    // an unfinished line
    std::string m_event;      // the lines of the current event, joined by LF
    std::string_view m_view;  // a one-line event still in the caller's bytes
    bool m_viewPending = false;
    bool m_hasLines = false;
    bool m_skipLf = false;  // the previous chunk ended with CR
};

}  // namespace vorlane
