#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vorlane {

class FileDownloadService;

// Downloads the job's media into the Downloads folder and opens it ("generated_coffee.png" for
// the demonstration picture), with its messages in the window's bar while `context` exists.
// Never fails.
QCoro::Task<> downloadGenerationMedia(QWidget* context, std::optional<QString> mediaAsset,
                                      FileDownloadService* downloads,
                                      std::optional<QString> mediaUrl);

}  // namespace vorlane
