/*
 * Draws one history row and runs its menu. A new entry, a hover change and the opening or closing
 * of the menu all meet in syncChrome(), which shows or hides the menu button, places the children
 * and repaints; the fills fade through animated values that paintSurface() reads on each repaint.
 * Taps and menu entries end in the actions set from outside, looked up when they fire. Rename and
 * delete first wait on a dialog as coroutines, and a session guard taken before the wait stops
 * them if the row has gone meanwhile.
 */
#include "app/shell/sidebar/HistoryTile.h"

#include "app/shell/sidebar/SessionDialogs.h"
#include "app/shell/sidebar/SidebarTiles.h"
#include "core/async/Spawn.h"
#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/Themed.h"
#include "ui/widgets/AssetIcon.h"
#include "ui/widgets/InteractiveScale.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include <utility>

namespace vorlane {

namespace {

constexpr int kHistoryHeight = 44;
constexpr qreal kHistoryRadius = 18;
constexpr int kChangeMs = 90;
constexpr int kLeft = 8;
constexpr int kBarWidth = 3;
constexpr int kBarHeight = 16;
constexpr int kIcon = 18;
constexpr int kPin = 12;
constexpr int kMenuButton = 28;
constexpr int kRight = 6;
constexpr int kMenuWidth = 112;
const QColor kHistoryDanger = QColor::fromRgba(0xFFE94B4B);

QEasingCurve historyCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Leaves early only when the value rests at the target. One that merely passes through it on the
// way elsewhere is still redirected. With animations disabled the value jumps, so the end state is
// the same either way.
void animate(AnimatedValue* value, double target) {
    if (value->value() == target && !value->isAnimating()) return;
    if (MotionPreference::current().animationsDisabled()) {
        value->setValue(target);
        return;
    }
    value->animateTo(target, kChangeMs, historyCurve());
}

}  // namespace

// The painted row; the tile's children (bar, handle, menu button) sit on it.
class HistoryTileSurface : public Themed<QWidget> {
public:
    // The tile is kept for painting only and is not handed to the base class as the parent.
    explicit HistoryTileSurface(HistoryTile* tile) : m_tile(tile) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_tile->paintSurface(painter, QRectF(rect()));
    }

private:
    HistoryTile* m_tile;
};

