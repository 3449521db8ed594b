#include "features/chat/presentation/composer/ComposerIcon.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/widgets/AssetIcon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

ComposerIcon::ComposerIcon(QString asset, const QString& tooltip, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent), m_asset(std::move(asset)), m_interaction(new KitInteraction(this)) {
    setFixedSize(areaSize, areaSize);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setOnTap(std::move(onTap));
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void ComposerIcon::setOnTap(std::function<void()> onTap) {
    const bool had = isInteractive();
    m_onTap = std::move(onTap);
    if (had == isInteractive()) return;
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(isInteractive() ? Qt::TabFocus : Qt::NoFocus);
    if (!isInteractive()) {
        m_pressed = false;
        if (hasFocus()) clearFocus();
    }
    update();
}

void ComposerIcon::activate() {
    if (!m_onTap) return;
    // The action may replace this button's action; run a copy.
    const std::function<void()> action = m_onTap;
    action();
}

void ComposerIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isInteractive()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        m_interaction->paint(painter, shape);
    }
    const QColor tint = AppPalette::of(this).accent;
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheColor != tint.rgba() ||
        !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        m_cache = AssetIcon::render(m_asset, QSizeF(iconSize, iconSize), tint, ratio);
        m_cacheColor = tint.rgba();
    }
    const qreal inset = (areaSize - iconSize) / 2.0;
    painter.drawImage(QPointF(inset, inset), m_cache);
}

void ComposerIcon::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isInteractive()) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void ComposerIcon::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap) activate();
}

void ComposerIcon::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat()) activate();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace vorlane
