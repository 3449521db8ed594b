#pragma once

#include "core/async/TimerSource.h"
#include "features/projects/domain/ProjectSessionItem.h"
#include "ui/widgets/KeyedRows.h"
#include "ui/widgets/ViewSync.h"
#include "ui/widgets/WorkspacePage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QStackedWidget;

namespace vorlane {

class ElidedText;
class FilterTab;
class KitSearchField;
class ProjectController;
class ProjectEmpty;
class SessionCard;
class SmoothSingleChildScrollView;
class WorkspaceHeader;

// The projects page: the open project's name, a keyword search, the three category tabs and the
// project's conversations as a grid of cards, which open a conversation or move it to another
// project. Follows the controller once per turn; cards are kept per conversation id. The search
// field opens with the controller's keyword and searches 260 ms after the user's last change.
class ProjectWorkspace : public WorkspacePage {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDelay{260};
    static constexpr int columnWidth = 784;

    ProjectWorkspace(ProjectController* controller, std::function<void()> onToggleSidebar,
                     bool sidebarVisible, std::function<void(ProjectSessionItem)> onOpenSession,
                     QWidget* parent = nullptr);
    ~ProjectWorkspace() override;
    // The page's title, also its sidebar label.
    static QString title();

    // The wait between the last change of the search text and its search.
    void setSearchDelay(std::chrono::milliseconds delay) { m_searchDelay = delay; }

    KitSearchField* searchField() const { return m_search; }
    // The widget the body shows now: the spinner, the grid or the empty state.
    QWidget* shownBody() const;
    SessionCard* card(const QString& id) const { return m_cards->row(id); }
    QStringList cardIds() const { return m_cards->keys(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void search(const QString& text);
    void openSession(const ProjectSessionItem& item);

    QPointer<ProjectController> m_controller;
    std::function<void(ProjectSessionItem)> m_onOpenSession;
    ViewSync m_sync;
    std::chrono::milliseconds m_searchDelay = searchDelay;
    Timer m_searchTimer;

    QWidget* m_column = nullptr;
    ElidedText* m_title = nullptr;
    KitSearchField* m_search = nullptr;
    QList<FilterTab*> m_tabs;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    SmoothSingleChildScrollView* m_grid = nullptr;
    ProjectEmpty* m_empty = nullptr;
    std::unique_ptr<KeyedRows<ProjectSessionItem, SessionCard>> m_cards;
};

}  // namespace vorlane
