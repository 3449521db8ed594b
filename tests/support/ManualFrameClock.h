#pragma once

#include "ui/animation/FrameClock.h"
#include "ui/animation/MotionPreference.h"

namespace vorlane::test {

// A frame clock stepped by the test: each advance() is one frame.
class ManualFrameClock : public FrameClock {
public:
    ManualFrameClock() { FrameClock::setCurrent(this); }
    ~ManualFrameClock() override { FrameClock::setCurrent(nullptr); }

    qint64 nowMs() const override { return m_now; }
    bool running() const { return m_running; }

    void advance(qint64 ms) {
        m_now += ms;
        if (m_running) Q_EMIT frame();
    }
    // Frames of frameMs until totalMs have passed.
    void run(qint64 totalMs, qint64 frameMs = 16) {
        for (qint64 t = 0; t < totalMs; t += frameMs) advance(frameMs);
    }

protected:
    void setRunning(bool running) override { m_running = running; }

private:
    qint64 m_now = 1000;
    bool m_running = false;
};

// The platform's request to switch animations off, as the test sets it.
class FakeMotionPreference : public MotionPreference {
public:
    FakeMotionPreference() { MotionPreference::setCurrent(this); }
    ~FakeMotionPreference() override { MotionPreference::setCurrent(nullptr); }

    bool animationsDisabled() const override { return disabled; }
    bool disabled = false;
};

}  // namespace vorlane::test
