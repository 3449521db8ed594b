/*
 * Turns the answers of two backend services into DownloadItem lists and forwards changes to them.
 * Either service may be absent: sources() reports those present, and the operations check again
 * for themselves. Loading a list or changing an export without its service ends in a
 * StateException, while remove() then does nothing.
 */
#include "features/downloads/data/ApiDownloadRepository.h"

#include "core/errors/VorlaneError.h"
#include "core/network/ChatExportApi.h"
#include "core/network/MaterialApi.h"

namespace vorlane {

namespace {

// The material log's entries with a file.
QCoro::Task<QList<DownloadItem>> loadMaterials(MaterialApi* materials) {
    const boost::json::object page = co_await materials->page(std::nullopt, 100);
    QList<DownloadItem> items;
    // An answer without a `records` array gives an empty list and no failure, so the caller takes
    // it as a successful load with no entries.
    const auto* records = page.if_contains("records");
    if (records && records->is_array()) {
        for (const auto& element : records->get_array()) {
            const auto* record = element.if_object();
            if (!record) continue;
            DownloadItem item = DownloadItem::fromMaterialJson(*record);
            if (!item.url.isEmpty()) items.append(std::move(item));
        }
    }
    co_return items;
}

QCoro::Task<QList<DownloadItem>> loadExports(ChatExportApi* chatExports) {
    const QList<ChatExportRecordDto> records = co_await chatExports->page();
    QList<DownloadItem> items;
    // Unlike materials, exports without a file address are kept: one still being generated has to
    // be listed for the controller to go on polling.
    for (const auto& record : records) items.append(DownloadItem::fromExport(record));
    co_return items;
}

QCoro::Task<QList<DownloadItem>> missing(DownloadItemSource source) {
    throw StateException(
        QStringLiteral("No service for the %1 list").arg(downloadItemSourceName(source)));
    // Unreachable, but it makes this function a coroutine, so the exception is held in the task
    // and surfaces at co_await instead of at the call.
    co_return {};
}

QCoro::Task<> createWith(ChatExportApi* chatExports, QString sessionId, QString format) {
    co_await chatExports->create(std::move(sessionId), std::move(format));
}

}  // namespace

ApiDownloadRepository::ApiDownloadRepository(MaterialApi* materials, ChatExportApi* chatExports)
    : m_materials(materials), m_chatExports(chatExports) {}

QList<DownloadItemSource> ApiDownloadRepository::sources() const {
    QList<DownloadItemSource> out;
    if (m_materials) out.append(DownloadItemSource::material);
    if (m_chatExports) out.append(DownloadItemSource::chatExport);
    return out;
}

QCoro::Task<QList<DownloadItem>> ApiDownloadRepository::load(DownloadItemSource source) {
    // load() is itself no coroutine; it only hands on the task of the matching helper, whose frame
    // holds the service pointer and not this repository.
    if (source == DownloadItemSource::material && m_materials) return loadMaterials(m_materials);
    if (source == DownloadItemSource::chatExport && m_chatExports) {
        return loadExports(m_chatExports);
    }
    return missing(source);
}

QCoro::Task<> ApiDownloadRepository::createExport(QString sessionId, QString format) {
    // exports() runs before the coroutine starts, so a missing service throws from the call
    // itself. In setPinned() and retry() the same exception arrives at co_await. A caller's try
    // block must enclose both the call and the wait.
    return createWith(&exports(), std::move(sessionId), std::move(format));
}

QCoro::Task<> ApiDownloadRepository::remove(DownloadItemSource source, QString id) {
    // The services delete by list, so the single id is wrapped in one.
    const QStringList ids{id};
    if (source == DownloadItemSource::material && m_materials) {
        co_await m_materials->remove(ids);
    } else if (source == DownloadItemSource::chatExport && m_chatExports) {
        co_await m_chatExports->remove(ids);
    }
}

QCoro::Task<> ApiDownloadRepository::setPinned(QString id, bool pinned) {
    ChatExportApi& api = exports();
    co_await api.setPinned(std::move(id), pinned);
}

QCoro::Task<> ApiDownloadRepository::retry(QString id) {
    ChatExportApi& api = exports();
    co_await api.retry(std::move(id));
}

ChatExportApi& ApiDownloadRepository::exports() const {
    if (!m_chatExports) {
        throw StateException(QStringLiteral("No service for the chatExport list"));
    }
    return *m_chatExports;
}

}  // namespace vorlane
