#include "ui/kit/KitTextField.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

// QLineEdit keeps 2 px between its text margins and the text.
constexpr int kLineEditMargin = 2;

}  // namespace

KitTextField::KitTextField(const QString& hint, bool obscure, QWidget* parent)
    : QLineEdit(parent), m_radius(tokens::radius::field), m_interaction(new KitInteraction(this)) {
    // The readable bullet comes from the kit's style; the application may already use it.
    KitStyle::ensureOn(this);
    setFrame(false);
    setFixedHeight(tokens::size::controlHeight);
    setFont(tokens::font(tokens::type::field));
    const int inner = tokens::space::l - kLineEditMargin;
    setTextMargins(inner, 0, inner, 0);
    setPlaceholderText(hint);
    if (obscure) {
        setEchoMode(QLineEdit::Password);
        // The CJK fonts draw the bullet as a small dot on a full-width pitch; take it from a
        // Latin font where there is one (the hint's Chinese still comes from the fallbacks).
        QFont f = font();
        f.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + AppTheme::fontFamilies());
        setFont(f);
    }
    // The field is its own focus ring: no overlay over the typed text.
    m_interaction->setShowsFocus(false);
    syncColors();
    connect(&AppThemeState::instance(), &AppThemeState::changed, this, &KitTextField::syncColors);
}

void KitTextField::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

QColor KitTextField::fillColor() const { return AppPalette::of(this).surfaceMuted; }

QColor KitTextField::borderColor() const {
    const AppPalette& p = AppPalette::of(this);
    return hasFocus() && isEnabled() ? p.borderStrong : p.border;
}

QSize KitTextField::sizeHint() const {
    return {QLineEdit::sizeHint().width(), tokens::size::controlHeight};
}

void KitTextField::syncColors() {
    // The line edit draws the text, hint and selection from its palette; the fill is painted
    // here.
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textPrimary, p.textMuted, faded(p.textMuted, 0.6));
}

void KitTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void KitTextField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, m_radius, m_radius);
        QColor fill = fillColor();
        if (!isEnabled()) fill = faded(fill, tokens::disabledOpacity);
        painter.fillPath(shape, fill);
        m_interaction->paint(painter, shape);
        QPainterPath ring;
        ring.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
        painter.strokePath(ring, QPen(borderColor(), 1));
    }
    QLineEdit::paintEvent(event);
}

}  // namespace vorlane
