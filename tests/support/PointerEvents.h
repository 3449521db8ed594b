#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QRectF>
#include <QWheelEvent>
#include <QWidget>

namespace vorlane::test {

// Pointer events sent straight to a widget, without a window system between.

// A press and a release of the left button at `at` (none: the centre).
inline void tapWidget(QWidget* w, QPointF at = {}) {
    if (at.isNull()) at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// A wheel turn of `delta` (120 a notch) at `at`.
inline void sendWheel(QWidget* w, QPointF at, int delta) {
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
}

// A mouse event of `type` at `at` with `buttons` held; a move carries no button.
inline void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
                      Qt::MouseButton button = Qt::LeftButton) {
    if (type == QEvent::MouseMove) button = Qt::NoButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

}  // namespace vorlane::test
