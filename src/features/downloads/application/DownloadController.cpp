/*
 * Keeps the download list of the signed-in user in step with the repository and runs the file
 * transfers. load() is the one place that fetches: changes to exports, new exports and the poll
 * timer all lead to it, and it sets the next poll while an entry is still generating. The per-user
 * data sits in m_state, which a sign-out replaces while operations may be waiting, so they take a
 * session guard before the wait and test it before touching the state again. A deletion edits the
 * list directly and bumps the revision, which makes a running load ask again.
 */
#include "features/downloads/application/DownloadController.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/downloads/domain/DownloadRepository.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vorlane {

namespace {

// load() also compares the previous error with this text to recognise a repeated failure, so use
// it for failed loads only.
const QString kLoadFailed = QStringLiteral("下载记录加载失败");
const QString kTransferFailed = QStringLiteral("文件下载失败，请检查网络后重试");

using SourceLoad = std::optional<QList<DownloadItem>>;

// One source's entries; none when its load failed.
QCoro::Task<SourceLoad> attempt(std::shared_ptr<DownloadRepository> repository,
                                DownloadItemSource source) {
    // Turns a failure into an empty outcome, so one failing source neither hides the other's
    // answer nor throws out of load(), which would leave the loading flag set.
    try {
        QList<DownloadItem> items = co_await repository->load(source);
        co_return SourceLoad(std::move(items));
    } catch (...) {
        co_return SourceLoad();
    }
}

// A missing time counts as 0, the epoch, which puts such entries behind those with a later time.
qint64 timeKey(const DownloadItem& item) { return item.time ? item.time->toMSecsSinceEpoch() : 0; }

// Pinned first, then newest first; entries without a time last in their group.
bool comesBefore(const DownloadItem& a, const DownloadItem& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return timeKey(a) > timeKey(b);
}

}  // namespace

DownloadController::DownloadController(std::shared_ptr<DownloadRepository> repository,
                                       std::unique_ptr<FileDownloadService> downloadService,
                                       QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_downloadService(std::move(downloadService)) {
    Q_ASSERT(m_repository && m_downloadService);
}

DownloadController::~DownloadController() = default;

QList<DownloadItem> DownloadController::items() const {
    // search() stores the query already trimmed, so only the case is evened out here. A match in
    // the title, the file name or the category is enough.
    if (m_state.query.isEmpty()) return m_state.items;
    const QString needle = m_state.query.toLower();
    QList<DownloadItem> out;
    for (const auto& item : m_state.items) {
        if (item.title.toLower().contains(needle) || item.fileName.toLower().contains(needle) ||
            item.category.toLower().contains(needle)) {
            out.append(item);
        }
    }
    return out;
}

QCoro::Task<> DownloadController::load(bool silent) {
    const QList<DownloadItemSource> sources = m_repository->sources();
    if (sources.isEmpty() || m_state.loading) co_return;
    const auto guard = m_session.guard();
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    // Wakes whoever waits for this load, on every way out.
    struct EndSignal {
        std::shared_ptr<AsyncEvent> event = AsyncEvent::create();
        ~EndSignal() { event->set(); }
    } ended;
    // Waiters copy this pointer, so the event stays alive for them even when a sign-out replaces
    // m_state.
    m_state.loadEnded = ended.event;
    m_state.loading = true;
    m_state.loadingSilently = silent;
    const SetText previousError = m_state.errorMessage;
    m_state.errorMessage.reset();
    if (!silent) Q_EMIT changed();

    // The sources load at once, the material log first; asked again while an entry was deleted
    // before their answers came, which would list it again.
    std::vector<SourceLoad> outcomes;
    quint64 asked = 0;
    do {
        asked = m_state.revision.mark();
        std::vector<QCoro::Task<SourceLoad>> running;
        // A QCoro task starts running when it is created, so the requests are under way before the
        // first co_await below. The outcomes keep the order of `sources`, which the merge relies
        // on to match them by index.
        for (DownloadItemSource source : sources) running.push_back(attempt(repository, source));
        outcomes.clear();
        for (auto& task : running) {
            outcomes.push_back(co_await std::move(task));
            // Signed out meanwhile: the lists belong to the previous session.
            if (!guard) co_return;
        }
    } while (m_state.revision.changedSince(asked));

    // Starts from the entries already listed, grouped by source. If the materials load and the
    // exports fail, the old materials are swapped for the new ones and the old exports stay.
    QList<DownloadItem> merged;
    for (const auto& item : std::as_const(m_state.items)) {
        if (item.source == DownloadItemSource::material) merged.append(item);
    }
    for (const auto& item : std::as_const(m_state.items)) {
        if (item.source == DownloadItemSource::chatExport) merged.append(item);
    }
    bool succeeded = false;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i]) continue;
        const DownloadItemSource source = sources.at(qsizetype(i));
        merged.removeIf([source](const DownloadItem& item) { return item.source == source; });
        merged.append(*outcomes[i]);
        succeeded = true;
    }
    std::stable_sort(merged.begin(), merged.end(), comesBefore);
    // Compared after sorting, so a poll that brings the same entries does not make the views
    // rebuild their list.
    const bool listChanged = merged != m_state.items;
    m_state.items = std::move(merged);
    // One answering source is enough: the error was cleared at the start and stays cleared when
    // only the other source failed.
    if (!succeeded) {
        // A poll that fails as the load before it did says nothing new.
        if (silent && previousError.text() == kLoadFailed)
            m_state.errorMessage = previousError;
        else
            m_state.errorMessage = kLoadFailed;
    }
    // Cleared before the signals, so a listener may start the next load from them. Those waiting
    // on loadEnded wake later, when `ended` is destroyed, and must therefore test the flag again.
    m_state.loading = false;
    m_state.loadingSilently = false;
    scheduleExportPoll();
    if (listChanged) Q_EMIT itemsReset();
    Q_EMIT changed();
}

