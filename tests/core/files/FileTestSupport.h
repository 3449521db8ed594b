#pragma once

#include "core/files/FileDownloadService.h"
#include "core/files/FilePlatform.h"
#include "core/files/FileSystemException.h"
#include "core/network/AccessTokenStore.h"
#include "core/network/ApiClient.h"
#include "support/FakeBackend.h"
#include "support/MemoryTokenPersistence.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane::test {

// The desktop as the service sees it, recording every call.
class RecordingFilePlatform : public FilePlatform {
public:
    std::optional<QString> downloads;
    QString temporary;
    bool openSucceeds = true;
    QStringList opened;
    std::optional<QString> saveLocation;  // the dialog's answer; none = cancelled
    QStringList suggestions;

    std::optional<QString> downloadsDirectory() override { return downloads; }
    QString temporaryDirectory() override { return temporary; }
    bool openWithSystem(const QString& path) override {
        opened << path;
        return openSucceeds;
    }
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override {
        suggestions << suggestedName;
        // A copy: QCoro's return_value moves from an lvalue operand.
        co_return std::optional<QString>(saveLocation);
    }
};

// A clock that tests move by hand; it starts at the real time.
struct TestClock {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    FileDownloadService::Clock function() {
        return [this] { return now; };
    }
};

// A fake backend, a real request pipeline against it, a Downloads and a temporary folder inside
// a fresh temporary folder, and the service over them.
struct FileFixture {
    explicit FileFixture(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                         bool withClient = true)
        : store(std::make_unique<MemoryTokenPersistence>()),
          client(server.config(timeout), &store),
          platform(std::make_shared<RecordingFilePlatform>()) {
        platform->downloads = root.filePath(QStringLiteral("home/Downloads"));
        platform->temporary = root.filePath(QStringLiteral("cache"));
        service = std::make_unique<FileDownloadService>(withClient ? &client : nullptr, platform,
                                                        clock.function());
    }

    QString url(const std::string& path) const {
        return server.origin() + QString::fromStdString(path);
    }
    QString downloads() const { return *platform->downloads; }
    QString inDownloads(const QString& name) const { return QDir(downloads()).filePath(name); }
    QString cacheRoot() const {
        return QDir(platform->temporary).filePath(QStringLiteral("vorlane-file-preview-cache"));
    }

    QTemporaryDir root;
    FakeBackend server;
    AccessTokenStore store;
    ApiClient client;
    TestClock clock;
    std::shared_ptr<RecordingFilePlatform> platform;
    std::unique_ptr<FileDownloadService> service;
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Every file below `folder` (hidden ones included) by its path relative to `folder`, sorted.
inline QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline bool hasExecuteBit(const QString& path) {
    return (QFileInfo(path).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                             QFileDevice::ExeOther | QFileDevice::ExeUser)) != 0;
}

// A handler answering with `bytes`, a content type and optionally a Content-Disposition header.
inline FakeBackend::Handler fileAnswer(std::string bytes,
                                       std::string contentType = "application/octet-stream",
                                       std::string disposition = {}) {
    return [bytes, contentType, disposition](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
        res.set_content(bytes, contentType.c_str());
    };
}

inline std::string repeatBytes(std::size_t n, char c = 'x') { return std::string(n, c); }

// The message and path of a file-system error ("" and "" for another error).
inline std::pair<QString, QString> fileError(std::exception_ptr e) {
    if (const auto fs = errorAs<FileSystemException>(e)) return {fs->message(), fs->path()};
    return {QStringLiteral("<not a file-system error: ") + describe(e) + u'>', QString()};
}

}  // namespace vorlane::test
