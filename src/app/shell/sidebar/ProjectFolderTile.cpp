/*
 * Paints and runs one project row, from a stored row value and a set of callbacks. setRow() swaps
 * the value and refreshes the icon, name, indent and any live menu, while an animated number from
 * 0 to 1 carries the selected look into painting. Hover, focus, selection and an open menu
 * together decide whether the menu button shows, so each handler that changes one of them calls
 * updateMenuButton() again. The menu is built afresh at each opening and disposed of when it
 * closes.
 */
#include "app/shell/sidebar/ProjectFolderTile.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/animation/Simulation.h"
#include "ui/kit/KitButton.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr int kFolderIconSize = 20;
constexpr int kIconInset = 11;  // from the surface's edge; lines up with the "新建" tile's 33
constexpr int kFolderGap = 8;
constexpr int kNameSize = 16;
constexpr int kMenuIconSize = 18;
constexpr qreal kMenuRadius = 14;
constexpr int kMenuOpenMs = 160;
constexpr int kMenuCloseMs = 90;
constexpr int kMenuDrop = 6;
constexpr int kButtonSize = 28;
constexpr int kButtonInset = 6;
constexpr qreal kFolderRadius = 18;
constexpr int kFolderSelectMs = 170;
constexpr QRgb kFolderDanger = 0xFFE94B4B;

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b, and a channel going from
// 0.2 to 0.6 at t = 0.5 gives 0.4.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Scales the colour's own alpha instead of replacing it, so a translucent palette colour stays
// translucent: 0.5 scaled by 0.4 becomes 0.2.
QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// The folder icon: open while the row is selected, closed otherwise.
QString folderAsset(bool open) {
    return open ? QStringLiteral("assets/images/original/open_folder.png")
                : QStringLiteral("assets/images/original/ic_folder.png");
}

}  // namespace

// The selection value starts at its end state, so a row created selected does not fade in. It
// reads m_row, which is declared earlier and already filled, because the row parameter has been
// moved from. The object names are built from the id here and are not renamed by setRow(), so a
// tile must keep the same id for its whole life.
ProjectFolderTile::ProjectFolderTile(ProjectFolderRow row, Actions actions, QWidget* parent)
    : KitPressable(parent),
      m_row(std::move(row)),
      m_actions(std::move(actions)),
      m_handle(nullptr),
      m_menuButton(new KitIconButton(QStringLiteral("assets/images/original/more.png"), 18,
                                     kButtonSize, this)),
      m_selection(new AnimatedValue(m_row.selected ? 1.0 : 0.0, this)) {
    setObjectName(QStringLiteral("project-") + m_row.id);
    setFixedHeight(rowHeight);
    setShowsOverlays(false);
    m_handle =
        KitGlyph::asset(folderAsset(m_row.selected), kFolderIconSize, &AppPalette::accent, this);
    m_handle->setObjectName(QStringLiteral("project-handle-") + m_row.id);
    m_menuButton->setObjectName(QStringLiteral("project-menu-") + m_row.id);
    m_menuButton->setToolTip(QStringLiteral("项目操作"));
    m_menuButton->setAccessibleName(QStringLiteral("项目操作"));
    connect(m_menuButton, &QAbstractButton::clicked, this, &ProjectFolderTile::showMenu);
    // Lets the tile notice focus entering and leaving the button, which its own focus handlers do
    // not report.
    m_menuButton->installEventFilter(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onTap) m_actions.onTap();
    });
    connect(m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    setAccessibleName(m_row.name);
    place();
    updateMenuButton();
}

ProjectFolderTile::~ProjectFolderTile() = default;

// An equal row returns at once, so repeated syncs cost no repaint. The old selection and depth are
// compared before m_row is overwritten, since they decide whether to animate and whether to move
// the children.
void ProjectFolderTile::setRow(const ProjectFolderRow& row) {
    if (row == m_row) return;
    const bool wasSelected = m_row.selected;
    const bool indentChanged = row.depth != m_row.depth;
    m_row = row;
    m_handle->setAsset(folderAsset(m_row.selected));
    if (m_row.selected != wasSelected) {
        // In over 170 ms, out at once; no motion for a row not yet on screen.
        if (m_row.selected && isVisible() && !MotionPreference::current().animationsDisabled()) {
            m_selection->animateTo(1.0, kFolderSelectMs, workspaceCurve());
        } else {
            m_selection->setValue(m_row.selected ? 1.0 : 0.0);
        }
    }
    // A menu left open across the update would still show the old pin label, so its entry is found
    // by object name and relabelled.
    if (m_menu) {
        if (KitButton* pin = m_menu->findChild<KitButton*>(QStringLiteral("project-menu-") +
                                                           m_row.id + QStringLiteral("-pin")))
            pin->setText(pinLabel());
    }
    setAccessibleName(m_row.name);
    // Only the depth moves the children here; width changes reach place() through resizeEvent().
    if (indentChanged) place();
    updateMenuButton();
    update();
}

