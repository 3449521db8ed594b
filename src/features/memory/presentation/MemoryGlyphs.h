#pragma once

#include <QChar>
#include <QColor>
#include <QIcon>
#include <QPushButton>

#include <optional>

class QPainter;
class QRectF;

namespace vorlane {

class KitInteraction;

// Lucide glyphs of the memory page.
namespace memoryglyph {
constexpr QChar search{0xE151};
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

// A round button showing one glyph in a palette colour or a fixed one, with the kit's overlays.
class GlyphButton : public QPushButton {
    Q_OBJECT

public:
    GlyphButton(QChar glyph, int glyphSize, int buttonSize, QWidget* parent = nullptr);

    QChar glyph() const { return m_glyph; }
    void setGlyph(QChar glyph);
    void setFixedColor(std::optional<QColor> color);
    QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar m_glyph;
    int m_glyphSize;
    std::optional<QColor> m_fixed;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
