/*
 * Draws one character of the icon font, either with a given painter or into a new icon.
 */
#include "features/memory/presentation/MemoryGlyphs.h"

#include "ui/assets/AppAssets.h"

#include <QPainter>
#include <QPixmap>

namespace vorlane {

void paintGlyph(QPainter& painter, const QRectF& box, QChar glyph, int size, const QColor& color) {
    const QString family = AppAssets::loadIconFont();
    // Without the font nothing is drawn, and glyphIcon() then returns a fully transparent icon.
    if (family.isEmpty()) return;
    QFont font(family);
    font.setPixelSize(size);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(glyph));
    painter.restore();
}

QIcon glyphIcon(QChar glyph, int size, const QColor& color, qreal dpr) {
    // A size of 20 at a ratio of 2 makes a pixmap of 40 by 40 pixels, still painted in 20 by 20
    // coordinates.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, size, size), glyph, size, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace vorlane
