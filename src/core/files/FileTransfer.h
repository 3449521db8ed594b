#pragma once

// Internal to the file download service: its shared context and the steps of a transfer.

#include "core/config/BackendConfig.h"
#include "core/files/FileDownloadService.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace vorlane {

// The service's transfers in flight, ended together by cancel(): each operation takes a ticket
// when it starts and checks it after every wait; the reply whose body is being read is aborted at
// once.
class TransferSession : public std::enable_shared_from_this<TransferSession> {
public:
    class Ticket {
    public:
        bool cancelled() const { return m_session->m_epoch != m_epoch; }
        // NetworkException (closed) once the transfers were cancelled.
        void check() const;

    private:
        friend class TransferSession;
        Ticket(std::shared_ptr<const TransferSession> session, quint64 epoch)
            : m_session(std::move(session)), m_epoch(epoch) {}
        std::shared_ptr<const TransferSession> m_session;
        quint64 m_epoch = 0;
    };

    Ticket ticket() const { return Ticket(shared_from_this(), m_epoch); }
    // `reply` is aborted by the next cancel() while it runs.
    void watch(QNetworkReply* reply);
    // Every ticket taken before fails from now on; the watched replies are aborted.
    void cancel();

private:
    quint64 m_epoch = 0;
    QList<QPointer<QNetworkReply>> m_replies;
};

// What every operation of the service keeps while it runs.
struct FileDownloadService::Context {
    QPointer<ApiClient> client;
    std::optional<BackendConfig> config;  // set exactly when there is a client
    std::shared_ptr<FilePlatform> platform;
    Clock clock;
    std::shared_ptr<TransferSession> transfers = std::make_shared<TransferSession>();

    bool hasClient() const { return config.has_value(); }
    // The client; StateException(`missing`) without one, NetworkException once it is gone.
    ApiClient& requireClient(const QString& missing) const;
    QString resolveUrl(const QString& url) const;
    qint64 nowMicros() const;
};

namespace files {

// Permissions of new files: never an execute bit; cache files for the user alone.
constexpr QFileDevice::Permissions kDownloadPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kPrivatePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// How a finished partial file takes its final name.
enum class Placement {
    // Never over an existing entry: when the name has been taken meanwhile, the first free
    // numbered form of `name` in `folder` is used.
    NextFreeName,
    // Atomically in place of whatever is there.
    Replace,
};

struct TransferTarget {
    QString path;
    Placement placement = Placement::NextFreeName;
    QFileDevice::Permissions permissions = kDownloadPermissions;
    QString folder;  // NextFreeName only: the folder and the unnumbered name
    QString name;

    // A new file in `folder` whose chosen path is `path` (`name` or a numbered form of it).
    static TransferTarget inFolder(QString path, QString folder, QString name) {
        return {std::move(path), Placement::NextFreeName, kDownloadPermissions, std::move(folder),
                std::move(name)};
    }
    static TransferTarget replacing(QString path, QFileDevice::Permissions permissions) {
        return {std::move(path), Placement::Replace, permissions, QString(), QString()};
    }
};

// "<name> (<i>)<extension>", the extension being the text from the last "." at index 1 or later.
QString numberedName(const QString& name, int i);
// The first numbered form (1 to 9999) of `name` that does not exist in `folder`.
std::optional<QString> firstFreeNumbered(const QString& folder, const QString& name);
// The unique-name failure for `name` in `folder`.
[[noreturn]] void throwNoUniqueName(const QString& folder, const QString& name);

// The partial file of `finalPath`: the final name + ".part-" + `micros`, the final name cut on a
// character boundary where the whole would exceed the length limit of a name.
QString partialPathFor(const QString& finalPath, qint64 micros);

// A partial file, created exclusively; removed on destruction unless placed.
class PartialFile {
public:
    PartialFile(const QString& finalPath, qint64 micros, QFileDevice::Permissions permissions);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const QString& path() const { return m_path; }
    // Reserves disk space for `size` bytes (where the file system can); fails when the disk
    // lacks it.
    void reserve(qint64 size);
    void write(const char* data, qint64 size);
    // Flushes (to the disk with `sync`) and closes, then gives the file its final name; returns
    // the name it took.
    QString place(const TransferTarget& target, bool sync);

private:
    QFile m_file;
    QString m_path;
    bool m_placed = false;
};

// The response's announced length when it is at least 1 byte.
std::optional<qint64> announcedLength(const QNetworkReply* reply);

// Streams the rest of `reply`'s body into a partial file of `target` and places it; no chunk for
// the stall limit fails with a time-out, and a cancelled `ticket` aborts the reply and fails at
// once. The partial file is removed on every failure. Returns the final path.
QCoro::Task<QString> streamToFile(std::shared_ptr<const FileDownloadService::Context> context,
                                  QNetworkReply* reply, TransferTarget target,
                                  std::optional<qint64> total, const DownloadProgress* onProgress,
                                  TransferSession::Ticket ticket);
// Reads the rest of `reply`'s body and drops it.
QCoro::Task<> discardBody(std::shared_ptr<const FileDownloadService::Context> context,
                          QNetworkReply* reply, TransferSession::Ticket ticket);

// Opens `file` with the system (its folder for executable kinds); `message` when that fails.
void openOrFail(const FileDownloadService::Context& context, const QString& file,
                const QString& message);

// The last segment of an address's path, decoded; none when it is empty.
std::optional<QString> lastPathSegment(const QUrl& url);

}  // namespace files
}  // namespace vorlane
