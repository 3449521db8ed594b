#pragma once

#include "core/async/AsyncEvent.h"
#include "core/async/ListRevision.h"
#include "core/async/SessionController.h"
#include "core/async/SessionScope.h"
#include "core/async/TimerSource.h"
#include "core/files/FileDownloadService.h"
#include "core/text/SetText.h"
#include "features/downloads/domain/DownloadItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vorlane {

class DownloadRepository;

// The download list: the material log and the conversation exports merged into one list, polled
// every 3 s while an export is still being made, over the repository it is given (the
// demonstration's has no lists). Owns the program's one FileDownloadService.
// Emits changed() after every change, itemsReset() when the list (or the search's share of it)
// was replaced and transferChanged(key) when one entry's transfer state moved; failures become
// texts in errorMessage(). Every operation checks the session after each wait: an answer that
// arrives after a sign-out changes nothing, sets no text and starts nothing.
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
    // A load is running that was not asked to be silent (the one a page shows a spinner for).
    bool loadingShown() const { return m_state.loading && !m_state.loadingSilently; }
    // A silent reload that a pin or a retry asked for waits for the running load to end.
    bool reloadWaiting() const { return m_state.reloadWaiting; }
    std::optional<QString> errorMessage() const { return m_state.errorMessage; }
    // The error text with the serial of its setting.
    const SetText& errorText() const { return m_state.errorMessage; }
    QString query() const { return m_state.query; }

    // Reloads both sources together; a source that fails keeps its entries. Answers that arrive
    // after a deletion made meanwhile are asked for again. A call during a load is dropped.
    // `silent` skips the notification at the start. Never fails: when both sources fail it sets
    // "下载记录加载失败". Nothing without lists.
    QCoro::Task<> load(bool silent = false);

    // Starts a document export of the conversation `sessionId` (its backend id; "docx", "md" or
    // "xlsx") and reloads the list silently, after any load already running, so the new export
    // is listed and polled. Answers false, with the text set and a notification, when there is
    // no export service or no conversation id ("当前会话暂时无法导出") or the request fails
    // ("创建会话导出任务失败"); never fails itself.
    QCoro::Task<bool> createChatExport(QString sessionId, QString format);

    // Filters items() by `text`, trimmed; no delay.
    void search(const QString& text);
    // Deletes the entry on the server and from the list, without asking ("下载记录删除失败").
    QCoro::Task<> remove(DownloadItem item);
    // Pins or unpins an export, then reloads silently ("置顶失败", "取消置顶失败"); nothing for a
    // material. A reload asked for while a load runs follows that load.
    QCoro::Task<> togglePinned(DownloadItem item);
    // Starts a failed export again, then reloads silently ("文件任务重试失败"); nothing for any
    // other entry.
    QCoro::Task<> retry(DownloadItem item);
    // Saves the file into the Downloads folder and opens it; none when refused or failed (the
    // text says why). One transfer per entry at a time.
    QCoro::Task<std::optional<DownloadedFile>> download(DownloadItem item);
    // Fetches the file into the preview cache and opens it; as download() otherwise.
    QCoro::Task<std::optional<DownloadedFile>> open(DownloadItem item);

    // The wait between the end of a load and the next export poll (3 s; tests shorten it).
    void setExportPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // SessionController: the first load is load(false).
    QCoro::Task<> firstLoad() override { return load(false); }
    // Forgets everything of the signed-in user and cancels every transfer of the download
    // service (their requests are aborted, their partial files removed, nothing is opened);
    // without lists only the transfers.
    void clearRemoteState() override;
    // Stops the export poll, cancels the transfers, abandons the loads in flight and drops every
    // listener; no poll is set afterwards.
    void dispose() override;

Q_SIGNALS:
    void changed();
    // The list was replaced as a whole, or the search changed.
    void itemsReset();
    // The entry `key` started or ended a transfer, or its progress moved.
    void transferChanged(const QString& key);

private:
    // Everything of one signed-in user; replaced as a whole at sign-out.
    struct SessionState {
        QList<DownloadItem> items;
        QHash<QString, std::optional<double>> progress;
        QSet<QString> downloading;
        bool loading = false;
        bool loadingSilently = false;
        // A silent reload waits for the running load to end.
        bool reloadWaiting = false;
        SetText errorMessage;
        QString query;
        Timer exportPoll;
        // Set when the load running now ends.
        std::shared_ptr<AsyncEvent> loadEnded;
        // Moved by each deletion.
        ListRevision revision;
    };

    QCoro::Task<std::optional<DownloadedFile>> transfer(DownloadItem item, bool preview);
    // load(true), after the running load when there is one; at most one such reload waits.
    QCoro::Task<> reloadAfterRunningLoad();
    void fail(const QString& text);
    // One change to the exports: its failure shows `failure`, else the list reloads to show it.
    QCoro::Task<> changeExport(std::function<QCoro::Task<>()> change, QString failure);
    void scheduleExportPoll();
    void pollExports();

    std::shared_ptr<DownloadRepository> m_repository;
    std::unique_ptr<FileDownloadService> m_downloadService;
    SessionState m_state;
    std::chrono::milliseconds m_pollInterval{3000};
    bool m_disposed = false;
    SessionScope m_session;
};

}  // namespace vorlane
