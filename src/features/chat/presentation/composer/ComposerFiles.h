#pragma once

#include "features/chat/domain/ChatAttachment.h"
#include "ui/files/ComposerFilePicker.h"

#include <QByteArray>
#include <QString>

namespace vorlane {

// A picked file as a pending attachment with the local id "local-<µs since epoch>-<seed>".
ChatAttachment pickedAttachment(const QString& path, QByteArray bytes, int seed);

}  // namespace vorlane
