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

// Frames from a precise timer, 60 per second (the display's rate) unless every holder asks for
// fewer. Each frame is due at a fixed point of the clock's time, so rounding to whole
// milliseconds never adds up to a faster or slower rate.
class SystemFrameClock : public FrameClock {
    Q_OBJECT

public:
    static constexpr int displayRate = 60;

    explicit SystemFrameClock(QObject* parent = nullptr);
    qint64 nowMs() const override { return m_elapsed.elapsed(); }

protected:
    void setRunning(bool running) override;
    void setInterval(int intervalMs) override;

private:
    qint64 periodNs() const;
    void scheduleNext();
    void tick();

    QElapsedTimer m_elapsed;
    QTimer m_timer;
    int m_intervalMs = defaultIntervalMs;
    qint64 m_dueNs = 0;  // when the next frame is due
};

}  // namespace vorlane
