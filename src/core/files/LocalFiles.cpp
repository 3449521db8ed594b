/*
 * Wraps the system calls used to save and remove files, with one branch for POSIX systems and one
 * for Windows. The functions keep no state between calls, and a path goes through native() just
 * before a direct system call. Failures mostly become a FileSystemException built from one of the
 * messages below and the path. A name already taken in renameNoReplace, a disk without space and a
 * failed sync come back as return values instead, because the caller has to choose what to do.
 */
#include "core/files/LocalFiles.h"

#include "core/files/FileSystemException.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace vorlane::files {

namespace {

const QString kCannotCreateFolder = QStringLiteral("无法创建文件夹");
const QString kUnsafeFolder = QStringLiteral("预览缓存文件夹不安全");
const QString kCannotSave = QStringLiteral("无法保存文件");
const QString kCannotDelete = QStringLiteral("无法删除文件");
const QString kCannotTouch = QStringLiteral("无法更新文件时间");

#ifndef Q_OS_WIN
QByteArray native(const QString& path) { return QFile::encodeName(path); }
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
#else
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }
QString lastErrorText() { return QStringLiteral("Windows error %1").arg(GetLastError()); }
#endif

}  // namespace

bool pathExists(const QString& path) {
#ifndef Q_OS_WIN
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as present. Any lstat failure
    // gives false, not just a missing entry.
    return ::lstat(native(path).constData(), &st) == 0;
#else
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() has to be asked as
    // well.
    return info.exists() || info.isSymLink();
#endif
}

std::optional<qint64> regularFileSize(const QString& path) {
#ifndef Q_OS_WIN
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return qint64(st.st_size);
#else
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return std::nullopt;
    return info.size();
#endif
}

void makeDirectories(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkpath(path)) throw FileSystemException(kCannotCreateFolder, path);
}

void makePrivateDirectory(const QString& path) {
#ifndef Q_OS_WIN
    const QString parent = QFileInfo(path).absolutePath();
    // Missing parents are created first, each by the same rules; a parent that is already a folder
    // is accepted as it is. The recursion ends at the latest at the root, which is its own parent.
    if (!QFileInfo(parent).isDir()) makePrivateDirectory(parent);
    // The mode goes in with the creation, so the folder is never open to others, not even briefly.
    if (::mkdir(native(path).constData(), 0700) == 0) return;
    const int error = errno;
    if (error != EEXIST) throw FileSystemException(kCannotCreateFolder, path, errnoText(error));
    // Opened without following a link, so the checks and the narrowing concern one folder.
    const int fd =
        ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FileSystemException(kUnsafeFolder, path, errnoText(errno));
    struct stat st;
    // Collected instead of thrown at once, so that the descriptor is closed on every path below.
    QString problem;
    if (::fstat(fd, &st) != 0) {
        problem = errnoText(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        problem = QStringLiteral("not a folder");
    } else if (st.st_uid != ::geteuid()) {
        problem = QStringLiteral("owned by another user");
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        // Reached only when group or other bits were set and narrowing them failed. A folder with
        // mode 0755 gives 055 under the mask and is changed to 0700; one with 0700 gives 0 and
        // skips the call.
        problem = errnoText(errno);
    }
    ::close(fd);
    if (!problem.isEmpty()) throw FileSystemException(kUnsafeFolder, path, problem);
#else
    makeDirectories(path);
    if (QFileInfo(path).isSymLink()) throw FileSystemException(kUnsafeFolder, path);
#endif
}

// Tries the strongest method first and moves to the next only when the error says that the file
// system or kernel lacks it. A taken name ends the search at once, and other errors reach the
// throw at the end.
RenameResult renameNoReplace(const QString& from, const QString& to) {
#ifndef Q_OS_WIN
    const QByteArray src = native(from);
    const QByteArray dst = native(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) {
        return RenameResult::Done;
    }
    int error = errno;
    if (error == EEXIST) return RenameResult::TargetExists;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // A file system without the flag: a hard link is just as exclusive.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            // The file has both names between the two calls. The result of unlink is not looked
            // at, so Done promises the new name, not that the old one is gone.
            return RenameResult::Done;
        }
        // Replaces the first error, so that the exception reports the last method tried.
        error = errno;
        if (error == EEXIST) return RenameResult::TargetExists;
        if (error == EPERM || error == EOPNOTSUPP) {
            // Nor hard links (FAT and the like): check, then rename.
            if (pathExists(to)) return RenameResult::TargetExists;
            if (::rename(src.constData(), dst.constData()) == 0) return RenameResult::Done;
            error = errno;
        }
    }
    throw FileSystemException(kCannotSave, to, errnoText(error));
