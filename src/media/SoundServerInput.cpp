#include "media/SoundServerInput.h"

#include <QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

namespace vorlane {

namespace {

constexpr int kWaitMs = 500;

struct Connection {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }
};

// Runs the loop once, waiting no longer than the deadline; false once the time is up or the
// loop fails.
bool step(pa_mainloop* loop, const QDeadlineTimer& deadline) {
    const qint64 leftMs = deadline.remainingTime();
    if (leftMs <= 0) return false;
    if (pa_mainloop_prepare(loop, int(leftMs * 1000)) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

void takeDefaultSource(pa_context*, const pa_server_info* info, void* out) {
    if (info && info->default_source_name) {
        *static_cast<QByteArray*>(out) = QByteArray(info->default_source_name);
    }
}

}  // namespace

QByteArray soundServerDefaultInput() {
    const QDeadlineTimer deadline(kWaitMs);
    Connection c;
    c.loop = pa_mainloop_new();
    if (!c.loop) return {};
    c.context = pa_context_new(pa_mainloop_get_api(c.loop), "Vorlane");
    if (!c.context) return {};
    // Never starts a server: without one there is no input to choose.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return {};
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c.context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || !step(c.loop, deadline)) return {};
    }
    QByteArray name;
    pa_operation* query = pa_context_get_server_info(c.context, takeDefaultSource, &name);
    if (!query) return {};
    while (pa_operation_get_state(query) == PA_OPERATION_RUNNING) {
        if (!step(c.loop, deadline)) {
            pa_operation_cancel(query);
            name.clear();
            break;
        }
    }
    pa_operation_unref(query);
    return name;
}

}  // namespace vorlane
