#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vorlane {

// The name of the sound server's default input (PulseAudio, or PipeWire through its PulseAudio
// interface), as the user chose it; empty when no server answers within `limit` (half a second,
// timed by the current TimerSource). Qt 6.4 marks no input as the default, so
// QMediaDevices::defaultAudioInput() is merely the first one the server lists.
//
// Asked without blocking: the exchange with the server runs on the event loop, which goes on
// painting and handling input meanwhile.
QCoro::Task<QByteArray> soundServerDefaultInput(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

}  // namespace vorlane
