/*
 * open() covers the window, notes the old focus and moves it into the card. A tap outside, Escape,
 * a caller's result and the loss of the host all close through done(), which hides the layer,
 * gives the focus back, wakes exec() and schedules deletion; the destructor wakes exec() itself if
 * none of these came first. Closing is final, since m_closed is never reset. The result and its
 * event live in a shared Outcome, so a waiting coroutine can finish after the barrier is gone.
 */
#include "ui/widgets/ModalBarrier.h"

#include "core/async/AsyncEvent.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vorlane {

namespace {
constexpr const char* kScreenProperty = "vorlaneDialogScreen";
}  // namespace

ModalBarrier::ModalBarrier(QWidget* anyWidgetInWindow, QWidget* card)
    : ModalBarrier(anyWidgetInWindow, card, Options{}) {}

ModalBarrier::ModalBarrier(QWidget* anyWidgetInWindow, QWidget* card, Options options)
    : QWidget(anyWidgetInWindow->window()),
      m_card(card),
      m_options(std::move(options)),
      m_outcome(std::make_shared<Outcome>()) {
    m_outcome->closed = AsyncEvent::create();
    setObjectName(QStringLiteral("modal-barrier"));
    setAccessibleName(m_options.label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);

    auto* layout = new QVBoxLayout(this);
    const int inset = m_options.inset;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(card, 0, Qt::AlignCenter);

    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    // An explicit hide keeps the barrier from appearing with its window before open().
    QWidget::hide();

    QWidget* host = nullptr;
    // The nearest marked screen above the opener becomes the host. A barrier met on the way passes
    // on its own host instead, because its parent is the window and the walk would miss the screen
    // it came from.
    for (QWidget* w = anyWidgetInWindow; w && !host; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<ModalBarrier*>(w)) {
            host = dialog->m_host;
            break;
        }
        if (w->property(kScreenProperty).toBool()) host = w;
    }
    if (host) {
        m_host = host;
        connect(host, &QObject::destroyed, this, &ModalBarrier::dismissWithHost);
    }
}

ModalBarrier::~ModalBarrier() {
    // A waiting caller learns of a barrier that went away with its window.
    if (!m_closed) {
        // The result still holds its initial value, so a waiting exec() returns dismissed.
        m_closed = true;
        m_outcome->closed->set();
    }
}

void ModalBarrier::open() {
    if (m_open || m_closed) return;
    m_open = true;
    // Read before the focus moves below; later it would name the barrier or a widget of the card.
    m_previousFocus = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    raise();
    QWidget::show();
    // The barrier takes the focus first, so the step after it starts here and finds the card's
    // first Tab stop. A card without one leaves the focus on the barrier, where Escape still
    // works.
    setFocus(Qt::OtherFocusReason);
    focusNextPrevChild(true);
}

QCoro::Task<int> ModalBarrier::exec() {
    // The local copy keeps the outcome alive in the coroutine's frame; after the wait no member is
    // touched, as the barrier may be deleted by then.
    const std::shared_ptr<Outcome> outcome = m_outcome;
    open();
    co_await outcome->closed->wait();
    co_return int(outcome->result);
}

void ModalBarrier::done(int result) {
    if (m_closed) return;
    // Set before the focus change and the signal, so that a handler calling done() again returns
    // at once and the first result stands.
    m_closed = true;
    m_open = false;
    m_outcome->result = result;
    QWidget::hide();
    if (m_previousFocus) m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_outcome->closed->set();
    Q_EMIT finished(result);
    // Deferred, because the call may come from one of the barrier's own event handlers or from a
    // widget of its card.
    deleteLater();
}

void ModalBarrier::dismissWithHost() {
    if (m_closed) return;
    // The menus of its card go with it.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isWindow() && w->isVisible()) w->hide();
    }
    // The focus had been in what goes.
    m_previousFocus = nullptr;
    done(dismissed);
}

void ModalBarrier::markScreen(QWidget* screen) { screen->setProperty(kScreenProperty, true); }

void ModalBarrier::dismissAllOver(QWidget* host) {
    if (!host) return;
    // Direct children are enough: the constructor parents barriers to the window itself, even one
    // opened from another dialog.
    for (ModalBarrier* barrier :
         host->window()->findChildren<ModalBarrier*>(Qt::FindDirectChildrenOnly)) {
        if (barrier->m_host == host) barrier->dismissWithHost();
    }
}

bool ModalBarrier::outsideCard(const QPointF& pos) const {
    return !m_card || !m_card->geometry().contains(pos.toPoint());
}

bool ModalBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void ModalBarrier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_options.color);
}

void ModalBarrier::mousePressEvent(QMouseEvent* event) {
    // Presses that the card's children leave unhandled arrive here too.
    m_pressedOutside = event->button() == Qt::LeftButton && outsideCard(event->position());
    event->accept();
}

void ModalBarrier::mouseReleaseEvent(QMouseEvent* event) {
    // Press and release must both fall outside the card, so a drag that starts in it, such as a
    // text selection, and ends outside doesn't dismiss.
    const bool tap =
        m_pressedOutside && event->button() == Qt::LeftButton && outsideCard(event->position());
    m_pressedOutside = false;
    event->accept();
    if (tap && m_options.dismissOnTapOutside) done(dismissed);
}

// QWidget would treat a double click as another press; accepting it here leaves m_pressedOutside
// unset, so the release after it isn't a tap.
void ModalBarrier::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void ModalBarrier::wheelEvent(QWheelEvent* event) { event->accept(); }

void ModalBarrier::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_options.dismissOnEscape) {
        event->accept();
        done(dismissed);
        return;
    }
    // Keys never travel on to the widgets behind.
    event->accept();
}

bool ModalBarrier::focusNextPrevChild(bool next) {
    // Tab moves only among the card's widgets.
    QWidget* start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start)) start = this;
    QWidget* w = start;
    // Walks the window's circular focus chain, passing over widgets that are outside the barrier,
    // hidden, disabled or no Tab stop, until it is back at the start. Without a match it still
    // returns true, so Tab counts as handled and the focus stays put.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start && w);
    return true;
}

}  // namespace vorlane
