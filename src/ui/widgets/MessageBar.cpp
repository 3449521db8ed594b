/*
 * Texts reach the screen through present(), which fills the label, places the bar and starts a
 * single-shot timer. When that fires, showNext() presents the front of the queue or, with none
 * waiting, clears the bar. The static show() finds or creates the window's bar, then presents at
 * once or appends to the queue. Event filters on the window and on the keep-clear widgets move or
 * raise the bar as its surroundings change, but only while m_showing is set.
 */
#include "ui/widgets/MessageBar.h"

#include "core/async/TimerSource.h"

#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace vorlane {

namespace {

const QString kObjectName = QStringLiteral("message-bar");
constexpr int kMaxWidth = 560;
constexpr int kSideMargin = 24;
constexpr int kBottomMargin = 24;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kRadius = 8;

}  // namespace

MessageBar::~MessageBar() = default;

MessageBar::MessageBar(QWidget* window) : Themed<QWidget>(window) {
    setObjectName(kObjectName);
    // It carries no action: clicks go to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("message-bar-text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont font;
    font.setPixelSize(14);
    m_label->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    layout->addWidget(m_label);

    // Colours the label for the first time, so it has to come after m_label is created.
    themeChanged();

    window->installEventFilter(this);
    // An explicit hide keeps Qt from showing the bar along with its window.
    QWidget::hide();
}

MessageBar* MessageBar::of(QWidget* anyWidgetInWindow) {
    if (!anyWidgetInWindow) return nullptr;
    QWidget* window = anyWidgetInWindow->window();
    return window->findChild<MessageBar*>(kObjectName, Qt::FindDirectChildrenOnly);
}

// A replacing text leaves the queue alone: texts already waiting follow once its duration ends. In
// queue mode with no bar showing, the text is presented at once.
void MessageBar::show(QWidget* anyWidgetInWindow, const QString& text,
                      std::chrono::milliseconds duration, Mode mode) {
    if (!anyWidgetInWindow) return;
    MessageBar* bar = of(anyWidgetInWindow);
    if (!bar) bar = new MessageBar(anyWidgetInWindow->window());
    const Entry entry{text, duration};
    if (mode == Mode::queue && bar->m_showing) {
        bar->m_queue.push_back(entry);
        return;
    }
    bar->present(entry);
}

void MessageBar::hide(QWidget* anyWidgetInWindow) {
    if (MessageBar* bar = of(anyWidgetInWindow)) bar->clear();
}

QString MessageBar::text() const { return m_showing ? m_current.text : QString(); }

QStringList MessageBar::pending() const {
    QStringList texts;
    for (const Entry& e : m_queue) texts << e.text;
    return texts;
}

void MessageBar::present(const Entry& entry) {
    m_current = entry;
    m_showing = true;
    m_label->setText(entry.text);
    reposition();
    raise();
    QWidget::show();
    // The new timer takes the place of the previous text's, so the bar holds at most one.
    m_timer = std::make_unique<Timer>(
        TimerSource::current().singleShot(entry.duration, [this] { showNext(); }));
}

void MessageBar::showNext() {
    if (m_queue.empty()) {
        clear();
        return;
    }
    // Taken as a copy, since pop_front() destroys the element that front() refers to.
    const Entry next = m_queue.front();
    m_queue.pop_front();
    present(next);
}

// Resetting m_current also makes duration() read zero while no text shows.
void MessageBar::clear() {
    m_timer.reset();
    m_queue.clear();
    m_showing = false;
    m_current = {};
    m_label->clear();
    QWidget::hide();
}

// Works in the window's coordinates: picks the area to stand on, sizes the bar to its text, puts
// it at the bottom centre and then lifts it over the widgets to keep clear. It reads the label's
// text, so present() sets that first.
void MessageBar::reposition() {
    const QWidget* window = parentWidget();
    if (!window) return;
    QRect area = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w == this || !w->property(areaProperty).toBool() || !w->isVisible()) continue;
        // Clipped to the window, so the bar isn't centred on a part of the area that lies outside
        // it. The first visible match wins.
        area = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & window->rect();
        break;
    }
    const int available = std::max(0, area.width() - 2 * kSideMargin);
    const int textWidth = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 1;
    // In an area 800 px wide, 752 are available. A text 300 px wide gives 301 + 32 = 333; one of
    // 900 px is held to 560 and wraps within 528.
    const int width = std::min({available, kMaxWidth, textWidth + 2 * kPaddingX});
    // In a very narrow window the width less its padding falls below zero; the floor of 1 keeps
    // the height query valid.
    const int labelHeight = m_label->heightForWidth(std::max(1, width - 2 * kPaddingX));
    const int height = std::max(labelHeight, m_label->fontMetrics().height()) + 2 * kPaddingY;
    QRect box(area.left() + (area.width() - width) / 2,
              area.top() + area.height() - kBottomMargin - height, width, height);
    // Above whatever must stay in sight, the lowest first.
    QList<QRect> clear;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden widgets are watched too, so that their Show event can lift the bar. Running this
        // again on each placement is harmless: Qt keeps one entry per filter object.
        if (w == this || !w->property(keepClearProperty).toBool()) continue;
        // One that shows, moves or hides later moves the bar with it.
        w->installEventFilter(this);
        if (w->isVisible()) clear << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    // Going upwards lets one lift lead into the next. With widgets at tops 700 and 640, a bar
    // hitting the first moves its bottom to 688; if it now meets the second, to 628. In the
    // opposite order it could come to rest on the upper one.
    std::sort(clear.begin(), clear.end(),
              [](const QRect& a, const QRect& b) { return a.top() > b.top(); });
    for (const QRect& area : std::as_const(clear)) {
        if (box.intersects(area)) box.moveBottom(area.top() - kPaddingY);
    }
    setGeometry(box);
}

// The text takes the page background's colour on the accent fill.
void MessageBar::themeChanged() {
    const AppPalette& palette = AppPalette::of(this);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, palette.background);
    m_label->setPalette(p);
    update();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parentWidget() && watched->property(keepClearProperty).toBool()) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                if (m_showing) reposition();
                break;
            default:
                break;
        }
    }
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
                if (m_showing) reposition();
                break;
            case QEvent::ChildAdded:
                // A child added later (a dialog's barrier) would otherwise cover the bar.
                if (m_showing) {
                    // Queued because a child may still be under construction when ChildAdded
                    // arrives, and may raise itself afterwards. The bar can be hidden in the
                    // meantime, hence the second check of m_showing.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (m_showing) raise();
                        },
                        Qt::QueuedConnection);
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppPalette::of(this).accent);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace vorlane
