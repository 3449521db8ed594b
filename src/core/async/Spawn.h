#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>

namespace vorlane {

using FailureHandler = std::function<void(std::exception_ptr)>;

namespace detail {
QCoro::Task<> runDetached(QCoro::Task<> task, FailureHandler onFailure);
}

// Starts a task that nobody awaits. Its failure goes to `onFailure` (typically the owner's
// error text, behind its session guard, or the window's message bar); without a handler it is
// logged. No exception ever reaches the event loop, also not one thrown by the handler.
inline void spawn(QCoro::Task<> task, FailureHandler onFailure = {}) {
    auto running = detail::runDetached(std::move(task), std::move(onFailure));
}

template <class T>
void spawn(QCoro::Task<T> task, FailureHandler onFailure = {}) {
    auto discard = [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); };
    spawn(discard(std::move(task)), std::move(onFailure));
}

// The message of a failure as the program shows it: the error's own text, else `fallback`.
QString failureMessage(std::exception_ptr error, const QString& fallback);

}  // namespace vorlane
