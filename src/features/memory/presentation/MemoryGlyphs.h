#pragma once

#include <QChar>
#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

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

// Draws `glyph` of the icon font centred in `box`, `size` px, in `color`.
void paintGlyph(QPainter& painter, const QRectF& box, QChar glyph, int size, const QColor& color);
// The glyph as an icon in one colour (for menu rows).
QIcon glyphIcon(QChar glyph, int size, const QColor& color, qreal dpr);

}  // namespace vorlane
