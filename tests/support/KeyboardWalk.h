#pragma once

#include "ui/kit/KitPressable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace vorlane::test {

// Walks a widget tree with the keyboard: focuses its first control, presses Tab and records each
// control the focus reaches, in order, until the focus leaves the tree, comes back to a control
// already seen, or `limit` presses are made. The tree's window is shown and made active first.
// A test then checks the order (names(), visitsInOrder(), firstOutOfReadingOrder()), that it
// reached every control the pointer can use (missed()), that each control looks focused
// (withoutFocusLook()) and what Enter or Space does (press()).
class KeyboardWalk {
public:
    explicit KeyboardWalk(QWidget* root) : m_root(root) {}

    // The first control of the tree in the focus chain that Tab can reach.
    QWidget* firstControl() const {
        for (QWidget* w = m_root->nextInFocusChain(); w && w != m_root; w = w->nextInFocusChain())
            if (takesTab(w)) return w;
        return takesTab(m_root) ? m_root : nullptr;
    }

    // Walks from `first` (the first control when null) and returns the controls visited.
    const QList<QWidget*>& walk(QWidget* first = nullptr, int limit = 200) {
        m_visited.clear();
        QWidget* window = m_root->window();
        if (!window->isVisible()) window->show();
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
            if (!QTest::qWaitForWindowActive(window)) return m_visited;
        }
        if (!first) first = firstControl();
        if (!first) return m_visited;
        first->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QWidget* current = QApplication::focusWidget();
        for (int i = 0; i < limit && current && isInside(current) && !m_visited.contains(current);
             ++i) {
            m_visited.append(current);
            QTest::keyClick(current, Qt::Key_Tab);
            QApplication::processEvents();
            current = QApplication::focusWidget();
        }
        return m_visited;
    }

    const QList<QWidget*>& visited() const { return m_visited; }

    // Each visited control's object name, else its class name.
    QStringList names() const {
        QStringList out;
        for (QWidget* w : m_visited) out << nameOf(w);
        return out;
    }

    // Whether `expected` appear in the walk in this order (other controls may come between).
    bool visitsInOrder(const QStringList& expected) const {
        const QStringList seen = names();
        qsizetype at = 0;
        for (const QString& name : expected) {
            at = seen.indexOf(name, at);
            if (at < 0) return false;
            ++at;
        }
        return true;
    }

    // The index of the first visited control that comes before the one visited ahead of it in
    // reading order (rows from the top, each left to right; two controls share a row when their
    // heights overlap or their top edges lie within `rowTolerance` px), or -1 when the walk
    // reads in order.
    int firstOutOfReadingOrder(int rowTolerance = 4) const {
        for (int i = 1; i < m_visited.size(); ++i) {
            const QRect a(m_visited[i - 1]->mapToGlobal(QPoint(0, 0)), m_visited[i - 1]->size());
            const QRect b(m_visited[i]->mapToGlobal(QPoint(0, 0)), m_visited[i]->size());
            const bool sameRow = std::abs(a.top() - b.top()) <= rowTolerance ||
                                 std::min(a.bottom(), b.bottom()) > std::max(a.top(), b.top());
            if (sameRow ? b.left() < a.left() : b.top() < a.top()) return i;
        }
        return -1;
    }

    // The controls below `root` that the pointer can use as they stand: shown, enabled buttons
    // that take a press (a kit control that only paints does not), text fields and areas.
    static QList<QWidget*> pointerControls(QWidget* root) {
        QList<QWidget*> out;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root->window()) || !w->isEnabled()) continue;
            if (auto* pressable = qobject_cast<KitPressable*>(w)) {
                if (pressable->isPressable()) out << w;
            } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                       qobject_cast<QTextEdit*>(w)) {
                out << w;
            }
        }
        return out;
    }

    // The pointer's controls of the tree that the walk did not reach.
    QStringList missed() const {
        QStringList out;
        for (QWidget* w : pointerControls(m_root))
            if (!m_visited.contains(w)) out << nameOf(w);
        return out;
    }

    // The visited controls that look the same with and without the focus.
    QStringList withoutFocusLook() const {
        QStringList out;
        for (QWidget* w : m_visited)
            if (!showsFocus(w)) out << nameOf(w);
        return out;
    }

    // Whether `control` draws differently while it holds the focus (given by Tab). It keeps the
    // focus afterwards.
    static bool showsFocus(QWidget* control) {
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (!control->hasFocus()) return false;
        const QImage focused = control->grab().toImage();
        control->clearFocus();
        QApplication::processEvents();
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return focused != plain;
    }

    // Gives `control` the focus as Tab does and presses `key` (press and release) on it.
    static void press(QWidget* control, Qt::Key key) {
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClick(control, key);
        QApplication::processEvents();
    }

    static QString nameOf(const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    }

    // The walk for a failure message: "a, b, c".
    QString describe() const { return names().join(QStringLiteral(", ")); }

private:
    bool isInside(const QWidget* w) const { return w == m_root || m_root->isAncestorOf(w); }
    bool takesTab(const QWidget* w) const {
        return isInside(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
               w->isVisibleTo(m_root->window());
    }

    QPointer<QWidget> m_root;
    QList<QWidget*> m_visited;
};

}  // namespace vorlane::test
