/*
 * Implements a small icon button whose behaviour comes from a replaceable callback. Setting the
 * callback also decides whether the button is enabled, and a click runs whichever callback is
 * current at that time. The icon is rendered from its asset name at paint time, so colour changes
 * need no stored image.
 */
#include "features/chat/presentation/MessageActionButton.h"

#include "ui/theme/AppPalette.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>

namespace vorlane {

MessageActionButton::MessageActionButton(QWidget* parent) : KitPressable(parent) {
    setRadius(cornerRadius);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the callback may replace the actions (and with them this one).
        if (auto onTap = m_onTap) onTap();
    });
}

void MessageActionButton::setIcon(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    update();
}

void MessageActionButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
}

QSize MessageActionButton::sizeHint() const {
    // The margin counts on both sides: 18 + 2 * 2 gives a 22 by 22 square, which the constructor
    // fixes as the widget's size.
    return {iconSize + 2 * margin, iconSize + 2 * margin};
}

void MessageActionButton::paintContent(QPainter& painter, const KitControlState&) {
    // An inert action keeps its colour.
    const QRectF box(margin, margin, iconSize, iconSize);
    painter.drawImage(box, AssetIcon::render(m_asset, box.size(), AppPalette::of(this).iconMuted,
                                             devicePixelRatioF()));
}

}  // namespace vorlane
