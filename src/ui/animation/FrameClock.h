#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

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

    void acquire();
    void release();
    int users() const { return m_users; }

Q_SIGNALS:
    void frame();

protected:
    virtual void setRunning(bool running) = 0;

private:
    int m_users = 0;
};

// Frames from a precise timer at about 60 per second.
class SystemFrameClock : public FrameClock {
    Q_OBJECT

public:
    explicit SystemFrameClock(QObject* parent = nullptr);
    qint64 nowMs() const override { return m_elapsed.elapsed(); }

protected:
    void setRunning(bool running) override;

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

}  // namespace vorlane
