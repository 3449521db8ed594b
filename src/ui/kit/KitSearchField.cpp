/*
 * Adds an icon at the start of the text field and keeps the text clear of it. The setters that
 * change the layout go through placeText(), which turns inset, icon size and gap into the field's
 * padding, while paintInside() draws the icon at iconRect() from the same numbers. An asset is
 * rendered once into a cached image; without an asset a font glyph is drawn directly.
 */
#include "ui/kit/KitSearchField.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

KitSearchField::KitSearchField(const QString& hint, QWidget* parent)
    : KitTextField(Variant::ringed, hint, false, parent) {
    setFieldHeight(defaultHeight);
    setRadius(defaultRadius);
    setFill(&AppPalette::surface);
    setBorder(&AppPalette::border, &AppPalette::borderStrong);
    setAccessibleName(hint);
    placeText();
}

void KitSearchField::setIconAsset(const QString& asset) {
    m_asset = asset;
    m_iconCache = QImage();
    update();
}

void KitSearchField::setIconSize(int size) {
    m_iconSize = size;
    m_iconCache = QImage();
    placeText();
}

void KitSearchField::setIconRole(Role role) {
    m_iconRole = role;
    update();
}

void KitSearchField::setIconInset(int inset) {
    m_iconInset = inset;
    placeText();
}

void KitSearchField::setEndPadding(int padding) {
    m_endPadding = padding;
    placeText();
}

void KitSearchField::placeText() {
    // With the defaults the text starts at 14 + 18 + 8 = 40 px.
    setPadding(m_iconInset + m_iconSize + iconGap, m_endPadding);
    update();
}

QRectF KitSearchField::iconRect() const {
    return {qreal(m_iconInset), (height() - m_iconSize) / 2.0, qreal(m_iconSize),
            qreal(m_iconSize)};
}

QColor KitSearchField::iconColor() const {
    const QColor c = AppPalette::of(this).*m_iconRole;
    // The faded colour differs from the enabled one, so toggling the enabled state also renews the
    // cached image in paintInside().
    return isEnabled() ? c : faded(c, tokens::disabledOpacity);
}

void KitSearchField::paintInside(QPainter& painter) {
    const QRectF box = iconRect();
    const QColor color = iconColor();
    if (!m_asset.isEmpty()) {
        // Colour and pixel ratio are checked at paint time, so a theme change or a move to another
        // screen needs no call here. Asset and size are not compared: their setters must clear the
        // cache.
        const qreal ratio = devicePixelRatioF();
        if (m_iconCache.isNull() || m_iconCacheColor != color.rgba() ||
            m_iconCache.devicePixelRatio() != ratio) {
            m_iconCache = AssetIcon::render(m_asset, box.size(), color, ratio);
            m_iconCacheColor = color.rgba();
        }
        painter.drawImage(box, m_iconCache);
        return;
    }
    const QString family = AppAssets::loadIconFont();
    if (family.isEmpty()) return;
    QFont font(family);
    font.setPixelSize(m_iconSize);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(searchGlyph));
    painter.restore();
}

}  // namespace vorlane