QWidget* ProjectFolderTile::handle() const { return m_handle; }

// A menu object can still exist while hidden, so visibility is tested as well as the pointer.
KitMenu* ProjectFolderTile::openMenu() const {
    return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
}

// At width 260 and depth 2, left is 22 + 14 x 2 = 50 and the width is 260 - 50 - 10 = 200. A row
// too narrow for its indent gets an empty surface instead of a negative width.
QRect ProjectFolderTile::surfaceRect() const {
    const int left = baseIndent + depthIndent * m_row.depth;
    return QRect(left, 0, std::max(0, width() - left - rightMargin), height());
}

qreal ProjectFolderTile::selection() const { return m_selection->value(); }

// Leaves 120 px for the surface whatever the depth: depth 1 gives 22 + 14 + 120 + 10 = 166.
QSize ProjectFolderTile::sizeHint() const {
    return {baseIndent + depthIndent * m_row.depth + 120 + rightMargin, rowHeight};
}

QString ProjectFolderTile::pinLabel() const {
    return m_row.pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
}

// Replaces any earlier menu. Deletion is deferred, so an old menu may still emit closed after the
// new one is stored; the closed handler allows for that.
void ProjectFolderTile::showMenu() {
    if (m_menu) m_menu->deleteLater();
    KitMenu::Options options;
    options.width = menuWidth;
    options.itemHeight = menuItemHeight;
    options.radius = kMenuRadius;
    options.iconSize = kMenuIconSize;
    options.openMs = kMenuOpenMs;
    options.closeMs = kMenuCloseMs;
    auto* menu = new KitMenu(options, this);
    m_menu = menu;
    const AppPalette& p = AppPalette::of(this);
    const QString key = QStringLiteral("project-menu-") + m_row.id;
    // Each entry runs the tile's action as it is when chosen.
    const auto add = [&](const char* asset, std::optional<QColor> tint, const QString& label,
                         const char* suffix, std::function<void()> Actions::*action,
                         std::optional<QColor> color) {
        // The stored callback outlives this call, so it captures the tile and the member pointer
        // by value. The helper around it may capture locals by reference because it is used only
        // within showMenu().
        KitButton* item = menu->addItem(
            KitMenu::Icon::fromAsset(
                QStringLiteral("assets/images/original/") + QString::fromLatin1(asset), tint),
            label,
            [this, action] {
                if (m_actions.*action) (m_actions.*action)();
            },
            color);
        item->setObjectName(key + QString::fromLatin1(suffix));
    };
    const QColor danger = QColor::fromRgba(kFolderDanger);
    add("pin.png", p.iconMuted, pinLabel(), "-pin", &Actions::onTogglePinned, std::nullopt);
    add("ic_create_folder.png", p.accent, QStringLiteral("新建子项目"), "-child",
        &Actions::onCreateChild, std::nullopt);
    add("modify_history.png", p.accent, QStringLiteral("重命名"), "-rename", &Actions::onRename,
        std::nullopt);
    add("del_history.png", danger, QStringLiteral("删除"), "-delete", &Actions::onDelete, danger);
    connect(menu, &KitMenu::closed, this, [this, menu] {
        // Clears the pointer only if it still refers to this menu, so a replaced menu closing late
        // does not drop its successor.
        if (m_menu == menu) m_menu = nullptr;
        menu->deleteLater();
        // Drops a hover state left over from before the menu opened if the pointer is no longer on
        // the row; otherwise the row would stay highlighted.
        if (!underMouse()) m_hovered = false;
        updateMenuButton();
        update();
    });
    // Below the button, its right edge under the button's.
    const QPoint below = m_menuButton->mapToGlobal(
        QPoint(m_menuButton->width() - menuWidth, m_menuButton->height() + kMenuDrop));
    menu->popup(below);
    // Must follow popup(), because openMenu() counts only a visible menu.
    updateMenuButton();
}

