/*
 * Shows the open project: its title, a search field, category tabs and a grid of conversation
 * cards. Data runs in a circle: typing, tab clicks and moves start coroutines on the controller,
 * its changed() signal marks the page dirty, and sync() then copies the controller's state into
 * the widgets. The handlers do not alter the shown list or tabs themselves, so the page shows what
 * the controller holds. The controller may be absent or go away, so it is checked before each use.
 */
#include "features/projects/presentation/ProjectWorkspace.h"

#include "core/async/Spawn.h"
#include "features/projects/application/ProjectController.h"
#include "features/projects/presentation/ProjectMoveDialog.h"
#include "features/projects/presentation/ProjectWorkspaceParts.h"
#include "features/projects/presentation/SessionGridLayout.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSearchField.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/ElidedText.h"
#include "ui/widgets/SmoothSingleChildScrollView.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace vorlane {

namespace {

constexpr int kCardGap = 12;
constexpr int kGridTop = 18;
constexpr int kNarrowMargin = 16;
const QColor kNoteColor = QColor::fromRgba(0xFF949494);

struct Category {
    const char* key;
    const char* label;
    std::optional<QString> value;
};

// The order matters: sync() matches tabs to categories by index, and the constructor creates the
// tabs in this order. The first entry has no value, which means no filter.
const std::array<Category, 3>& categories() {
    static const std::array<Category, 3> all{{
        {"all", "全部", std::nullopt},
        {"orvs", "Vorlane军师", QStringLiteral("ORVS")},
        {"szyg", "数字员工", QStringLiteral("SZYG")},
    }};
    return all;
}

// Asks where to move `item` and moves it there. Touches no page: the page may be gone by the time
// the dialog closes. A choice made after a sign-out moves nothing.
QCoro::Task<> moveSessionFlow(QWidget* context, QPointer<ProjectController> controller,
                              ProjectSessionItem item) {
    // The controller is held weakly, since it can be destroyed while the dialog is open; it is
    // tested here and again after the wait.
    if (!controller) co_return;
    // Taken before the dialog opens, so that it belongs to the session in which the user asked. A
    // guard taken after the wait would accept a session that began meanwhile.
    const auto guard = controller->sessionGuard();
    const std::optional<QString> open = controller->selectedFolderId();
    QList<ProjectMoveTarget> targets;
    for (const ConversationFolderDto& folder : controller->folders()) {
        // The conversation is already in the open project, so that one is not offered. Its
        // sub-projects stay in the list with their own depth, so a child at depth 1 keeps its
        // indent though its parent is missing.
        if (open && folder.id == *open) continue;
        targets.append(
            ProjectMoveTarget{folder.id, folder.folderName, controller->folderDepth(folder.id)});
    }
    const std::optional<QString> chosen = co_await showProjectMoveDialog(context, targets);
    // Three reasons to stop: the dialog was dismissed, the controller is gone, or the session has
    // ended.
    if (!chosen || !controller || !guard) co_return;
    std::optional<QString> target;
    // An empty answer means moving out, which the controller expects as no folder at all.
    if (!chosen->isEmpty()) target = *chosen;
    co_await controller->moveSession(std::move(item), std::move(target));
}

}  // namespace

