// Feeds arbitrary bytes through the event-stream framing and the reply event parser, cut into
// chunks at places the input chooses. The records read straight from the parser's events must be
// those of the parsed value, event for event.
#include "core/errors/VorlaneError.h"
#include "core/json/Json.h"
#include "core/network/SseFramer.h"
#include "core/network/dto/CompletionEvent.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// Sends each text through the reader and through a separate parse to a value, then compares the
// two. Parser and reader are reused from text to text, so state left over from one would show in
// the next.
void parseTexts(std::vector<std::string>& texts, boost::json::parser& parser,
                vorlane::CompletionEventReader& reader) {
    for (const auto& t : texts) {
        // The end mark is not JSON, so neither side gets it.
        if (t == "[DONE]") continue;
        const bool read = reader.read(t);
        // Needed before each text: after an error or a release the parser takes no new document
        // until it is reset.
        parser.reset();
        boost::json::error_code ec;
        parser.write(t.data(), t.size(), ec);
        require(read == !ec, "the reader takes the texts that parse");
        if (ec) continue;
        const boost::json::value v = parser.release();
        // Index of the next outcome to match. Elements that are not objects do not advance it, so
        // an array of a number and two objects must give exactly two outcomes.
        std::size_t at = 0;
        auto one = [&](const boost::json::value& e) {
            if (!e.is_object()) return;
            require(at < reader.outcomes().size(), "the reader reads every event");
            const auto& outcome = reader.outcomes()[at++];
            try {
                const auto event = vorlane::CompletionEvent::fromJson(e.get_object());
                require(outcome.event && *outcome.event == event, "the same record");
            } catch (const vorlane::FormatException&) {
                require(!outcome.event && outcome.failure, "the same failure");
            }
        };
        if (v.is_array()) {
            for (const auto& e : v.get_array()) one(e);
        } else {
            one(v);
        }
        // The check in the lambda finds missing outcomes, this one finds surplus ones.
        require(at == reader.outcomes().size(), "no event more");
    }
    texts.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte gives a size from 1 to 64: 0 gives 1, 63 gives 64 and 64 gives 1 again. A
    // size of zero would keep the loop below from advancing.
    const std::size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    vorlane::SseFramer framer;
    boost::json::parser parser({}, vorlane::json::parseOptions());
    static vorlane::CompletionEventReader reader;
    std::vector<std::string> texts;
    try {
        for (std::size_t i = 0; i < n; i += chunk) {
            framer.feed(std::string_view(bytes + i, std::min(chunk, n - i)), texts);
            parseTexts(texts, parser, reader);
        }
        framer.finish(texts);
        parseTexts(texts, parser, reader);
    } catch (const vorlane::FormatException&) {
        // bytes that are not UTF-8 end the stream
    }
    return 0;
}
