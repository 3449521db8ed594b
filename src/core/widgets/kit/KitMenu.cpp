/*
 * Shows a pop-up column of button rows and runs the action of the row that is clicked. addItem()
 * builds a row, watches its keys and ties its click to hiding the menu; popup() sizes, places and
 * shows the menu, then focuses the first row. Arrow keys meet in moveFocus(), whether a row or the
 * menu itself receives them. The ways of closing end in hideEvent(), which emits closed().
 */
#include "core/widgets/kit/KitMenu.h"

#include "core/theme/AppPalette.h"
#include "core/theme/AppThemeState.h"
#include "core/theme/DesignTokens.h"
#include "core/widgets/kit/KitButton.h"
#include "core/widgets/kit/KitInteraction.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kPadding = 6;
constexpr int kRowHeight = 36;
constexpr int kMinWidth = 140;

// A menu row: a text button with its label at the start.
class MenuRow : public KitButton {
public:
    MenuRow(const QString& text, std::optional<QColor> color, QWidget* parent)
        : KitButton(Variant::text, text, parent), m_color(color) {
        setMinimumHeight(kRowHeight);
        setFont(tokens::font(tokens::type::body));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius(), radius());
        interaction().paint(painter, shape);
        // A disabled row drops its own colour, so a red item does not look clickable.
        painter.setPen(m_color && isEnabled() ? *m_color : labelColor());
        painter.setFont(font());
        painter.drawText(QRectF(rect()).adjusted(tokens::space::m, 0, -tokens::space::m, 0),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    std::optional<QColor> m_color;
};

}  // namespace

KitMenu::KitMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_rows->setSpacing(0);
    setMinimumWidth(kMinWidth);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

KitButton* KitMenu::addItem(const QString& text, std::function<void()> action,
                            std::optional<QColor> color) {
    auto* row = new MenuRow(text, color, this);
    // The focused row gets key presses before the menu does, so eventFilter() has to watch it for
    // the arrows.
    row->installEventFilter(this);
    connect(row, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Hiding first means closed() is emitted before the action runs, and the action does not
        // start under an open pop-up.
        hide();
        if (action) action();
    });
    m_rows->addWidget(row);
    m_items << row;
    return row;
}

void KitMenu::popup(const QPoint& globalPos) {
    // The clamping below uses width() and height(), so the size must fit the current rows first.
    adjustSize();
    QPoint at = globalPos;
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1919 and a width of 140, x = 1900 becomes 1779. The left and top
        // limits are applied last, so a menu larger than the screen keeps its top-left corner
        // visible.
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
        at = QPoint(std::max(at.x(), area.left()), std::max(at.y(), area.top()));
    }
    move(at);
    show();
    if (!m_items.isEmpty()) m_items.first()->setFocus(Qt::PopupFocusReason);
}

void KitMenu::moveFocus(int step) {
    if (m_items.isEmpty()) return;
    // Stays -1 when no row has the focus, so Down then tries row 0 first.
    int at = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->hasFocus()) at = i;
    }
    const int n = int(m_items.size());
    for (int k = 1; k <= n; ++k) {
        // In C++ % keeps the sign, hence the added n: Up from row 0 of 3 gives (-1 + 3) % 3 = 2.
        // Disabled rows are passed over, and the loop ends after n tries even if all are disabled.
        KitButton* next = m_items[((at + step * k) % n + n) % n];
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool KitMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveFocus(key == Qt::Key_Down ? 1 : -1);
            // Consumed, so the button's own arrow-key handling does not move the focus as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KitMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            hide();
            return;
        case Qt::Key_Down:
        case Qt::Key_Up:
            moveFocus(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void KitMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

void KitMenu::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = tokens::radius::card;
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel border on whole pixels and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    painter.fillPath(shape, p.surface);
    painter.strokePath(shape, QPen(p.border, 1));
}

}  // namespace vorlane
