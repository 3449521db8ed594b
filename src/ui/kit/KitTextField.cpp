/*
 * Paints the box of a single-line edit beneath its text, and can turn the field into one for
 * hidden text or into a picker pressed like a button. The look setters store palette roles and
 * measures; paintEvent() resolves them through fillColor(), borderColor() and borderWidth(), which
 * take the focus and enabled state into account. The base line edit then draws the text from the
 * palette given by syncColors(). The font size is settled in syncHiddenSize(), since it depends on
 * the hidden character and on whether there is text.
 */
#include "ui/kit/KitTextField.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitPressable.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/DesignTokens.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace vorlane {

namespace {

// QLineEdit keeps 2 px between its text margins and the text.
constexpr int kLineEditMargin = 2;

// The kit's style with another character for hidden text.
class HiddenCharacterStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the KitStyle it wraps.
    explicit HiddenCharacterStyle(char16_t character)
        : QProxyStyle(new KitStyle), m_character(character) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return m_character;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    char16_t m_character;
};

// Fields with the same hidden character share one style. A widget does not own the style set on
// it, so the application object does; the QPointer turns null when the style is deleted, and the
// next call makes a new one.
QStyle* hiddenCharacterStyle(char16_t character) {
    static QHash<char16_t, QPointer<QStyle>> styles;
    QPointer<QStyle>& style = styles[character];
    if (!style) {
        style = new HiddenCharacterStyle(character);
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

KitTextField::KitTextField(const QString& hint, bool obscure, QWidget* parent)
    : KitTextField(Variant::ringed, hint, obscure, parent) {}

KitTextField::KitTextField(Variant variant, const QString& hint, bool obscure, QWidget* parent)
    : Themed<QLineEdit>(parent),
      m_variant(variant),
      m_obscure(obscure),
      m_radius(tokens::radius::field),
      m_height(variant == Variant::ringed ? tokens::size::controlHeight
                                          : tokens::size::compactHeight),
      m_showsOverlays(variant == Variant::ringed),
      m_interaction(new KitInteraction(this)) {
    // The readable bullet comes from the kit's style; the application may already use it.
    KitStyle::ensureOn(this);
    setFrame(false);
    setFixedHeight(m_height);
    // A bare field asks for just the line edit's own 2 px, which leaves its text margins at zero.
    setPadding(variant == Variant::ringed ? tokens::space::l : kLineEditMargin);
    setPlaceholderText(hint);
    if (obscure) {
        setEchoMode(QLineEdit::Password);
        setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
        setDragEnabled(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        // The size differs between empty and filled hidden text, so every change of the text has
        // to be checked.
        connect(this, &QLineEdit::textChanged, this, &KitTextField::syncHiddenSize);
    }
    setTextSize(tokens::type::field);
    // The field is its own focus ring: no overlay over the typed text.
    m_interaction->setShowsFocus(false);
    syncColors();
}

void KitTextField::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void KitTextField::setFill(Role role, double opacity) {
    m_fill = role;
    m_fillOpacity = opacity;
    update();
}

void KitTextField::setBorder(Role rest, Role focused) {
    m_border = rest;
    m_focusBorder = focused;
    // A fixed focus colour wins over the role in borderColor(), so one set earlier must go for the
    // new role to show.
    m_fixedFocusBorder.reset();
    update();
}

void KitTextField::setFocusBorder(const QColor& color, qreal width) {
    m_fixedFocusBorder = color;
    m_focusWidth = width;
    update();
}

void KitTextField::setTextRole(Role role) {
    m_text = role;
    syncColors();
}

void KitTextField::setPadding(int left, int right) {
    // The line edit adds its own 2 px to the margins: a padding of 16 becomes a margin of 14, and
    // a padding of 0 is raised to 2 with a margin of 0.
    m_leftPadding = std::max(left, kLineEditMargin);
    setTextMargins(m_leftPadding - kLineEditMargin, 0,
                   std::max(right, kLineEditMargin) - kLineEditMargin, 0);
}

void KitTextField::setFieldHeight(int height) {
    m_height = height;
    setFixedHeight(height);
    // sizeHint() returns m_height, so layouts have to ask again.
    updateGeometry();
}

void KitTextField::setTextSize(int pixels) {
    m_textSize = pixels;
    // Forgetting the applied size makes syncHiddenSize() set the font even when the number of
    // pixels is unchanged.
    m_appliedSize = 0;
    syncHiddenSize();
}

void KitTextField::syncHiddenSize() {
    // A hidden text in the small bullet takes a larger size than the hint shown without text.
    const bool small = m_obscure && m_hiddenCharacter == u'\u2022' && !text().isEmpty();
    // Integer arithmetic rounds down: a 13 px text gives 39 / 2 = 19 px.
    const int pixels = small ? m_textSize * 3 / 2 : m_textSize;
    // The font is set only when the size really changes, as on the first character typed or the
    // last one deleted, not on every key. A size of 0 means that none has been set yet.
    if (pixels <= 0 || pixels == m_appliedSize) return;
    m_appliedSize = pixels;
    QFont f = tokens::font(pixels);
    // The CJK fonts draw the bullet as a small dot on a full-width pitch; take it from a Latin
    // font where there is one (the hint's Chinese still comes from the fallbacks).
    if (m_obscure)
        f.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + AppTheme::fontFamilies());
    setFont(f);
}

// The character is stored before syncHiddenSize() reads it. Until this is called it is 0, and the
// hidden text keeps the plain text size.
void KitTextField::setHiddenCharacter(char16_t character) {
    m_hiddenCharacter = character;
    syncHiddenSize();
    if (character == KitStyle::passwordCharacter) {
        // Dropping the field's own style first removes a per-character one set earlier, so
        // ensureOn() starts from the style the field inherits.
        setStyle(nullptr);
        KitStyle::ensureOn(this);
    } else {
        setStyle(hiddenCharacterStyle(character));
    }
    update();
}

void KitTextField::setShowsOverlays(bool shows) {
    m_showsOverlays = shows;
    update();
}

// An invalid colour tells paintEvent() to skip the fill; a null role counts as no fill.
QColor KitTextField::fillColor() const {
    if (m_variant == Variant::bare || !m_fill) return {};
    return faded(AppPalette::of(this).*m_fill, m_fillOpacity);
}

// With the focus, the fixed colour comes first, then the focus role, then the rest role. A
// disabled field uses the rest role, and a null one gives an invalid colour, which paints no
// border.
QColor KitTextField::borderColor() const {
    if (m_variant == Variant::bare) return {};
    const AppPalette& p = AppPalette::of(this);
    if (hasFocus() && isEnabled()) {
        if (m_fixedFocusBorder) return *m_fixedFocusBorder;
        if (m_focusBorder) return p.*m_focusBorder;
    }
    return m_border ? p.*m_border : QColor();
}

// The focus width belongs to the fixed focus colour only; a border from a palette role is 1 px
// wide in every state.
qreal KitTextField::borderWidth() const {
    return hasFocus() && isEnabled() && m_fixedFocusBorder ? m_focusWidth : 1.0;
}

QColor KitTextField::textColor() const { return AppPalette::of(this).*m_text; }

QSize KitTextField::sizeHint() const { return {QLineEdit::sizeHint().width(), m_height}; }

void KitTextField::syncColors() {
    // The line edit draws the text, hint and selection from its palette; the box is painted
    // here.
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, textColor(), p.textMuted, faded(p.textMuted, 0.6));
}

void KitTextField::themeChanged() {
    syncColors();
    update();
}

void KitTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The fill fades and the focus border goes when the field is disabled.
    if (event->type() == QEvent::EnabledChange) update();
}

