#pragma once

#include <qcoro/qcorotask.h>

namespace vorlane {

// What the application root asks of every feature controller, in the root's one list of them.
class SessionController {
public:
    virtual ~SessionController() = default;

    // The first load after a sign-in; finishes at once for a controller that has none. Never
    // fails: a failure becomes the controller's error text.
    virtual QCoro::Task<> firstLoad() { co_return; }
    // Forgets everything of the signed-in user: per-session state back to its start, timers and
    // streams stopped, work in flight abandoned.
    virtual void clearRemoteState() = 0;
    // Stops timers and streams, abandons work in flight and drops every listener; called once,
    // at exit.
    virtual void dispose() = 0;
};

}  // namespace vorlane
