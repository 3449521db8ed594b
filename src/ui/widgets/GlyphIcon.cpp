/*
 * Paints one icon font character centred in a fixed square. The colour is looked up at each paint,
 * from the palette or a fixed override, so a theme change needs no more than a repaint.
 */
#include "ui/widgets/GlyphIcon.h"

#include "ui/assets/AppAssets.h"
#include "ui/theme/AppThemeState.h"

#include <QPainter>

namespace vorlane {

GlyphIcon::GlyphIcon(QChar glyph, int size, Role role, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_role(role) {
    setFixedSize(size, size);
    // Presses go through to the widget beneath, so an icon on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&AppThemeState::instance(), &AppThemeState::changed, this,
            qOverload<>(&QWidget::update));
}

void GlyphIcon::setGlyph(QChar glyph) {
    if (glyph == m_glyph) return;
    m_glyph = glyph;
    update();
}

void GlyphIcon::setRole(Role role) {
    m_role = role;
    // A fixed color would win over the role in color(), so it is dropped and the later of the two
    // setters decides.
    m_fixed.reset();
    update();
}

void GlyphIcon::setFixedColor(const QColor& color) {
    m_fixed = color;
    update();
}

QColor GlyphIcon::color() const { return m_fixed.value_or(AppPalette::of(this).*m_role); }

void GlyphIcon::paintEvent(QPaintEvent*) {
    const QString family = AppAssets::loadIconFont();
    if (family.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(family);
    font.setPixelSize(m_size);
    p.setFont(font);
    p.setPen(color());
    p.drawText(rect(), Qt::AlignCenter, QString(m_glyph));
}

}  // namespace vorlane
