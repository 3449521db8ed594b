#include "features/chat/presentation/MessageChip.h"

#include "core/text/Text.h"
#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/GlyphIcon.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlane {

namespace {
struct Metrics {
    int height;
    int padding;
    int iconSize;  // 0: no icon
    int iconGap;
    int textSize;
    qreal radius;
    int maxWidth;
};

Metrics metricsOf(MessageChip::Style style) {
    if (style == MessageChip::Style::source) return {30, 12, 16, 6, 12, 15, 320};
    return {34, 14, 0, 0, 13, 8, 560};
}
}  // namespace

MessageChip::MessageChip(Style style, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_interaction(new KitInteraction(this)) {
    const Metrics m = metricsOf(style);
    setFont(tokens::font(m.textSize));
    setFixedHeight(m.height);
    setMaximumWidth(m.maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void MessageChip::setLabel(const QString& label) {
    if (label == m_label && !text().isEmpty()) return;
    m_label = label;
    QString mnemonicFree = label;
    mnemonicFree.replace(u'&', QStringLiteral("&&"));
    setText(mnemonicFree);
    setAccessibleName(label);
    setToolTip(text::toolTip(label));
    updateGeometry();
    update();
}

QSize MessageChip::sizeHint() const {
    const Metrics m = metricsOf(m_style);
    const int icon = m.iconSize > 0 ? m.iconSize + m.iconGap : 0;
    const int w = 2 * m.padding + icon + QFontMetrics(font()).horizontalAdvance(m_label);
    return {std::min(w, m.maxWidth), m.height};
}

QSize MessageChip::minimumSizeHint() const {
    const Metrics m = metricsOf(m_style);
    return {std::min(sizeHint().width(), 2 * m.padding + m.iconSize + 40), m.height};
}

QRectF MessageChip::textRect() const {
    const Metrics m = metricsOf(m_style);
    const int left = m.padding + (m.iconSize > 0 ? m.iconSize + m.iconGap : 0);
    return QRectF(left, 0, width() - left - m.padding, height());
}

void MessageChip::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MessageChip::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    const Metrics m = metricsOf(m_style);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, m.radius, m.radius);
    if (m_style == Style::source) painter.fillPath(shape, p.surfaceMuted);
    QPainterPath border;
    border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m.radius - 0.5, m.radius - 0.5);
    painter.strokePath(border, QPen(m_style == Style::source ? p.divider : p.border, 1));
    m_interaction->paint(painter, shape);

    if (m.iconSize > 0) {
        const QString family = AppAssets::loadIconFont();
        if (!family.isEmpty()) {
            QFont iconFont(family);
            iconFont.setPixelSize(m.iconSize);
            painter.setFont(iconFont);
            painter.setPen(p.textMuted);
            painter.drawText(
                QRectF(m.padding, (height() - m.iconSize) / 2.0, m.iconSize, m.iconSize),
                Qt::AlignCenter, QString(GlyphIcon::link));
        }
    }
    const QRectF box = textRect();
    painter.setFont(font());
    painter.setPen(m_style == Style::source ? p.textSecondary : p.textPrimary);
    const QString shown =
        QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, int(box.width()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace vorlane
