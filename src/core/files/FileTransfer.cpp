/*
 * Moves a response body to disk and holds the checks that the download code shares. streamToFile
 * writes into a partial file beside the target while pumpBody reads the reply, and renames it into
 * place once the whole body has arrived, so a half-written file does not appear under the final
 * name. On an exception the partial file is deleted as it goes out of scope. Tickets carry
 * cancellation: pumpBody checks its ticket after each wait, because the session may have been
 * cancelled meanwhile and its replies aborted.
 */
#include "core/files/FileTransfer.h"

#include "core/errors/VorlaneError.h"
#include "core/files/FileSystemException.h"
#include "core/files/LocalFiles.h"
#include "core/network/ApiClient.h"
#include "core/network/ReplyWait.h"
#include "core/text/Text.h"

#include <QDir>
#include <QFileInfo>

namespace vorlane {

namespace {

const QString kCannotWrite = QStringLiteral("无法写入文件");
const QString kNoUniqueName = QStringLiteral("无法为下载文件生成唯一名称");
constexpr int kMaxNumber = 9999;

}  // namespace

// Tells two cases apart: no client was set up, which gives the caller's message, and a client that
// has since gone. Callers ask again after a wait instead of keeping the reference.
ApiClient& FileDownloadService::Context::requireClient(const QString& missing) const {
    if (!hasClient()) throw StateException(missing);
    if (!client) {
        throw NetworkException(QStringLiteral("The connection was closed."),
                               NetworkException::Reason::Closed);
    }
    return *client;
}

// Falls back to the input when there is no config, when resolving gives an empty string, or when
// it throws FormatException.
QString FileDownloadService::Context::resolveUrl(const QString& url) const {
    if (!config) return url;
    try {
        const QString resolved = config->resolveMediaUrl(url);
        return resolved.isEmpty() ? url : resolved;
    } catch (const FormatException&) {
        return url;  // no address at all: the request reports it
    }
}

void TransferSession::Ticket::check() const {
    if (cancelled()) {
        throw NetworkException(QStringLiteral("The transfer was cancelled."),
                               NetworkException::Reason::Closed);
    }
}

void TransferSession::watch(QNetworkReply* reply) {
    m_replies.removeIf([](const QPointer<QNetworkReply>& r) { return r.isNull(); });
    m_replies.append(reply);
}

void TransferSession::cancel() {
    ++m_epoch;
    // The list is moved out before the loop, because abort can emit finished at once and a handler
    // may change m_replies. The epoch moves on first for the same reason.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning()) reply->abort();
    }
}

qint64 FileDownloadService::Context::nowMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock().time_since_epoch())
        .count();
}

namespace files {

// Puts the number before the last dot: "a.tar.gz" with 1 gives "a.tar (1).gz". A dot at index 0
// starts no extension, so ".env" gives ".env (1)".
QString numberedName(const QString& name, int i) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString number = QStringLiteral(" (%1)").arg(i);
    if (dot >= 1) return name.left(dot) + number + name.mid(dot);
    return name + number;
}

// The answer holds only for the moment of the test, so place still renames without replacing and
// asks again when that fails.
std::optional<QString> firstFreeNumbered(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (int i = 1; i <= kMaxNumber; ++i) {
        const QString path = dir.filePath(numberedName(name, i));
        if (!pathExists(path)) return path;
    }
    return std::nullopt;
}

void throwNoUniqueName(const QString& folder, const QString& name) {
    throw FileSystemException(kNoUniqueName, QDir(folder).filePath(name));
}

// A 16-digit time makes a suffix of 22 bytes. When name and suffix together exceed the limit, the
// name is cut and the suffix kept whole, as pruning recognises partial files by it. A limit of 0
// means no cutting.
QString partialPathFor(const QString& finalPath, qint64 micros) {
    const QString suffix = QStringLiteral(".part-") + QString::number(micros);
    const QString name = QFileInfo(finalPath).fileName();
    if (kMaxNameBytes == 0 || utf8Length(name) + utf8Length(suffix) <= kMaxNameBytes) {
        return finalPath + suffix;
    }
    return finalPath.chopped(name.size()) + cutUtf8(name, kMaxNameBytes - utf8Length(suffix)) +
           suffix;
}

PartialFile::PartialFile(const QString& finalPath, qint64 micros,
                         QFileDevice::Permissions permissions) {
    // Another transfer of the same target in the same microsecond takes the next one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        m_path = partialPathFor(finalPath, micros + attempt);
        m_file.setFileName(m_path);
        // NewOnly makes the open fail on an existing file, so two transfers cannot share a partial
        // file.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        permissions)) {
            return;
        }
        // Nothing exists at the path, so the failure is not a name clash and a later number would
        // not help.
        if (!pathExists(m_path)) break;
    }
    throw FileSystemException(kCannotWrite, m_path, m_file.errorString());
}

PartialFile::~PartialFile() {
    if (m_placed) return;
    m_file.close();
    removeQuietly(m_path);
}

void PartialFile::reserve(qint64 size) {
    if (!reserveSpace(m_file, size)) {
        throw FileSystemException(kCannotWrite, m_path, QStringLiteral("No space left on device"));
    }
}

void PartialFile::write(const char* data, qint64 size) {
    if (m_file.write(data, size) != size) {
        throw FileSystemException(kCannotWrite, m_path, m_file.errorString());
    }
}