// At width 260 and depth 0 the surface spans x 22 to 249, as QRect::right() is the last pixel
// inside; hence the + 1. The icon lands at x 33, y 12 and the button at x 250 - 6 - 28 = 216, y 8.
void ProjectFolderTile::place() {
    const QRect surface = surfaceRect();
    m_handle->move(surface.left() + kIconInset, (height() - kFolderIconSize) / 2);
    m_menuButton->move(surface.right() + 1 - kButtonInset - kButtonSize,
                       (height() - kButtonSize) / 2);
}

// The focus tests keep the button reachable by keyboard: Qt's Tab order skips hidden widgets, so
// the button must appear once the row has focus and stay while it holds the focus itself.
void ProjectFolderTile::updateMenuButton() {
    m_menuButton->setVisible(m_hovered || m_row.selected || openMenu() != nullptr || hasFocus() ||
                             m_menuButton->hasFocus());
}

void ProjectFolderTile::focusInEvent(QFocusEvent* event) {
    KitPressable::focusInEvent(event);
    updateMenuButton();
    update();
}

void ProjectFolderTile::focusOutEvent(QFocusEvent* event) {
    KitPressable::focusOutEvent(event);
    updateMenuButton();
    update();
}

// Only observes: the result comes from the base, so the button still gets its focus events unless
// the base filters them. The queued call has the tile as its context, so Qt drops it if the tile
// is destroyed first.
bool ProjectFolderTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_menuButton &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Once the focus has moved on, hide the button after this event.
        QMetaObject::invokeMethod(
            this, [this] { updateMenuButton(); }, Qt::QueuedConnection);
    }
    return KitPressable::eventFilter(watched, event);
}

void ProjectFolderTile::resizeEvent(QResizeEvent* event) {
    KitPressable::resizeEvent(event);
    place();
}

void ProjectFolderTile::enterEvent(QEnterEvent* event) {
    KitPressable::enterEvent(event);
    m_hovered = true;
    updateMenuButton();
    update();
}

void ProjectFolderTile::leaveEvent(QEvent* event) {
    KitPressable::leaveEvent(event);
    m_hovered = false;
    updateMenuButton();
    update();
}

void ProjectFolderTile::paintContent(QPainter& painter, const KitControlState& state) {
    const AppPalette& p = AppPalette::of(this);
    const qreal s = m_selection->value();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on whole pixels, keeping it crisp under
    // antialiasing.
    const QRectF surface = QRectF(surfaceRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(surface, kFolderRadius, kFolderRadius);
    // An open menu counts as hover, so the row stays lit while the pointer is in the menu.
    const bool pointed = m_hovered || openMenu();
    // Hover fills at full strength at once, while selection fades: s = 0.4 without hover fills at
    // 0.4. The border below follows s alone, so a merely hovered row has none.
    const qreal fill = pointed ? 1.0 : s;
    // Hovered or selected, the same `surfaceMuted` ground.
    if (fill > 0) painter.fillPath(shape, withAlpha(p.surfaceMuted, fill));
    if (s > 0) painter.strokePath(shape, QPen(withAlpha(p.borderStrong, s), 1));
    if (state.focused) painter.strokePath(shape, QPen(withAlpha(p.accent, 0.55), 1.5));

    const int textLeft = surfaceRect().left() + kIconInset + kFolderIconSize + kFolderGap;
    // The name gives way to the button only while it shows. At width 260 and depth 0 the text
    // starts at 22 + 11 + 20 + 8 = 61 and ends at 216 - 4 = 212 with the button, or at 250 - 11 =
    // 239 without it.
    const int textRight =
        m_menuButton->isVisible() ? m_menuButton->x() - 4 : surfaceRect().right() + 1 - kIconInset;
    QFont font = this->font();
    font.setPixelSize(kNameSize);
    painter.setFont(font);
    const QColor rest = mix(p.textSecondary, p.textMuted, 0.65);
    painter.setPen(mix(rest, p.textPrimary, s));
    const QRect textRect(textLeft, 0, std::max(0, textRight - textLeft), height());
    // Measured with the same font as the painter's, so the shortened name fits the rectangle.
    const QString shown =
        QFontMetrics(font).elidedText(m_row.name, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

}  // namespace vorlane
