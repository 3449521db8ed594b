/*
 * Exercises the preview path of FileDownloadService against a fake HTTP backend, a recording
 * platform and a clock the tests move by hand. A test typically plants files under the cache root
 * or registers an answer, awaits preview(), then checks the returned path, the request count, the
 * files on disk and what was opened. File modification times stand for "last used", so the fixture
 * clock and the times written by plant() together decide what pruning removes. Since pruning runs
 * as part of a preview, retention tests plant files first and then start a preview that needs no
 * request.
 */
#include "FileTestSupport.h"

#include "core/errors/VorlaneError.h"
#include "core/files/FileDownloadService.h"

#include <QDateTime>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlane;
using namespace vorlane::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
using Progress = std::vector<std::pair<qint64, std::optional<qint64>>>;

// A cache file of `size` bytes that costs no disk (sparse), last used at `modified`.
void plant(const QString& path, qint64 size, std::chrono::system_clock::time_point modified) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (size > 0) {
        QVERIFY(file.resize(size));
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch()).count();
    // Set after the resize, because changing the length would itself move the modification time to
    // the real present.
    QVERIFY(
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
}

qint64 modifiedMs(const QString& path) {
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}
qint64 toMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Uses lstat so that a link reports on itself, not on its target. A result of 0 also means that
// lstat failed, so a check that certain bits are clear proves something only once the file is
// known to exist.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Makes a file impossible to delete for this process (a read-only folder, or for root the
// immutable flag) and undoes it at the end.
class Undeletable {
public:
    explicit Undeletable(const QString& file)
        : m_file(file), m_folder(QFileInfo(file).absolutePath()) {
        if (::geteuid() != 0) {
            m_viaMode = ::chmod(QFile::encodeName(m_folder).constData(), 0500) == 0;
            return;
        }
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // Not every filesystem supports this flag. If either ioctl fails, m_viaFlag stays
            // false, active() reports it and the test can skip.
            m_viaFlag = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    ~Undeletable() {
        if (m_viaMode) ::chmod(QFile::encodeName(m_folder).constData(), 0700);
        if (m_viaFlag) {
            // An immutable file can still be opened for reading, which is all the ioctl needs to
            // clear the flag.
            const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    bool active() const { return m_viaMode || m_viaFlag; }

private:
    QString m_file;
    QString m_folder;
    bool m_viaMode = false;
    bool m_viaFlag = false;
};

struct PreviewFixture : FileFixture {
    using FileFixture::FileFixture;

    QString folderFor(const QString& url) const {
        // The address is resolved before hashing, as the key must be taken from the same text the
        // service uses.
        return QDir(cacheRoot())
            .filePath(FileDownloadService::stableCacheKey(service->resolveUrl(url)));
    }
    QString cached(const QString& url, const QString& name) const {
        return QDir(folderFor(url)).filePath(name);
    }

    // A preview of an address whose copy is cached under its preferred name: runs the pruning
    // without a request.
    DownloadedFile previewCachedTrigger() {
        const QString url = this->url("/trigger");
        // This one byte counts towards the size limit. Its time is the current test time, so it is
        // newer than the files the tests plant in the past and is not the first to be evicted.
        plant(cached(url, "t.bin"), 1, clock.now);
        const int before = server.requestCount();
        DownloadedFile result = awaitTask(service->preview(url, "t.bin", {}));
        // Only a warning, since QVERIFY expands to a plain return and cannot be used in a function
        // that returns a value.
        if (server.requestCount() != before) qWarning("the trigger sent a request");
        return result;
    }
};

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Tests that use the service build their own PreviewFixture, so they share
// no cache, server or clock and can run in any order.
class TestFilePreviewCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected keys are fixed text because they name folders on disk: a changed algorithm
    // would no longer find copies cached earlier. The third row mixes two Chinese characters with
    // one outside the basic plane, which takes two UTF-16 units, so hashing by code point or by
    // UTF-8 byte would be noticed.
    void stableCacheKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("abc") << "abc"
                             << "671fa2190541574b";
        QTest::newRow("empty") << ""
                               << "4bf29ce484222325";
        QTest::newRow("UTF-16 units")
            << QString::fromUtf16(u"报告\U0001F600") << "5a5ca294c015c67b";
        QTest::newRow("address") << "https://x.test/a.pdf"
                                 << "4307bddf7f095624";
    }
    void stableCacheKey() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(FileDownloadService::stableCacheKey(text), key);
    }