namespace {

// The 3 x 16 selection bar: `textSecondary` at the look's progress.
class SelectionBar : public QWidget {
public:
    explicit SelectionBar(QWidget* parent) : QWidget(parent), look(new SelectionLook(this)) {
        setFixedSize(kBarWidth, kBarHeight);
        // Lets a press on the bar fall through to the surface, so the bar leaves no dead strip in
        // the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    SelectionLook* look;

protected:
    void paintEvent(QPaintEvent*) override {
        const double t = look->progress();
        if (t <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(AppPalette::of(this).textSecondary, t));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

// The advisor-head icon. It takes its own presses, so a drag that starts on it never presses
// the row; a click on it without a drag still opens the row.
class HandleIcon : public KitGlyph {
public:
    HandleIcon(std::function<void()> onTap, QWidget* parent)
        : KitGlyph(QChar(), kIcon, &AppPalette::iconMuted, parent), m_onTap(std::move(onTap)) {
        setAsset(QStringLiteral("assets/images/original/agent_head.png"));
        // The icon must receive mouse events itself, otherwise the press handlers below would not
        // run.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only the left button arms a tap; accepting the event for every button keeps the press
        // from travelling on to the surface.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap needs both a left press on the icon and a release inside it, so sliding off before
        // letting go cancels it. The flag is cleared before the callback, which comes last because
        // it may change or remove the row.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tap && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

}  // namespace

// The selected value starts at its end state, so a row created as selected appears filled at once
// instead of fading in. The drag index stays empty until setEntry() supplies one.
HistoryTile::HistoryTile(const SidebarHistoryEntry& entry, QWidget* parent)
    : QWidget(parent),
      m_entry(entry),
      m_selected(new AnimatedValue(entry.selected() ? 1 : 0, this)),
      m_hover(new AnimatedValue(0, this)) {
    setObjectName(entry.key());
    setFixedHeight(kHistoryHeight);
    m_surface = new HistoryTileSurface(this);
    m_surface->setObjectName(QStringLiteral("history-tile-surface-") + entry.id());
    m_scale = new InteractiveScale(
        m_surface,
        [this] {
            // Works on a copy, because the tap may lead to setActions() replacing the stored
            // function while it is still running.
            if (auto action = m_actions.onTap) action();
        },
        std::nullopt, 1.0, 0.992, this);
    m_scale->setObjectName(QStringLiteral("history-tap-") + entry.id());
    m_scale->setRadius(kHistoryRadius);
    // The row's hover is its tap area's: the area covers the row, the buttons on it included.
    connect(m_scale, &InteractiveScale::hoveredChanged, this, &HistoryTile::setHovered);
    // The handle and the menu button on the surface take their own presses; the rest of the
    // surface passes them to the scale.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    auto* bar = new SelectionBar(m_surface);
    bar->setObjectName(QStringLiteral("history-selection-") + entry.id());
    m_bar = bar;
    m_barLook = bar->look;
    m_barLook->setSelected(entry.selected());

    m_handle = new HandleIcon(
        [this] {
            if (auto action = m_actions.onTap) action();
        },
        m_surface);
    m_handle->setObjectName(QStringLiteral("history-handle-") + entry.id());

    m_menuButton = new KitIconButton(QStringLiteral("assets/images/original/more.png"), 20,
                                     kMenuButton, m_surface);
    m_menuButton->setObjectName(QStringLiteral("history-menu-") + entry.id());
    m_menuButton->setToolTip(QStringLiteral("更多操作"));
    m_menuButton->setAccessibleName(QStringLiteral("更多操作"));
    // The button can be reached with Tab, but a click on it does not move the keyboard focus.
    m_menuButton->setFocusPolicy(Qt::TabFocus);
    connect(m_menuButton, &KitIconButton::clicked, this, &HistoryTile::openMenu);

    // The fills are painted by the surface from these two values, so each animation step has to
    // repaint it. The bar is a separate widget with its own progress.
    for (AnimatedValue* value : {m_selected, m_hover})
        connect(value, &AnimatedValue::valueChanged, m_surface, qOverload<>(&QWidget::update));
    // Comes last because it touches the surface, the bar, the handle and the menu button, which
    // must all exist by now.
    syncChrome();
}

// Ends the session so that a rename() or remove() still waiting on its dialog finds its guard
// false and returns without touching the row.
HistoryTile::~HistoryTile() { m_session.end(); }

void HistoryTile::setEntry(const SidebarHistoryEntry& entry, std::optional<int> reorderIndex) {
    // Stored ahead of the equality check: a row can move from index 2 to 0 while its entry stays
    // equal, and the drag index must still follow.
    m_reorderIndex = reorderIndex;
    if (entry == m_entry) return;
    const bool titleChanged = entry.title() != m_entry.title();
    m_entry = entry;
    m_barLook->setSelected(entry.selected());
    animate(m_selected, entry.selected() ? 1 : 0);
    syncChrome();
    if (titleChanged) m_surface->update();
}

void HistoryTile::setActions(Actions actions) { m_actions = std::move(actions); }

// Nothing is repainted here, since the flags are read when a menu is built. A menu already open
// keeps the entries it has.
void HistoryTile::setOffers(bool pin, bool exportEntry, bool renameEntry) {
    m_offersPin = pin;
    m_offersExport = exportEntry;
    m_offersRename = renameEntry;
}

bool HistoryTile::pinMarkShown() const { return m_entry.pinned() && !m_hovered; }

// The open menu counts too, so the button stays in place when the pointer leaves the row for the
// menu. A selected, pinned row that is not hovered shows both the button and the pin mark.
bool HistoryTile::menuButtonShown() const {
    return m_hovered || m_entry.selected() || (m_menu && m_menu->isVisible());
}

double HistoryTile::selectedFill() const { return m_selected->value(); }
double HistoryTile::hoverFill() const { return m_hover->value(); }
double HistoryTile::selectionBar() const { return m_barLook->progress(); }

void HistoryTile::setHovered(bool hovered) {
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    animate(m_hover, hovered ? 1 : 0);
    syncChrome();
}

void HistoryTile::syncChrome() {
    const bool menu = menuButtonShown();
    // Hidden equal to wanted means the state is wrong, so setVisible() runs only on a real change.
    // isHidden() reports the button's own flag, whereas isVisible() would also be false while a
    // parent is not shown yet.
    if (m_menuButton->isHidden() == menu) m_menuButton->setVisible(menu);
    layoutChildren();
    m_surface->update();
}

void HistoryTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scale->setGeometry(rect());
    layoutChildren();
}

// Only the menu button depends on the width. The bar sits at x 8, the icon at 8 + 3 + 6 = 17, and
// the button 34 px before the right edge; each is centred in the 44 px height, which puts the
// button at y 8.
void HistoryTile::layoutChildren() {
    m_bar->move(kLeft, (kHistoryHeight - kBarHeight) / 2);
    m_handle->move(kLeft + kBarWidth + 6, (kHistoryHeight - kIcon) / 2);
    m_menuButton->move(width() - kRight - kMenuButton, (kHistoryHeight - kMenuButton) / 2);
}

// The space left for the title between the icon and whatever shows on the right. It starts at x
// 43. In a row 280 px wide it ends at 268, at 242 with the menu button, at 248 with the pin mark
// alone and at 222 with both. A row too narrow for any of this gives width 0 instead of a negative
// one.
QRectF HistoryTile::titleRect() const {
    const qreal left = kLeft + kBarWidth + 6 + kIcon + 8;
    qreal right = width() - 12;
    if (menuButtonShown()) right = width() - kRight - kMenuButton - 4;
    if (pinMarkShown()) right -= kPin + 8;
    return QRectF(left, 0, std::max<qreal>(0, right - left), kHistoryHeight);
}

void HistoryTile::paintSurface(QPainter& painter, const QRectF& bounds) const {
    const AppPalette& p = AppPalette::of(this);
    const bool dark = AppThemeState::instance().isDark();
    const double selected = m_selected->value();
    const double hover = m_hover->value();
    const double selectedAlpha = dark ? 0.11 : 0.07;
    const double hoverAlpha = dark ? 0.045 : 0.025;
    // Selection displaces the hover fill instead of adding to it. In the dark theme, a hovered row
    // halfway through being selected gets 0.5 * 0.11 + 0.5 * 0.045 = 0.0775, and a fully selected
    // one 0.11 whether hovered or not.
    const double alpha = selected * selectedAlpha + (1 - selected) * hover * hoverAlpha;
    QPainterPath shape;
    // The outline is 1 px wide and centred on the path, so half a pixel of inset keeps it inside
    // the bounds.
    const QRectF r = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(r, kHistoryRadius, kHistoryRadius);
    if (alpha > 0) painter.fillPath(shape, faded(p.textPrimary, alpha));
    if (selected > 0) painter.strokePath(shape, QPen(faded(p.borderStrong, selected), 1));

    const QRectF title = titleRect();
    const QFont font = tokens::font(16);
    painter.setFont(font);
    // The text colour follows the entry directly and switches at once, while the fill and outline
    // fade.
    painter.setPen(m_entry.selected() ? p.textPrimary : p.textSecondary);
    const QString shown =
        QFontMetrics(font).elidedText(m_entry.title(), Qt::ElideRight, int(title.width()));
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);

    if (pinMarkShown()) {
        // titleRect() gave up 20 px for the mark: 4 px of gap, 12 px of icon and 4 px more. A
        // change to one of these places needs the other to match.
        const QRectF pin(title.right() + 4, (kHistoryHeight - kPin) / 2.0, kPin, kPin);
        paintTintedAsset(painter, QStringLiteral("assets/images/original/pin.png"), pin,
                         p.iconMuted, devicePixelRatioF());
    }
}

// Pin and export need both the offer and an action, rename needs only the offer, and delete is
// always listed, so the menu is never empty. openMenu() treats every value it does not recognise
// as delete, so a new value needs its own branch there.
QStringList HistoryTile::menuValues() const {
    QStringList values;
    if (m_offersPin && m_actions.onTogglePin) values << QStringLiteral("pin");
    if (m_offersExport && m_actions.onExport) values << QStringLiteral("export");
    if (m_offersRename) values << QStringLiteral("rename");
    values << QStringLiteral("delete");
    return values;
}

namespace {

// The pin entry's icon: a pin to pin, a struck-through pin to unpin.
QIcon pinIcon(bool pinned, const QColor& color, qreal ratio) {
    const QSizeF size(18, 18);
    QImage image =
        AssetIcon::render(QStringLiteral("assets/images/original/pin.png"), size, color, ratio);
    if (pinned) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets the stroke be given in the icon's 18 x 18 units: at a ratio of 2, the coordinates
        // 2.5 and 15.5 become 5 and 31.
        painter.scale(ratio, ratio);
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(2.5, 2.5), QPointF(15.5, 15.5));
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

void HistoryTile::openMenu() {
    // Deletion is deferred to the event loop, because the previous menu may still be handling an
    // event when this runs. The guarded pointer moves to the new menu below.
    if (m_menu) m_menu->deleteLater();
    KitMenu::Options options;
    options.width = kMenuWidth;
    options.itemHeight = 40;
    options.iconSize = 18;
    options.iconGap = 8;
    // The label of "取消置顶" needs the width of the row.
    options.padding = 2;
    options.openMs = 160;
    options.closeMs = 90;
    auto* menu = new KitMenu(options, this);
    m_menu = menu;
    const AppPalette& p = AppPalette::of(this);
    const QString key = QStringLiteral("history-menu-") + m_entry.id();
    const QPointer<HistoryTile> self(this);
    // Each entry reads the row's actions of the moment.
    const auto add = [&](const QString& value, const KitMenu::Icon& icon, const QString& label,
                         std::function<void()> action, std::optional<QColor> color) {
        KitButton* button = menu->addItem(icon, label, std::move(action), color);
        button->setObjectName(key + u'-' + value);
    };
    for (const QString& value : menuValues()) {
        if (value == u"pin") {
            // Read while the menu is built, so label and icon stay as they are if the pinned state
            // changes while it is open.
            const bool pinned = m_entry.pinned();
            add(
                value,
                KitMenu::Icon::fromIcon(pinIcon(pinned, p.textSecondary, devicePixelRatioF())),
                pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"),
                [self] {
                    if (self && self->m_actions.onTogglePin) {
                        auto action = self->m_actions.onTogglePin;
                        action();
                    }
                },
                std::nullopt);
        } else if (value == u"export") {
            add(
                value,
                KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/download.png"),
                                         p.textSecondary),
                QStringLiteral("导出"),
                [self] {
                    if (self && self->m_actions.onExport) {
                        auto action = self->m_actions.onExport;
                        action();
                    }
                },
                std::nullopt);
        } else if (value == u"rename") {
            add(
                value,
                KitMenu::Icon::fromAsset(
                    QStringLiteral("assets/images/original/modify_history.png"), p.accent),
                QStringLiteral("重命名"),
                [self] {
                    // rename() suspends at its dialog, so it is spawned as a task of its own and
                    // the click handler returns without waiting for the answer.
                    if (self) spawn(self->rename());
                },
                std::nullopt);
        } else {
            add(
                value,
                KitMenu::Icon::fromAsset(QStringLiteral("assets/images/original/del_history.png"),
                                         kHistoryDanger),
                QStringLiteral("删除"),
                [self] {
                    if (self) spawn(self->remove());
                },
                kHistoryDanger);
        }
    }
    // Once the menu is closed it no longer holds the button visible, so the row is checked again
    // and the button goes if the row is neither hovered nor selected.
    connect(menu, &KitMenu::closed, this, &HistoryTile::syncChrome);
    // Below the button, 80 px to the left and 6 down.
    const QPoint below = m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()));
    menu->popup(below + QPoint(-80, 6));
    // Has to follow popup(), since menuButtonShown() asks whether the menu is visible.
    syncChrome();
}

QCoro::Task<> HistoryTile::rename() {
    // The guard is taken before the wait and tested right after it, ahead of any use of a member,
    // because the row may be destroyed while the dialog is open. The title is copied into the
    // coroutine for the same reason.
    auto guard = m_session.guard();
    const QString title = m_entry.title();
    // The dialog gets the top-level window, not the row, as its context, since the row can be
    // removed while the dialog waits.
    QWidget* context = window();
    const std::optional<QString> name = co_await showRenameSessionDialog(context, title);
    if (!guard) co_return;
    if (!name) co_return;
    // A dismissed dialog and a blank name both end without a change; "  Plan " is passed on as
    // "Plan". An unchanged title is still reported.
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty()) co_return;
    if (auto action = m_actions.onRename) action(trimmed);
}

// Follows the same order as rename(): guard, wait, guard check, then the answer. Only a yes
// reaches onDelete, which is looked up after the wait and so is the one set at that moment.
QCoro::Task<> HistoryTile::remove() {
    auto guard = m_session.guard();
    QWidget* context = window();
    const bool yes = co_await showDeleteSessionDialog(context);
    if (!guard) co_return;
    if (!yes) co_return;
    // Called through a local copy, as the deletion can remove this very row and its stored actions
    // with it.
    if (auto action = m_actions.onDelete) action();
}

}  // namespace vorlane
