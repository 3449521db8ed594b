#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace vorlane {

// Sends the chat parts' signals. While a change that spans several parts is being made (a Hold
// is alive), their signals wait and go out when the outermost hold ends, each once, in the order
// first asked for: a listener never sees a change half made.
class ChatAnnouncer {
public:
    class Hold {
    public:
        explicit Hold(ChatAnnouncer& announcer) : m_announcer(announcer) { ++m_announcer.m_depth; }
        ~Hold() {
            if (--m_announcer.m_depth == 0) m_announcer.flush();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ChatAnnouncer& m_announcer;
    };

    ChatAnnouncer() = default;
    ChatAnnouncer(const ChatAnnouncer&) = delete;
    ChatAnnouncer& operator=(const ChatAnnouncer&) = delete;

    // Sends a signal now, or when the holds end. `sender`, `kind` and the keys tell one signal
    // from another: the same one asked for twice while held goes out once.
    template <class Emit>
    void announce(const void* sender, int kind, const QString& first, const QString& second,
                  Emit&& emit) {
        if (m_depth == 0) {
            emit();
            return;
        }
        for (const Pending& p : std::as_const(m_pending)) {
            if (p.sender == sender && p.kind == kind && p.first == first && p.second == second)
                return;
        }
        m_pending.append(
            {sender, kind, first, second, std::function<void()>(std::forward<Emit>(emit))});
    }

private:
    struct Pending {
        const void* sender;
        int kind;
        QString first;
        QString second;
        std::function<void()> emit;
    };

    void flush() {
        // A listener may change the state again: its signals go out at once.
        const QList<Pending> pending = std::exchange(m_pending, {});
        for (const Pending& p : pending) p.emit();
    }

    int m_depth = 0;
    QList<Pending> m_pending;
};

}  // namespace vorlane
