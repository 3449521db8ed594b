/*
 * Replays a scripted list of user actions as Qt events, strictly in order. Click and focus steps
 * find a widget by object name under the window, text steps act on the field the caller passes,
 * and key steps go to whichever widget has focus at that moment. A failed check returns from this
 * function only: later steps are skipped, but the caller runs on.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vorlane::test {

// Plays a user's steps on a dialog open over `window`: "click:<key>" (a button, which must be
// enabled), "focus:<key>", "type:<text>", "insert:<text>" and "paste:<text>" into `field`,
// "backspace" in it, "enter" and "escape" on the focused widget, "tap-outside" on the barrier.
inline void playDialogSteps(QWidget& window, QWidget* field, const QStringList& steps) {
    for (const QString& step : steps) {
        // Takes all after the first colon, so "type:a:b" yields "a:b"; a step without a colon
        // yields an empty argument.
        const QString arg = step.section(u':', 1);
        if (step.startsWith(u"click:")) {
            auto* button = window.findChild<QAbstractButton*>(arg);
            QVERIFY2(button, qPrintable(arg));
            QVERIFY2(button->isEnabled(), qPrintable(arg));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (step.startsWith(u"focus:")) {
            auto* w = window.findChild<QWidget*>(arg);
            QVERIFY2(w, qPrintable(arg));
            w->setFocus(Qt::TabFocusReason);
        } else if (step.startsWith(u"type:")) {
            QVERIFY(field);
            QTest::keyClicks(field, arg);
        } else if (step.startsWith(u"insert:")) {
            QVERIFY(field);
            // Inserts the whole text at the cursor in one edit, without key events.
            if (auto* line = qobject_cast<QLineEdit*>(field)) line->insert(arg);
            if (auto* area = qobject_cast<QPlainTextEdit*>(field)) area->insertPlainText(arg);
        } else if (step.startsWith(u"paste:")) {
            QVERIFY(field);
            QApplication::clipboard()->setText(arg);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else if (step == u"backspace") {
            QVERIFY(field);
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (step == u"enter") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (step == u"escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (step == u"tap-outside") {
            // Sent to the native window, so Qt itself picks the widget under the point.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(8, 8));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

}  // namespace vorlane::test
