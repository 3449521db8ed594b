/*
 * Builds the download page and keeps it in step with its controller. The controller's signals only
 * record what changed and mark m_sync dirty; sync() later passes the changes to the list and picks
 * the page to show. In the other direction, the list reports clicks by key, itemOf() finds the
 * entry, and the controller is asked to act on it. Opening and downloading go through transfer(),
 * a coroutine that reports the result in a message bar. The controller is held weakly and may be
 * null.
 */
#include "features/downloads/presentation/DownloadWorkspace.h"

#include "core/async/Spawn.h"
#include "features/downloads/presentation/DownloadList.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitSearchField.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitText.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/MessageBar.h"
#include "ui/widgets/WorkspaceHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlane {

namespace {

const QString kTitle = QStringLiteral("下载管理");
const QString kDownloadIcon = QStringLiteral("assets/images/original/download.png");
const QColor kFootnoteGrey = QColor::fromRgba(0xFF949494);
// Space beside the column when the window is narrower than it.
constexpr int kSideMargin = 16;

// The equal stretches above and below keep the icon and text in the middle at any height.
QWidget* emptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("download-empty"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* icon = KitGlyph::asset(kDownloadIcon, 72, &AppPalette::textMuted, page);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* text = new KitText(QStringLiteral("暂无下载记录"), 15, QFont::Normal,
                             &AppPalette::textMuted, page);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* loadingState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("download-loading"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(new KitSpinner(32, 3, &AppPalette::accent, page), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace

DownloadWorkspace::DownloadWorkspace(DownloadController* controller,
                                     std::function<void()> onToggleSidebar, bool sidebarVisible,
                                     QWidget* parent)
    : WorkspacePage(std::move(onToggleSidebar), sidebarVisible, parent),
      m_controller(controller),
      m_sync(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("download-workspace"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header()->setTitle(title());
    root->addWidget(header());

    // These margins hold until the first resizeEvent, which works them out from the width.
    m_band = new QHBoxLayout();
    m_band->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    root->addLayout(m_band, 1);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("download-column"));
    column->setMaximumWidth(columnWidth);
    m_band->addWidget(column, 1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 15, 0, 6);
    layout->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(10);
    heading->addWidget(KitGlyph::asset(kDownloadIcon, 24, &AppPalette::textPrimary, column));
    heading->addWidget(new KitText(kTitle, 20, QFont::Bold, &AppPalette::textPrimary, column));
    heading->addStretch(1);
    layout->addLayout(heading);
    layout->addSpacing(12);

    m_search = new KitSearchField(QStringLiteral("搜索相关标题内容"), column);
    m_search->setObjectName(QStringLiteral("download-search-field"));
    m_search->setAccessibleName(QStringLiteral("搜索相关标题内容"));
    layout->addWidget(m_search);

    m_states = new QStackedWidget(column);
    m_loadingPage = loadingState(m_states);
    m_emptyPage = emptyState(m_states);
    m_list = new DownloadList(m_states);
    m_list->setObjectName(QStringLiteral("download-list"));
    // The first page added is the current one until sync() chooses, so a page without a controller
    // stays on the spinner.
    m_states->addWidget(m_loadingPage);
    m_states->addWidget(m_list);
    m_states->addWidget(m_emptyPage);
    layout->addWidget(m_states, 1);

    auto* footnote = new KitText(QStringLiteral("内容由 AI 生成"), 11, QFont::Normal,
                                 &AppPalette::textMuted, column);
    footnote->setFixedColor(kFootnoteGrey);
    footnote->setAlignment(Qt::AlignCenter);
    layout->addWidget(footnote);

    // The flag tells transfer() to open the file as a preview; the download button passes false.
    connect(m_list, &DownloadList::openRequested, this,
            [this](const QString& key) { spawn(transfer(key, true)); });
    connect(m_list, &DownloadList::downloadRequested, this,
            [this](const QString& key) { spawn(transfer(key, false)); });
    connect(m_list, &DownloadList::retryRequested, this, [this](const QString& key) {
        // itemOf() also returns nothing when the controller is gone, so m_controller is not null
        // inside the branch. The pin and delete handlers rely on this too.
        if (const auto item = itemOf(key)) spawn(m_controller->retry(*item));
    });
    connect(m_list, &DownloadList::pinRequested, this, [this](const QString& key) {
        if (const auto item = itemOf(key)) spawn(m_controller->togglePinned(*item));
    });
    connect(m_list, &DownloadList::deleteRequested, this, [this](const QString& key) {
        if (const auto item = itemOf(key)) spawn(m_controller->remove(*item));
    });

    // The page is complete as widgets by now; what follows needs a controller.
    if (!m_controller) return;
    // The kept keyword fills the box, so that the box and the list agree; setText sends no
    // search of its own.
    m_search->setText(m_controller->query());
    connect(m_search, &KitSearchField::textEdited, this, [this](const QString& text) {
        if (m_controller) m_controller->search(text);
    });
    connect(m_controller, &DownloadController::itemsReset, this, [this] {
        m_resetPending = true;
        m_sync.markDirty();
    });
    connect(m_controller, &DownloadController::transferChanged, this, [this](const QString& key) {
        // A set, so several reports for one key before the next sync() cost one tile update.
        m_changedKeys.insert(key);
        m_sync.markDirty();
    });
    // Neither flag nor key is recorded: sync() then only decides again between spinner, list and
    // empty state.
    connect(m_controller, &DownloadController::changed, this, [this] { m_sync.markDirty(); });
    // Started after the connections, so that signals sent while the load begins are not missed.
    // m_resetPending starts true, so the flush below fills the list with what the controller
    // already holds.
    spawn(m_controller->load());
    m_sync.markDirty();
    m_sync.flush();
}

QString DownloadWorkspace::title() { return kTitle; }

DownloadWorkspace::~DownloadWorkspace() {
    // The search box may hold the focus: its focus-out must not reach a half-destroyed page.
    if (m_search) m_search->disconnect(this);
}

QString DownloadWorkspace::shownState() const {
    QWidget* shown = m_states->currentWidget();
    if (shown == m_loadingPage) return QStringLiteral("loading");
    return shown == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

// Joins the entry with its transfer as the controller knows it now. Needs a controller; sync()
// checks for one before coming here.
DownloadTileState DownloadWorkspace::tileState(const DownloadItem& item) const {
    return DownloadTileState{item, m_controller->isDownloading(item),
                             m_controller->progressFor(item)};
}

QList<DownloadTileState> DownloadWorkspace::tileStates() const {
    QList<DownloadTileState> out;
    const QList<DownloadItem> items = m_controller->items();
    out.reserve(items.size());
    for (const DownloadItem& item : items) out.append(tileState(item));
    return out;
}

// Returns a copy, because the pointer into the list may not outlive the next setEntries, while
// transfer() keeps the entry across a suspension. Nothing is returned for a key no longer listed.
std::optional<DownloadItem> DownloadWorkspace::itemOf(const QString& key) const {
    if (!m_controller) return std::nullopt;
    const DownloadTileState* entry = m_list->entry(key);
    if (!entry) return std::nullopt;
    return entry->item;
}

void DownloadWorkspace::sync() {
    if (!m_controller) return;
    // A reset reads the transfer state of each entry afresh, so the keys collected so far are
    // covered by it and dropped.
    if (m_resetPending) {
        m_resetPending = false;
        m_changedKeys.clear();
        m_list->setEntries(tileStates());
    } else {
        for (const QString& key : std::as_const(m_changedKeys)) {
            // A report may concern an entry the list does not hold; it is skipped. For the others
            // the listed entry stays and only its transfer state is read again.
            if (const DownloadTileState* entry = m_list->entry(key))
                m_list->updateEntry(tileState(entry->item));
        }
        m_changedKeys.clear();
    }
    // Chosen after the list was updated, since the empty state depends on its entries. Loading
    // comes first: the spinner shows even when the list still has tiles.
    QWidget* shown = m_controller->loadingShown()  ? m_loadingPage
                     : m_list->entries().isEmpty() ? m_emptyPage
                                                   : static_cast<QWidget*>(m_list);
    if (m_states->currentWidget() != shown) m_states->setCurrentWidget(shown);
}

// The key is taken by value: a coroutine does not extend the life of what a reference parameter
// refers to, and the signal's string may be gone after a suspension.
QCoro::Task<> DownloadWorkspace::transfer(QString key, bool preview) {
    const std::optional<DownloadItem> item = itemOf(key);
    if (!item) co_return;
    const QPointer<DownloadController> controller = m_controller;
    if (!controller) co_return;
    // The page can be closed during the transfer. This pointer then turns null, and the coroutine
    // ends without touching members or showing a message.
    const QPointer<DownloadWorkspace> self(this);
    // Not one co_await over a conditional: GCC 12 destroys that task twice.
    std::optional<DownloadedFile> file;
    if (preview) {
        file = co_await controller->open(*item);
    } else {
        file = co_await controller->download(*item);
    }
    // Only while the page is still open, and only for a file.
    if (!self || !file) co_return;
    QString text;
    if (preview) {
        // `reused` tells a file that was already there from one fetched now; each of the two modes
        // has its own pair of texts.
        text = file->reused ? QStringLiteral("已从预览缓存打开") : QStringLiteral("文件预览已缓存");
    } else {
        text = file->reused ? QStringLiteral("复用已下载文件")
                            : QStringLiteral("文件已保存到下载目录");
    }
    MessageBar::show(this, text, MessageBar::defaultDuration, MessageBar::Mode::replace);
}

void DownloadWorkspace::resizeEvent(QResizeEvent* event) {
    // The column is centred: what it leaves of the width goes to both sides alike.
    const int side = std::max(kSideMargin, (width() - columnWidth + 1) / 2);
    // At 1000 px each side gets (1000 - 784 + 1) / 2 = 108, leaving 784 for the column. The + 1
    // rounds up: at 1001 px the sides are 109 and the column 783. Below 815 px the minimum of 16
    // applies and the column shrinks.
    m_band->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

// The palette is looked up at each paint, so a repaint after a theme change uses the new
// background.
void DownloadWorkspace::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).background);
}

}  // namespace vorlane
