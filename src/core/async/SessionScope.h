#pragma once

#include <QtGlobal>

#include <memory>

namespace vorlane {

// The signed-in session an owner works for. A coroutine takes a guard before its first await and
// checks it after every await: the guard fails once the owner is gone (the scope is its member)
// or the session has ended (sign-out or disposal called end()). A failed guard means: return at
// once and touch nothing, not even a failure text.
class SessionScope {
public:
    class Guard {
    public:
        Guard() = default;
        explicit operator bool() const {
            const auto epoch = m_epoch.lock();
            return epoch && *epoch == m_value;
        }

    private:
        friend class SessionScope;
        Guard(std::weak_ptr<const quint64> epoch, quint64 value)
            : m_epoch(std::move(epoch)), m_value(value) {}
        std::weak_ptr<const quint64> m_epoch;
        quint64 m_value = 0;
    };

    SessionScope() = default;
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

    Guard guard() const { return Guard(m_epoch, *m_epoch); }
    // Every guard taken before fails from now on.
    void end() { ++*m_epoch; }

private:
    std::shared_ptr<quint64> m_epoch = std::make_shared<quint64>(0);
};

}  // namespace vorlane
