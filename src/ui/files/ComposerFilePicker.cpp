/*
 * File dialogs are wrapped as coroutines that return cleaned paths with native separators, and
 * file names are classed as pictures by extension. The base class forwards its two typed pickers
 * to the untyped pair, so an implementation must supply only that pair. The system picker
 * overrides all four and turns labels and extensions into dialog filters.
 */
#include "ui/files/ComposerFilePicker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <algorithm>

namespace vorlane {

QStringList composerImageExtensions() {
    return {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp")};
}

QString pickedFileName(const QString& path) {
    // lastIndexOf() gives -1 for a missing separator, so the maximum is the later one present:
    // "C:\a/b.png" is cut at "/" and leaves "b.png".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

bool isImageName(const QString& path) {
    const QString name = pickedFileName(path);
    // The dot is sought in the name alone, so a dot in a folder name does not count:
    // "shots.png/readme" yields "readme".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    return composerImageExtensions().contains(extension);
}

std::optional<QByteArray> ComposerFilePicker::readFile(const QString& path) {
    QFile file(QDir::cleanPath(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() reports no failure itself and may return partial data, so the error state is
    // checked afterwards. An empty file gives an empty array, not nullopt.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// The label and extensions are unnamed because this default ignores them; the call reaches the
// subclass's pickImage().
QCoro::Task<std::optional<QString>> ComposerFilePicker::pickFile(QWidget* parent, QString,
                                                                 QStringList) {
    co_return co_await pickImage(parent);
}

QCoro::Task<QStringList> ComposerFilePicker::pickFilesOf(QWidget* parent, QString, QStringList) {
    co_return co_await pickFiles(parent);
}

namespace {

QString typeFilter(const QString& groupLabel, const QStringList& extensions) {
    QStringList patterns;
    // "png" and "jpg" under the label "A" become "A (*.png *.jpg)", the form QFileDialog parses.
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
    return QStringLiteral("%1 (%2)").arg(groupLabel, patterns.join(QLatin1Char(' ')));
}

}  // namespace

QCoro::Task<std::optional<QString>> SystemComposerFilePicker::pickImage(QWidget* parent) {
    // The qualified name bypasses virtual dispatch, so a subclass that overrides pickFile() does
    // not change what pickImage() does. It also rules out a loop with the base pickFile(), which
    // calls pickImage().
    co_return co_await SystemComposerFilePicker::pickFile(parent, QStringLiteral("图片"),
                                                          composerImageExtensions());
}

// The label and list are taken by value so that the coroutine owns its copies and does not depend
// on the caller's temporaries.
QCoro::Task<std::optional<QString>> SystemComposerFilePicker::pickFile(QWidget* parent,
                                                                       QString groupLabel,
                                                                       QStringList extensions) {
    const QString filter = typeFilter(groupLabel, extensions);
    // This call blocks until the dialog closes, with no suspension here, and returns an empty
    // string on cancel.
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

QCoro::Task<QStringList> SystemComposerFilePicker::pickFiles(QWidget* parent) {
    QStringList chosen = QFileDialog::getOpenFileNames(parent);
    // Paths are rewritten in place; a cancelled dialog gives an empty list, which passes through
    // unchanged.
    for (QString& path : chosen) path = QDir::toNativeSeparators(QDir::cleanPath(path));
    co_return chosen;
}

QCoro::Task<QStringList> SystemComposerFilePicker::pickFilesOf(QWidget* parent, QString groupLabel,
                                                               QStringList extensions) {
    QStringList chosen = QFileDialog::getOpenFileNames(parent, QString(), QString(),
                                                       typeFilter(groupLabel, extensions));
    for (QString& path : chosen) path = QDir::toNativeSeparators(QDir::cleanPath(path));
    co_return chosen;
}

std::shared_ptr<ComposerFilePicker> defaultComposerFilePicker() {
    // Callers share this one instance, which has no data members of its own; the static pointer
    // keeps it alive after they drop theirs.
    static const std::shared_ptr<ComposerFilePicker> picker =
        std::make_shared<SystemComposerFilePicker>();
    return picker;
}

}  // namespace vorlane
