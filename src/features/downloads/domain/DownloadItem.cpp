#include "features/downloads/domain/DownloadItem.h"

#include "core/network/dto/DtoFields.h"

namespace vorlane {

QString downloadItemSourceName(DownloadItemSource source) {
    return source == DownloadItemSource::material ? QStringLiteral("material")
                                                  : QStringLiteral("chatExport");
}

DownloadItem DownloadItem::fromExport(const ChatExportRecordDto& record) {
    DownloadItem item;
    item.id = record.id;
    item.title = !record.fileName.isEmpty()      ? record.fileName
                 : !record.sessionName.isEmpty() ? record.sessionName
                                                 : QStringLiteral("会话导出");
    item.category = QStringLiteral("会话导出");
    item.url = record.fileUrl;
    item.source = DownloadItemSource::chatExport;
    item.fileName = record.fileName;
    item.fileSize = record.fileSize;
    item.status = record.status.toUpper();
    item.errorMessage = record.errorMessage;
    item.pinned = record.pinTime > 0;
    item.time = record.completedTime ? record.completedTime : record.createTime;
    return item;
}

DownloadItem DownloadItem::fromMaterialJson(const boost::json::object& o) {
    const auto text = [&o](std::string_view key) { return dto::text(o, key).trimmed(); };
    DownloadItem item;
    item.id = text("id");
    item.title = QStringLiteral("未命名文件");
    for (const char* key : {"sessionName", "originalPrompt", "prompt", "fileName"}) {
        const QString candidate = text(key);
        if (!candidate.isEmpty()) {
            item.title = candidate;
            break;
        }
    }
    item.category = text("materialType");
    const QString localUrl = text("localUrl");
    item.url = localUrl.isEmpty() ? text("originalUrl") : localUrl;
    item.source = DownloadItemSource::material;
    item.fileName = text("fileName");
    bool ok = false;
    const qint64 size = text("fileSize").toLongLong(&ok);
    item.fileSize = ok ? size : 0;
    item.time = dto::parseDate(text("createTime"));
    return item;
}

}  // namespace vorlane
