#pragma once

#include "features/chat/domain/ChatChartData.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorlane {

// Gives the chart definition text ("" while the backend has none).
using ChartFetch = std::function<QCoro::Task<QString>()>;

// Polls `fetch` up to `attempts` times, waiting `interval` (from the timer source) between two
// attempts, until a definition with numbers arrives. A failed fetch or parse is remembered and the
// polling goes on. After the last attempt it raises a StateException: "图表生成超时" when no
// attempt failed, else "图表加载失败：" and the text form of the last failure.
// `stillWanted` is asked before every request and after every wait; once it says no, the poll
// ends at once with nothing (no further request, no failure).
QCoro::Task<std::optional<ChatChartData>> pollChatChart(ChartFetch fetch, int attempts,
                                                        std::chrono::milliseconds interval,
                                                        std::function<bool()> stillWanted = {});

}  // namespace vorlane
