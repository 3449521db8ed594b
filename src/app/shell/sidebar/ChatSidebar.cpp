/*
 * Builds the sidebar's widgets from the registered destinations and then keeps them in step with
 * m_values, its stored inputs. update() replaces all the inputs and runs apply(), while the
 * narrower setters store their part and refresh what depends on it. Clicks leave through the
 * callbacks in m_values or go to the watched destination. History changes come in by signal: they
 * mark m_historySync dirty, whose callback applyHistory() filters the rows by m_query and hands
 * them to the panel. The search text and the fold states belong to the sidebar and outlast an
 * update().
 */
#include "app/shell/sidebar/ChatSidebar.h"

#include "app/shell/Destination.h"
#include "app/shell/sidebar/AccountBar.h"
#include "app/shell/sidebar/BrandHeader.h"
#include "app/shell/sidebar/HistoryPanel.h"
#include "app/shell/sidebar/ProjectPanel.h"
#include "app/shell/sidebar/SidebarGroupPanel.h"
#include "app/shell/sidebar/SidebarSearchField.h"
#include "app/shell/sidebar/SidebarTiles.h"
#include "ui/kit/KitSearchField.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/SmoothScrollController.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/ViewSync.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace vorlane {

namespace {

// Makes the body of a group panel. It has no parent yet, so the caller must hand it to a panel;
// its layout comes back through `layout`.
QWidget* tileColumn(QVBoxLayout** layout) {
    auto* body = new QWidget;
    *layout = new QVBoxLayout(body);
    (*layout)->setContentsMargins(6, 0, 6, 6);
    (*layout)->setSpacing(0);
    return body;
}

// Calls a callback of the sidebar's values of the moment.
template <class F, class... Args>
void call(const F& callback, Args&&... args) {
    // Callbacks are optional, and calling an empty std::function would throw.
    if (!callback) return;
    auto copy = callback;  // the call may replace the sidebar's values
    copy(std::forward<Args>(args)...);
}

}  // namespace

