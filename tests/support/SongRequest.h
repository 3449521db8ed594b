#pragma once

#include "core/network/dto/MusicSongRequest.h"

#include <QString>

#include <utility>

namespace vorlane::test {

// A song request with only these set.
inline MusicSongRequest song(QString prompt, QString vocalGender = {}, bool customMode = false) {
    MusicSongRequest request;
    request.prompt = std::move(prompt);
    request.customMode = customMode;
    request.vocalGender = std::move(vocalGender);
    return request;
}

}  // namespace vorlane::test
