#pragma once

#include "core/async/AsyncEvent.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "core/files/FileDownloadService.h"
#include "features/downloads/domain/DownloadItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class DownloadRepository;

// The download list: the material log and the conversation exports merged into one list, polled
// every 3 s while an export is still being made, over the repository it is given (the
// demonstration's has no lists). Owns the program's one FileDownloadService.
// Emits changed() after every change, and itemsReset() when the list was replaced; failures
// become texts in errorMessage().
class DownloadController : public QObject, public SessionController {
    Q_OBJECT

public:
    DownloadController(std::shared_ptr<DownloadRepository> repository,
                       std::unique_ptr<FileDownloadService> downloadService,
                       QObject* parent = nullptr);
    ~DownloadController() override;

    FileDownloadService& downloadService() const { return *m_downloadService; }
    // The list in display order, filtered by the search keyword when one is set.
    QList<DownloadItem> items() const;
    // The running transfer's fraction; none while its size is unknown or when none runs.
    std::optional<double> progressFor(const DownloadItem& item) const {
        return m_state.progress.value(item.key());
    }
    bool isDownloading(const DownloadItem& item) const {
        return m_state.downloading.contains(item.key());
    }
    bool loading() const { return m_state.loading; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    QString query() const { return m_state.query; }

    // Reloads both sources together; a source that fails keeps its entries. A call during a
    // load is dropped. `silent` skips the notification at the start. Never fails: when both
    // sources fail it sets "下载记录加载失败". Nothing without lists.
    QCoro::Task<> load(bool silent = false);

    // Starts a document export of the conversation `sessionId` (its backend id; "docx", "md" or
    // "xlsx") and reloads the list silently, after any load already running, so the new export
    // is listed and polled. Answers false, with the text set and a notification, when there is
    // no export service or no conversation id ("当前会话暂时无法导出") or the request fails
    // ("创建会话导出任务失败"); never fails itself.
    QCoro::Task<bool> createChatExport(QString sessionId, QString format);

    // SessionController: the first load is load(false).
    QCoro::Task<> firstLoad() override { return load(false); }
    // Forgets everything of the signed-in user; nothing without lists.
    void clearRemoteState() override;
    // Stops the export poll, abandons the loads in flight and drops every listener; no poll is
    // set afterwards.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The list was replaced as a whole.
    void itemsReset();

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        QList<DownloadItem> items;
        QHash<QString, std::optional<double>> progress;
        QSet<QString> downloading;
        bool loading = false;
        std::optional<QString> errorMessage;
        QString query;
        Timer exportPoll;
        // Set when the load running now ends.
        std::shared_ptr<AsyncEvent> loadEnded;
    };

    void scheduleExportPoll();
    void pollExports();

    std::shared_ptr<DownloadRepository> m_repository;
    std::unique_ptr<FileDownloadService> m_downloadService;
    SessionState m_state;
    bool m_disposed = false;
    SessionScope m_session;
};

}  // namespace vorlane
