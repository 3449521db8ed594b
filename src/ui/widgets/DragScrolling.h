#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;

namespace vorlane {

// Lets a drag with the mouse (or any pointer) scroll every scroll area of the program: a press
// that no widget inside the area takes, then a move beyond the drag distance, moves the content
// with the pointer. Text editors keep their drag for selecting, item views with drag and drop
// keep theirs. A smooth scroll position on the area has its glide stopped by the drag.
class DragScrolling : public QObject {
    Q_OBJECT

public:
    // Installs one filter on the application; it lives as long as the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DragScrolling(QObject* parent) : QObject(parent) {}
    void scrollBy(QPoint delta);

    QPointer<QAbstractScrollArea> m_area;
    QPoint m_last;
    QPoint m_pressed;
    bool m_dragging = false;
};

}  // namespace vorlane
