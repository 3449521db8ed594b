#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlane {

// What the file download service needs of the desktop: the user's Downloads folder, a folder for
// its preview cache, opening a file or folder with the system's default program, and the save
// dialog. SystemFilePlatform is the program's form; tests record calls with a fake.
class FilePlatform {
public:
    virtual ~FilePlatform() = default;

    // The user's Downloads folder, none when the platform has none.
    virtual std::optional<QString> downloadsDirectory() = 0;
    // The folder under which the preview cache lives. The service keeps its cache in a folder of
    // its own there, private to the user.
    virtual QString temporaryDirectory() = 0;
    // Opens a local file or folder with its default program; true when the launch succeeded.
    virtual bool openWithSystem(const QString& path) = 0;
    // Asks the user where to save a file, suggesting `suggestedName`; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) = 0;
};

}  // namespace vorlane
