#pragma once

#include "features/downloads/domain/DownloadRepository.h"

namespace vorlane {

class ChatExportApi;
class MaterialApi;

// The backend form: the material log and the conversation exports, each when its service is
// there.
class ApiDownloadRepository final : public DownloadRepository {
public:
    // Either service may be null; those given must outlive the repository.
    ApiDownloadRepository(MaterialApi* materials, ChatExportApi* chatExports);

    QList<DownloadItemSource> sources() const override;
    QCoro::Task<QList<DownloadItem>> load(DownloadItemSource source) override;
    QCoro::Task<> createExport(QString sessionId, QString format) override;
    QCoro::Task<> remove(DownloadItemSource source, QString id) override;
    QCoro::Task<> setPinned(QString id, bool pinned) override;
    QCoro::Task<> retry(QString id) override;

private:
    ChatExportApi& exports() const;

    MaterialApi* m_materials;
    ChatExportApi* m_chatExports;
};

}  // namespace vorlane