// Builds the widgets from top to bottom, then the card rows, then the connections, and fills
// everything with a first sync(). That call must stay last: it writes to the title, the tabs, the
// cards and the body, which must all exist by then.
ProjectWorkspace::ProjectWorkspace(ProjectController* controller,
                                   std::function<void()> onToggleSidebar, bool sidebarVisible,
                                   std::function<void(ProjectSessionItem)> onOpenSession,
                                   QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_controller(controller),
      m_onOpenSession(std::move(onOpenSession)),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("project-workspace"));
    header()->setTitle(title());

    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 15, 0, 6);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(9);
    titleRow->addWidget(KitGlyph::asset(QStringLiteral("assets/images/original/ic_folder2.png"), 23,
                                        &AppPalette::textPrimary, m_column),
                        0, Qt::AlignVCenter);
    m_title = new ElidedText(QString(), 20, 1, QFont::Bold, &AppPalette::textPrimary, m_column);
    m_title->setObjectName(QStringLiteral("project-title"));
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addSpacing(tokens::space::m);

    m_search = new KitSearchField(QStringLiteral("搜索相关标题内容"), m_column);
    m_search->setObjectName(QStringLiteral("project-search-field"));
    m_search->setTextSize(13);
    // The kept keyword, so that the field and the list agree; filling it searches nothing.
    if (m_controller) m_search->setText(m_controller->query());
    column->addWidget(m_search);
    column->addSpacing(14);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(tokens::space::xs);
    for (const Category& c : categories()) {
        auto* tab = new FilterTab(QString::fromUtf8(c.label), m_column);
        tab->setObjectName(QStringLiteral("project-tab-") + QLatin1String(c.key));
        // The value is captured by copy for each tab. The click does not select the tab; sync()
        // does so once the controller holds the new category.
        connect(tab, &QAbstractButton::clicked, this, [this, value = c.value] {
            if (m_controller) spawn(m_controller->setBusinessCategory(value));
        });
        tabs->addWidget(tab);
        // Appended in the order of categories(), on which the index match in sync() relies.
        m_tabs.append(tab);
    }
    tabs->addStretch(1);
    column->addLayout(tabs);

    m_body = new QStackedWidget(m_column);
    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("project-loading"));
    {
        auto* centre = new QVBoxLayout(m_loading);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new KitSpinner(32, 3, &AppPalette::accent, m_loading), 0,
                          Qt::AlignCenter);
    }
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("project-cards"));
    auto* grid =
        new SessionGridLayout(SessionCard::maxWidth, SessionCard::cardHeight, kCardGap, cards);
    grid->setContentsMargins(0, kGridTop, 0, 0);
    m_grid = new SmoothSingleChildScrollView(cards, Qt::Vertical, {}, nullptr, m_body);
    m_grid->setObjectName(QStringLiteral("project-grid"));
    // Tab goes to the cards; the grid scrolls to the one focused.
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_empty = new ProjectEmpty(m_body);
    m_empty->setObjectName(QStringLiteral("project-empty"));
    // The three pages share one place in the layout, and sync() picks the one to show.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    auto* note = new KitText(QStringLiteral("内容由 AI 生成"), 11, QFont::Normal,
                             &AppPalette::textMuted, m_column);
    note->setObjectName(QStringLiteral("project-note"));
    note->setFixedColor(kNoteColor);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);

    // Cards are matched to conversations by the session record's id. The hooks give the key, build
    // a card with its connections, and put an item into a card.
    m_cards = std::make_unique<KeyedRows<ProjectSessionItem, SessionCard>>(
        grid, KeyedRows<ProjectSessionItem, SessionCard>::Hooks{
                  [](const ProjectSessionItem& item) { return item.id; },
                  [this, cards](const ProjectSessionItem&) {
                      auto* card = new SessionCard(cards);
                      // Reads the item from the card at the time of the click, so a card that was
                      // given a newer item opens that one.
                      connect(card, &QAbstractButton::clicked, this,
                              [this, card] { openSession(card->item()); });
                      connect(card, &SessionCard::moveRequested, this,
                              [this](const ProjectSessionItem& item) {
                                  // The flow receives its own copy of the item and a weak pointer
                                  // to the controller, so it needs neither the card nor this
                                  // page's members after the dialog closes.
                                  spawn(moveSessionFlow(this, m_controller, item));
                              });
                      return card;
                  },
                  [](SessionCard* card, const ProjectSessionItem& item) { card->setItem(item); }});

    // Qt emits textEdited for the user's edits but not for setText(), so filling the field from
    // code starts no search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { search(text); });
    // The signal marks the page dirty instead of calling sync() itself; m_sync holds the callback
    // that does.
    if (m_controller)
        connect(m_controller, &ProjectController::changed, this, [this] { m_sync.markDirty(); });
    sync();
}

