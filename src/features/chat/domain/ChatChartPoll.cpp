/*
 * Repeats a fetch and parse until a chart with values arrives, the caller loses interest or the
 * attempts run out. Failures inside the loop are kept rather than raised, and only the last one
 * shapes the final error.
 */
#include "features/chat/domain/ChatChartPoll.h"

#include "core/async/TimerSource.h"
#include "core/errors/VorlaneError.h"
#include "core/text/Text.h"

#include <exception>

namespace vorlane {

namespace {

// The text form of a failure: "Kind: message" for the program's own errors.
QString failureText(std::exception_ptr error) {
    // Rethrowing is the way to get the typed exception back out of the pointer.
    try {
        std::rethrow_exception(error);
    } catch (const VorlaneError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

}  // namespace

QCoro::Task<std::optional<ChatChartData>> pollChatChart(ChartFetch fetch, int attempts,
                                                        std::chrono::milliseconds interval,
                                                        std::function<bool()> stillWanted) {
    // An empty stillWanted means the result stays wanted.
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    std::exception_ptr lastFailure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!wanted()) co_return std::nullopt;
        std::optional<ChatChartData> chart;
        try {
            const QString text = text::trim(co_await fetch());
            if (!wanted()) co_return std::nullopt;
            if (!text.isEmpty()) chart = ChatChartData::parse(text);
        } catch (...) {
            // A later empty reply does not clear this, so one early failure still decides the
            // final message.
            lastFailure = std::current_exception();
        }
        if (!wanted()) co_return std::nullopt;
        if (chart && chart->hasData()) co_return chart;
        // No wait follows the last attempt: three attempts wait at most twice.
        if (attempt + 1 < attempts) co_await TimerSource::current().delay(interval);
    }
    if (!wanted()) co_return std::nullopt;
    if (!lastFailure) throw StateException(QStringLiteral("图表生成超时"));
    throw StateException(QStringLiteral("图表加载失败：") + failureText(lastFailure));
}

}  // namespace vorlane
