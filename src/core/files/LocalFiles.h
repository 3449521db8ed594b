#pragma once

#include <QFileDevice>
#include <QString>

#include <chrono>
#include <optional>

// Small file-system steps of the download service that Qt does not offer in the needed form:
// renames that never replace (or replace atomically), a folder private to the user, entries
// looked at without following symbolic links. Failures raise FileSystemException.
namespace vorlane::files {

// True when anything (a dangling symbolic link included) exists at `path`.
bool pathExists(const QString& path);

// The length of the regular file at `path`; none for a missing entry, a folder or a symbolic
// link, which is not followed.
std::optional<qint64> regularFileSize(const QString& path);

// Creates `path` and its missing parents.
void makeDirectories(const QString& path);

// Creates `path` (and its missing parents) readable by the user only, or checks an existing one:
// it must be a folder, not a symbolic link, and belong to the user; wider permissions are
// narrowed to the user's.
void makePrivateDirectory(const QString& path);

enum class RenameResult { Done, TargetExists };
// Gives `from` the name `to` unless something exists there, atomically.
RenameResult renameNoReplace(const QString& from, const QString& to);
// Gives `from` the name `to`, atomically replacing what is there.
void replaceFile(const QString& from, const QString& to);

// Sets the last-modified time of the entry itself (a symbolic link is not followed).
void setModifiedTime(const QString& path, std::chrono::system_clock::time_point time);

// Deletes a file; FileSystemException when it exists and cannot be deleted.
void removeFile(const QString& path);
// Deletes a file if it exists, ignoring failures (clean-up after another failure).
void removeQuietly(const QString& path);

// Reserves disk blocks for `bytes` bytes of an open file without changing its length, which
// spares the file system work while it is written. False only when the disk lacks the space;
// file systems that cannot reserve pass.
bool reserveSpace(QFileDevice& file, qint64 bytes);

// Flushes a file's data to the disk.
bool syncToDisk(QFileDevice& file);

// Longest name of a directory entry, in bytes of its encoded form (0 for no limit).
constexpr qsizetype kMaxNameBytes =
#ifdef Q_OS_WIN
    0;
#else
    255;
#endif

// Cuts `s` on a character boundary so that its UTF-8 form takes at most `bytes` bytes.
QString cutUtf8(const QString& s, qsizetype bytes);
qsizetype utf8Length(const QString& s);

}  // namespace vorlane::files
