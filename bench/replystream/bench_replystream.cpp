// Event-stream framing plus JSON parsing of a recorded 24 MB reply, against parsing the same JSON
// texts alone, measured in one run, interleaved. Also reports the event records as the reply
// stream reads them (straight from the parser's events), alone and framed, against the parse
// (gate: at most 1.5 times the parse), the records from a parsed value for comparison, and
// whether memory grows while framing (it must not: nothing of a reply is buffered whole).
#include "core/network/SseFramer.h"
#include "core/network/dto/CompletionEvent.h"

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Finds a status line by its prefix, which the caller gives with the colon ("VmRSS:"). std::stol
// skips the blanks before the number and stops at the unit after it. The result is -1 when the
// file cannot be read or no line has the prefix.
long rssKiB(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// A reply as a backend sends it: many small text deltas, some reasoning, tool progress and
// sources, in "data:" records.
std::string recordedStream(std::size_t targetBytes, std::vector<std::string>& jsonTexts) {
    // The fixed seed makes the same reply in each run, so figures can be compared. The standard
    // fixes the output of mt19937, and the plain % keeps clear of the distributions, whose results
    // differ between libraries.
    std::mt19937 rng(42);
    // The last entry holds backslash and n as two characters, an escape for the JSON parser to
    // decode. A real line break there would be invalid inside a JSON string and would also split
    // the "data:" line.
    const std::string words[] = {"法律",
                                 "合同",
                                 "条款",
                                 "the",
                                 "court",
                                 "应当",
                                 "依据",
                                 "第",
                                 "12",
                                 "条",
                                 "解释",
                                 "clause",
                                 "风险",
                                 "建议",
                                 "，",
                                 "。",
                                 "\\n\\n## 小结\\n"};
    std::string out;
    // The loop stops only once the target is reached, so the last record overshoots it; the spare
    // 4 KiB takes that without a reallocation.
    out.reserve(targetBytes + 4096);
    std::size_t n = 0;
    while (out.size() < targetBytes) {
        std::string piece;
        const int count = 1 + int(rng() % 12);
        for (int i = 0; i < count; ++i) piece += words[rng() % std::size(words)];
        std::string json;
        // Of every 20 events the first is reasoning, the second tool progress, the third carries
        // sources, and the other 17 are plain text deltas.
        switch (n++ % 20) {
            case 0:
                json = R"({"reasoningContent":")" + piece + R"(","messageKey":"1734250000123456"})";
                break;
            case 1:
                json =
                    R"({"message":"","statusEvent":{"tool":"web_search","label":"搜索","phase":"running","percent":)" +
                    std::to_string(rng() % 100) + R"(}})";
                break;
            case 2:
                json =
                    R"({"message":")" + piece +
                    R"(","extLinks":[{"name":"来源","url":"https://example.com/a"}],"similarQuestions":[{"text":"下一步？"}]})";
                break;
            default:
                json = R"({"message":")" + piece + R"(","replaceAll":false,"finish":false})";
                break;
        }
        jsonTexts.push_back(json);
        out += "data: " + json + "\n\n";
    }
    // This closing record is not added to jsonTexts, so the framed runs meet one text more than
    // the texts-only runs, and their callbacks let it through unparsed.
    out += "data: [DONE]\n\n";
    return out;
}

