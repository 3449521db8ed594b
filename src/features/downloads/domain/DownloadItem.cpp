/*
 * Builds download entries from an export record or from a material's JSON object, and derives the
 * texts shown for them. Both builders fill the same fields, with fallbacks where the backend left
 * something empty, so later code need not know an entry's origin.
 */
#include "features/downloads/domain/DownloadItem.h"

#include "core/network/dto/DtoFields.h"

#include <QUrl>

namespace vorlane {

QString downloadItemSourceName(DownloadItemSource source) {
    return source == DownloadItemSource::material ? QStringLiteral("material")
                                                  : QStringLiteral("chatExport");
}

QString DownloadItem::statusLabel() const {
    // The comparison is case sensitive and relies on fromExport() having upper-cased the status.
    // Materials are given no status by their builder and fall through to the category.
    if (status == u"PENDING") return QStringLiteral("等待导出");
    if (status == u"GENERATING") return QStringLiteral("正在导出");
    if (status == u"SUCCESS") return QStringLiteral("导出完成");
    if (status == u"FAILED") {
        return errorMessage.isEmpty() ? QStringLiteral("导出失败") : errorMessage;
    }
    return category;
}

QString DownloadItem::extension() const {
    QString name = fileName;
    if (name.isEmpty()) {
        // Used only when there is no file name at all; a name without a dot yields no extension.
        // Taking the path leaves out the query, so "/a/b.PDF?x=1.2" gives "pdf".
        const QUrl address(url, QUrl::TolerantMode);
        if (!address.isValid()) return {};
        name = address.path().section(u'/', -1);
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

QString downloadSizeText(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    // Units step by 1024: 1536 bytes read "1.5 KB", and 1048575, the last value of this branch,
    // rounds to "1024.0 KB".
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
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
    // A finished export is dated by its completion, so it sorts by when it became ready.
    item.time = record.completedTime ? record.completedTime : record.createTime;
    return item;
}

DownloadItem DownloadItem::fromMaterialJson(const boost::json::object& o) {
    const auto text = [&o](std::string_view key) { return dto::text(o, key).trimmed(); };
    DownloadItem item;
    item.id = text("id");
    item.title = QStringLiteral("未命名文件");
    // The first field with text wins, in this order. Values are trimmed, so one of spaces only
    // counts as missing.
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
    // A size that is missing or not a whole number becomes 0.
    item.fileSize = ok ? size : 0;
    item.time = dto::parseDate(text("createTime"));
    return item;
}

}  // namespace vorlane
