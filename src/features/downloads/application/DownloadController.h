#pragma once

#include "core/files/FileDownloadService.h"
#include "features/downloads/domain/DownloadItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace vorlane {

class ChatExportApi;
class MaterialApi;

// The download list: the material log and the conversation exports merged into one list, polled
// while an export is still being made. Owns the program's one FileDownloadService. Emits
// changed() after every change; failures become texts in errorMessage().
class DownloadController : public QObject {
    Q_OBJECT

public:
    // `materials` and `chatExports` may be null (no backend); they must outlive the controller.
    DownloadController(MaterialApi* materials, ChatExportApi* chatExports,
                       std::unique_ptr<FileDownloadService> downloadService,
                       QObject* parent = nullptr);
    ~DownloadController() override;

    FileDownloadService& downloadService() const { return *m_downloadService; }
    // The list in display order, filtered by the search keyword when one is set.
    QList<DownloadItem> items() const;
    // The running transfer's fraction; none while its size is unknown or when none runs.
    std::optional<double> progressFor(const DownloadItem& item) const {
        return m_progress.value(item.key());
    }
    bool isDownloading(const DownloadItem& item) const {
        return m_downloading.contains(item.key());
    }
    bool loading() const { return m_loading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString query() const { return m_query; }

    // Reloads both sources together; a source that fails keeps its entries. A call during a
    // load is dropped. `silent` skips the notification at the start. Never fails: when both
    // sources fail it sets "下载记录加载失败".
    QCoro::Task<> load(bool silent = false);
    // Forgets everything of the signed-in user; nothing without both services.
    void clearRemoteState();
    // Stops the export poll and releases the listeners.
    void dispose();

    // The delay of the export poll (3 s); tests shorten it.
    void setExportPollInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void changed();

private:
    void scheduleExportPoll();

    MaterialApi* m_materials = nullptr;
    ChatExportApi* m_chatExports = nullptr;
    std::unique_ptr<FileDownloadService> m_downloadService;
    QList<DownloadItem> m_items;
    QHash<QString, std::optional<double>> m_progress;
    QSet<QString> m_downloading;
    QTimer* m_pollTimer = nullptr;
    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    QString m_query;
    bool m_disposed = false;
    // Raised by clearRemoteState and dispose: answers of loads started before are dropped.
    quint64 m_remoteGeneration = 0;
};

}  // namespace vorlane
