#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace vorlane {

// Keeps the screen awake while inhibited (a video plays). Both calls are idempotent.
class ScreenInhibitor {
public:
    virtual ~ScreenInhibitor() = default;
    virtual void inhibit() = 0;
    virtual void uninhibit() = 0;
    virtual bool inhibited() const = 0;
};

// Asks org.freedesktop.ScreenSaver on `bus` (Inhibit, then UnInhibit with its cookie), never
// waiting for an answer. Without a bus or such a service it quietly does nothing; an answer that
// comes after uninhibit() or the destruction is given back at once.
class DBusScreenInhibitor : public ScreenInhibitor {
public:
    explicit DBusScreenInhibitor(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DBusScreenInhibitor() override;
    DBusScreenInhibitor(const DBusScreenInhibitor&) = delete;
    DBusScreenInhibitor& operator=(const DBusScreenInhibitor&) = delete;

    void inhibit() override;
    void uninhibit() override;
    bool inhibited() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Makes the inhibitors of video views (the D-Bus form on the session bus unless replaced).
using ScreenInhibitorFactory = std::function<std::unique_ptr<ScreenInhibitor>()>;
ScreenInhibitorFactory& screenInhibitorFactory();

}  // namespace vorlane