ChatSidebar::ChatSidebar(ChatSidebarValues values, QWidget* parent)
    : Themed<QWidget>(parent),
      m_values(std::move(values)),
      m_scrollController(new SmoothScrollController(0, this)) {
    setObjectName(QStringLiteral("chat-sidebar"));
    auto* outer = new QVBoxLayout(this);
    // The right border is painted in the last pixel.
    outer->setContentsMargins(0, 0, 1, 0);
    outer->setSpacing(0);

    auto* top = new QVBoxLayout;
    // The left 8 and the 5 that the brand and search rows add make 13, the same as on the right.
    top->setContentsMargins(8, 6, 13, 0);
    top->setSpacing(0);
    outer->addLayout(top);

    m_brand = new BrandHeader(this);
    top->addWidget(m_brand);
    m_brand->setContentsMargins(5, 0, 0, 0);
    // Looks the callback up in m_values at the click, so update() can change it without setting it
    // here again.
    m_brand->setOnCollapse([this] { call(m_values.onToggleSidebar); });
    top->addSpacing(10);

    m_search = makeSidebarSearchField(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(5, 0, 0, 0);
    searchRow->addWidget(m_search);
    top->addLayout(searchRow);
    // Every change of the text filters, a kept text set again included.
    connect(m_search, &QLineEdit::textChanged, this, &ChatSidebar::setQuery);
    top->addSpacing(10);

    // The scrolling column.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("sidebar-column"));
    auto* panels = new QVBoxLayout(column);
    panels->setContentsMargins(0, 0, 0, 8);
    panels->setSpacing(0);

    // Without a registry the column holds only the history panel.
    if (m_values.destinations) {
        for (Destination* destination : m_values.destinations->inSidebarOrder())
            addDestination(destination, panels);
    }

    m_history = new HistoryPanel(column);
    panels->addWidget(m_history);
    panels->addStretch(1);

    // The right margin lies inside the scrolled area, where the overlaying bar runs: the column
    // keeps its width whether or not it scrolls.
    m_scroll = new SmoothSingleChildScrollView(column, Qt::Vertical, QMargins(0, 0, 13, 0),
                                               m_scrollController, this);
    m_scroll->setObjectName(QStringLiteral("sidebar-scroll"));
    // Tab goes to the rows; the column scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setScrollBarOverlays(true);
    auto* scrollBox = new QVBoxLayout;
    scrollBox->setContentsMargins(8, 0, 0, 0);
    scrollBox->addWidget(m_scroll);
    outer->addLayout(scrollBox, 1);

    m_account = new AccountBar(this);
    outer->addWidget(m_account);

    // Must exist before apply(), which starts watching a destination whose change signal uses it.
    m_historySync = std::make_unique<ViewSync>(this, [this] { applyHistory(); });
    apply();
}

ChatSidebar::~ChatSidebar() = default;

// Puts one destination into the column by its group. The calls come in sidebar order, so the first
// employee fixes where the shared panel stands: with employee, alone, employee, the third joins
// the panel above the lone tile.
void ChatSidebar::addDestination(Destination* destination, QVBoxLayout* panels) {
    const DestinationTile& tile = destination->tile();
    QWidget* column = panels->parentWidget();
    // Copied by value for the click lambdas, which outlive this call.
    const AppDestination id = destination->id();
    switch (tile.group) {
        case DestinationTile::Group::advisors: {
            // One advisor panel, whose tiles are the roster.
            if (m_advisorPanel) return;
            // The body stays empty here; applyAdvisors() fills it from the roster.
            QVBoxLayout* advisorRows = nullptr;
            m_advisorBody = tileColumn(&advisorRows);
            m_advisorPanel = new SidebarGroupPanel(tile.icon, tile.label, m_advisorBody, column);
            m_advisorPanel->setObjectName(tile.key);
            m_advisorPanel->setOnToggle([this] {
                // The flag is the lasting fold state. applyAdvisors() sets it on the panel at each
                // refresh, so a click that changed only the panel would be undone by the next one.
                m_advisorsExpanded = !m_advisorsExpanded;
                m_advisorPanel->setExpanded(m_advisorsExpanded);
            });
            panels->addWidget(m_advisorPanel);
            panels->addSpacing(10);
            return;
        }
        case DestinationTile::Group::employees: {
            if (!m_employeePanel) {
                QVBoxLayout* rows = nullptr;
                m_employeeBody = tileColumn(&rows);
                m_employeePanel =
                    new SidebarGroupPanel(QStringLiteral("assets/images/original/digital.png"),
                                          QStringLiteral("数字员工"), m_employeeBody, column);
                m_employeePanel->setObjectName(QStringLiteral("sidebar-employee-panel"));
                m_employeePanel->setOnToggle([this] {
                    m_employeesExpanded = !m_employeesExpanded;
                    m_employeePanel->setExpanded(m_employeesExpanded);
                });
                panels->addWidget(m_employeePanel);
                panels->addSpacing(6);
            }
            auto* employee = new SidebarTile(SidebarTile::Kind::employee, m_employeeBody);
            employee->setObjectName(tile.key);
            employee->setAsset(tile.icon);
            employee->setLabel(tile.label);
            // A click only reports the id. The tile is marked as selected when setDestination() or
            // update() brings the new destination back.
            employee->setAction([this, id] { call(m_values.onSelectDestination, id); });
            m_employeeBody->layout()->addWidget(employee);
            m_destinationTiles.append({id, employee});
            return;
        }
        case DestinationTile::Group::alone: {
            auto* alone = new SidebarTile(SidebarTile::Kind::destination, column);
            alone->setObjectName(tile.key);
            alone->setAsset(tile.icon);
            alone->setLabel(tile.label);
            alone->setAction([this, id] { call(m_values.onSelectDestination, id); });
            panels->addWidget(alone);
            panels->addSpacing(6);
            m_destinationTiles.append({id, alone});
            return;
        }
        case DestinationTile::Group::projects: {
            // One project panel, made once a project controller is given.
            if (m_projectSlot) return;
            m_projectDestination = destination;
            m_projectSlot = new QWidget(column);
            auto* slot = new QVBoxLayout(m_projectSlot);
            // The 6 px gap lies inside the slot, not in the column, so it goes away with the slot
            // while there is no project panel.
            slot->setContentsMargins(0, 0, 0, 6);
            slot->setSpacing(0);
            panels->addWidget(m_projectSlot);
            return;
        }
    }
}

// Null for an id that was not registered, and also for the advisor and project destinations, which
// have panels and no entry in this list.
SidebarTile* ChatSidebar::destinationTile(AppDestination destination) const {
    for (const auto& [id, tile] : m_destinationTiles) {
        if (id == destination) return tile;
    }
    return nullptr;
}

// The whole set is replaced: a field the caller leaves unset loses its earlier value, callbacks
// included.
void ChatSidebar::update(ChatSidebarValues values) {
    m_values = std::move(values);
    apply();
}

void ChatSidebar::apply() {
    setWidth(m_values.width);
    applyAdvisors();
    applyDestinations();
    applyProjects();
    // Has to come before applyHistory(), which reads the rows from m_watched and not from
    // m_values.
    watchHistory();
    applyHistory();
    m_account->setValues([this] { call(m_values.onOpenProfile); }, m_values.displayName,
                         m_values.avatarBytes, m_values.avatarUrl);
}

void ChatSidebar::setWidth(qreal width) {
    m_values.width = width;
    // Compares whole pixels: 260.2 and 260.4 both round to 260, so going from one to the other
    // causes no new layout.
    if (this->width() != qRound(width)) setFixedWidth(qRound(width));
}

void ChatSidebar::setAdvisors(QList<Advisor> advisors, int selectedIndex) {
    if (advisors == m_values.advisors && selectedIndex == m_values.selectedAdvisorIndex) return;
    m_values.advisors = std::move(advisors);
    m_values.selectedAdvisorIndex = selectedIndex;
    applyAdvisors();
}

void ChatSidebar::setDestination(AppDestination destination) {
    if (destination == m_values.destination) return;
    m_values.destination = destination;
    applyDestinations();
    // The project panel is not among m_destinationTiles, so its selected state needs this second
    // refresh.
    applyProjects();
}

void ChatSidebar::setHistory(Destination* history) {
    if (history == m_values.history && history == m_watched) return;
    m_values.history = history;
    watchHistory();
    applyHistory();
}

void ChatSidebar::setAccount(const QString& displayName,
                             const std::optional<QByteArray>& avatarBytes,
                             const std::optional<QString>& avatarUrl) {
    m_values.displayName = displayName;
    m_values.avatarBytes = avatarBytes;
    m_values.avatarUrl = avatarUrl;
    m_account->setValues([this] { call(m_values.onOpenProfile); }, m_values.displayName,
                         m_values.avatarBytes, m_values.avatarUrl);
}

void ChatSidebar::resetViewState() {
    m_search->clear();
    // clear() already gets here through textChanged if there was text; this call covers a field
    // that was empty, and returns at once when the query is empty too.
    setQuery(QString());
    m_advisorsExpanded = m_employeesExpanded = m_projectsExpanded = true;
    if (m_advisorPanel) m_advisorPanel->setExpanded(true);
    if (m_employeePanel) m_employeePanel->setExpanded(true);
    applyProjects();
    m_scrollController->jumpTo(0);
}

void ChatSidebar::watchHistory() {
    if (m_watched == m_values.history) return;
    // Cuts the old destination off from this sidebar, so its later changes no longer trigger a
    // refresh of rows that are not its own.
    if (m_watched) disconnect(m_watched, nullptr, this, nullptr);
    m_watched = m_values.history;
    if (m_watched)
        connect(m_watched, &Destination::historyChanged, this,
                [this] { m_historySync->markDirty(); });
}

void ChatSidebar::applyAdvisors() {
    if (!m_advisorBody) return;
    auto* rows = static_cast<QVBoxLayout*>(m_advisorBody->layout());
    const int n = int(m_values.advisors.size());
    // Tiles belong to positions, not to advisors: going from five advisors to three drops the last
    // two tiles and relabels the first three.
    while (m_advisorTiles.size() > n) {
        SidebarTile* tile = m_advisorTiles.takeLast();
        rows->removeWidget(tile);
        // The deletion waits for the event loop, since this call may come from the tile's own
        // click. Until then the tile is hidden and out of the layout.
        tile->hide();
        tile->deleteLater();
    }
    while (m_advisorTiles.size() < n) {
        // The captured index stays right because tiles are added and removed only at the end.
        const int index = int(m_advisorTiles.size());
        auto* tile = new SidebarTile(SidebarTile::Kind::advisor, m_advisorBody);
        tile->setObjectName(QStringLiteral("advisor-tile-") + QString::number(index));
        tile->setAction([this, index] { call(m_values.onSelectAdvisor, index); });
        rows->addWidget(tile);
        m_advisorTiles.append(tile);
    }
    for (int i = 0; i < n; ++i) {
        const Advisor& advisor = m_values.advisors.at(i);
        SidebarTile* tile = m_advisorTiles.at(i);
        tile->setGlyph(advisorGlyph(advisor.code, i));
        tile->setLabel(advisor.name);
        tile->setSelected(i == m_values.selectedAdvisorIndex);
    }
    m_advisorPanel->setExpanded(m_advisorsExpanded);
    orderTabChain();
}

void ChatSidebar::applyDestinations() {
    // If no tile has the current id, as with the project destination, all of them end up
    // unselected.
    for (const auto& [id, tile] : m_destinationTiles) tile->setSelected(m_values.destination == id);
    if (m_employeePanel) m_employeePanel->setExpanded(m_employeesExpanded);
}

void ChatSidebar::applyProjects() {
    if (!m_projectSlot) return;
    ProjectController* controller = m_values.projectController;
    // The panel is built on a reference to its controller, so another controller, or none, means
    // the panel must go. With m_projects null, the next step can build a new one.
    if (m_projects && controller != m_projectController) {
        m_projects->hide();
        m_projects->deleteLater();
        m_projects = nullptr;
    }
    if (controller && !m_projects) {
        m_projects = new ProjectPanel(*controller, m_projectDestination->tile(), m_projectSlot);
        m_projectController = controller;
        m_projectSlot->layout()->addWidget(m_projects);
    }
    m_projectSlot->setVisible(m_projects != nullptr);
    if (!m_projects) return;
    const AppDestination projects = m_projectDestination->id();
    m_projects->update(
        m_values.destination == projects, m_projectsExpanded,
        [this] {
            // Flips the flag and runs the whole method again, so the panel gets its fold state by
            // the same path as any other refresh.
            m_projectsExpanded = !m_projectsExpanded;
            applyProjects();
        },
        [this, projects] { call(m_values.onSelectDestination, projects); });
    orderTabChain();
}

QList<SidebarHistoryEntry> ChatSidebar::historyEntries() const {
    return m_watched ? m_watched->historyEntries() : QList<SidebarHistoryEntry>();
}

QList<SidebarHistoryEntry> ChatSidebar::visibleEntries() const {
    if (m_query.isEmpty()) return historyEntries();
    QList<SidebarHistoryEntry> shown;
    for (const SidebarHistoryEntry& entry : historyEntries()) {
        // The query is already trimmed and in lower case, so only the title is converted: typing "
        // Plan " finds "My PLANS".
        if (entry.title().toLower().contains(m_query)) shown.append(entry);
    }
    return shown;
}

// Off while a filter is active, because positions would not match: if only A and C of A, B, C are
// shown, index 1 is C on screen but B in the full list.
bool ChatSidebar::reorderOffered() const {
    return m_watched && m_watched->reordersHistory() && m_query.isEmpty();
}

void ChatSidebar::applyHistory() {
    HistoryPanel::Callbacks callbacks;
    // Every action asks the destination shown at the moment of the action.
    const QPointer<Destination> source = m_watched;
    // With nothing watched the callbacks stay unset and the panel receives an empty list.
    if (source) {
        // The captured QPointer becomes null when the destination is deleted, so a late action
        // does nothing instead of reaching a dead object.
        callbacks.onSelect = [source](QString id) {
            if (source) source->selectHistory(id);
        };
        if (source->renamesHistory())
            callbacks.onRename = [source](QString id, QString title) {
                if (source) source->renameHistory(id, title);
            };
        callbacks.onDelete = [source](QString id) {
            if (source) source->deleteHistory(id);
        };
        callbacks.onTogglePinned = [source](QString id) {
            if (source) source->togglePinned(id);
        };
        // Needs both a destination that exports and a callback. The request goes out through
        // m_values because the destination's exportHistory() also takes a window.
        if (source->exportsHistory() && m_values.onExportHistory)
            callbacks.onExport = [this](QString id) {
                call(m_values.onExportHistory, std::move(id));
            };
        if (reorderOffered())
            callbacks.onReorder = [source](int oldIndex, int newIndex) {
                if (source) source->reorderHistory(oldIndex, newIndex);
            };
    }
    // Rows and callbacks go in together, so the actions belong to the destination the rows came
    // from.
    m_history->setEntries(visibleEntries(), std::move(callbacks));
    orderTabChain();
}

void ChatSidebar::orderTabChain() {
    // New rows join the window's chain at its end: put every control back in drawing order.
    QList<QWidget*> chain;
    auto take = [this, &chain](QWidget* root) {
        // findChildren() leaves out the root itself, so a root that takes focus, such as the
        // search field, is added first.
        if (root->focusPolicy() & Qt::TabFocus) chain.append(root);
        // Depth first, in the order they were made: each panel's header before its rows. A
        // row's open menu is a window with a chain of its own.
        for (QWidget* w : root->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->window() == window()) chain.append(w);
    };
    take(m_brand);
    take(m_search);
    if (QLayout* panels = m_scroll->child() ? m_scroll->child()->layout() : nullptr) {
        for (int i = 0; i < panels->count(); ++i) {
            QWidget* panel = panels->itemAt(i)->widget();
            // Spacings and the stretch are layout items without a widget.
            if (!panel) continue;
            if (panel != m_history) {
                take(panel);
                continue;
            }
            // History rows in the order they show, not the order they were made in.
            for (QWidget* row : m_history->column()->rows()) take(row);
        }
    }
    take(m_account);
    // Links each control to the one before it: A, B, C gives the pairs A-B and B-C, and fewer than
    // two controls give none.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void ChatSidebar::setQuery(const QString& text) {
    const QString query = text.trimmed().toLower();
    // Compared after trimming and lowering, so a change from "plan" to "Plan " leaves the rows
    // alone.
    if (query == m_query) return;
    m_query = query;
    applyHistory();
}

void ChatSidebar::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    // Painted after the surface, which would otherwise cover it.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), p.divider);
}

}  // namespace vorlane