#else
    // Without MOVEFILE_REPLACE_EXISTING the call itself refuses a taken name, so no separate check
    // is needed.
    if (MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return RenameResult::Done;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return RenameResult::TargetExists;
    throw FileSystemException(kCannotSave, to, lastErrorText());
#endif
}

void replaceFile(const QString& from, const QString& to) {
#ifndef Q_OS_WIN
    // rename cannot cross file systems, so both paths must lie on the same one.
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        throw FileSystemException(kCannotSave, to, errnoText(errno));
    }
#else
    if (!MoveFileExW(native(from).c_str(), native(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw FileSystemException(kCannotSave, to, lastErrorText());
    }
#endif
}

void setModifiedTime(const QString& path, std::chrono::system_clock::time_point time) {
#ifndef Q_OS_WIN
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the second entry, the modification time, is written.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ns / 1000000000);
    times[1].tv_nsec = long(ns % 1000000000);
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder, which
    // utimensat rejects. For -0.25 s the parts are 0 and -250000000, which become -1 and
    // 750000000.
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000;
        times[1].tv_sec -= 1;
    }
    if (::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw FileSystemException(kCannotTouch, path, errnoText(errno));
    }
#else
    QFile file(path);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // ExistingOnly keeps a missing file from being created just to receive a time.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime)) {
        throw FileSystemException(kCannotTouch, path, file.errorString());
    }
#endif
}

void removeFile(const QString& path) {
    QFile file(path);
    // A failed removal counts only when the entry is still there, so deleting a missing file
    // succeeds.
    if (!file.remove() && pathExists(path)) {
        throw FileSystemException(kCannotDelete, path, file.errorString());
    }
}

void removeQuietly(const QString& path) { QFile::remove(path); }

bool reserveSpace(QFileDevice& file, qint64 bytes) {
#ifdef Q_OS_LINUX
    // Failures other than ENOSPC pass as true, including the EINVAL that fallocate gives for a
    // length of 0.
    if (::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) != 0)
        return errno != ENOSPC;
#else
    Q_UNUSED(file);
    Q_UNUSED(bytes);
#endif
    return true;
}

bool syncToDisk(QFileDevice& file) {
    // Moves Qt's own buffer to the system first; the sync below covers only what the system has
    // received.
    if (!file.flush()) return false;
#ifndef Q_OS_WIN
    return ::fsync(file.handle()) == 0;
#else
    return FlushFileBuffers(HANDLE(_get_osfhandle(file.handle()))) != 0;
#endif
}

// Counts the bytes without encoding the string. A surrogate pair is two units but one character of
// 4 bytes; a lone surrogate counts 3, the width of the replacement character U+FFFD.
qsizetype utf8Length(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            n += 4;
            ++i;
        } else {
            n += 3;
        }
    }
    return n;
}

// Uses the same widths as utf8Length and must stay in step with it. With "aé文" and a limit of 5,
// the widths 1 and 2 fit, the next 3 would make 6, and "aé" is returned. A surrogate pair is kept
// or dropped whole.
QString cutUtf8(const QString& s, qsizetype bytes) {
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        qsizetype units = 1;
        qsizetype width = 3;
        if (c < 0x80) {
            width = 1;
        } else if (c < 0x800) {
            width = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            width = 4;
            units = 2;
        }
        if (n + width > bytes) break;
        n += width;
        i += units;
    }
    return i == s.size() ? s : s.left(i);
}

}  // namespace vorlane::files
