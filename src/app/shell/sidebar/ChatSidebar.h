#pragma once

#include "app/shell/SidebarHistoryEntry.h"
#include "core/navigation/AppDestination.h"

#include <QPointer>
#include "features/advisors/Advisor.h"
#include "ui/theme/Themed.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace vorlane {

class AccountBar;
class Destination;
class Destinations;
class BrandHeader;
class HistoryPanel;
class ProjectController;
class ProjectPanel;
class KitSearchField;
class SidebarGroupPanel;
class SidebarTile;
class SmoothScrollController;
class SmoothSingleChildScrollView;
class ViewSync;

// What the main window hands the sidebar; a null callback is an absent one.
struct ChatSidebarValues {
    qreal width = 304;
    int selectedAdvisorIndex = 0;
    QList<Advisor> advisors;
    std::function<void(int)> onSelectAdvisor;
    AppDestination destination = AppDestination::chat;
    std::function<void(AppDestination)> onSelectDestination;
    std::function<void()> onToggleSidebar;
    std::function<void()> onOpenProfile;
    // The registered destinations: their tiles, panels and highlights, in their order. Read when
    // the sidebar is made.
    const Destinations* destinations = nullptr;
    // The destination whose history rows show: followed through its own signal, asked for its
    // operations by id. None shows no rows.
    Destination* history = nullptr;
    ProjectController* projectController = nullptr;
    // Exports go through the window, which asks for the format.
    std::function<void(QString)> onExportHistory;
    QString displayName;
    std::optional<QByteArray> avatarBytes;
    std::optional<QString> avatarUrl;
};

// The left column of the main window: brand header, history search, the smoothly scrolling
// panels (advisors, employees, downloads, projects: one entry per registered destination, in
// their tiles' order; then the history) and the account bar. It acts only
// through the callbacks of its values and its history destination. update() applies new values
// in place; the setters apply one part; the history rows follow their destination once per
// event-loop turn. Rows are reused by key, and the search text, focus, hover, the panels'
// expanded flags, the scroll position and an open menu survive.
class ChatSidebar : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit ChatSidebar(ChatSidebarValues values, QWidget* parent = nullptr);
    ~ChatSidebar() override;

    using QWidget::update;
    void update(ChatSidebarValues values);
    void setWidth(qreal width);
    void setAdvisors(QList<Advisor> advisors, int selectedIndex);
    void setDestination(AppDestination destination);
    void setHistory(Destination* history);
    void setAccount(const QString& displayName, const std::optional<QByteArray>& avatarBytes,
                    const std::optional<QString>& avatarUrl);
    // Forgets the search text, the panels' flags and the scroll position.
    void resetViewState();

    const ChatSidebarValues& values() const { return m_values; }
    // The search text, trimmed and lower-cased.
    const QString& query() const { return m_query; }
    // The history destination's rows.
    QList<SidebarHistoryEntry> historyEntries() const;
    // The history entries shown for the current values and query.
    QList<SidebarHistoryEntry> visibleEntries() const;
    // Whether the history list receives the reorder callback.
    bool reorderOffered() const;
    bool advisorsExpanded() const { return m_advisorsExpanded; }
    bool employeesExpanded() const { return m_employeesExpanded; }
    bool projectsExpanded() const { return m_projectsExpanded; }

    SmoothScrollController* scrollController() const { return m_scrollController; }
    SmoothSingleChildScrollView* scrollView() const { return m_scroll; }
    KitSearchField* searchField() const { return m_search; }
    BrandHeader* brandHeader() const { return m_brand; }
    SidebarGroupPanel* advisorPanel() const { return m_advisorPanel; }
    SidebarGroupPanel* employeePanel() const { return m_employeePanel; }
    // The tile of a destination in the employee panel or of its own; null for the others.
    SidebarTile* destinationTile(AppDestination destination) const;
    HistoryPanel* historyPanel() const { return m_history; }
    AccountBar* accountBar() const { return m_account; }
    ProjectPanel* projectPanel() const { return m_projects; }
    QList<SidebarTile*> advisorTiles() const { return m_advisorTiles; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();
    void applyAdvisors();
    void applyDestinations();
    void addDestination(Destination* destination, QVBoxLayout* panels);
    void applyProjects();
    void applyHistory();
    // Tab visits the controls in the order they are drawn, top to bottom.
    void orderTabChain();
    void setQuery(const QString& text);
    void watchHistory();

    ChatSidebarValues m_values;
    SmoothScrollController* m_scrollController;
    QString m_query;
    bool m_advisorsExpanded = true;
    bool m_employeesExpanded = true;
    bool m_projectsExpanded = true;

    BrandHeader* m_brand;
    KitSearchField* m_search;
    SmoothSingleChildScrollView* m_scroll;
    QWidget* m_advisorBody = nullptr;
    SidebarGroupPanel* m_advisorPanel = nullptr;
    QList<SidebarTile*> m_advisorTiles;
    QWidget* m_employeeBody = nullptr;
    SidebarGroupPanel* m_employeePanel = nullptr;
    // The tiles that select a destination, with it.
    QList<std::pair<AppDestination, SidebarTile*>> m_destinationTiles;
    ProjectPanel* m_projects = nullptr;
    ProjectController* m_projectController = nullptr;
    // The projects destination, whose panel shows in the slot.
    Destination* m_projectDestination = nullptr;
    QWidget* m_projectSlot = nullptr;
    HistoryPanel* m_history;
    AccountBar* m_account;
    QPointer<Destination> m_watched;
    std::unique_ptr<ViewSync> m_historySync;
};

}  // namespace vorlane
