#pragma once

#include "ui/kit/KitPressable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlane {

class AnimatedValue;
class KitGlyph;
class KitIconButton;
class KitMenu;

// What one project row shows.
struct ProjectFolderRow {
    QString id;
    QString name;
    bool pinned = false;
    int depth = 0;
    bool selected = false;
    // Position in the reorderable list; none for a pinned project (no drag handle).
    std::optional<int> dragIndex;

    bool operator==(const ProjectFolderRow&) const = default;
};

// One project row of the sidebar: the folder icon (the drag handle when the row has a drag
// index), the name on one line and, while hovered or selected, a "more" button whose menu pins,
// creates a sub-project, renames and deletes. Keyed "project-" + id; the menu button is
// "project-menu-" + id and its entries "project-menu-" + id + "-pin" / "-child" / "-rename" /
// "-delete". Tab reaches the row (Enter or Space opens it) and then its menu button. The row
// draws its own hover, selected and focus looks.
class ProjectFolderTile : public KitPressable {
    Q_OBJECT

public:
    static constexpr int rowHeight = 44;
    static constexpr int baseIndent = 22;
    static constexpr int depthIndent = 14;
    static constexpr int rightMargin = 10;
    static constexpr int menuItemHeight = 48;
    static constexpr int menuWidth = 148;

    struct Actions {
        std::function<void()> onTap;
        std::function<void()> onRename;
        std::function<void()> onCreateChild;
        std::function<void()> onDelete;
        std::function<void()> onTogglePinned;
    };

    ProjectFolderTile(ProjectFolderRow row, Actions actions, QWidget* parent = nullptr);
    ~ProjectFolderTile() override;

    // Updates in place; hover, focus and an open menu stay.
    void setRow(const ProjectFolderRow& row);
    const ProjectFolderRow& row() const { return m_row; }

    // The folder icon, the drag handle when the row has a drag index.
    QWidget* handle() const;
    KitIconButton* menuButton() const { return m_menuButton; }
    // The menu while it is open, else null.
    KitMenu* openMenu() const;
    bool hovered() const { return m_hovered; }
    // The rounded surface: indented by 22 + 14 x depth, 10 from the right edge.
    QRect surfaceRect() const;
    // How far the selected look has come in (0 to 1).
    qreal selection() const;

    // Opens the menu below its button.
    void showMenu();

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void refreshLook();
    void updateMenuButton();
    QString pinLabel() const;

    ProjectFolderRow m_row;
    Actions m_actions;
    KitGlyph* m_handle;
    KitIconButton* m_menuButton;
    QPointer<KitMenu> m_menu;
    AnimatedValue* m_selection;
    bool m_hovered = false;
};

}  // namespace vorlane
