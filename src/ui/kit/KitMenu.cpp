/*
 * Builds a pop-up window as a clear shell around one painted card, whose vertical layout holds the
 * rows and dividers. Rows pass clicks, hover and focus to the menu through a signal connection and
 * an event filter; the menu picks the one highlighted row and pushes that choice back into them. A
 * single animated value from 0 to 1 drives both transitions, going through the easing into a
 * graphics effect on the card. popup() sets size, position and starting value before it shows the
 * window, dismiss() runs the value back and then hides, and hideEvent() resets the state and emits
 * closed().
 */
#include "ui/kit/KitMenu.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace vorlane {

namespace {

constexpr int kMinWidth = 140;

// A menu row: a text button with an optional icon and its label at the start.
class MenuRow : public KitButton {
public:
    MenuRow(const KitMenu::Options& options, KitMenu::Icon icon, const QString& text,
            std::optional<QColor> color, QWidget* parent)
        : KitButton(Variant::text, text, parent),
          m_icon(std::move(icon)),
          m_color(color),
          m_iconSize(options.iconSize),
          m_iconGap(options.iconGap),
          m_inset(options.itemInset) {
        setMinimumHeight(options.itemHeight);
        setFixedHeight(options.itemHeight);
        setFont(tokens::font(tokens::type::body));
        setFocusPolicy(Qt::StrongFocus);
        // The menu decides which one row is highlighted; the press still shows.
        setShowsOverlays(false);
    }

    // Skips the repaint when nothing changes, because the menu calls this on its rows each time
    // the highlight moves.
    void setHighlighted(bool on) {
        if (on == m_highlighted) return;
        m_highlighted = on;
        update();
    }
    bool highlighted() const { return m_highlighted; }

    // Widens the button's own hint by the icon and its gap, 18 + 8 = 26 px with the default
    // options.
    QSize sizeHint() const override {
        QSize s = KitButton::sizeHint();
        if (!m_icon.isNull()) s.rwidth() += m_iconSize + m_iconGap;
        return s;
    }

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override {
        KitButton::paintBackground(painter, state);
        // A disabled row keeps the base background but gets no tint, even while it is the
        // highlighted one.
        if (!state.enabled) return;
        const AppTheme& theme = AppThemeState::instance().theme();
        const tokens::OverlayAlphas& alphas =
            theme.isDark ? tokens::darkOverlay : tokens::lightOverlay;
        // Starts transparent so that the tints stack into one colour, highlight first and press
        // over it. With neither, the alpha stays 0 and nothing more is painted.
        QColor overlay(0, 0, 0, 0);
        if (m_highlighted) overlay = composite(overlay, faded(theme.overlayBase, alphas.hover));
        if (state.pressed) overlay = composite(overlay, faded(theme.overlayBase, alphas.highlight));
        if (overlay.alpha() == 0) return;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawPath(overlayShape());
        painter.restore();
    }

    void paintContent(QPainter& painter, const KitControlState& state) override {
        // The override colour counts only while the row is enabled; otherwise labelColor()
        // decides.
        const QColor label = m_color && state.enabled ? *m_color : labelColor();
        qreal left = m_inset;
        if (!m_icon.isNull()) {
            const QRectF box(left, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
            // The asset wins when both an asset and an icon are set.
            if (!m_icon.asset.isEmpty()) {
                painter.drawImage(
                    box, AssetIcon::render(m_icon.asset, box.size(), m_icon.tint.value_or(label),
                                           devicePixelRatioF()));
            } else {
                m_icon.icon.paint(&painter, box.toRect());
            }
            left += m_iconSize + m_iconGap;
        }
        painter.setPen(label);
        painter.setFont(font());
        // With the default options and an icon the label starts at 12 + 18 + 8 = 38, so a 200 px
        // row leaves 200 - 38 - 12 = 150 px before the text is elided.
        const QRectF box = QRectF(rect()).adjusted(left, 0, -m_inset, 0);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         KitStyle::elided(font(), text(), box.width()));
    }

private:
    KitMenu::Icon m_icon;
    std::optional<QColor> m_color;
    int m_iconSize;
    int m_iconGap;
    int m_inset;
    bool m_highlighted = false;
};

// Null for anything but a MenuRow. The class has no Q_OBJECT macro of its own, so qobject_cast
// could not tell it from its base.
MenuRow* asRow(QObject* object) { return dynamic_cast<MenuRow*>(object); }

// A 1 px line across the sheet between two groups of rows.
class MenuDivider : public Themed<QWidget> {
public:
    explicit MenuDivider(QWidget* parent) : Themed<QWidget>(parent) {
        setFixedHeight(kDividerHeight);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The line is drawn at 9 / 2 = 4, which leaves 4 px clear above and below it.
    static constexpr int kDividerHeight = 9;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), AppPalette::of(this).divider);
    }
};

// The card under the rows.
class MenuSheet : public Themed<QWidget> {
public:
    MenuSheet(qreal radius, QWidget* parent) : Themed<QWidget>(parent), m_radius(radius) {}

