// The preview cache of FileDownloadService: remote files fetched into a private folder and opened
// from there, kept small by age and by total size.

#include "core/files/FileDownloadService.h"

#include "core/files/FileSystemException.h"
#include "core/files/FileTransfer.h"
#include "core/files/LocalFiles.h"
#include "core/network/ApiClient.h"
#include "core/text/Text.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace vorlane {

using namespace files;
using Context = FileDownloadService::Context;

const QString FileDownloadService::kPreviewCacheFolder =
    QStringLiteral("vorlane-file-preview-cache");

namespace {

const QString kPreviewNeedsBackend = QStringLiteral("远程文件预览需要先配置后端");
const QString kCachedNotPreviewed = QStringLiteral("文件已缓存，但无法预览");
const QString kCachedNotOpened = QStringLiteral("Cached file could not be opened.");

// Deletes cached files unused for longer than the age limit, then the oldest until the rest fits
// the size limit. Partial files (of transfers running now or cut short) are left alone, and so
// are folders.
void prunePreviewCache(const Context& context, const QString& root) {
    struct Entry {
        QString path;
        qint64 size;
        qint64 modifiedMs;
    };
    // A file expires when its modified time falls before this moment. A cache hit sets that time
    // to the clock's now, so age runs from the last use, not from the download.
    const qint64 cutOffMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            (context.clock() - FileDownloadService::kPreviewMaxAge).time_since_epoch())
            .count();
    std::vector<Entry> kept;
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;
        // The test looks at the path below the root, so a root whose own path contains the marker
        // does not exempt the whole cache.
        if (path.mid(root.size()).contains(QStringLiteral(".part-"))) continue;
        const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
        if (modifiedMs < cutOffMs) {
            removeFile(path);
            continue;
        }
        kept.push_back({path, info.size(), modifiedMs});
        total += info.size();
    }
    if (total <= FileDownloadService::kPreviewMaxBytes) return;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry& a, const Entry& b) { return a.modifiedMs < b.modifiedMs; });
    // Oldest first, stopping once the rest fits: with a limit of 8 and sizes 5, 4 and 3, the total
    // of 12 drops to 7 after one deletion, and the other two stay.
    for (const Entry& entry : kept) {
        if (total <= FileDownloadService::kPreviewMaxBytes) break;
        removeFile(entry.path);
        total -= entry.size;
    }
}

// A cached copy worth opening: a regular file (a link is never followed) of at least one byte.
bool isCached(const QString& path) {
    const auto size = regularFileSize(path);
    return size && *size > 0;
}

// Looks for a cached copy before the request when the caller gives a name, and again once the
// response head has arrived. Parameters are held by value because the coroutine outlives the call
// that started it.
QCoro::Task<DownloadedFile> previewImpl(std::shared_ptr<const Context> context, QString url,
                                        QString preferredFileName, DownloadProgress onProgress) {
    const TransferSession::Ticket ticket = context->transfers->ticket();
    // Checked before the disk is touched, so even a cached file does not open without a client.
    context->requireClient(kPreviewNeedsBackend);
    const QString root = QDir(context->platform->temporaryDirectory())
                             .filePath(FileDownloadService::kPreviewCacheFolder);
    makePrivateDirectory(root);
    // Runs before the lookup, so an expired copy is fetched again. The file about to be fetched is
    // not counted until the next preview.
    prunePreviewCache(*context, root);

    const QString address = context->resolveUrl(url);
    const QUrl parsed(address, QUrl::TolerantMode);
    // One folder per resolved address keeps equal file names from different addresses apart.
    const QString folder = QDir(root).filePath(FileDownloadService::stableCacheKey(address));
    makePrivateDirectory(folder);

    std::optional<QString> name;
    if (!text::trim(preferredFileName).isEmpty()) {
        name = FileDownloadService::sanitizeFileName(preferredFileName);
        const QString cached = QDir(folder).filePath(*name);
        if (isCached(cached)) {
            setModifiedTime(cached, context->clock());
            openOrFail(*context, cached, kCachedNotPreviewed);
            co_return DownloadedFile{cached, true};
        }
    }

    ApiBinaryResponse response =
        co_await context->requireClient(kPreviewNeedsBackend).openBinary(address);
    // Cancelled while the head was on its way: the answer is dropped unread, nothing opens.
    ticket.check();
    // The server's name comes first, then the last path segment, then "preview"; a preferred name
    // wins over all three.
    if (!name) {
        QString chosen = QStringLiteral("preview");
        if (response.fileName && !text::isBlank(*response.fileName)) {
            chosen = *response.fileName;
        } else if (const auto segment = lastPathSegment(parsed)) {
            chosen = *segment;
        }
        name = FileDownloadService::sanitizeFileName(chosen);
    }
    const QString target = QDir(folder).filePath(*name);
    // Needed even after the first lookup: the name may be known only now, or another preview may
    // have stored the file during the wait.
    if (isCached(target)) {
        co_await discardBody(context, response.response.get(), ticket);
        ticket.check();
        setModifiedTime(target, context->clock());
        openOrFail(*context, target, kCachedNotOpened);
        co_return DownloadedFile{target, true};
    }
    const auto total = announcedLength(response.response.get());
    // The pointer to onProgress stays valid across the wait, as the parameter lives in this
    // coroutine's frame.
    const QString file = co_await streamToFile(
        context, response.response.get(), TransferTarget::replacing(target, kPrivatePermissions),
        total, &onProgress, ticket);
    ticket.check();
    openOrFail(*context, file, kCachedNotPreviewed);
    co_return DownloadedFile{file, false};
}

}  // namespace

QCoro::Task<DownloadedFile> FileDownloadService::preview(QString url, QString preferredFileName,
                                                         DownloadProgress onProgress) const {
    return previewImpl(m_context, std::move(url), std::move(preferredFileName),
                       std::move(onProgress));
}

// This is 64-bit FNV-1a, mixing in whole UTF-16 units rather than bytes. The key names the cache
// folder, so changing the calculation makes files already cached unfindable.
QString FileDownloadService::stableCacheKey(const QString& text) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 0x100000001b3ULL;
    }
    // With the top bit cleared the first hex digit is 0 to 7; zero padding keeps the key at 16
    // characters.
    h &= ~(quint64(1) << 63);
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0'));
}

}  // namespace vorlane
