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
};

}  // namespace vorlane
