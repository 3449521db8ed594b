/*
 * Keeps a sibling widget placed under a target: events of the target reach the filter, which calls
 * follow() to copy its geometry, visibility and stacking.
 */
#include "features/employees/presentation/SiblingShadow.h"

#include <QEvent>

namespace vorlane {

SiblingShadow::SiblingShadow(QWidget* target, QMargins room)
    : QWidget(target->parentWidget()), m_target(target), m_room(room) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    target->installEventFilter(this);
}

void SiblingShadow::follow() {
    if (!m_target) return;
    // With a room of 8 on each side, a target at (20, 10) sized 100 by 40 gives a shadow at (12,
    // 2) sized 116 by 56.
    setGeometry(m_target->geometry().marginsAdded(m_room));
    setVisible(m_target->isVisibleTo(parentWidget()));
    stackUnder(m_target);
}

bool SiblingShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vorlane
