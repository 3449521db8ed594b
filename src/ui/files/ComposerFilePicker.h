#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vorlane {

// The extensions the image picker offers and that make a picked file a picture.
QStringList composerImageExtensions();

// The last segment of a picked path, split at "/" and at "\".
QString pickedFileName(const QString& path);

// Whether a picked file counts as a picture: the text after the last "." of its name (the whole
// name when it has no dot), lower-cased, is one of the image extensions.
bool isImageName(const QString& path);

// The open-file dialogs of the composer. SystemComposerFilePicker is the program's form; tests
// answer with a fake.
class ComposerFilePicker {
public:
    virtual ~ComposerFilePicker() = default;

    // One file of the picture types ("图片"); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) = 0;
    // Any number of files of any type; empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QWidget* parent) = 0;
    // Any number of files of the types `extensions` (without dots), offered as one group named
    // `groupLabel`; empty when cancelled. By default the picker of any type.
    virtual QCoro::Task<QStringList> pickFilesOf(QWidget* parent, QString groupLabel,
                                                 QStringList extensions);
    // One file of the types `extensions` (without dots), offered as one group named
    // `groupLabel`; none when cancelled. By default the image picker.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString groupLabel,
                                                         QStringList extensions);
    // The whole content of a picked file; none when it cannot be read.
    virtual std::optional<QByteArray> readFile(const QString& path);
};

// The native QFileDialog.
class SystemComposerFilePicker : public ComposerFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override;
    QCoro::Task<QStringList> pickFiles(QWidget* parent) override;
    QCoro::Task<QStringList> pickFilesOf(QWidget* parent, QString groupLabel,
                                         QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString groupLabel,
                                                 QStringList extensions) override;
};

std::shared_ptr<ComposerFilePicker> defaultComposerFilePicker();

}  // namespace vorlane
