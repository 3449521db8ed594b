#pragma once

#include "features/downloads/domain/DownloadRepository.h"

namespace vorlane {

// The demonstration form: no lists. Sends nothing.
class DemoDownloadRepository final : public DownloadRepository {
public:
    QList<DownloadItemSource> sources() const override { return {}; }
    QCoro::Task<QList<DownloadItem>> load(DownloadItemSource source) override;
};

}  // namespace vorlane
