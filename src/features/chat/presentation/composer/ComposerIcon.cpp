/*
 * Paints a tinted asset as a tool button and runs its action on a click, keeping it pressable only
 * while it has one.
 */
#include "features/chat/presentation/composer/ComposerIcon.h"

#include "core/text/Text.h"
#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

ComposerIcon::ComposerIcon(QString asset, const QString& tooltip, std::function<void()> onTap,
                           QWidget* parent)
    : KitPressable(parent), m_asset(std::move(asset)) {
    setFixedSize(areaSize, areaSize);
    setRadius(cornerRadius);
    setToolTip(text::toolTip(tooltip));
    setAccessibleName(tooltip);
    // A known starting state: setOnTap compares against it and switches the button on if there is
    // an action.
    setPressable(false);
    setOnTap(std::move(onTap));
    connect(this, &QAbstractButton::clicked, this, &ComposerIcon::activate);
}

void ComposerIcon::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    // isPressable still tells the old state and isInteractive the new one, so swapping one action
    // for another stops here.
    if (isPressable() == isInteractive()) return;
    setPressable(isInteractive());
    if (!isInteractive() && hasFocus()) clearFocus();
}

void ComposerIcon::activate() {
    if (!m_onTap) return;
    // The action may replace this button's action; run a copy.
    const std::function<void()> action = m_onTap;
    action();
}

void ComposerIcon::paintContent(QPainter& painter, const KitControlState&) {
    const QColor tint = AppPalette::of(this).accent;
    const qreal ratio = devicePixelRatioF();
    // Rendered again only when the accent colour or the screen's pixel ratio has changed.
    if (m_cache.isNull() || m_cacheColor != tint.rgba() ||
        !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        m_cache = AssetIcon::render(m_asset, QSizeF(iconSize, iconSize), tint, ratio);
        m_cacheColor = tint.rgba();
    }
    const qreal inset = (areaSize - iconSize) / 2.0;
    painter.drawImage(QPointF(inset, inset), m_cache);
}

}  // namespace vorlane