template <class F>
double seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    std::vector<std::string> texts;
    const std::string stream = recordedStream(24u << 20, texts);
    const double mb = double(stream.size()) / (1 << 20);
    std::printf("recorded stream: %.1f MiB, %zu events\n", mb, texts.size());

    boost::json::parser parser;
    // Each variant adds something it read from its result, so the compiler cannot drop the work; a
    // sum of zero at the end makes the program fail.
    std::size_t sink = 0;
    auto parse = [&](std::string_view t) {
        parser.reset();
        boost::json::error_code ec;
        parser.write(t.data(), t.size(), ec);
        if (ec) return false;
        sink += parser.release().as_object().size();
        return true;
    };
    // The event texts in batches of a few milliseconds: the texts-only figures add up the best
    // time of each batch over the rounds, so that a moment the process was not running (a loaded
    // machine) weighs on one batch of one round only.
    constexpr std::size_t kBatches = 64;
    // Rounded up so that 64 batches cover all texts; the last ones may be short or empty. With
    // 1,000 texts a batch holds 16: batch 62 takes 992 to 999, and batch 63 would begin at 1,008,
    // past the end, so its loop does not run.
    const std::size_t batchSize = (texts.size() + kBatches - 1) / kBatches;
    auto batch = [&](std::size_t b, auto&& each) {
        const std::size_t end = std::min(texts.size(), (b + 1) * batchSize);
        for (std::size_t i = b * batchSize; i < end; ++i) each(texts[i]);
    };
    long growthKiB = 0;
    auto frameAndParse = [&] {
        vorlane::SseFramer framer;
        const long before = rssKiB("VmRSS:");
        constexpr std::size_t kChunk = 16 * 1024;  // network-sized reads
        auto onText = [&](std::string_view t) { return t == "[DONE]" || parse(t); };
        for (std::size_t i = 0; i < stream.size(); i += kChunk) {
            // Chunks ignore record borders, so a record may arrive in two pieces. substr shortens
            // the last chunk by itself.
            framer.feed(std::string_view(stream).substr(i, kChunk), onText);
        }
        framer.finish(onText);
        // The largest growth of any round counts. The stream and the texts exist before the first
        // reading, so they are not part of it.
        growthKiB = std::max(growthKiB, rssKiB("VmRSS:") - before);
    };
    vorlane::CompletionEventReader reader;
    auto readRecords = [&](std::string_view t) {
        if (!reader.read(t)) return false;
        for (const auto& o : reader.outcomes()) sink += std::size_t(o.event->message.size());
        return true;
    };

    auto frameAndRecords = [&] {
        vorlane::SseFramer framer;
        constexpr std::size_t kChunk = 16 * 1024;
        auto onText = [&](std::string_view t) { return t == "[DONE]" || readRecords(t); };
        for (std::size_t i = 0; i < stream.size(); i += kChunk) {
            framer.feed(std::string_view(stream).substr(i, kChunk), onText);
        }
        framer.finish(onText);
    };
    auto valueRecord = [&](std::string_view t) {
        parser.reset();
        boost::json::error_code ec;
        parser.write(t.data(), t.size(), ec);
        const auto v = parser.release();
        sink += std::size_t(vorlane::CompletionEvent::fromJson(v.as_object()).message.size());
    };

    constexpr double kRecordsGate = 1.5;
    std::vector<double> parseBatch(kBatches, 1e9), recordsBatch(kBatches, 1e9),
        valueBatch(kBatches, 1e9);
    double bestFrame = 1e9, bestFramedRecords = 1e9;
    for (int round = 0; round < 7; ++round) {
        for (std::size_t b = 0; b < kBatches; ++b) {
            // The three variants of a batch run directly after one another, so a change in the
            // machine's speed meets them alike.
            parseBatch[b] = std::min(parseBatch[b], seconds([&] { batch(b, parse); }));
            recordsBatch[b] = std::min(recordsBatch[b], seconds([&] { batch(b, readRecords); }));
            valueBatch[b] = std::min(valueBatch[b], seconds([&] { batch(b, valueRecord); }));
        }
        // Framed runs are timed whole. Their best run is set against a sum of best batches, which
        // can be no larger than the best whole pass over the batches, so the framing ratio leans
        // high.
        bestFrame = std::min(bestFrame, seconds(frameAndParse));
        bestFramedRecords = std::min(bestFramedRecords, seconds(frameAndRecords));
    }
    auto sum = [](const std::vector<double>& v) {
        double total = 0;
        for (const double x : v) total += x;
        return total;
    };
    const double bestParse = sum(parseBatch);
    const double bestRecords = sum(recordsBatch);
    const double bestValueRecords = sum(valueBatch);
    const bool recordsOk = bestRecords / bestParse <= kRecordsGate;
    std::printf("JSON parse alone:        %7.1f MiB/s\n", mb / bestParse);
    std::printf("framing + JSON parse:    %7.1f MiB/s\n", mb / bestFrame);
    std::printf("framing overhead ratio:  %.3f (goal <= 1.15)\n", bestFrame / bestParse);
    std::printf("event records:           %7.1f MiB/s (%.3f x parse alone, gate <= %.1f: %s)\n",
                mb / bestRecords, bestRecords / bestParse, kRecordsGate,
                recordsOk ? "passed" : "FAILED");
    std::printf("framing + event records: %7.1f MiB/s (%.3f x framing + parse)\n",
                mb / bestFramedRecords, bestFramedRecords / bestFrame);
    std::printf("records from the value:  %7.1f MiB/s (%.3f x parse alone)\n",
                mb / bestValueRecords, bestValueRecords / bestParse);
    std::printf("RSS growth while framing: %ld KiB (input itself is %.1f MiB)\n", growthKiB, mb);
    // Only the records gate and an empty sink decide the exit code; the framing goal and the
    // memory growth are printed for the reader.
    return sink == 0 || !recordsOk ? 1 : 0;
}
