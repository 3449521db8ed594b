#pragma once

#include <QChar>

namespace vorlane {

// Lucide glyphs of the memory page.
namespace memoryglyph {
constexpr QChar arrowUp{0xE04A};
constexpr QChar arrowDown{0xE042};
constexpr QChar trash{0xE18D};
constexpr QChar circleAlert{0xE077};
constexpr QChar triangleAlert{0xE193};
constexpr QChar ellipsisVertical{0xE0B7};
constexpr QChar circleCheck{0xE07C};
constexpr QChar undo{0xE2A1};
constexpr QChar pencil{0xE1F9};
}  // namespace memoryglyph

}  // namespace vorlane
