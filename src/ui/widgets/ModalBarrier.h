#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vorlane {

class AsyncEvent;

// An in-window modal layer: covers the whole window with a colour, takes every click and key
// meant for what lies behind, and holds a card at its centre. It closes once, with a result;
// afterwards it deletes itself (and its card) once control is back in the event loop. It belongs
// to the marked screen it was opened from (a dialog opened from a dialog to that one's screen)
// and is dismissed when that screen goes.
class ModalBarrier : public QWidget {
    Q_OBJECT

public:
    // The result of a close without one: a tap outside, Escape, or the window going away.
    static constexpr int dismissed = -1;

    struct Options {
        QColor color = QColor::fromRgba(0x8C000000);
        bool dismissOnTapOutside = true;
        bool dismissOnEscape = true;
        // Accessible name of the barrier, e.g. "关闭弹窗".
        QString label;
        // Least space between the card and the window's edges.
        int inset = 24;
    };

    // Covers the window of `anyWidgetInWindow` and takes ownership of `card`; hidden until
    // open() or exec().
    ModalBarrier(QWidget* anyWidgetInWindow, QWidget* card);
    ModalBarrier(QWidget* anyWidgetInWindow, QWidget* card, Options options);
    ~ModalBarrier() override;

    QWidget* card() const { return m_card; }
    // The screen it was opened from; none outside every marked screen.
    QWidget* host() const { return m_host; }
    const Options& options() const { return m_options; }
    bool isOpen() const { return m_open; }

    // Shows the barrier and moves the focus into the card.
    void open();
    // Opens the barrier and completes with the result it closes with.
    QCoro::Task<int> exec();
    // Closes with `result`; calls after the first do nothing.
    void done(int result);

    // Marks `screen` as a screen of the window: the dialogs opened from within it go with it.
    static void markScreen(QWidget* screen);
    // Dismisses every barrier of `host`, at once, with their menus.
    static void dismissAllOver(QWidget* host);

Q_SIGNALS:
    void finished(int result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Outcome {
        std::shared_ptr<AsyncEvent> closed;
        int result = dismissed;
    };

    bool outsideCard(const QPointF& pos) const;
    void dismissWithHost();

    QWidget* m_card = nullptr;
    QPointer<QWidget> m_host;
    Options m_options;
    std::shared_ptr<Outcome> m_outcome;
    QPointer<QWidget> m_previousFocus;
    bool m_open = false;
    bool m_closed = false;
    bool m_pressedOutside = false;
};

}  // namespace vorlane
