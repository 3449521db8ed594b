/*
 * Gives names to single code points from Unicode's private use area, which show as icons only in a
 * font that maps them; text drawn with another font would have no standard shape for them. Each
 * fits one UTF-16 unit, so one QChar holds it.
 */
#pragma once

#include <QChar>

namespace vorlane::generationglyph {

// Lucide glyphs of the studio pages.
constexpr QChar play{0xE13C};
constexpr QChar pause{0xE12E};
constexpr QChar maximize{0xE112};
constexpr QChar minimize{0xE11A};
constexpr QChar volume{0xE1AB};
constexpr QChar upload{0xE19E};
constexpr QChar image{0xE0F6};
constexpr QChar imageOff{0xE1C0};
constexpr QChar video{0xE1A5};
constexpr QChar camera{0xE064};
constexpr QChar circlePlay{0xE080};
constexpr QChar trash{0xE18D};
constexpr QChar close{0xE1B2};
constexpr QChar tune{0xE29A};
constexpr QChar sparkles{0xE412};
constexpr QChar help{0xE082};
constexpr QChar plus{0xE13D};
constexpr QChar refresh{0xE145};
constexpr QChar timeline{0xE0E3};
constexpr QChar settings{0xE154};
constexpr QChar chevronDown{0xE06D};
constexpr QChar user{0xE19F};
constexpr QChar mountain{0xE231};
constexpr QChar alert{0xE193};

}  // namespace vorlane::generationglyph
