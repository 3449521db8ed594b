/*
 * Fetches a job's media through the download service, from its web address or else from the
 * bundled asset, and reports the start and the outcome in the message bar. Failures on the way end
 * in one shared message instead of reaching the caller.
 */
#include "features/employees/presentation/GenerationMediaDownload.h"

#include "features/employees/presentation/GenerationResult.h"

#include "core/files/FileDownloadService.h"
#include "ui/widgets/AssetPixmap.h"
#include "ui/widgets/MessageBar.h"

#include <QFile>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <stdexcept>

namespace vorlane {

using namespace std::chrono_literals;

QCoro::Task<> downloadGenerationMedia(QWidget* context, std::optional<QString> mediaAsset,
                                      FileDownloadService* downloads,
                                      std::optional<QString> mediaUrl) {
    if (!mediaUrl && !mediaAsset) co_return;
    if (!context) co_return;
    // The widget may be destroyed while the coroutine is suspended, so it is tracked by a guarded
    // pointer and checked again before the last message.
    const QPointer<QWidget> self(context);
    // The bar lives in the window; messages go there only while the view that asked is shown.
    const QPointer<QWidget> window(context->window());
    MessageBar::show(context, QStringLiteral("文件下载中..."), 4000ms, MessageBar::Mode::replace);
    bool failed = false;
    std::optional<DownloadedFile> file;
    try {
        // Thrown here to join the failure path below, as are a bad address and an unreadable
        // asset.
        if (!downloads) throw std::runtime_error("no download service");
        // With both given, the address wins over the asset.
        if (mediaUrl) {
            if (!generation::isWebAddress(mediaUrl)) throw std::runtime_error("not a web address");
            file = co_await downloads->downloadAndOpen(*mediaUrl);
        } else {
            QFile asset(assetResourcePath(*mediaAsset, 1.0));
            if (!asset.open(QIODevice::ReadOnly)) throw std::runtime_error("asset missing");
            QByteArray bytes = asset.readAll();
            file = co_await downloads->saveBytesAndOpen(std::move(bytes),
                                                        generation::assetFileName(*mediaAsset));
        }
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    // An empty result counts as a failure too, even without an exception.
    if (failed || !file) {
        MessageBar::show(self, QStringLiteral("文件下载失败，请稍后重试"), 4000ms,
                         MessageBar::Mode::replace);
        co_return;
    }
    MessageBar::show(
        self,
        file->reused ? QStringLiteral("已打开下载文件") : QStringLiteral("文件已保存到下载目录"),
        MessageBar::defaultDuration, MessageBar::Mode::replace);
}

}  // namespace vorlane
