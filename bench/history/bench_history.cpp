// Mapping 2,000 stored records of a conversation into messages, against parsing their JSON
// alone, measured in one run, interleaved (best of several rounds).
#include "core/network/dto/SessionRecordDto.h"
#include "features/chat/data/ApiChatRepository.h"
#include "features/chat/data/ChatHistoryMapper.h"

#include <QCoreApplication>

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;
using namespace vorlane;

namespace {

// The result already carries its surrounding quotes, so callers splice it in as a complete JSON
// value and add none of their own.
std::string escape(const std::string& s) {
    return boost::json::serialize(boost::json::string_view(s));
}

// A stored history as the backend sends it: questions, long Markdown answers and attachments.
std::string recordedHistory(int count) {
    // Built once and repeated in every record, so records differ only in their id, question number
    // and file id.
    std::string answer;
    for (int i = 0; i < 12; ++i) {
        answer += "## 第" + std::to_string(i) +
                  "部分\n\n根据合同法的规定，当事人应当按照约定全面履行自己的义务。"
                  "- 条款一：违约责任\n- 条款二：争议解决\n\n**建议**：保留书面证据。\n\n";
    }
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before every record but the first, so a count of 0 still gives a valid
        // "[]".
        if (i) out += ",";
        out += R"({"id":)" + std::to_string(1'700'000'000'000LL + i) + R"(,"questionText":)" +
               escape("请帮我审查这份合同的第" + std::to_string(i) + "条，有没有风险？") +
               R"(,"answerText":)" + escape(answer) +
               R"(,"assistantType":"law","websearchFlag":"0","createTime":"2024-05-01 10:20:30",)"
               R"("extDetails":{"files":[{"id":)" +
               std::to_string(i) +
               R"(,"name":"合同.pdf","url":"https://cdn.example.com/f/a.pdf"}],"images":[]}})";
    }
    return out + "]";
}

template <class F>
double seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kRecords = 2000;
    const std::string text = recordedHistory(kRecords);
    std::printf("history: %d records, %.1f MiB of JSON\n", kRecords,
                double(text.size()) / (1 << 20));

    // Both lambdas add their result sizes here, and the exit code reads it, so the optimiser can't
    // drop the timed work as unused.
    std::size_t sink = 0;
    // The parsed value is a temporary, so freeing it is timed along with the parsing.
    auto parseOnly = [&] { sink += boost::json::parse(text).as_array().size(); };
    // Parsed outside the timer, so mapOnly pays only for building the DTOs, items and messages.
    const boost::json::value parsed = boost::json::parse(text);
    auto mapOnly = [&] {
        for (const auto& element : parsed.as_array()) {
            const SessionRecordDto r = SessionRecordDto::fromJson(element.as_object());
            const ChatHistoryItem item{r.recordId, r.questionText, r.answerText,
                                       ApiChatRepository::mergeAttachments(r.extDetails, {}),
                                       r.createTime};
            sink += std::size_t(messagesFromHistory(item).size());
        }
    };

    // Starts above any real round, so the first one replaces it.
    double bestParse = 1e9, bestMap = 1e9;
    for (int round = 0; round < 7; ++round) {
        bestParse = std::min(bestParse, seconds(parseOnly));
        bestMap = std::min(bestMap, seconds(mapOnly));
    }
    // Seconds per round become microseconds per record: 0.01 s over 2,000 records prints 5.00.
    std::printf("JSON parse alone:   %8.2f us per record\n", bestParse * 1e6 / kRecords);
    std::printf("mapping alone:      %8.2f us per record\n", bestMap * 1e6 / kRecords);
    std::printf("mapping / parse:    %.3f (goal <= 0.50)\n", bestMap / bestParse);
    // The ratio is only printed: missing the goal does not change the exit code.
    return sink == 0 ? 1 : 0;
}
