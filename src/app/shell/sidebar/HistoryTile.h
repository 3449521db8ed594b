#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "core/async/SessionScope.h"
#include "ui/kit/KitMenu.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vorlane {

class AnimatedValue;
class InteractiveScale;
class KitIconButton;
class SelectionLook;

// One history row (44 px, radius 18), keyed "history-" + id: the selection bar
// ("history-selection-" + id), the advisor-head icon (the drag handle when the row has a drag
// index), the title on one line, the pin mark while pinned and not hovered, and the "more" button
// ("history-menu-" + id) while hovered or selected. Its menu (112 px wide) lists pin, export and
// rename (where offered), rename and delete, keyed "history-menu-" + id + "-pin",
// "-export", "-rename", "-delete". The surface ("history-tile-surface-" + id) responds to the
// pointer with a pressed scale of 0.992 and calls onTap; its tap area ("history-tap-" + id) takes
// the focus and answers Enter and Space as a tap, and the row is hovered while its tap area is.
class HistoryTile : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onTap;
        std::function<void(const QString&)> onRename;
        std::function<void()> onDelete;
        std::function<void()> onTogglePin;
        std::function<void()> onExport;
    };

    explicit HistoryTile(const SidebarHistoryEntry& entry, QWidget* parent = nullptr);
    ~HistoryTile() override;

    // In place; the hover flag and an open menu stay.
    void setEntry(const SidebarHistoryEntry& entry, std::optional<int> reorderIndex);
    void setActions(Actions actions);
    // Whether the menu offers the pin, export and rename entries.
    void setOffers(bool pin, bool exportEntry, bool renameEntry);

    const SidebarHistoryEntry& entry() const { return m_entry; }
    std::optional<int> reorderIndex() const { return m_reorderIndex; }
    bool hovered() const { return m_hovered; }
    bool pinMarkShown() const;
    bool menuButtonShown() const;
    // The advisor-head icon: the drag handle while the row has a drag index.
    QWidget* handle() const { return m_handle; }
    KitIconButton* menuButton() const { return m_menuButton; }
    InteractiveScale* tapArea() const { return m_scale; }
    // The menu last opened (null before the first); isVisible() while it shows.
    KitMenu* menu() const { return m_menu; }
    // The row's values in the menu, in order ("pin", "export", "rename", "delete").
    QStringList menuValues() const;

    void openMenu();
    // The two menu steps; each does nothing after the row is gone or its session ended.
    QCoro::Task<> rename();
    QCoro::Task<> remove();
    // Steps still waiting on a dialog do nothing afterwards (the row is being removed).
    void endSteps() { m_session.end(); }

    // Background and selection-bar progress, for tests and painting.
    double selectedFill() const;
    double hoverFill() const;
    double selectionBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class HistoryTileSurface;
    void setHovered(bool hovered);
    void syncChrome();
    void layoutChildren();
    void paintSurface(QPainter& painter, const QRectF& bounds) const;
    QRectF titleRect() const;

    SidebarHistoryEntry m_entry;
    std::optional<int> m_reorderIndex;
    Actions m_actions;
    bool m_offersPin = false;
    bool m_offersExport = false;
    bool m_offersRename = true;
    bool m_hovered = false;
    InteractiveScale* m_scale;
    QWidget* m_surface;
    QWidget* m_bar;
    QWidget* m_handle;
    KitIconButton* m_menuButton;
    QPointer<KitMenu> m_menu;
    SelectionLook* m_barLook;
    AnimatedValue* m_selected;
    AnimatedValue* m_hover;
    SessionScope m_session;
};

}  // namespace vorlane
