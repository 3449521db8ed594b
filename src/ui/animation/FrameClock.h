#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>

namespace vorlane {

// The time base of every animation. Frames are delivered while at least one animation holds the
// clock; the program uses the system clock, tests install one they step by hand.
class FrameClock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static FrameClock& current();
    // nullptr restores the system clock. The clock is not owned.
    static void setCurrent(FrameClock* clock);

    virtual qint64 nowMs() const = 0;

    static constexpr int defaultIntervalMs = 16;

    // A holder may ask for frames further apart; frames come as often as the most eager holder
    // asks. Release with the interval it acquired with.
    void acquire(int interval = defaultIntervalMs);
    void release(int interval = defaultIntervalMs);
    int users() const { return m_users; }
    // The time between frames the holders ask for.
    int intervalMs() const;

Q_SIGNALS:
    void frame();

protected:
    virtual void setRunning(bool running) = 0;
    virtual void setInterval(int) {}

private:
    int m_users = 0;
    std::map<int, int> m_holders;  // interval -> holders
};

// Frames from a precise timer, at about 60 per second unless every holder asks for fewer.
class SystemFrameClock : public FrameClock {
    Q_OBJECT

public:
    explicit SystemFrameClock(QObject* parent = nullptr);
    qint64 nowMs() const override { return m_elapsed.elapsed(); }

protected:
    void setRunning(bool running) override;
    void setInterval(int intervalMs) override { m_timer.setInterval(intervalMs); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

}  // namespace vorlane
