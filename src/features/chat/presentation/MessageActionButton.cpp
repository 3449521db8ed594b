#include "features/chat/presentation/MessageActionButton.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlane {

MessageActionButton::MessageActionButton(QWidget* parent)
    : QAbstractButton(parent), m_interaction(new KitInteraction(this)) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the callback may replace the actions (and with them this one).
        if (auto onTap = m_onTap) onTap();
    });
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void MessageActionButton::setIcon(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    update();
}

void MessageActionButton::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    const bool active = bool(m_onTap);
    setEnabled(active);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize MessageActionButton::sizeHint() const {
    return {iconSize + 2 * margin, iconSize + 2 * margin};
}

void MessageActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    m_interaction->paint(painter, shape);
    const QRectF box(margin, margin, iconSize, iconSize);
    painter.drawImage(box, AssetIcon::render(m_asset, box.size(), AppPalette::of(this).iconMuted,
                                             devicePixelRatioF()));
}

}  // namespace vorlane
