#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QWidget;

namespace vorlane {

class AnimatedValue;
class DialogRouteEffect;
class ModalBarrier;

// How a card sits on its route: its corner radius and its soft shadow (a blurred copy of the
// card's rounded shape in `shadowColor`, moved by `shadowOffset`).
struct DialogRouteStyle {
    qreal radius = 16;
    QColor shadowColor = QColor::fromRgba(0x1A000000);
    QPointF shadowOffset{0, 8};
    qreal shadowBlur = 24;
    // The focus moves to the card's first control when it opens; otherwise the barrier keeps
    // it (Tab moves in, Escape still dismisses).
    bool focusFirstControl = true;
    // The card fills the window: no space around it, no centring.
    bool fillWindow = false;
    // False: a tap outside the card and Escape do nothing; only the card closes its route.
    bool dismissible = true;
};

// The one dialog presentation: a ModalBarrier (0x8C000000, "关闭弹窗") with `card` at its centre,
// 160 ms in and out. The card's opacity follows the standard easing of the route's progress and
// its scale the same eased progress from 0.98 to 1.0 (reversed on close); the barrier's colour
// fades with it. A tap outside the card or Escape dismisses it. Takes ownership of `card` and
// completes with the result it closed with (ModalBarrier::dismissed for a dismissal or a window
// that went away). Nothing of `anyWidgetInWindow` is touched after the first suspension.
QCoro::Task<int> showDialogRoute(QWidget* anyWidgetInWindow, QWidget* card);
QCoro::Task<int> showDialogRoute(QWidget* anyWidgetInWindow, QWidget* card, DialogRouteStyle style);

// Closes the route that shows `card` with `result`, after the closing transition. Does nothing
// when the card is on no route or its route is already closing.
void closeDialogRoute(QWidget* card, int result);

// The transition of one open dialog; owned by its barrier.
class DialogRoute : public QObject {
    Q_OBJECT

public:
    static constexpr int transitionMs = 160;
    static constexpr qreal startScale = 0.98;

    DialogRoute(ModalBarrier* barrier, QWidget* card, DialogRouteStyle style);
    ~DialogRoute() override;

    // The route showing `card`, or nullptr.
    static DialogRoute* of(const QWidget* card);

    ModalBarrier* barrier() const { return m_barrier; }
    QWidget* card() const { return m_card; }
    const DialogRouteStyle& style() const { return m_style; }
    // Linear progress of the transition: 0 closed, 1 open.
    double progress() const;
    // The card's opacity (the eased progress) and scale.
    double opacity() const;
    double scale() const;
    bool isClosing() const { return m_closing; }

    // Shows the barrier and starts the opening transition.
    void open();
    // Runs the closing transition, then closes the barrier with `result`; once.
    void close(int result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProgress();
    bool outsideCard(const QPointF& barrierPos) const;

    ModalBarrier* m_barrier;
    QPointer<QWidget> m_card;
    DialogRouteStyle m_style;
    AnimatedValue* m_progress;
    DialogRouteEffect* m_effect;
    // The card's last focused control: a click on the card's ground leaves the focus there.
    QPointer<QWidget> m_cardFocus;
    bool m_closing = false;
    bool m_pressedOutside = false;
};

// The first `maxCharacters` user-perceived characters of `text` (grapheme clusters, so a
// surrogate pair or a combined emoji is never cut).
QString firstCharacters(const QString& text, int maxCharacters);
// Number of user-perceived characters in `text`.
int characterCount(const QString& text);
// Limits `field` to `maxCharacters` characters: an edit past the limit at full length is
// refused, a paste that would pass it is cut; a text set by code is cut as well.
void limitCharacters(QLineEdit* field, int maxCharacters);

}  // namespace vorlane
