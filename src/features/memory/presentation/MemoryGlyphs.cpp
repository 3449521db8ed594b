#include "features/memory/presentation/MemoryGlyphs.h"

#include "ui/assets/AppAssets.h"
#include "ui/kit/KitInteraction.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorlane {

void paintGlyph(QPainter& painter, const QRectF& box, QChar glyph, int size, const QColor& color) {
    const QString family = AppAssets::loadIconFont();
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
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, size, size), glyph, size, color);
    painter.end();
    return QIcon(pixmap);
}

GlyphButton::GlyphButton(QChar glyph, int glyphSize, int buttonSize, QWidget* parent)
    : QPushButton(parent),
      m_glyph(glyph),
      m_glyphSize(glyphSize),
      m_interaction(new KitInteraction(this)) {
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(buttonSize, buttonSize);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void GlyphButton::setGlyph(QChar glyph) {
    if (glyph == m_glyph) return;
    m_glyph = glyph;
    update();
}

void GlyphButton::setFixedColor(std::optional<QColor> color) {
    m_fixed = color;
    update();
}

QColor GlyphButton::tint() const {
    const QColor c = m_fixed.value_or(AppPalette::of(this).iconMuted);
    return isEnabled() ? c : faded(c, tokens::disabledOpacity);
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    m_interaction->paint(painter, circle);
    paintGlyph(painter, QRectF(rect()), m_glyph, m_glyphSize, tint());
}

}  // namespace vorlane
