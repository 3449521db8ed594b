#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace vorlane {

// Awaits a point in a reply's life, at most `limit`. co_await yields true when the point was
// reached (or the reply is gone), false when the limit passed first. Resumes on the event loop.
class ReplyWait {
public:
    enum class Until {
        Started,         // the request has been written (or anything later)
        Head,            // the status and headers have arrived
        DataOrFinished,  // body bytes are available or the reply has finished
        Finished,
    };

    ReplyWait(QNetworkReply* reply, Until until, std::optional<std::chrono::milliseconds> limit);

    bool await_ready() const { return reached(); }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const { return !m_state || !m_state->timedOut; }

    // Marks a reply so that Until::Started can be told after the fact.
    static void track(QNetworkReply* reply);
    // Whether a tracked reply has written its request (or has its head).
    static bool hasStarted(const QNetworkReply* reply);

private:
    struct State {
        std::coroutine_handle<> handle;
        std::vector<QMetaObject::Connection> connections;
        std::unique_ptr<QTimer> timer;
        bool woken = false;
        bool timedOut = false;
        void wake(bool timeout);
    };
    bool reached() const;

    QPointer<QNetworkReply> m_reply;
    Until m_until;
    std::optional<std::chrono::milliseconds> m_limit;
    std::shared_ptr<State> m_state;
};

}  // namespace vorlane
