#include "features/downloads/application/DownloadController.h"

#include "core/async/Spawn.h"
#include "core/text/Text.h"
#include "features/downloads/domain/DownloadRepository.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vorlane {

namespace {

constexpr std::chrono::seconds kExportPollInterval(3);

const QString kLoadFailed = QStringLiteral("下载记录加载失败");

using SourceLoad = std::optional<QList<DownloadItem>>;

// One source's entries; none when its load failed.
QCoro::Task<SourceLoad> attempt(std::shared_ptr<DownloadRepository> repository,
                                DownloadItemSource source) {
    try {
        QList<DownloadItem> items = co_await repository->load(source);
        co_return SourceLoad(std::move(items));
    } catch (...) {
        co_return SourceLoad();
    }
}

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
    m_state.loadEnded = ended.event;
    m_state.loading = true;
    m_state.errorMessage.reset();
    if (!silent) Q_EMIT changed();

    // The sources load at once, the material log first.
    std::vector<QCoro::Task<SourceLoad>> running;
    for (DownloadItemSource source : sources) running.push_back(attempt(repository, source));
    std::vector<SourceLoad> outcomes;
    for (auto& task : running) {
        outcomes.push_back(co_await std::move(task));
        // Signed out meanwhile: the lists belong to the previous session.
        if (!guard) co_return;
    }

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
    const bool listChanged = merged != m_state.items;
    m_state.items = std::move(merged);
    if (!succeeded) m_state.errorMessage = kLoadFailed;
    m_state.loading = false;
    scheduleExportPoll();
    if (listChanged) Q_EMIT itemsReset();
    Q_EMIT changed();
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
    co_await load(true);
    co_return bool(guard);
}

void DownloadController::scheduleExportPoll() {
    m_state.exportPoll.cancel();
    if (m_disposed || !m_repository->sources().contains(DownloadItemSource::chatExport)) return;
    const bool pending = std::any_of(m_state.items.cbegin(), m_state.items.cend(),
                                     [](const DownloadItem& item) { return item.generating(); });
    if (!pending) return;
    m_state.exportPoll =
        TimerSource::current().singleShot(kExportPollInterval, [this] { pollExports(); });
}

void DownloadController::pollExports() {
    spawn(load(true), [this, guard = m_session.guard()](std::exception_ptr) {
        if (!guard) return;
        m_state.loading = false;
        m_state.errorMessage = kLoadFailed;
        Q_EMIT changed();
    });
}

void DownloadController::clearRemoteState() {
    // Without lists there is nothing of a signed-in user to forget.
    if (m_repository->sources().isEmpty()) return;
    m_session.end();
    // A load still running is dropped when it ends, so the next sign-in may load at once.
    m_state = SessionState();
    Q_EMIT itemsReset();
    Q_EMIT changed();
}

void DownloadController::dispose() {
    m_state.exportPoll.cancel();
    m_disposed = true;
    m_session.end();
    disconnect();
}

}  // namespace vorlane
