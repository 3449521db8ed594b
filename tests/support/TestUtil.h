#pragma once

#include "core/errors/VorlaneError.h"

#include <QEventLoop>
#include <QString>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace vorlane::test {

// Runs a task to its end on a nested event loop and returns its result or rethrows its error.
// (QCoro::waitFor never returns when the task fails.)
template <class T>
T awaitTask(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Runs a task to its end and returns the error it raised, if any.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T>&& task) {
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The kind and message of an error ("ApiException (HTTP 500): x"), "" for none.
inline QString describe(std::exception_ptr e) {
    if (!e) return QString();
    try {
        std::rethrow_exception(e);
    } catch (const VorlaneError& err) {
        return err.toString();
    } catch (const std::exception& err) {
        return QStringLiteral("std::exception: ") + QString::fromUtf8(err.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

template <class E>
std::optional<E> errorAs(std::exception_ptr e) {
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const E& err) {
        return err;
    } catch (...) {
        return std::nullopt;
    }
}

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace vorlane::test