    // Under a window mask the card is drawn opaque to the mask's edge: nothing shows through.
    void setMasked(bool masked) { m_masked = masked; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        // Fills the rim that the inset shape leaves bare with the border colour; the surface is
        // then painted over the rest.
        if (m_masked) {
            QPainterPath whole;
            whole.addRoundedRect(QRectF(rect()), m_radius, m_radius);
            painter.fillPath(whole, p.border);
        }
        painter.fillPath(shape, p.surface);
        painter.strokePath(shape, QPen(p.border, 1));
    }

private:
    qreal m_radius;
    bool m_masked = false;
};

}  // namespace

// Fades the sheet and, while opening, reveals it from the top.
class KitMenuEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Both values are fractions from 0 to 1; an unchanged pair causes no repaint.
    void setState(qreal opacity, qreal reveal) {
        if (opacity == m_opacity && reveal == m_reveal) return;
        m_opacity = opacity;
        m_reveal = reveal;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0) return;
        // At rest the card is painted directly, without the detour through a pixmap.
        if (m_opacity >= 1 && m_reveal >= 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        if (pixmap.isNull()) return;
        painter->save();
        // Multiplies the painter's opacity instead of replacing it, so an opacity already in force
        // still counts.
        painter->setOpacity(painter->opacity() * m_opacity);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        // Cuts the card off from below without scaling it, so the rows stay in their final places:
        // at a reveal of 0.8 a 200 px card shows its top 160 px.
        painter->setClipRect(
            QRectF(source.left(), source.top(), source.width(), source.height() * m_reveal));
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_reveal = 1;
};

KitMenu::KitMenu(QWidget* parent) : KitMenu(Options{}, parent) {}

KitMenu::KitMenu(Options options, QWidget* parent)
    : Themed<QWidget>(parent, Qt::Popup | Qt::FramelessWindowHint),
      m_options(std::move(options)),
      m_progress(new AnimatedValue(1.0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Opened by the pointer, the menu itself holds the keys until a row is chosen.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* sheet = new MenuSheet(m_options.radius, this);
    sheet->setMasked(needsMask());
    m_sheet = sheet;
    outer->addWidget(m_sheet);
    m_rows = new QVBoxLayout(m_sheet);
    const int pad = m_options.padding;
    m_rows->setContentsMargins(pad, pad, pad, pad);
    m_rows->setSpacing(0);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    else
        setMinimumWidth(kMinWidth);
    // With both times at 0, m_effect stays null and onPresence() has nothing to do.
    if (m_options.openMs > 0 || m_options.closeMs > 0) {
        m_effect = new KitMenuEffect(m_sheet);
        m_sheet->setGraphicsEffect(m_effect);
    }
    connect(m_progress, &AnimatedValue::valueChanged, this, &KitMenu::onPresence);
}

KitMenu::~KitMenu() = default;

KitButton* KitMenu::addItem(const QString& text, std::function<void()> action,
                            std::optional<QColor> color) {
    return addItem(Icon{}, text, std::move(action), color);
}

KitButton* KitMenu::addItem(const Icon& icon, const QString& text, std::function<void()> action,
                            std::optional<QColor> color) {
    auto* row = new MenuRow(m_options, icon, text, color, m_sheet);
    // Lets the menu see the row's events before the row does, which eventFilter() needs to take
    // the arrow keys.
    row->installEventFilter(this);
    connect(row, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Clicks during the closing fade are dropped, so one opening cannot run a second action.
        // The menu is dismissed before the action runs, so the action finds it already hidden or
        // fading.
        if (m_closing) return;
        dismiss();
        if (action) action();
    });
    m_rows->addWidget(row);
    // Insertion order is also the order in which moveFocus() walks the rows.
    m_items << row;
    return row;
}

QWidget* KitMenu::addDivider() {
    auto* line = new MenuDivider(m_sheet);
    m_rows->addWidget(line);
    return line;
}

// Eases on reading, so m_progress keeps the value before this easing, which dismiss() uses to
// scale its duration.
double KitMenu::presence() const { return standardEasing().valueForProgress(m_progress->value()); }

void KitMenu::onPresence() {
    if (!m_effect) return;
    // Opening also unrolls the sheet from the top; closing only fades.
    const qreal p = presence();
    // While opening, p = 0.5 draws the top 0.6 + 0.4 * 0.5 = 80% of the sheet at half opacity.
    m_effect->setState(p, m_closing ? 1.0 : 0.6 + 0.4 * p);
}

void KitMenu::popup(const QPoint& globalPos) {
    // Reopening during a fade cancels the closing: its end callback hides the menu only while this
    // flag is set.
    m_closing = false;
    // The size must be settled first, because the clamping below uses width() and height().
    adjustSize();
    QPoint at = globalPos;
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // Right and bottom are limited first, left and top last, so a menu larger than the screen
        // area keeps its top-left corner visible. With right() at 1919 and a width of 200, x =
        // 1800 becomes 1719.
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
        at = QPoint(std::max(at.x(), area.left()), std::max(at.y(), area.top()));
    }
    move(at);
    if (m_options.openMs > 0 && !MotionPreference::current().animationsDisabled()) {
        // Set before show(), so that the first frame is not drawn fully opaque.
        m_progress->setValue(0.0);
        m_progress->animateTo(1.0, m_options.openMs);
    } else {
        // An earlier closing fade may have left the value near 0, which would keep the card
        // invisible.
        m_progress->setValue(1.0);
    }
    show();
    syncMask();
    // Only a menu that a key opened starts on its first row.
    setHighlighted(nullptr);
    // Focus goes to the menu itself, not to a row, so moveFocus(1) starts from the first row even
    // when the menu is reopened.
    setFocus(Qt::PopupFocusReason);
    if (kitLastInputWasKey()) moveFocus(1);
}

