#pragma once

#include "features/chat/domain/ChatFunctionResult.h"

#include <QString>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>

#include <functional>

namespace vorlane {

// What a message view reports; the chat area binds them to the chat controller.
struct ChatMessageCallbacks {
    std::function<void()> onDelete;  // the chat area asks to confirm first
    std::function<void(const QString& text)> onSend;
    std::function<void()> onRetry;                  // answers only
    std::function<QCoro::Task<QString>()> onSpeak;  // answers only; empty = inert
    std::function<QCoro::Task<QString>(QString chartId)> loadChart;
    std::function<QCoro::Task<ChatFunctionResult>(QString messageId, QString functionName,
                                                  boost::json::object values)>
        onSubmitFunction;
    std::function<void(const QString& exportId)> onRetryExport;
};

}  // namespace vorlane
