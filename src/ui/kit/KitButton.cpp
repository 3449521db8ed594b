/*
 * Paints a push button and manages its busy state. The constructor turns the variant into colours,
 * radius, height and font; after that the drawing asks the variant only whether the label sits on
 * a fill. paintBackground() draws fill and outline and passes the overlay colour to the
 * interaction, and paintContent() draws icon and label. The busy spinner is a child widget, kept
 * in line with the painted content because both take their place from iconBox().
 */
#include "ui/kit/KitButton.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitSpinner.h"
#include "ui/kit/KitStyle.h"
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

// Variants that set no fill or border here leave them as none, and painting skips them. Heights
// set here also reach sizeHint(), which reads minimumHeight().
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
    // Starts equal to the label; setLabel() uses that equality to tell whether the overlays still
    // follow it.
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
    // Stored only after the comparison above, which needs the old label. A base set separately by
    // setOverlayBase() differs from it and stays.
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
    // A second setBusy(true) must stop here: the button is disabled by then, so hasFocus() would
    // be false and the remembered focus would be lost.
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy) {
        spinner()->show();
        placeSpinner();
        // A disabled widget cannot hold the focus: park it on the window and take it back at
        // the end, rather than letting Qt hand it to the next control.
        m_holdsFocus = hasFocus();
        if (m_holdsFocus) {
            // A button that is its own window has nowhere to park the focus.
            if (QWidget* w = window(); w && w != this) w->setFocus(Qt::OtherFocusReason);
        }
        setEnabled(false);
    } else {
        if (m_spinner) m_spinner->hide();
        // Enabled before the focus is asked for, since a disabled widget cannot take it.
        setEnabled(true);
        if (m_holdsFocus) {
            QWidget* focus = QApplication::focusWidget();
            // The focus returns only if nobody has it or it is still parked on the window. If the
            // user has moved to another control meanwhile, it stays there.
            if (!focus || focus == window()) setFocus(Qt::TabFocusReason);
        }
        m_holdsFocus = false;
    }
    // Without an icon of its own the spinner takes a slot before the label.
    updateGeometry();
    update();
}

void KitButton::setBusyHidesLabel(bool hides) {
    if (hides == m_busyHidesLabel) return;
    m_busyHidesLabel = hides;
    if (m_spinner) {
        // The spinner's size goes with the look: make it again, keeping its key.
        const QString key = m_spinner->objectName();
        // Pointers got earlier from spinner() end here, so callers should ask again rather than
        // keep one. The member is cleared next because spinner() makes a new one only when it is
        // null, with the diameter for the flag stored above.
        delete m_spinner;
        m_spinner = nullptr;
        spinner()->setObjectName(key);
    }
    updateGeometry();
    update();
}

