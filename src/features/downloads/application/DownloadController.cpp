#include "features/downloads/application/DownloadController.h"

#include "core/network/ChatExportApi.h"
#include "core/network/MaterialApi.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vorlane {

namespace {

using SourceLoad = std::optional<QList<DownloadItem>>;

// The material log's entries with a file; none when the load failed.
QCoro::Task<SourceLoad> loadMaterials(MaterialApi* materials) {
    try {
        const boost::json::object page = co_await materials->page(std::nullopt, 100);
        QList<DownloadItem> items;
        const auto* records = page.if_contains("records");
        if (records && records->is_array()) {
            for (const auto& element : records->get_array()) {
                const auto* record = element.if_object();
                if (!record) continue;
                DownloadItem item = DownloadItem::fromMaterialJson(*record);
                if (!item.url.isEmpty()) items.append(std::move(item));
            }
        }
        co_return SourceLoad(std::move(items));
    } catch (...) {
        co_return SourceLoad();
    }
}

QCoro::Task<SourceLoad> loadExports(ChatExportApi* chatExports) {
    try {
        const QList<ChatExportRecordDto> records = co_await chatExports->page();
        QList<DownloadItem> items;
        for (const auto& record : records) items.append(DownloadItem::fromExport(record));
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

DownloadController::DownloadController(MaterialApi* materials, ChatExportApi* chatExports,
                                       std::unique_ptr<FileDownloadService> downloadService,
                                       QObject* parent)
    : QObject(parent),
      m_materials(materials),
      m_chatExports(chatExports),
      m_downloadService(std::move(downloadService)),
      m_pollTimer(new QTimer(this)) {
    Q_ASSERT(m_downloadService);
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(std::chrono::seconds(3));
    connect(m_pollTimer, &QTimer::timeout, this, [this] { load(true); });
}

DownloadController::~DownloadController() { m_pollTimer->stop(); }

void DownloadController::setExportPollInterval(std::chrono::milliseconds interval) {
    m_pollTimer->setInterval(interval);
}

QList<DownloadItem> DownloadController::items() const {
    if (m_query.isEmpty()) return m_items;
    const QString needle = m_query.toLower();
    QList<DownloadItem> out;
    for (const auto& item : m_items) {
        if (item.title.toLower().contains(needle) || item.fileName.toLower().contains(needle) ||
            item.category.toLower().contains(needle)) {
            out.append(item);
        }
    }
    return out;
}

QCoro::Task<> DownloadController::load(bool silent) {
    if ((!m_materials && !m_chatExports) || m_loading) co_return;
    QPointer<DownloadController> self(this);
    m_loading = true;
    m_errorMessage.reset();
    if (!silent) Q_EMIT changed();
    const quint64 generation = m_remoteGeneration;

    // Both sources load at once, the material log first.
    std::optional<QCoro::Task<SourceLoad>> materialTask;
    std::optional<QCoro::Task<SourceLoad>> exportTask;
    if (m_materials) materialTask.emplace(loadMaterials(m_materials));
    if (m_chatExports) exportTask.emplace(loadExports(m_chatExports));
    SourceLoad materialItems;
    SourceLoad exportItems;
    if (materialTask) materialItems = co_await std::move(*materialTask);
    if (exportTask) exportItems = co_await std::move(*exportTask);
    // Signed out meanwhile: the lists belong to the previous session.
    if (!self || generation != m_remoteGeneration) co_return;

    QList<DownloadItem> merged;
    for (const auto& item : std::as_const(m_items)) {
        if (item.source == DownloadItemSource::material) merged.append(item);
    }
    for (const auto& item : std::as_const(m_items)) {
        if (item.source == DownloadItemSource::chatExport) merged.append(item);
    }
    bool succeeded = false;
    const auto apply = [&](DownloadItemSource source, SourceLoad& outcome) {
        if (!outcome) return;
        merged.removeIf([source](const DownloadItem& item) { return item.source == source; });
        merged.append(*outcome);
        succeeded = true;
    };
    apply(DownloadItemSource::material, materialItems);
    apply(DownloadItemSource::chatExport, exportItems);
    std::stable_sort(merged.begin(), merged.end(), comesBefore);
    m_items = std::move(merged);
    if (!succeeded) m_errorMessage = QStringLiteral("下载记录加载失败");
    m_loading = false;
    scheduleExportPoll();
    Q_EMIT changed();
}

void DownloadController::scheduleExportPoll() {
    m_pollTimer->stop();
    if (m_disposed || !m_chatExports) return;
    const bool pending = std::any_of(m_items.cbegin(), m_items.cend(),
                                     [](const DownloadItem& item) { return item.generating(); });
    if (pending) m_pollTimer->start();
}

void DownloadController::clearRemoteState() {
    if (!m_materials && !m_chatExports) return;
    m_pollTimer->stop();
    m_items.clear();
    m_progress.clear();
    m_downloading.clear();
    m_query.clear();
    m_errorMessage.reset();
    // A load still running is dropped when it ends, so the next sign-in may load at once.
    m_loading = false;
    ++m_remoteGeneration;
    Q_EMIT changed();
}

void DownloadController::dispose() {
    m_pollTimer->stop();
    m_disposed = true;
    ++m_remoteGeneration;
    disconnect();
}

}  // namespace vorlane
