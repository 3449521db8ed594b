/*
 * Paints a tinted icon centred in a fixed square button, on top of the press behaviour inherited
 * from KitPressable. The setters skip equal values and otherwise request a repaint, and
 * paintContent() works out the tint and draws.
 */
#include "ui/kit/KitIconButton.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

KitIconButton::KitIconButton(const QString& asset, int iconSize, int buttonSize, QWidget* parent)
    : KitPressable(parent), m_asset(asset), m_iconSize(iconSize), m_buttonSize(buttonSize) {
    setRadius(-1);
    setFixedSize(buttonSize, buttonSize);
}

KitIconButton* KitIconButton::glyph(QChar glyph, int iconSize, int buttonSize, QWidget* parent) {
    // The empty asset path is what makes paintContent() take its glyph branch.
    auto* button = new KitIconButton(QString(), iconSize, buttonSize, parent);
    button->m_glyph = glyph;
    return button;
}

void KitIconButton::setColor(KitColor color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void KitIconButton::setGlyph(QChar glyph) {
    if (glyph == m_glyph) return;
    m_glyph = glyph;
    update();
}

void KitIconButton::setAsset(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    update();
}

QColor KitIconButton::tint() const {
    const QColor c = m_color.resolve(this);
    return isEnabled() ? c : faded(c, tokens::disabledOpacity);
}

QSize KitIconButton::sizeHint() const { return {m_buttonSize, m_buttonSize}; }

void KitIconButton::paintContent(QPainter& painter, const KitControlState&) {
    // With the default sizes, a 20 px icon in a 36 px button, the box starts at 18 - 10 = 8 on
    // both axes.
    const QRectF box(QRectF(rect()).center() - QPointF(m_iconSize / 2.0, m_iconSize / 2.0),
                     QSizeF(m_iconSize, m_iconSize));
    // An asset takes precedence, so a glyph shows only while the asset path is empty.
    if (!m_asset.isEmpty()) {
        const QImage image = AssetIcon::render(m_asset, box.size(), tint(), devicePixelRatioF());
        painter.drawImage(box, image);
    } else if (!m_glyph.isNull()) {
        const QString family = AppAssets::loadIconFont();
        // Without the icon font the button keeps its size and draws no glyph.
        if (family.isEmpty()) return;
        QFont font(family);
        font.setPixelSize(m_iconSize);
        painter.setFont(font);
        painter.setPen(tint());
        painter.drawText(box, Qt::AlignCenter, QString(m_glyph));
    }
}

}  // namespace vorlane