// Makes the spinner on first use, as a child owned by the button. Its colour is the label's
// palette role at that moment; a label without a role falls back to `background` on the filled
// variants and `textPrimary` on the others.
KitSpinner* KitButton::spinner() {
    if (!m_spinner) {
        const int diameter = m_busyHidesLabel ? busyLabelSpinner : busyIconSpinner;
        KitSpinner::Role role = m_label.role;
        if (!role)
            role = labelsAFill(m_variant) ? &AppPalette::background : &AppPalette::textPrimary;
        m_spinner = new KitSpinner(diameter, 2, role, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Made ahead of the work it stays hidden; made again during it, as in setBusyHidesLabel(),
        // it shows at once.
        m_spinner->setVisible(m_busy);
        placeSpinner();
    }
    return m_spinner;
}

bool KitButton::showsIconSlot() const { return !icon().isNull() || (m_busy && !m_busyHidesLabel); }

// Centres slot, gap and label as one block. In a 120 wide button a 16 px icon and a 40 px label
// take 16 + 8 + 40 = 64, so the slot starts at 28 and the label at 52. Without text the gap is
// left out too.
QRectF KitButton::iconBox() const {
    const QSizeF slot =
        icon().isNull() ? QSizeF(busyIconSpinner, busyIconSpinner) : QSizeF(iconSize());
    const int textWidth = text().isEmpty() ? 0 : KitStyle::textWidth(font(), text());
    const qreal content = slot.width() + (textWidth > 0 ? kIconGap + textWidth : 0);
    return {(width() - content) / 2, (height() - slot.height()) / 2, slot.width(), slot.height()};
}

qreal KitButton::labelLeft() const { return iconBox().right() + kIconGap; }

void KitButton::placeSpinner() {
    if (!m_spinner) return;
    const QSize s = m_spinner->size();
    QPoint at((width() - s.width()) / 2, (height() - s.height()) / 2);
    if (!m_busyHidesLabel) {
        // Centred on the slot because the icon may be of another size: in a 20 px icon's slot the
        // 14 px spinner sits 3 px in from each side.
        const QPointF centre = iconBox().center();
        at = QPoint(qRound(centre.x() - s.width() / 2.0), qRound(centre.y() - s.height() / 2.0));
    }
    if (m_spinner->pos() != at) m_spinner->move(at);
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
    // Labels on a fill keep their colour when disabled or unchecked; there the fill fades instead,
    // in fillColor().
    if (labelsAFill(m_variant)) return m_label.resolve(this);
    const AppPalette& p = AppPalette::of(this);
    if (looksDisabled()) return p.textMuted;
    // An unselected option of a group reads as secondary.
    if (isCheckable() && !isChecked()) return p.textSecondary;
    return m_label.resolve(this);
}

// With a padding of 12, a 50 px label and a 16 px icon ask for 50 + 24 + 16 + 8 = 98. A busy
// button without an icon asks for 22 more, for spinner and gap, which is why setBusy() calls
// updateGeometry(). The width is at least the minimum height, so a very short label does not make
// the button narrower than it is tall.
QSize KitButton::sizeHint() const {
    int w = KitStyle::textWidth(font(), text()) + 2 * m_padding;
    if (!icon().isNull())
        w += iconSize().width() + kIconGap;
    else if (m_busy && !m_busyHidesLabel)
        w += busyIconSpinner + kIconGap;
    return {std::max(w, minimumHeight()), std::max(minimumHeight(), QFontMetrics(font()).height())};
}

// The same as the hint, so that a layout does not squeeze the label.
QSize KitButton::minimumSizeHint() const { return sizeHint(); }

void KitButton::resizeEvent(QResizeEvent* event) {
    KitPressable::resizeEvent(event);
    // The spinner's position depends on the button's size and nothing else moves it on a resize.
    placeSpinner();
}

void KitButton::paintBackground(QPainter& painter, const KitControlState&) {
    // With a disabled opacity set, looksDisabled() is false and the colours come out at full
    // strength, so the fading happens once, through the painter.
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
        // Half a pixel inwards puts the 1 px line on whole pixels inside the edge instead of
        // across it; the radius shrinks by the same half to keep the curves parallel.
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.strokePath(border, QPen(borderColor(), 1));
    }
    // Resolved on each paint, so that the overlays follow a theme change; the clear drops a base
    // left from an earlier paint.
    if (m_overlayBase.isNone())
        interaction().clearOverlayBase();
    else
        interaction().setOverlayBase(m_overlayBase.resolve(this));
}

void KitButton::paintContent(QPainter& painter, const KitControlState&) {
    if (m_busy && m_busyHidesLabel) return;
    const QRectF r = QRectF(rect());
    const QColor label = labelColor();
    painter.setPen(label);
    painter.setFont(font());
    if (!showsIconSlot()) {
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The label may have changed since the spinner was placed.
    if (m_busy) placeSpinner();
    const QRectF box = iconBox();
    // While busy the slot is left empty, as the spinner widget draws itself there.
    if (!m_busy) {
        // The icon is a shape tinted in the label's colour, before the label.
        const QSize is = iconSize();
        QImage tinted = icon().pixmap(is, devicePixelRatioF()).toImage();
        {
            // SourceIn keeps the icon's transparency and replaces its colours by the label's. The
            // inner block ends this painter before the image is drawn.
            QPainter tint(&tinted);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), label);
        }
        painter.drawImage(box, tinted);
    }
    if (text().isEmpty()) return;
    const int textWidth = KitStyle::textWidth(font(), text());
    painter.drawText(QRectF(labelLeft(), 0, textWidth + 1, r.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace vorlane