void DownloadController::search(const QString& text) {
    const QString query = text::trim(text);
    // Text that differs only in outer spaces leaves the query as it was, and the list is not reset
    // for it.
    const bool differs = query != m_state.query;
    m_state.query = query;
    if (differs) Q_EMIT itemsReset();
    Q_EMIT changed();
}

void DownloadController::fail(const QString& text) {
    m_state.errorMessage = text;
    Q_EMIT changed();
}

QCoro::Task<> DownloadController::remove(DownloadItem item) {
    const auto guard = m_session.guard();
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await repository->remove(item.source, item.id);
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    bool removed = false;
    if (failed) {
        m_state.errorMessage = QStringLiteral("下载记录删除失败");
    } else {
        const QString key = item.key();
        // Matched by key instead of position, because a load may have replaced the list during the
        // wait.
        removed =
            m_state.items.removeIf([&key](const DownloadItem& i) { return i.key() == key; }) > 0;
        // Bumped even when no listed entry matched: the server has deleted it, and a load already
        // running may still carry it in its answer.
        m_state.revision.bump();
    }
    // If the deleted entry was the last one generating, this ends the polling.
    scheduleExportPoll();
    if (removed) Q_EMIT itemsReset();
    Q_EMIT changed();
}

QCoro::Task<> DownloadController::togglePinned(DownloadItem item) {
    if (item.source != DownloadItemSource::chatExport ||
        !m_repository->sources().contains(DownloadItemSource::chatExport))
        co_return;
    // Outside the co_await: GCC 12 destroys a temporary of a conditional there twice.
    const QString failure =
        item.pinned ? QStringLiteral("取消置顶失败") : QStringLiteral("置顶失败");
    // The new state is the opposite of what the caller's copy shows, not of what the list holds by
    // now: a copy with pinned set sends false.
    std::function<QCoro::Task<>()> change = [repository = m_repository, item] {
        return repository->setPinned(item.id, !item.pinned);
    };
    // The list shows the change only through the reload.
    co_await changeExport(std::move(change), failure);
}

