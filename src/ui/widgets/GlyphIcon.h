#pragma once

#include "ui/theme/AppPalette.h"

#include <QChar>
#include <QColor>
#include <QWidget>

#include <optional>

namespace vorlane {

// One glyph of the icon font, square, in a palette colour (or a fixed one).
class GlyphIcon : public QWidget {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    GlyphIcon(QChar glyph, int size, Role role, QWidget* parent = nullptr);

    QChar glyph() const { return m_glyph; }
    void setGlyph(QChar glyph);
    void setRole(Role role);
    void setFixedColor(const QColor& color);
    QColor color() const;

    QSize sizeHint() const override { return {m_size, m_size}; }

    // Lucide glyphs the message view uses.
    static constexpr QChar alertCircle{0xE077};
    static constexpr QChar checkCircle{0xE07C};
    static constexpr QChar wrench{0xE1B1};
    static constexpr QChar link{0xE102};
    static constexpr QChar brain{0xE3C6};
    static constexpr QChar memory{0xE445};
    static constexpr QChar chevronDown{0xE06D};
    static constexpr QChar chevronRight{0xE06F};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar m_glyph;
    int m_size;
    Role m_role;
    std::optional<QColor> m_fixed;
};

}  // namespace vorlane