bool KitMenu::needsMask() {
    // An X server may have no compositing manager: a translucent window's clear corners then
    // show black. The mask keeps the card's shape there.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void KitMenu::syncMask() {
    if (!needsMask()) return;
    // popup() and resizeEvent() both call this; the mask is rebuilt only for a new size.
    if (size() == m_maskSize) return;
    m_maskSize = size();
    QBitmap bits(size());
    bits.fill(Qt::color0);
    QPainter painter(&bits);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(rect()), m_options.radius, m_options.radius);
    // Painting must end before the bitmap is handed on as the mask.
    painter.end();
    setMask(bits);
}

void KitMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncMask();
}

KitButton* KitMenu::highlightedItem() const { return m_highlighted; }

// Null clears the highlight. Going through all rows, not just the old and new one, keeps at most
// one lit.
void KitMenu::setHighlighted(KitButton* item) {
    m_highlighted = item;
    for (KitButton* row : std::as_const(m_items)) {
        if (MenuRow* r = asRow(row)) r->setHighlighted(row == item);
    }
}

// A call during the fade is ignored, so the fade does not restart. Cutting an opening short also
// shortens the way out: with closeMs 200 and the progress at 0.5 it takes 100 ms.
void KitMenu::dismiss() {
    if (!isVisible() || m_closing) {
        if (!m_closing) hide();
        return;
    }
    if (m_options.closeMs <= 0 || MotionPreference::current().animationsDisabled()) {
        hide();
        return;
    }
    // Must be set before onPresence(), which then switches the effect to the full-height closing
    // form at once.
    m_closing = true;
    onPresence();
    // The way out is as long as the way in went, at most the closing time.
    m_progress->animateTo(0.0, m_options.closeMs * m_progress->value(), QEasingCurve::Linear,
                          [this] {
                              if (m_closing) hide();
                          });
}

void KitMenu::closeEvent(QCloseEvent* event) {
    // A click outside closes the popup: run the closing transition first.
    if (m_options.closeMs > 0 && !m_closing && isVisible() &&
        !MotionPreference::current().animationsDisabled()) {
        // Ignoring the event keeps the window visible for the fade. The final hide() sends no
        // close event, so this is not entered again; a second close during the fade goes through
        // at once.
        event->ignore();
        dismiss();
        return;
    }
    QWidget::closeEvent(event);
}

// Moves focus and highlight to the next enabled row in the direction of `step` (1 or -1), wrapping
// at the ends.
void KitMenu::moveFocus(int step) {
    if (m_items.isEmpty()) return;
    const int n = int(m_items.size());
    // From no row, Down starts at the first and Up at the last.
    int at = step > 0 ? -1 : n;
    for (int i = 0; i < n; ++i) {
        if (m_items[i]->hasFocus()) at = i;
    }
    for (int k = 1; k <= n; ++k) {
        // Adding n keeps the index from going negative, since % keeps the sign in C++: with n = 3,
        // at = 0 and step = -1 it gives (-1 + 3) % 3 = 2. When all rows are disabled the loop ends
        // and nothing changes.
        KitButton* next = m_items[((at + step * k) % n + n) % n];
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            // Needed besides the focus change, because a row that already has the focus gets no
            // new FocusIn.
            setHighlighted(next);
            return;
        }
    }
}

bool KitMenu::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<KitButton*>(watched);
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // The pointer takes the one highlight, and the keys go on from its row.
            if (row && row->isEnabled()) {
                setHighlighted(row);
                row->setFocus(Qt::MouseFocusReason);
            }
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            // Only the row that still holds the highlight may clear it, or a late leave would wipe
            // out one that has moved on. The focus stays, so the arrow keys continue from this
            // row.
            if (row && row == m_highlighted) setHighlighted(nullptr);
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus that did not come from Tab moves an existing highlight but does not start one,
            // so a menu opened by the pointer stays unlit.
            if (row &&
                (m_highlighted || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                setHighlighted(row);
            break;
        }
        default:
            break;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consumed here, because QAbstractButton has its own arrow-key handling that moves focus
        // between buttons.
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveFocus(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gets the keys while the menu itself has the focus, and those that a focused row leaves
// unhandled, which propagate up to here.
void KitMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            dismiss();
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
    m_closing = false;
    m_progress->stop();
    // Emitted last, after the reset, so a listener may call popup() again.
    Q_EMIT closed();
}

// Left empty so that the window stays clear outside the card's rounded corners.
void KitMenu::paintEvent(QPaintEvent*) {}

}  // namespace vorlane
