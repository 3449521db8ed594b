#include "media/SoundServerInput.h"

#include "core/async/AsyncEvent.h"
#include "core/async/TimerSource.h"

#include <QSocketNotifier>
#include <QTimer>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <poll.h>

#include <cerrno>

#include <memory>
#include <vector>

namespace vorlane {

namespace {

// One question to the server, driven by the event loop: each turn of libpulse's own loop polls
// its descriptors without waiting, then socket notifiers and a timer on the event loop start the
// next turn when a descriptor is ready or one of libpulse's timeouts falls due.
class ServerQuery {
public:
    ServerQuery() {
        m_wake.setSingleShot(true);
        QObject::connect(&m_wake, &QTimer::timeout, [this] { turn(); });
    }
    ServerQuery(const ServerQuery&) = delete;
    ServerQuery& operator=(const ServerQuery&) = delete;
    ~ServerQuery() {
        // The notifiers go before the descriptors they watch are closed.
        m_notifiers.clear();
        if (m_operation) {
            pa_operation_cancel(m_operation);
            pa_operation_unref(m_operation);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_mainloop_free(m_loop);
    }

    // False when the question cannot even be asked (no server to connect to).
    bool begin(std::chrono::milliseconds limit) {
        m_loop = pa_mainloop_new();
        if (!m_loop) return false;
        pa_mainloop_set_poll_func(m_loop, &ServerQuery::pollNow, this);
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Vorlane");
        if (!m_context) return false;
        // Never starts a server: without one there is no input to choose.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        m_deadline = TimerSource::current().singleShot(limit, [this] {
            m_name.clear();
            finish();
        });
        m_wake.start(0);
        return true;
    }

    std::shared_ptr<AsyncEvent> done() const { return m_done; }
    QByteArray name() const { return m_name; }

private:
    static int pollNow(pollfd* fds, unsigned long count, int timeoutMs, void* self) {
        auto* query = static_cast<ServerQuery*>(self);
        query->m_polled.assign(fds, fds + count);
        query->m_timeoutMs = timeoutMs;
        query->m_pollCalled = true;
        const int ready = ::poll(fds, count, 0);
        return ready < 0 && errno == EINTR ? 0 : ready;
    }

    static void takeDefaultSource(pa_context*, const pa_server_info* info, void* self) {
        if (info && info->default_source_name)
            static_cast<ServerQuery*>(self)->m_name = QByteArray(info->default_source_name);
    }

    void turn() {
        if (m_finished) return;
        m_notifiers.clear();
        m_pollCalled = false;
        if (pa_mainloop_prepare(m_loop, -1) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0) {
            m_name.clear();
            finish();
            return;
        }
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            finish();
            return;
        }
        if (state == PA_CONTEXT_READY && !m_operation) {
            m_operation = pa_context_get_server_info(m_context, takeDefaultSource, this);
            if (!m_operation) {
                finish();
                return;
            }
        }
        if (m_operation && pa_operation_get_state(m_operation) != PA_OPERATION_RUNNING) {
            finish();
            return;
        }
        // Deferred work pending (the loop then polls nothing): the next turn comes at once.
        if (!m_pollCalled) {
            m_wake.start(0);
            return;
        }
        for (const pollfd& p : m_polled) {
            if (p.events & POLLIN) watch(p.fd, QSocketNotifier::Read);
            if (p.events & POLLOUT) watch(p.fd, QSocketNotifier::Write);
        }
        if (m_timeoutMs >= 0) {
            m_wake.start(m_timeoutMs);
        } else {
            m_wake.stop();
        }
    }

    void watch(int fd, QSocketNotifier::Type type) {
        auto notifier = std::make_unique<QSocketNotifier>(qintptr(fd), type);
        // The next turn runs from the timer, never inside the notifier's own signal, which
        // deletes the notifiers.
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            for (const auto& n : m_notifiers) n->setEnabled(false);
            m_wake.start(0);
        });
        m_notifiers.push_back(std::move(notifier));
    }

    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_notifiers.clear();
        m_wake.stop();
        m_deadline.cancel();
        m_done->set();
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_operation* m_operation = nullptr;
    std::vector<pollfd> m_polled;
    int m_timeoutMs = -1;
    bool m_pollCalled = false;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    QTimer m_wake;
    Timer m_deadline;
    bool m_finished = false;
    QByteArray m_name;
    std::shared_ptr<AsyncEvent> m_done = AsyncEvent::create();
};

}  // namespace

QCoro::Task<QByteArray> soundServerDefaultInput(std::chrono::milliseconds limit) {
    const auto query = std::make_unique<ServerQuery>();
    if (!query->begin(limit)) co_return QByteArray();
    const std::shared_ptr<AsyncEvent> done = query->done();
    co_await done->wait();
    co_return query->name();
}

}  // namespace vorlane
