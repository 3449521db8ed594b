#pragma once

#include "features/downloads/domain/DownloadItem.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vorlane {

// The download list's road to the backend. Errors reach the caller.
class DownloadRepository {
public:
    virtual ~DownloadRepository() = default;

    // The lists this form has, the material log first; none in the demonstration.
    virtual QList<DownloadItemSource> sources() const = 0;
    // The entries of one of sources(), as the backend lists them.
    virtual QCoro::Task<QList<DownloadItem>> load(DownloadItemSource source) = 0;
    // Starts a document export of the conversation `sessionId` (its backend id) in `format`.
    // Only for a form whose sources() include the exports.
    virtual QCoro::Task<> createExport(QString sessionId, QString format) = 0;
    // Deletes the record `id` of `source`; sends nothing when this form has no such list.
    virtual QCoro::Task<> remove(DownloadItemSource source, QString id) = 0;
    // Pins or unpins the export `id`. Only for a form whose sources() include the exports.
    virtual QCoro::Task<> setPinned(QString id, bool pinned) = 0;
    // Starts the failed export `id` again. Only for a form whose sources() include the exports.
    virtual QCoro::Task<> retry(QString id) = 0;
};

}  // namespace vorlane
