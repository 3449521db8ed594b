/*
 * Runs a task to its end without letting its exception escape, handing a failure to the given
 * handler or else to the log. It also turns an exception into text for display.
 */
#include "core/async/Spawn.h"

#include "core/errors/VorlaneError.h"

#include <QDebug>

namespace vorlane {

namespace {

void logFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const VorlaneError& e) {
        qWarning().noquote() << "Background task failed:" << e.toString();
    } catch (const std::exception& e) {
        qWarning() << "Background task failed:" << e.what();
    } catch (...) {
        qWarning() << "Background task failed";
    }
}

}  // namespace

namespace detail {

QCoro::Task<> runDetached(QCoro::Task<> task, FailureHandler onFailure) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    if (!onFailure) {
        logFailure(error);
        co_return;
    }
    // A handler that throws itself is logged too, so nothing escapes the detached coroutine.
    try {
        onFailure(error);
    } catch (...) {
        logFailure(std::current_exception());
    }
}

}  // namespace detail

QString failureMessage(std::exception_ptr error, const QString& fallback) {
    if (!error) return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const VorlaneError& e) {
        // Only a VorlaneError supplies its own text. A blank message, another exception type or a
        // null error gives the fallback.
        const QString text = e.message().trimmed();
        if (!text.isEmpty()) return text;
    } catch (...) {
    }
    return fallback;
}

}  // namespace vorlane
