#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace vorlane {

class FrameClock;

// Paints a window at most once per frame of the frame clock. Changes still reach the widgets at
// once; their repaint waits for the next frame when the window was already painted in this one,
// and everything that changed meanwhile (streamed chunks, a scroll, animations) is painted
// together then. A window painted longer than a frame ago paints at once. A paint held for a
// frame that can no longer come (its clock destroyed or replaced) is released: at once when the
// clock goes, by a frame-long check when another clock is installed.
class FramePacer : public QObject {
    Q_OBJECT

public:
    // Paces `window` (a top-level widget); once per window.
    static FramePacer* install(QWidget* window);
    static FramePacer* of(const QWidget* window);

    // Paints of the window since it was paced, and paints that waited for a frame.
    int paints() const { return m_paints; }
    int deferred() const { return m_deferredCount; }
    bool isWaiting() const { return m_waiting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FramePacer(QWidget* window);
    FrameClock* clock();
    void onFrame();
    void stopWaiting();
    // Paints the held region now.
    void releaseHeld();
    // While a paint is held: releases it when its clock is no longer the current one.
    void checkClock();

    QWidget* m_window;
    QPointer<FrameClock> m_clock;
    bool m_waiting = false;    // a repaint waits for the next frame (the clock is held)
    bool m_frameSince = true;  // a frame came since the last paint
    bool m_releasing = false;  // the frame's own repaint request
    qint64 m_lastPaintMs = 0;
    QTimer m_clockCheck;  // runs while a paint is held
    int m_paints = 0;
    int m_deferredCount = 0;
};

}  // namespace vorlane
