// Feeds arbitrary bytes through the event-stream framing and the reply event parser, cut into
// chunks at places the input chooses.
#include "core/errors/VorlaneError.h"
#include "core/network/SseFramer.h"
#include "core/network/dto/CompletionEvent.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void parseTexts(std::vector<std::string>& texts, boost::json::parser& parser) {
    for (const auto& t : texts) {
        if (t == "[DONE]") continue;
        parser.reset();
        boost::json::error_code ec;
        parser.write(t.data(), t.size(), ec);
        if (ec) continue;
        const boost::json::value v = parser.release();
        auto one = [](const boost::json::value& e) {
            if (!e.is_object()) return;
            try {
                (void)vorlane::CompletionEvent::fromJson(e.get_object());
            } catch (const vorlane::FormatException&) {
            }
        };
        if (v.is_array()) {
            for (const auto& e : v.get_array()) one(e);
        } else {
            one(v);
        }
    }
    texts.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    vorlane::SseFramer framer;
    boost::json::parser parser;
    std::vector<std::string> texts;
    try {
        for (std::size_t i = 0; i < n; i += chunk) {
            framer.feed(std::string_view(bytes + i, std::min(chunk, n - i)), texts);
            parseTexts(texts, parser);
        }
        framer.finish(texts);
        parseTexts(texts, parser);
    } catch (const vorlane::FormatException&) {
        // bytes that are not UTF-8 end the stream
    }
    return 0;
}