void KitTextField::setActivatable(bool activatable) {
    m_activatable = activatable;
    setReadOnly(activatable);
    if (activatable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KitTextField::keyPressEvent(QKeyEvent* event) {
    // Repeats of a held key are accepted too but emit nothing, so holding Enter activates the
    // field once.
    if (m_activatable && (event->key() == Qt::Key_Space || isActivationKey(event))) {
        event->accept();
        // Nothing of the field is touched after the signal: its handler may delete it.
        if (!event->isAutoRepeat()) Q_EMIT activated();
        return;
    }
    // Hidden text is neither copied nor cut (the line edit would still delete a cut selection).
    if (m_obscure && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KitTextField::mouseReleaseEvent(QMouseEvent* event) {
    // The press is judged before the base class handles the release, and the signal comes last
    // because its handler may delete the field. A release outside the field activates nothing.
    const bool tap = m_activatable && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    QLineEdit::mouseReleaseEvent(event);
    if (tap) Q_EMIT activated();
}

void KitTextField::paintInside(QPainter&) {}

void KitTextField::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLineEdit::paintEvent() opens its own on the
        // same widget; two cannot be active on it at once.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, m_radius, m_radius);
        if (QColor fill = fillColor(); fill.isValid()) {
            if (!isEnabled()) fill = faded(fill, tokens::disabledOpacity);
            painter.fillPath(shape, fill);
        }
        if (m_showsOverlays) m_interaction->paint(painter, shape);
        if (const QColor border = borderColor(); border.isValid()) {
            const qreal w = borderWidth();
            // The ring is inset by half its width so the stroke stays inside the field, and its
            // radius shrinks as much so the outer edge follows the fill: radius 11 and width 1.4
            // give a ring radius of 10.3.
            QPainterPath ring;
            ring.addRoundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), m_radius - w / 2,
                                m_radius - w / 2);
            painter.strokePath(ring, QPen(border, w));
        }
        paintInside(painter);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace vorlane
