/*
 * Paints one icon, either a character of the icon font or a tinted asset image, centred over an
 * optional filled shape. The setters store what to show and request a repaint; paintEvent()
 * resolves the colours, then draws the asset if one is set and the character otherwise. The static
 * paint() does the character drawing for both the widget and icon().
 */
#include "ui/kit/KitGlyph.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace vorlane {

KitGlyph::KitGlyph(QChar glyph, int size, KitColor color, QWidget* parent)
    : Themed<QWidget>(parent), m_glyph(glyph), m_size(size), m_color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncSize();
}

KitGlyph* KitGlyph::asset(const QString& asset, int size, KitColor color, QWidget* parent) {
    auto* glyph = new KitGlyph(QChar(), size, color, parent);
    glyph->m_asset = asset;
    return glyph;
}

void KitGlyph::setGlyph(QChar glyph) {
    // An equal glyph still has work to do while an asset is set: the asset wins in paintEvent(),
    // so it must be cleared for the glyph to show.
    if (glyph == m_glyph && m_asset.isEmpty()) return;
    m_glyph = glyph;
    m_asset.clear();
    update();
}

void KitGlyph::setAsset(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    // The cache test in paintEvent() compares colour and pixel ratio but not the path, so the old
    // picture has to be dropped here.
    m_assetImage = QImage();
    update();
}

void KitGlyph::setColor(KitColor color) {
    m_color = color;
    update();
}

QColor KitGlyph::color() const {
    const QColor c = m_color.resolve(this);
    return isEnabled() ? c : faded(c, tokens::disabledOpacity);
}

void KitGlyph::setBackground(KitColor fill, int box, qreal radius) {
    m_fill = fill;
    m_box = std::max(box, m_size);
    m_radius = radius;
    syncSize();
    update();
}

void KitGlyph::clearBackground() {
    m_fill = KitColor();
    // With no box, sizeHint() falls back to the glyph: a 20 px glyph on a 36 px box shrinks the
    // widget from 36 to 20.
    m_box = 0;
    syncSize();
    update();
}

QColor KitGlyph::backgroundColor() const { return m_fill.resolve(this); }

QSize KitGlyph::sizeHint() const {
    const int side = std::max(m_box, m_size);
    return {side, side};
}

void KitGlyph::syncSize() { setFixedSize(sizeHint()); }

void KitGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF r = QRectF(rect());
    if (!m_fill.isNone()) {
        QPainterPath shape;
        if (m_radius < 0)
            shape.addEllipse(r);
        else
            shape.addRoundedRect(r, m_radius, m_radius);
        painter.fillPath(shape, m_fill.resolve(this));
    }
    const QColor tint = color();
    // Floating-point centring keeps half pixels: a 20 px glyph in a 33 px widget starts at 16.5 -
    // 10 = 6.5.
    const QRectF box(r.center() - QPointF(m_size / 2.0, m_size / 2.0), QSizeF(m_size, m_size));
    if (!m_asset.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // The rendered image is kept between paints and made again when the tint changes, as on
        // disabling, or when the widget meets another pixel ratio.
        if (m_assetImage.isNull() || m_assetColor != tint.rgba() ||
            !qFuzzyCompare(m_assetImage.devicePixelRatio(), ratio)) {
            m_assetImage = AssetIcon::render(m_asset, box.size(), tint, ratio);
            m_assetColor = tint.rgba();
        }
        painter.drawImage(box, m_assetImage);
        return;
    }
    if (!m_glyph.isNull()) paint(painter, box, m_glyph, tint);
}

void KitGlyph::paint(QPainter& painter, const QRectF& box, QChar glyph, const QColor& color) {
    const QString family = AppAssets::loadIconFont();
    if (family.isEmpty()) return;
    QFont font(family);
    font.setPixelSize(int(box.height()));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(glyph));
}

QIcon KitGlyph::icon(QChar glyph, int size, const QColor& color, qreal ratio) {
    // The pixmap is sized in device pixels but painted in logical ones: size 16 at ratio 2 gives
    // 32 x 32 pixels, addressed as 0 to 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size, size), glyph, color);
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace vorlane