QString ProjectWorkspace::title() { return QStringLiteral("项目文档"); }

ProjectWorkspace::~ProjectWorkspace() {
    // A search typed just before the page went is dropped.
    m_searchTimer.cancel();
    // The field may hold the focus: its focus-out must not reach a half-destroyed page.
    m_search->disconnect(this);
}

// The page last chosen by sync(): the spinner, the grid or the empty notice.
QWidget* ProjectWorkspace::shownBody() const { return m_body->currentWidget(); }

// Waits for m_searchDelay before asking the controller. The text is copied into the callback
// because the reference would not outlive this call, and the controller is tested when the timer
// fires, not when it is set.
void ProjectWorkspace::search(const QString& text) {
    m_searchTimer = TimerSource::current().singleShot(m_searchDelay, [this, text] {
        if (m_controller) spawn(m_controller->search(text));
    });
}

void ProjectWorkspace::openSession(const ProjectSessionItem& item) {
    // A conversation without an id would join the chat list as one nobody can load.
    if (item.conversationId.isEmpty() || !m_onOpenSession) return;
    // The page only hands the item over; opening the conversation is up to the callback.
    m_onOpenSession(item);
}

// Reads the controller's state afresh and writes it to the widgets, so it can run at any time
// after construction and as often as needed. Without a controller the page looks as if no project
// were open.
void ProjectWorkspace::sync() {
    ProjectController* c = m_controller;
    const std::optional<ConversationFolderDto> open =
        c ? c->selectedFolder() : std::optional<ConversationFolderDto>();
    m_title->setText(open ? open->folderName : QStringLiteral("项目文档"));
    // A search runs within the open project, so the field is disabled when there is none.
    m_search->setEnabled(open.has_value());
    const std::optional<QString> category = c ? c->businessCategory() : std::nullopt;
    // Compares optionals, so "no filter" matches the first tab. With the category "ORVS" the
    // second tab is selected and the other two are not; a category outside the table selects none.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setSelected(categories().at(std::size_t(i)).value == category);

    const QList<ProjectSessionItem> sessions = c ? c->sessions() : QList<ProjectSessionItem>();
    // The cards are updated even when another page will be shown, so the grid holds no old
    // conversations when it appears.
    m_cards->setItems(sessions);
    // Loading comes first: the spinner shows even when the list still holds conversations. The
    // empty notice is left for a finished load without results or for no open project.
    if (c && c->loadingSessions()) {
        m_body->setCurrentWidget(m_loading);
    } else if (!sessions.isEmpty()) {
        m_body->setCurrentWidget(m_grid);
    } else {
        // Tells the notice which case it stands for, an open project without matches or no
        // project, before it is shown.
        m_empty->setHasProject(open.has_value());
        m_body->setCurrentWidget(m_empty);
    }
}

// The colour is looked up at each paint and not stored, so a repaint uses the palette then in
// force.
void ProjectWorkspace::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).background);
}

// The header and the column are placed by hand: the header spans the full width and the column is
// centred below it.
void ProjectWorkspace::resizeEvent(QResizeEvent*) {
    header()->setGeometry(0, 0, width(), WorkspaceHeader::headerHeight);
    // At most 784 px; a narrow window keeps a margin so that nothing touches its edges.
    const int w = std::max(0, std::min(width() - 2 * kNarrowMargin, columnWidth));
    // A page 1000 px wide gives a column of 784 at x = 108, one of 400 px gives 368 at x = 16.
    // Width and height stop at 0, so a tiny page never yields a negative size.
    m_column->setGeometry((width() - w) / 2, WorkspaceHeader::headerHeight, w,
                          std::max(0, height() - WorkspaceHeader::headerHeight));
}

}  // namespace vorlane
