#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace vorlane {

// The shadow of a widget that cannot draw past its own box: a sibling just under it, `room`
// larger on each side, that the pointer passes through. It follows the widget's place, size,
// visibility and stacking; a subclass paints it and calls follow() once built.
class SiblingShadow : public QWidget {
public:
    SiblingShadow(QWidget* target, QMargins room);

protected:
    QWidget* target() const { return m_target; }
    // Stands under the target again.
    virtual void follow();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    QMargins m_room;
};

}  // namespace vorlane
