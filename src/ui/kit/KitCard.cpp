#include "ui/kit/KitCard.h"

#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

KitCard::KitCard(QWidget* parent) : QWidget(parent), m_radius(tokens::radius::card) {
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void KitCard::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void KitCard::setClickable(bool clickable) {
    if (clickable == isClickable()) return;
    if (clickable) {
        m_interaction = new KitInteraction(this);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    } else {
        delete m_interaction;
        m_interaction = nullptr;
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
    }
    update();
}

void KitCard::mouseReleaseEvent(QMouseEvent* event) {
    if (m_interaction && event->button() == Qt::LeftButton && rect().contains(event->pos()) &&
        isEnabled())
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void KitCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_interaction && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitCard::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    painter.fillPath(shape, p.surface);
    if (m_interaction) m_interaction->paint(painter, shape);
    QPainterPath border;
    border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
    painter.strokePath(border, QPen(p.border, 1));
}

}  // namespace vorlane