QString PartialFile::place(const TransferTarget& target, bool sync) {
    const bool flushed = sync ? syncToDisk(m_file) : m_file.flush();
    const QString error = m_file.errorString();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError) {
        throw FileSystemException(kCannotWrite, m_path, error);
    }
    if (target.placement == Placement::Replace) {
        replaceFile(m_path, target.path);
        // Set only after the replacement returns, so an exception leaves the partial file for the
        // destructor to delete.
        m_placed = true;
        return target.path;
    }
    QString candidate = target.path;
    for (int attempt = 0; attempt <= kMaxNumber; ++attempt) {
        if (renameNoReplace(m_path, candidate) == RenameResult::Done) {
            m_placed = true;
            return candidate;
        }
        // Taken since the name was chosen (another download, another program).
        const auto next = firstFreeNumbered(target.folder, target.name);
        if (!next) break;
        candidate = *next;
    }
    throwNoUniqueName(target.folder, target.name);
}

std::optional<qint64> announcedLength(const QNetworkReply* reply) {
    bool ok = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // A length of 0 counts as not announced, so nothing is reserved or compared for it.
    if (!ok || length < 1) return std::nullopt;
    return length;
}

namespace {

// Reads the rest of the body, handing each chunk to `sink` (when given) and to `onProgress`;
// gives the number of bytes read.
QCoro::Task<qint64> pumpBody(std::shared_ptr<const FileDownloadService::Context> context,
                             QNetworkReply* reply, PartialFile* sink, std::optional<qint64> total,
                             const DownloadProgress* onProgress, TransferSession::Ticket ticket) {
    QPointer<QNetworkReply> guard(reply);
    // Limits each wait for data, not the whole transfer: at 30 seconds, a download may run for an
    // hour as long as data keeps arriving.
    const std::chrono::milliseconds stall = context->config->requestTimeout;
    ticket.check();
    context->transfers->watch(reply);
    qint64 received = 0;
    for (;;) {
        ticket.check();
        if (!guard) break;  // gone with its client: reported below
        while (guard && guard->bytesAvailable() > 0) {
            // What the reply holds (at most its 1 MiB read buffer), without a copy when it is
            // one block.
            const QByteArray chunk = guard->readAll();
            if (chunk.isEmpty()) break;
            received += chunk.size();
            if (sink) sink->write(chunk.constData(), chunk.size());
            if (onProgress && *onProgress) (*onProgress)(received, total);
            ticket.check();  // a progress listener may end the session
        }
        // Being finished is not enough to stop, since unread bytes may remain in the reply.
        if (!guard || (guard->isFinished() && guard->bytesAvailable() == 0)) break;
        const bool moved =
            co_await ReplyWait(guard.data(), ReplyWait::Until::DataOrFinished, stall);
        ticket.check();
        if (!moved) {
            if (guard) guard->abort();
            throw TimeoutException(
                QStringLiteral("The download stalled: no data arrived in time."));
        }
    }
    // The end of the body: fails on a cut connection or any other transport failure.
    QByteArray rest;
    try {
        rest = co_await context->requireClient(QString()).readBody(guard.data(), stall);
    } catch (...) {
        ticket.check();  // aborted by the cancellation: say so
        throw;
    }
    ticket.check();
    if (!rest.isEmpty()) {
        received += rest.size();
        if (sink) sink->write(rest.constData(), rest.size());
        if (onProgress && *onProgress) (*onProgress)(received, total);
    }
    co_return received;
}

}  // namespace

QCoro::Task<QString> streamToFile(std::shared_ptr<const FileDownloadService::Context> context,
                                  QNetworkReply* reply, TransferTarget target,
                                  std::optional<qint64> total, const DownloadProgress* onProgress,
                                  TransferSession::Ticket ticket) {
    ticket.check();
    PartialFile partial(target.path, context->nowMicros(), target.permissions);
    if (total) partial.reserve(*total);
    // A coded body's announced length is that of its coding.
    const bool coded = !reply->rawHeader("Content-Encoding").isEmpty();
    const qint64 received = co_await pumpBody(context, reply, &partial, total, onProgress, ticket);
    // A connection cut before the announced length can still end without an error from the
    // network layer: a short file is never kept.
    if (total && !coded && received < *total) {
        throw HttpProtocolException(
            QStringLiteral("The download ended before its announced length."));
    }
    co_return partial.place(target, false);
}

// Reads to the end without a sink or progress calls; a stall, a cancellation or a broken
// connection still throws.
QCoro::Task<> discardBody(std::shared_ptr<const FileDownloadService::Context> context,
                          QNetworkReply* reply, TransferSession::Ticket ticket) {
    co_await pumpBody(std::move(context), reply, nullptr, std::nullopt, nullptr, std::move(ticket));
}

void openOrFail(const FileDownloadService::Context& context, const QString& file,
                const QString& message) {
    // For an executable kind the containing folder is opened instead, so opening a download does
    // not start a program. The exception still names the file.
    const QString target =
        FileDownloadService::isExecutableKind(file) ? QFileInfo(file).absolutePath() : file;
    if (!context.platform->openWithSystem(target)) throw FileSystemException(message, file);
}

// The path "/docs/a%20b.txt" gives "a b.txt", and a path ending in a slash gives none. previewImpl
// sanitizes the result before using it as a file name.
std::optional<QString> lastPathSegment(const QUrl& url) {
    if (!url.isValid()) return std::nullopt;
    const QString segment = url.fileName(QUrl::FullyDecoded);
    if (segment.isEmpty()) return std::nullopt;
    return segment;
}

}  // namespace files
}  // namespace vorlane
