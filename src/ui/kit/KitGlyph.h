#pragma once

#include "ui/kit/KitColor.h"
#include "ui/theme/Themed.h"

#include <QChar>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

namespace vorlane {

// One glyph of the icon font (Lucide), or one asset icon drawn in a single colour, at `size` px
// in a palette role or a fixed colour (faded while disabled), optionally on a round or rounded
// background of its own box size. Mouse presses pass through it to the widget under it unless
// the caller clears Qt::WA_TransparentForMouseEvents.
class KitGlyph : public Themed<QWidget> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    KitGlyph(QChar glyph, int size, KitColor color = &AppPalette::textPrimary,
             QWidget* parent = nullptr);
    // An asset icon ("assets/images/original/ic_folder.png") tinted like a glyph.
    static KitGlyph* asset(const QString& asset, int size, KitColor color = &AppPalette::accent,
                           QWidget* parent = nullptr);

    QChar glyph() const { return m_glyph; }
    void setGlyph(QChar glyph);
    const QString& assetPath() const { return m_asset; }
    void setAsset(const QString& asset);
    int glyphSize() const { return m_size; }

    void setColor(KitColor color);
    void setRole(Role role) { setColor(role); }
    void setFixedColor(const QColor& color) { setColor(color); }
    // The colour in effect.
    QColor color() const;

    // A background of `fill` behind the glyph, `box` px square (at least the glyph), with
    // `radius` corners (negative: a circle). The widget becomes the box.
    void setBackground(KitColor fill, int box, qreal radius = -1);
    void clearBackground();
    QColor backgroundColor() const;

    QSize sizeHint() const override;

    // Paints `glyph` of the icon font at the size of `box`, centred in it (nothing when the font
    // is missing): for a control that draws its glyphs itself.
    static void paint(QPainter& painter, const QRectF& box, QChar glyph, const QColor& color);
    // `glyph` as an icon of `size` px drawn at `ratio` (for a button's or a menu row's icon).
    static QIcon icon(QChar glyph, int size, const QColor& color, qreal ratio = 2);

    // Lucide glyphs the program uses.
    static constexpr QChar alertCircle{0xE077};
    static constexpr QChar checkCircle{0xE07C};
    static constexpr QChar wrench{0xE1B1};
    static constexpr QChar link{0xE102};
    static constexpr QChar brain{0xE3C6};
    static constexpr QChar memory{0xE445};
    static constexpr QChar chevronDown{0xE06D};
    static constexpr QChar chevronRight{0xE06F};
    static constexpr QChar close{0xE1B2};
    static constexpr QChar user{0xE19F};
    static constexpr QChar search{0xE151};
    static constexpr QChar eye{0xE0BA};
    static constexpr QChar cloudOff{0xE08D};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncSize();

    QChar m_glyph;
    QString m_asset;
    int m_size;
    KitColor m_color;
    KitColor m_fill;
    int m_box = 0;
    qreal m_radius = -1;
    QImage m_assetImage;
    QRgb m_assetColor = 0;
};

}  // namespace vorlane
