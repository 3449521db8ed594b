#pragma once

#include <QByteArray>

namespace vorlane {

// The name of the sound server's default input (PulseAudio, or PipeWire through its PulseAudio
// interface), as the user chose it; empty when no server answers within half a second. Qt 6.4
// marks no input as the default, so QMediaDevices::defaultAudioInput() is merely the first one
// the server lists.
QByteArray soundServerDefaultInput();

}  // namespace vorlane
