#include "ui/kit/KitButton.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {
constexpr int kIconGap = 8;  // between an icon and the label
}  // namespace

KitButton::KitButton(Variant variant, const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      m_variant(variant),
      m_radius(variant == Variant::link ? tokens::radius::link : tokens::radius::control),
      m_padding(variant == Variant::link ? tokens::space::xs : tokens::space::l),
      m_interaction(new KitInteraction(this)) {
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(tokens::font(tokens::type::body, QFont::Medium));
    if (variant == Variant::filled)
        setMinimumHeight(tokens::size::controlHeight);
    else
        setMinimumHeight(tokens::size::compactHeight);
}

void KitButton::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void KitButton::setPadding(int padding) {
    m_padding = padding;
    updateGeometry();
}

void KitButton::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy) {
        spinner()->show();
        // A disabled widget cannot hold the focus: park it on the window and take it back at
        // the end, rather than letting Qt hand it to the next control.
        m_holdsFocus = hasFocus();
        if (m_holdsFocus) {
            if (QWidget* w = window(); w && w != this) w->setFocus(Qt::OtherFocusReason);
        }
        setEnabled(false);
    } else {
        if (m_spinner) m_spinner->hide();
        setEnabled(true);
        if (m_holdsFocus) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == window()) setFocus(Qt::TabFocusReason);
        }
        m_holdsFocus = false;
    }
    update();
}

KitSpinner* KitButton::spinner() {
    if (!m_spinner) {
        const int diameter = 18;
        m_spinner = new KitSpinner(
            diameter, 2,
            m_variant == Variant::filled ? &AppPalette::background : &AppPalette::textPrimary,
            this);
        m_spinner->move((width() - diameter) / 2, (height() - diameter) / 2);
        m_spinner->setVisible(m_busy);
    }
    return m_spinner;
}

QColor KitButton::fillColor() const {
    const AppPalette& p = AppPalette::of(this);
    if (m_variant != Variant::filled) return QColor(0, 0, 0, 0);
    // A busy button keeps its colours: it is only waiting.
    if (!isEnabled() && !m_busy) return faded(p.accent, tokens::disabledOpacity);
    return p.accent;
}

QColor KitButton::labelColor() const {
    const AppPalette& p = AppPalette::of(this);
    if (m_variant == Variant::filled) return p.background;
    if (!isEnabled()) return p.textMuted;
    // An unselected option of a group reads as secondary.
    if (isCheckable() && !isChecked()) return p.textSecondary;
    return p.textPrimary;
}

QSize KitButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text()) + 2 * m_padding;
    if (!icon().isNull()) w += iconSize().width() + kIconGap;
    return {std::max(w, minimumHeight()), std::max(minimumHeight(), fm.height())};
}

QSize KitButton::minimumSizeHint() const { return sizeHint(); }

void KitButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void KitButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void KitButton::paintEvent(QPaintEvent*) {
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);

    const QColor fill = fillColor();
    if (fill.alpha() > 0) painter.fillPath(shape, fill);
    if (m_variant == Variant::outlined) {
        QPainterPath border;
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
        painter.strokePath(border, QPen(p.border, 1));
    }
    if (m_variant == Variant::filled) m_interaction->setOverlayBase(p.background);
    m_interaction->paint(painter, shape);

    if (m_busy) return;
    painter.setPen(labelColor());
    painter.setFont(font());
    if (icon().isNull()) {
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The icon is a shape tinted in the label's colour, before the label.
    const QSize is = iconSize();
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const qreal left = (r.width() - is.width() - kIconGap - textWidth) / 2;
    QImage tinted = icon().pixmap(is, devicePixelRatioF()).toImage();
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), labelColor());
    }
    painter.drawImage(QRectF(left, (r.height() - is.height()) / 2, is.width(), is.height()),
                      tinted);
    painter.drawText(QRectF(left + is.width() + kIconGap, 0, textWidth + 1, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace vorlane