    void previewFetchesIntoPrivateCacheAndOpens() {
        PreviewFixture f;
        const QString url = f.url("/files/report.pdf");
        f.server.on("GET", "/files/report.pdf", fileAnswer("%PDF-1.7 preview", "application/pdf"));
        Progress progress;
        const auto result =
            awaitTask(f.service->preview(url, "", [&progress](qint64 r, std::optional<qint64> t) {
                progress.emplace_back(r, t);
            }));
        QCOMPARE(result, (DownloadedFile{f.cached(url, "report.pdf"), false}));
        QCOMPARE(readAll(result.file), QByteArray("%PDF-1.7 preview"));
        QCOMPARE(f.platform->opened, QStringList{result.file});
        // The body is 16 bytes long, so the last report must have both received and total at 16.
        QCOMPARE(progress.back(), (std::pair<qint64, std::optional<qint64>>{16, 16}));
        QCOMPARE(modeOf(f.cacheRoot()), mode_t(0700));
        QCOMPARE(modeOf(f.folderFor(url)), mode_t(0700));
        // Mask 0177 covers the owner's execute bit and every group and other bit, so at most 0600
        // may remain.
        QCOMPARE(modeOf(result.file) & 0177, mode_t(0));
        // One file in total also shows that no partial file was left beside the finished one.
        QCOMPARE(filesUnder(f.cacheRoot()).size(), 1);
        QVERIFY(!QFileInfo::exists(f.downloads()));
    }

    void samePreferredNameTwiceOpensCachedCopy() {
        PreviewFixture f;
        const QString url = f.url("/files/a.docx");
        f.server.on("GET", "/files/a.docx", fileAnswer("document"));
        // The blanks around the name are trimmed; otherwise the second call, without them, would
        // miss this copy.
        const auto first = awaitTask(f.service->preview(url, " a.docx ", {}));
        QVERIFY(!first.reused);
        f.clock.now += 1h;
        const auto second = awaitTask(f.service->preview(url, "a.docx", {}));
        QCOMPARE(second, (DownloadedFile{first.file, true}));
        // With a preferred name the target path is known in advance, so the second call is served
        // from disk without asking the server.
        QCOMPARE(f.server.requestCount(), 1);
        QCOMPARE(f.platform->opened, (QStringList{first.file, first.file}));
        QCOMPARE(modifiedMs(first.file), toMs(f.clock.now));  // last use
    }

    // Without a preferred name the file name depends on the response, so a request is needed
    // before the cache can be looked up. Once the name matches an existing copy, that copy wins
    // and the new body is discarded, even though the server now answers with different content.
    void withoutPreferredNameSendsRequestAndReusesCopy() {
        PreviewFixture f;
        const QString url = f.url("/files/b.pdf");
        f.server.on("GET", "/files/b.pdf", fileAnswer("first body"));
        const auto first = awaitTask(f.service->preview(url, "", {}));
        f.server.on("GET", "/files/b.pdf", fileAnswer("second body, longer"));
        f.clock.now += 2h;
        Progress progress;
        const auto second =
            awaitTask(f.service->preview(url, "", [&progress](qint64 r, std::optional<qint64> t) {
                progress.emplace_back(r, t);
            }));
        QCOMPARE(second, (DownloadedFile{first.file, true}));
        QCOMPARE(f.server.requestCount(), 2);
        QCOMPARE(readAll(first.file), QByteArray("first body"));
        QCOMPARE(f.platform->opened.size(), 2);
        QCOMPARE(modifiedMs(first.file), toMs(f.clock.now));
        // No progress is reported for a body that is not stored.
        QVERIFY(progress.empty());
    }

