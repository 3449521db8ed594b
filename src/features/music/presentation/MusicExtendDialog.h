#pragma once

#include "core/network/dto/MusicTrackDto.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vorlane {

// What the extension dialog gives back.
struct MusicExtendRequest {
    bool defaultParamFlag = true;
    QString prompt;
    std::optional<qint64> continueAt;
    std::optional<QString> style;
    std::optional<QString> title;
    bool operator==(const MusicExtendRequest&) const = default;
};

// The request for the dialog's fields: the description trimmed; the start second read as a
// 64-bit number (absent when empty or out of range); title and style trimmed, only when the
// original parameters are not kept.
MusicExtendRequest musicExtendRequest(bool keepOriginal, const QString& startSecond,
                                      const QString& description, const QString& title,
                                      const QString& style);

// "延长音乐" ("music-extend-dialog", 440 wide, scrolling when the window is short): the check box
// "沿用原曲参数" ("music-extend-keep", ticked at first), the start second ("music-extend-start",
// digits only, typed or pasted), the description ("music-extend-prompt", up to 3 lines) and,
// while the box is clear, the title ("music-extend-title", the track's title at first) and the
// style ("music-extend-style"); "取消" ("music-extend-cancel") and "开始延长"
// ("music-extend-confirm"). Cancel, Escape or a tap outside give none.
QCoro::Task<std::optional<MusicExtendRequest>> showMusicExtendDialog(QWidget* context,
                                                                     MusicTrackDto track);

}  // namespace vorlane
