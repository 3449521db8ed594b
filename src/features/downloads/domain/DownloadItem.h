#pragma once

#include "core/network/dto/ChatExportRecordDto.h"

#include <QDateTime>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace vorlane {

// Which list an entry of the download list came from.
enum class DownloadItemSource { material, chatExport };

// "material" or "chatExport".
QString downloadItemSourceName(DownloadItemSource source);

// One file of the download list: a generated material or a conversation export.
struct DownloadItem {
    QString id;
    QString title;
    QString category;  // "会话导出", or the material type
    QString url;       // as the server gave it
    DownloadItemSource source = DownloadItemSource::material;
    QString fileName;
    qint64 fileSize = 0;  // 0: unknown
    QString status;       // upper-case export state; "" for materials
    QString errorMessage;
    bool pinned = false;
    std::optional<QDateTime> time;

    // "chatExport:815": unique across both sources.
    QString key() const { return downloadItemSourceName(source) + u':' + id; }
    bool generating() const { return status == u"PENDING" || status == u"GENERATING"; }
    bool failed() const { return status == u"FAILED"; }
    // Can be fetched: done (or a material) and with an address.
    bool ready() const { return !generating() && !failed() && !url.isEmpty(); }
    // The export's state in words, or the material type.
    QString statusLabel() const;
    // The lower-case extension of the file name, else of the address's last path segment; ""
    // when there is none.
    QString extension() const;

    static DownloadItem fromExport(const ChatExportRecordDto& record);
    static DownloadItem fromMaterialJson(const boost::json::object& o);
    bool operator==(const DownloadItem&) const = default;
};

// "999 B", "1.5 KB", "1.0 MB".
QString downloadSizeText(qint64 bytes);

}  // namespace vorlane