    void addressesDifferingInQueryGetOwnFolders() {
        PreviewFixture f;
        f.server.on("GET", "/files/c.pdf", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("version " + req.get_param_value("v"), "application/pdf");
        });
        // The query is part of the key but not of the file name: both copies are called c.pdf and
        // would overwrite each other in a shared folder.
        const auto one = awaitTask(f.service->preview(f.url("/files/c.pdf?v=1"), "", {}));
        const auto two = awaitTask(f.service->preview(f.url("/files/c.pdf?v=2"), "", {}));
        QVERIFY(one.file != two.file);
        QCOMPARE(QFileInfo(one.file).fileName(), QStringLiteral("c.pdf"));
        QCOMPARE(QFileInfo(two.file).fileName(), QStringLiteral("c.pdf"));
        QCOMPARE(readAll(one.file), QByteArray("version 1"));
        QCOMPARE(readAll(two.file), QByteArray("version 2"));
    }

    // Rows go down the order of precedence: preferred name, Content-Disposition, last path
    // segment, then the fixed name "preview". The first and last rows also cover cleaning: a colon
    // becomes an underscore, and the Windows device name aux gets one in front, even with an
    // extension.
    void nameChoice_data() {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preferred") << "my:file.pdf"
                                   << "attachment; filename=\"x.pdf\""
                                   << "/f/y.pdf"
                                   << "my_file.pdf";
        QTest::newRow("disposition") << ""
                                     << "attachment; filename=\"x.pdf\""
                                     << "/f/y.pdf"
                                     << "x.pdf";
        QTest::newRow("segment") << ""
                                 << ""
                                 << "/f/y.pdf"
                                 << "y.pdf";
        QTest::newRow("no segment") << ""
                                    << ""
                                    << "/"
                                    << "preview";
        QTest::newRow("reserved") << ""
                                  << ""
                                  << "/f/aux.txt"
                                  << "_aux.txt";
    }
    void nameChoice() {
        QFETCH(QString, preferred);
        QFETCH(QString, disposition);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        PreviewFixture f;
        f.server.on("GET", path.toStdString(),
                    fileAnswer("data", "text/plain", disposition.toStdString()));
        const auto result = awaitTask(f.service->preview(f.url(path.toStdString()), preferred, {}));
        QCOMPARE(QFileInfo(result.file).fileName(), expected);
        // The chosen name must not affect the folder, which depends on the address alone.
        QCOMPARE(QFileInfo(result.file).absolutePath(), f.folderFor(f.url(path.toStdString())));
    }

    // Files unused for more than 14 days are removed. The ages here are 15 days, 13 days and one
    // minute short of 14 days. The first two share a folder, which shows that files are judged one
    // by one and not by folder.
    void ageLimit() {
        PreviewFixture f;
        const auto now = f.clock.now;
        const QString old = QDir(f.cacheRoot()).filePath("0000000000000001/old.bin");
        const QString recent = QDir(f.cacheRoot()).filePath("0000000000000001/recent.bin");
        const QString edge = QDir(f.cacheRoot()).filePath("0000000000000002/edge.bin");
        plant(old, 10, now - 15 * 24h);
        plant(recent, 10, now - 13 * 24h);
        plant(edge, 10, now - 14 * 24h + 1min);
        f.previewCachedTrigger();
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(QFileInfo::exists(edge));
        QVERIFY(QFileInfo(QFileInfo(old).absolutePath()).isDir());  // folders stay
    }

    void recentlyReopenedFileSurvives() {
        PreviewFixture f;
        const QString url = f.url("/files/kept.pdf");
        const QString copy = f.cached(url, "kept.pdf");
        plant(copy, 100, f.clock.now - 10 * 24h);
        // Reopening sets the copy's modification time to the clock, which restarts its 14 days.
        // Without that, the next pruning would see an age of 20 days and delete it.
        const auto reopened = awaitTask(f.service->preview(url, "kept.pdf", {}));
        QVERIFY(reopened.reused);
        QCOMPARE(f.server.requestCount(), 0);
        f.clock.now += 10 * 24h;  // 20 days after it was fetched, 10 after it was reopened
        f.previewCachedTrigger();
        QVERIFY(QFileInfo::exists(copy));
        f.clock.now += 5 * 24h;  // 15 days after the last use
        f.previewCachedTrigger();
        QVERIFY(!QFileInfo::exists(copy));
    }

    // The limit is 256 MiB. The three files and the trigger's byte make 300 MiB + 1; removing a,
    // the oldest, leaves 200 MiB + 1, so pruning stops there and b and c stay.
    void sizeLimitRemovesOldestFirst() {
        PreviewFixture f;
        const auto now = f.clock.now;
        const QString a = QDir(f.cacheRoot()).filePath("000000000000000a/a.bin");
        const QString b = QDir(f.cacheRoot()).filePath("000000000000000b/b.bin");
        const QString c = QDir(f.cacheRoot()).filePath("000000000000000b/c.bin");
        const QString partial =
            QDir(f.cacheRoot()).filePath("000000000000000c/d.bin.part-1700000000000000");
        plant(a, 100 * kMiB, now - 3h);
        plant(b, 100 * kMiB, now - 2h);
        plant(c, 100 * kMiB, now - 1h);
        // At 500 MiB and 30 days old this file would break both limits by itself. If it were
        // counted, b and c would have to go too.
        plant(partial, 500 * kMiB, now - 30 * 24h);  // left by a crash: never counted or removed
        f.previewCachedTrigger();
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(QFileInfo::exists(b));
        QVERIFY(QFileInfo::exists(c));
        QVERIFY(QFileInfo::exists(partial));
    }

    void sizeLimitIsInclusive() {
        PreviewFixture f;
        const auto now = f.clock.now;
        const QString a = QDir(f.cacheRoot()).filePath("000000000000000a/a.bin");
        const QString b = QDir(f.cacheRoot()).filePath("000000000000000b/b.bin");
        // With the trigger's one byte: exactly 268,435,456 bytes.
        plant(a, 128 * kMiB, now - 2h);
        // 128 MiB + (128 MiB - 1) + 1 is exactly 256 MiB, and a total equal to the limit removes
        // nothing.
        plant(b, 128 * kMiB - 1, now - 1h);
        f.previewCachedTrigger();
        QVERIFY(QFileInfo::exists(a));
        QVERIFY(QFileInfo::exists(b));
        // One byte more: the oldest goes.
        plant(b, 128 * kMiB, now - 1h);
        f.previewCachedTrigger();
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(QFileInfo::exists(b));
    }

    // A preview whose pruning cannot delete an expired file fails as a whole, naming that file,
    // and does so before any request is sent.
    void pruningFailureFailsPreview() {
        PreviewFixture f;
        const QString old = QDir(f.cacheRoot()).filePath("0000000000000001/old.bin");
        plant(old, 10, f.clock.now - 30 * 24h);
        ::chmod(QFile::encodeName(f.cacheRoot()).constData(), 0700);
        // Declared after f and therefore destroyed first, so the folder is writable again when the
        // fixture goes away.
        Undeletable guard(old);
        if (!guard.active()) QSKIP("cannot make a file undeletable on this system");
        f.server.on("GET", "/files/x.pdf", fileAnswer("x"));
        const auto error = failureOf(f.service->preview(f.url("/files/x.pdf"), "", {}));
        // Comparing the path shows that the failure came from pruning this file and not from the
        // check of the cache folder.
        QCOMPARE(fileError(error).second, old);
        QVERIFY(errorAs<FileSystemException>(error));
        QCOMPARE(f.server.requestCount(), 0);
    }

    void cacheFolderMustBePrivate() {
        PreviewFixture f;
        f.server.on("GET", "/files/x.pdf", fileAnswer("x"));
        const QString elsewhere = f.root.filePath("elsewhere");
        QDir().mkpath(elsewhere);
        // The parent must exist before the cache root can be created as a link inside it.
        QDir().mkpath(f.platform->temporary);
        QVERIFY(QFile::link(elsewhere, f.cacheRoot()));
        // The link is refused even though its target belongs to the same user. Following it would
        // put previews into a folder chosen by whoever made the link.
        const auto error = failureOf(f.service->preview(f.url("/files/x.pdf"), "", {}));
        QCOMPARE(fileError(error),
                 (std::pair{QStringLiteral("预览缓存文件夹不安全"), f.cacheRoot()}));
        QCOMPARE(f.server.requestCount(), 0);
        QCOMPARE(filesUnder(elsewhere), QStringList{});

        // A folder of the user's with wider permissions is narrowed.
        QFile::remove(f.cacheRoot());
        // The remove above deleted only the link, so this creates a real folder in its place.
        QDir().mkpath(f.cacheRoot());
        ::chmod(QFile::encodeName(f.cacheRoot()).constData(), 0755);
        awaitTask(f.service->preview(f.url("/files/x.pdf"), "", {}));
        QCOMPARE(modeOf(f.cacheRoot()), mode_t(0700));

        // An address folder that is a link is refused as well.
        const QString url = f.url("/files/y.pdf");
        // The cache root is valid by now, so a refusal here can only come from the check on the
        // address folder.
        QVERIFY(QFile::link(elsewhere, f.folderFor(url)));
        const auto linked = failureOf(f.service->preview(url, "y.pdf", {}));
        QCOMPARE(fileError(linked),
                 (std::pair{QStringLiteral("预览缓存文件夹不安全"), f.folderFor(url)}));
        QCOMPARE(filesUnder(elsewhere), QStringList{});
    }

    void cacheFolderOfAnotherUserIsRefused() {
        // Only root may give a folder away. Narrowing the mode would not help in this case,
        // because the owner could widen it again at any time.
        if (::geteuid() != 0) QSKIP("needs root to give a folder to another user");
        PreviewFixture f;
        QDir().mkpath(f.cacheRoot());
        QCOMPARE(::chown(QFile::encodeName(f.cacheRoot()).constData(), 54321, 54321), 0);
        const auto error = failureOf(f.service->preview(f.url("/files/x.pdf"), "", {}));
        QCOMPARE(fileError(error),
                 (std::pair{QStringLiteral("预览缓存文件夹不安全"), f.cacheRoot()}));
        QCOMPARE(f.server.requestCount(), 0);
    }

    void cachedLinkIsNotFollowed() {
        PreviewFixture f;
        const QString url = f.url("/files/report.pdf");
        const QString secret = f.root.filePath("secret.txt");
        writeFile(secret, "secret");
        QDir().mkpath(f.folderFor(url));
        // The link sits exactly where a cached copy with the preferred name would be. Taking it
        // for a hit would open the secret file as a preview.
        QVERIFY(QFile::link(secret, f.cached(url, "report.pdf")));
        f.server.on("GET", "/files/report.pdf", fileAnswer("real report"));
        const auto result = awaitTask(f.service->preview(url, "report.pdf", {}));
        QVERIFY(!result.reused);
        QCOMPARE(f.server.requestCount(), 1);
        // The finished download replaces the link itself. Had it been written through the link,
        // the secret file would now hold the report.
        QVERIFY(!QFileInfo(result.file).isSymLink());
        QCOMPARE(readAll(result.file), QByteArray("real report"));
        QCOMPARE(readAll(secret), QByteArray("secret"));
    }

    void partialFileIsCreatedExclusively() {
        PreviewFixture f;  // the test clock stands still, so the partial name is known
        const QString url = f.url("/files/e.pdf");
        const QString target = f.cached(url, "e.pdf");
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(f.clock.now.time_since_epoch())
                .count();
        const QString secret = f.root.filePath("secret.txt");
        writeFile(secret, "secret");
        QDir().mkpath(f.folderFor(url));
        // Partial files are named <target>.part-<microseconds of the clock>, so with the clock at
        // rest the link occupies the very name the download would try first.
        const QString planted = target + ".part-" + QString::number(micros);
        QVERIFY(QFile::link(secret, planted));
        f.server.on("GET", "/files/e.pdf", fileAnswer("fetched"));
        const auto result = awaitTask(f.service->preview(url, "", {}));
        QCOMPARE(readAll(result.file), QByteArray("fetched"));
        // Opening the partial file without exclusive creation would follow the link and overwrite
        // this content.
        QCOMPARE(readAll(secret), QByteArray("secret"));
        QVERIFY(QFileInfo(planted).isSymLink());  // not ours to remove
    }

    // An opening failure is reported differently depending on how the copy was found, so the three
    // routes are walked in order on one cached file. The first call leaves the copy that the next
    // two find.
    void openFailures() {
        PreviewFixture f;
        f.platform->openSucceeds = false;
        f.server.on("GET", "/files/o.pdf", fileAnswer("o"));
        const QString url = f.url("/files/o.pdf");
        // Fetched now: the copy stays in the cache.
        const auto fresh = failureOf(f.service->preview(url, "", {}));
        QCOMPARE(fileError(fresh),
                 (std::pair{QStringLiteral("文件已缓存，但无法预览"), f.cached(url, "o.pdf")}));
        QCOMPARE(readAll(f.cached(url, "o.pdf")), QByteArray("o"));
        // Found after the request.
        const auto afterRequest = failureOf(f.service->preview(url, "", {}));
        QCOMPARE(fileError(afterRequest),
                 (std::pair{QStringLiteral("Cached file could not be opened."),
                            f.cached(url, "o.pdf")}));
        QCOMPARE(f.server.requestCount(), 2);
        // Found by the preferred name.
        const auto byName = failureOf(f.service->preview(url, "o.pdf", {}));
        QCOMPARE(fileError(byName),
                 (std::pair{QStringLiteral("文件已缓存，但无法预览"), f.cached(url, "o.pdf")}));
        QCOMPARE(f.server.requestCount(), 2);
        // And once opening works, the copy counts as cached.
        f.platform->openSucceeds = true;
        QVERIFY(awaitTask(f.service->preview(url, "o.pdf", {})).reused);
    }

    void emptyCopyIsFetchedAgain() {
        PreviewFixture f;
        const QString url = f.url("/files/z.pdf");
        // A file of zero bytes is not accepted as a cached copy, even under the right name and
        // with a current time.
        plant(f.cached(url, "z.pdf"), 0, f.clock.now);
        f.server.on("GET", "/files/z.pdf", fileAnswer("now with content"));
        const auto result = awaitTask(f.service->preview(url, "z.pdf", {}));
        QVERIFY(!result.reused);
        QCOMPARE(readAll(result.file), QByteArray("now with content"));
    }

    void failuresLeaveNoFile_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("backend error") << 0;
        QTest::newRow("cut connection") << 1;
        QTest::newRow("stall") << 2;
    }
    void failuresLeaveNoFile() {
        QFETCH(int, kind);
        // The short limit of 300 ms lets the stall row time out long before its second chunk,
        // which is due after 5000 ms.
        PreviewFixture f(300ms);
        const QString url = f.url("/files/f.pdf");
        switch (kind) {
            case 0:
                f.server.on("GET", "/files/f.pdf", FakeBackend::json(403, R"({"msg":"无权访问"})"));
                break;
            case 1:
                // Sends 2000 bytes of an announced 9000, so the connection ends with the body
                // incomplete.
                f.server.on("GET", "/files/f.pdf", FakeBackend::truncated(repeatBytes(2000), 9000));
                break;
            case 2:
                f.server.on(
                    "GET", "/files/f.pdf",
                    f.server.streamed({{0ms, "a"}, {5000ms, "b"}}, false, 200, "application/pdf"));
                break;
        }
        const auto error = failureOf(f.service->preview(url, "", {}));
        switch (kind) {
            case 0:
                QCOMPARE(describe(error), QStringLiteral("ApiException (HTTP 403): 无权访问"));
                break;
            case 1:
                QVERIFY2(errorAs<NetworkException>(error), qPrintable(describe(error)));
                break;
            case 2:
                QVERIFY2(errorAs<TimeoutException>(error), qPrintable(describe(error)));
                break;
        }
        // Covers partial files as well as finished ones: a failed download must remove what it had
        // begun to write.
        QCOMPARE(filesUnder(f.cacheRoot()), QStringList{});
        QVERIFY(f.platform->opened.isEmpty());
    }

    // An executable is not handed to the system to open, as that could run it. Its folder is shown
    // instead, and the stored copy carries no execute bits.
    void executablePreviewShowsFolder() {
        PreviewFixture f;
        f.server.on("GET", "/files/setup.exe", fileAnswer("MZ-program"));
        const auto result = awaitTask(f.service->preview(f.url("/files/setup.exe"), "", {}));
        QCOMPARE(f.platform->opened, QStringList{QFileInfo(result.file).absolutePath()});
        QCOMPARE(modeOf(result.file) & 0111, mode_t(0));
    }
};

// Runs on a QCoreApplication without a display, which is enough because opening goes through the
// fixture's platform object. The include below is needed because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestFilePreviewCache)
#include "tst_filepreviewcache.moc"