QCoro::Task<> DownloadController::retry(DownloadItem item) {
    if (!item.failed() || item.source != DownloadItemSource::chatExport ||
        !m_repository->sources().contains(DownloadItemSource::chatExport))
        co_return;
    std::function<QCoro::Task<>()> change = [repository = m_repository, id = item.id] {
        return repository->retry(id);
    };
    co_await changeExport(std::move(change), QStringLiteral("文件任务重试失败"));
}

// Taking `change` by value keeps its captures, the shared repository among them, alive in this
// coroutine until the request has ended.
QCoro::Task<> DownloadController::changeExport(std::function<QCoro::Task<>()> change,
                                               QString failure) {
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    bool failed = false;
    try {
        co_await change();
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return;
    if (failed) {
        fail(failure);
        co_return;
    }
    co_await reloadAfterRunningLoad();
}

QCoro::Task<> DownloadController::reloadAfterRunningLoad() {
    const auto guard = m_session.guard();
    if (m_state.loading) {
        // The waiting reload starts after this change was made, so it shows it too.
        if (m_state.reloadWaiting) co_return;
        m_state.reloadWaiting = true;
        // A loop, because another load may have started between the event and this coroutine
        // resuming. The local copy of the pointer keeps the event valid during the wait.
        while (m_state.loading && m_state.loadEnded) {
            const std::shared_ptr<AsyncEvent> ended = m_state.loadEnded;
            co_await ended->wait();
            // At a sign-out the waiting flag was reset together with the rest of m_state, and the
            // flag there now belongs to the next session.
            if (!guard) co_return;
        }
        m_state.reloadWaiting = false;
    }
    co_await load(true);
}

QCoro::Task<std::optional<DownloadedFile>> DownloadController::download(DownloadItem item) {
    return transfer(std::move(item), false);
}

QCoro::Task<std::optional<DownloadedFile>> DownloadController::open(DownloadItem item) {
    return transfer(std::move(item), true);
}

QCoro::Task<std::optional<DownloadedFile>> DownloadController::transfer(DownloadItem item,
                                                                        bool preview) {
    using Result = std::optional<DownloadedFile>;
    if (item.generating()) {
        fail(QStringLiteral("文件仍在生成中，请稍后再试"));
        co_return Result();
    }
    if (item.failed()) {
        fail(item.errorMessage.isEmpty() ? QStringLiteral("文件生成失败") : item.errorMessage);
        co_return Result();
    }
    const QString key = item.key();
    // The key stays in `downloading` from here to the end of the transfer, so a second request for
    // the same entry is refused, whether it is a download or a preview.
    if (item.url.isEmpty() || m_state.downloading.contains(key)) {
        fail(QStringLiteral("文件暂不可下载"));
        co_return Result();
    }
    const auto guard = m_session.guard();
    m_state.errorMessage.reset();
    m_state.downloading.insert(key);
    m_state.progress.insert(key, std::nullopt);
    Q_EMIT transferChanged(key);
    Q_EMIT changed();

    // Reports after a sign-out belong to nobody (the sign-out cancels the transfer).
    const DownloadProgress onProgress = [this, guard, key](qint64 received,
                                                           std::optional<qint64> total) {
        if (!guard) return;
        std::optional<double> fraction;
        // 512 of 2048 bytes gives 0.25, and more bytes than announced stay at 1. Without a total,
        // or with a total of 0, the fraction stays empty and nothing is divided by zero.
        if (total && *total > 0) fraction = std::clamp(double(received) / double(*total), 0.0, 1.0);
        m_state.progress.insert(key, fraction);
        Q_EMIT transferChanged(key);
        Q_EMIT changed();
    };
    Result file;
    try {
        const FileDownloadService& service = *m_downloadService;
        if (preview) {
            file = co_await service.preview(item.url, item.fileName, onProgress);
        } else {
            file = co_await service.downloadAndOpen(item.url, item.fileName, onProgress);
        }
    } catch (...) {
        file.reset();
    }
    // Must come before the removals: the sign-out has already emptied both containers, and the
    // next session may have its own transfer under the same key.
    if (!guard) co_return Result();
    m_state.downloading.remove(key);
    m_state.progress.remove(key);
    // An exception and an empty result end alike, with one general text; the cause is not passed
    // on.
    if (!file) m_state.errorMessage = kTransferFailed;
    Q_EMIT transferChanged(key);
    Q_EMIT changed();
    co_return file;
}

QCoro::Task<bool> DownloadController::createChatExport(QString sessionId, QString format) {
    const QString conversation = text::trim(sessionId);
    if (!m_repository->sources().contains(DownloadItemSource::chatExport) ||
        conversation.isEmpty()) {
        m_state.errorMessage = QStringLiteral("当前会话暂时无法导出");
        Q_EMIT changed();
        co_return false;
    }
    const auto guard = m_session.guard();
    const std::shared_ptr<DownloadRepository> repository = m_repository;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    bool failed = false;
    try {
        co_await repository->createExport(conversation, std::move(format));
    } catch (...) {
        failed = true;
    }
    if (!guard) co_return false;
    if (failed) {
        m_state.errorMessage = QStringLiteral("创建会话导出任务失败");
        Q_EMIT changed();
        co_return false;
    }
    // A load running now may have read the list before the export existed: reload after it.
    while (m_state.loading && m_state.loadEnded) {
        const std::shared_ptr<AsyncEvent> ended = m_state.loadEnded;
        co_await ended->wait();
        if (!guard) co_return false;
    }
    // Nothing suspends between the loop's last test and this call, so load() does not drop it as a
    // second load.
    co_await load(true);
    // The export exists by now, so a reload that failed still answers true; only a session that
    // ended during it answers false.
    co_return bool(guard);
}

void DownloadController::scheduleExportPoll() {
    // Cancelling first keeps at most one poll pending, however many operations call this. The
    // timer runs load(), which comes back here, so the chain goes on until no entry is generating.
    // A failed load keeps its generating entries and thus the polling.
    m_state.exportPoll.cancel();
    if (m_disposed || !m_repository->sources().contains(DownloadItemSource::chatExport)) return;
    const bool pending = std::any_of(m_state.items.cbegin(), m_state.items.cend(),
                                     [](const DownloadItem& item) { return item.generating(); });
    if (!pending) return;
    m_state.exportPoll =
        TimerSource::current().singleShot(m_pollInterval, [this] { pollExports(); });
}

void DownloadController::pollExports() {
    spawn(load(true), [this, guard = m_session.guard()](std::exception_ptr) {
        if (!guard) return;
        // attempt() already absorbs the failures of the sources, so this handles whatever else
        // load() throws. With the flag left set, later loads would return at once.
        m_state.loading = false;
        m_state.errorMessage = kLoadFailed;
        Q_EMIT changed();
    });
}

void DownloadController::clearRemoteState() {
    // The session's files go with it: every transfer in flight of the one download service (this
    // list's, the chat's and the studios') is aborted and opens nothing.
    m_downloadService->cancelTransfers();
    // Without lists there is nothing of a signed-in user to forget.
    if (m_repository->sources().isEmpty()) return;
    // Ended before the state is replaced and the signals go out, so the guards of the old session
    // no longer hold when its operations resume.
    m_session.end();
    // A load still running is dropped when it ends, so the next sign-in may load at once.
    m_state = SessionState();
    Q_EMIT itemsReset();
    Q_EMIT changed();
}

void DownloadController::dispose() {
    m_downloadService->cancelTransfers();
    m_state.exportPoll.cancel();
    m_disposed = true;
    m_session.end();
    // Without arguments this drops the connections made to this object's own signals.
    disconnect();
}

}  // namespace vorlane
