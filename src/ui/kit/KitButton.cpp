#include "ui/kit/KitButton.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/theme/DesignTokens.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vorlane {

namespace {

constexpr int kIconGap = 8;  // between an icon and the label
constexpr int kDialogLabel = 13;

// The variants whose label sits on a fill of their own.
bool labelsAFill(KitButton::Variant variant) {
    return variant == KitButton::Variant::filled || variant == KitButton::Variant::destructive;
}

}  // namespace

KitButton::KitButton(Variant variant, const QString& text, QWidget* parent)
    : KitPressable(parent),
      m_variant(variant),
      m_padding(variant == Variant::link ? tokens::space::xs : tokens::space::l) {
    setText(text);
    setFont(tokens::font(tokens::type::body, QFont::Medium));
    switch (variant) {
        case Variant::filled:
            m_fill = &AppPalette::accent;
            m_label = &AppPalette::background;
            setRadius(tokens::radius::control);
            setMinimumHeight(tokens::size::controlHeight);
            break;
        case Variant::outlined:
            m_border = &AppPalette::border;
            m_label = &AppPalette::textPrimary;
            setRadius(tokens::radius::control);
            setMinimumHeight(tokens::size::compactHeight);
            break;
        case Variant::text:
            m_label = &AppPalette::textPrimary;
            setRadius(tokens::radius::control);
            setMinimumHeight(tokens::size::compactHeight);
            break;
        case Variant::link:
            m_label = &AppPalette::textPrimary;
            setRadius(tokens::radius::link);
            setMinimumHeight(tokens::size::compactHeight);
            break;
        case Variant::dialog:
            m_fill = &AppPalette::surface;
            m_border = &AppPalette::border;
            m_label = &AppPalette::textMuted;
            setRadius(dialogRadius);
            setFixedHeight(dialogHeight);
            setFont(tokens::font(kDialogLabel));
            break;
        case Variant::destructive:
            m_fill = destructiveColor();
            m_border = destructiveColor();
            m_label = Qt::white;
            setRadius(dialogRadius);
            setFixedHeight(dialogHeight);
            setFont(tokens::font(kDialogLabel, QFont::Medium));
            break;
    }
    if (labelsAFill(variant)) m_overlayBase = m_label;
}

void KitButton::setPadding(int padding) {
    m_padding = padding;
    updateGeometry();
}

void KitButton::setFill(KitColor fill) {
    m_fill = fill;
    update();
}

void KitButton::setBorder(KitColor border) {
    m_border = border;
    update();
}

void KitButton::setLabel(KitColor label) {
    // Overlays made of the label follow it.
    if (m_overlayBase == m_label && labelsAFill(m_variant)) m_overlayBase = label;
    m_label = label;
    update();
}

void KitButton::setOverlayBase(KitColor base) {
    m_overlayBase = base;
    update();
}

void KitButton::setDisabledOpacity(std::optional<qreal> opacity) {
    m_disabledOpacity = opacity;
    update();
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
        KitSpinner::Role role = m_label.role;
        if (!role)
            role = labelsAFill(m_variant) ? &AppPalette::background : &AppPalette::textPrimary;
        m_spinner = new KitSpinner(diameter, 2, role, this);
        m_spinner->move((width() - diameter) / 2, (height() - diameter) / 2);
        m_spinner->setVisible(m_busy);
    }
    return m_spinner;
}

bool KitButton::looksDisabled() const { return !isEnabled() && !m_busy && !m_disabledOpacity; }

QColor KitButton::fillColor() const {
    if (m_fill.isNone()) return QColor(0, 0, 0, 0);
    const QColor fill = m_fill.resolve(this);
    // A busy button keeps its colours: it is only waiting.
    return looksDisabled() ? faded(fill, tokens::disabledOpacity) : fill;
}

QColor KitButton::borderColor() const { return m_border.resolve(this); }

QColor KitButton::labelColor() const {
    if (labelsAFill(m_variant)) return m_label.resolve(this);
    const AppPalette& p = AppPalette::of(this);
    if (looksDisabled()) return p.textMuted;
    // An unselected option of a group reads as secondary.
    if (isCheckable() && !isChecked()) return p.textSecondary;
    return m_label.resolve(this);
}

QSize KitButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text()) + 2 * m_padding;
    if (!icon().isNull()) w += iconSize().width() + kIconGap;
    return {std::max(w, minimumHeight()), std::max(minimumHeight(), fm.height())};
}

QSize KitButton::minimumSizeHint() const { return sizeHint(); }

void KitButton::resizeEvent(QResizeEvent* event) {
    KitPressable::resizeEvent(event);
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void KitButton::paintBackground(QPainter& painter, const KitControlState&) {
    if (!isEnabled() && !m_busy && m_disabledOpacity) painter.setOpacity(*m_disabledOpacity);
    const QRectF r = QRectF(rect());
    const qreal radius = this->radius();
    const QColor fill = fillColor();
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        painter.fillPath(shape, fill);
    }
    if (!m_border.isNone()) {
        QPainterPath border;
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.strokePath(border, QPen(borderColor(), 1));
    }
    if (m_overlayBase.isNone())
        interaction().clearOverlayBase();
    else
        interaction().setOverlayBase(m_overlayBase.resolve(this));
}

void KitButton::paintContent(QPainter& painter, const KitControlState&) {
    if (m_busy) return;
    const QRectF r = QRectF(rect());
    const QColor label = labelColor();
    painter.setPen(label);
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
        tint.fillRect(tinted.rect(), label);
    }
    painter.drawImage(QRectF(left, (r.height() - is.height()) / 2, is.width(), is.height()),
                      tinted);
    painter.drawText(QRectF(left + is.width() + kIconGap, 0, textWidth + 1, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace vorlane
