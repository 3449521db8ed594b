/*
 * Keeps the wish to hold the screen apart from what the screen saver service has granted.
 * inhibit() sends an asynchronous request whose answer brings a cookie, and uninhibit() spends
 * that cookie. The wish, the pending request and the cookie sit in one State that the answer's
 * handler co-owns, so either side may end first.
 */
#include "media/ScreenInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace vorlane {

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                          kScreenSaverService, method);
    // A desktop without the service gets none started for it.
    message.setAutoStartService(false);
    return message;
}

}  // namespace

// Shared with the answer to a pending Inhibit, which may come after the inhibitor is gone.
struct DBusScreenInhibitor::State {
    QDBusConnection bus;
    // The latest wish, which inhibited() reports even if the service refused.
    bool wanted = false;
    // True from sending Inhibit to its answer or timeout: one request at a time, so no second
    // cookie overwrites the first.
    bool asking = false;
    std::optional<uint> cookie;

    explicit State(QDBusConnection connection) : bus(std::move(connection)) {}

    void giveBack() {
        if (!cookie) return;
        QDBusMessage message = screenSaverCall(QStringLiteral("UnInhibit"));
        message << *cookie;
        // The message has its copy; clearing the cookie keeps a repeated giveBack() from sending
        // again.
        cookie.reset();
        bus.send(message);
    }
};

DBusScreenInhibitor::DBusScreenInhibitor(QDBusConnection bus)
    : m_state(std::make_shared<State>(std::move(bus))) {}

DBusScreenInhibitor::~DBusScreenInhibitor() { uninhibit(); }

bool DBusScreenInhibitor::inhibited() const { return m_state->wanted; }

void DBusScreenInhibitor::inhibit() {
    State& state = *m_state;
    state.wanted = true;
    // After inhibit(), uninhibit(), inhibit() within one pending request, the third call stops
    // here with wanted true again, and the coming cookie is kept.
    if (state.cookie || state.asking || !state.bus.isConnected()) return;
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty()) application = QStringLiteral("Vorlane");
    QDBusMessage message = screenSaverCall(QStringLiteral("Inhibit"));
    message << application << QStringLiteral("Playing a video");
    state.asking = true;
    auto* watcher = new QDBusPendingCallWatcher(state.bus.asyncCall(message, 5000));
    // The watcher is its own context object and the lambda holds the State, not `this`, so the
    // answer is handled even after the inhibitor is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [shared = m_state](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         // Cleared before the error check, so that a later inhibit() can ask again
                         // after a refusal.
                         shared->asking = false;
                         const QDBusPendingReply<uint> reply = *call;
                         // No such service, or it refused: the screen is simply not held.
                         if (reply.isError()) return;
                         shared->cookie = reply.value();
                         if (!shared->wanted) shared->giveBack();
                     });
}

void DBusScreenInhibitor::uninhibit() {
    m_state->wanted = false;
    m_state->giveBack();
}

ScreenInhibitorFactory& screenInhibitorFactory() {
    static ScreenInhibitorFactory factory = []() -> std::unique_ptr<ScreenInhibitor> {
        return std::make_unique<DBusScreenInhibitor>();
    };
    return factory;
}

}  // namespace vorlane
