#pragma once

#include "features/downloads/domain/DownloadRepository.h"

namespace vorlane {

// The demonstration form: no lists. Sends nothing.
class DemoDownloadRepository final : public DownloadRepository {
public:
    QList<DownloadItemSource> sources() const override { return {}; }
    QCoro::Task<QList<DownloadItem>> load(DownloadItemSource source) override;
    // Never called: the demonstration has no exports.
    QCoro::Task<> createExport(QString sessionId, QString format) override;
    // Nothing to delete on a server: succeeds.
    QCoro::Task<> remove(DownloadItemSource source, QString id) override;
    // Never called, as createExport.
    QCoro::Task<> setPinned(QString id, bool pinned) override;
    QCoro::Task<> retry(QString id) override;
};

}  // namespace vorlane
