#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

#include <optional>

namespace vorlane {

class KitSpinner;

// A painted push button in one of six variants:
// - filled: accent fill, its text in the page background colour;
// - outlined: a 1 px border in `border` around a clear fill, text in `textPrimary`;
// - text: no fill or border, text in `textPrimary`;
// - link: like text, for inline navigation (smaller padding and radius);
// - dialog: a dialog's plain choice, 44 high with radius 18: `surface` fill, `border` outline
//   and a 13 px label in `textMuted`;
// - destructive: a dialog's destructive choice, as dialog but filled and outlined in the
//   destructive red with a white 13 px medium label.
// The colours, radius, height (setFixedHeight) and font (setFont) of any variant can be set,
// so that a screen's own button is a setup of this one. The overlays of the filled variants
// are made of the label's colour, so that they show on the fill.
// An icon (QAbstractButton::setIcon) is drawn as a shape in the label's colour before the label.
// It takes keyboard focus by Tab only, and Enter, Return or Space press it. A busy button keeps its
// label and shows a 14 px spinner in place of its icon (before the label when it has none), or,
// set up so, an 18 px spinner in place of the whole label; it ignores presses, and if it had the
// focus, the focus comes back to it when the work ends instead of moving on.
class KitButton : public KitPressable {
    Q_OBJECT

public:
    enum class Variant { filled, outlined, text, link, dialog, destructive };

    static constexpr int dialogHeight = 44;
    static constexpr qreal dialogRadius = 18;
    static QColor destructiveColor() { return QColor::fromRgba(0xFFE94B4B); }

    explicit KitButton(Variant variant, const QString& text = {}, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    bool isDestructive() const { return m_variant == Variant::destructive; }
    // Horizontal padding around the label.
    void setPadding(int padding);

    // The fill (none: clear), the 1 px outline (none: no outline), the label and what the
    // overlays are made of (none: the theme's overlay base).
    void setFill(KitColor fill);
    void setBorder(KitColor border);
    void setLabel(KitColor label);
    void setOverlayBase(KitColor base);
    // A disabled button drawn as when enabled at this opacity, instead of its muted colours.
    void setDisabledOpacity(std::optional<qreal> opacity);

    // Disabled with a spinner in place of the icon; the focus is held for the button.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Whether the busy spinner stands in for the whole label instead of the icon (off by default).
    void setBusyHidesLabel(bool hides);
    bool busyHidesLabel() const { return m_busyHidesLabel; }
    static constexpr int busyIconSpinner = 14;
    static constexpr int busyLabelSpinner = 18;
    // The spinner that shows while busy (made on first use).
    KitSpinner* spinner();

    // The fill under the overlays (transparent for the clear variants).
    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Disabled and drawn in muted colours (not busy, no disabled opacity).
    bool looksDisabled() const;
    // Where the icon (or the busy spinner) and the label sit.
    QRectF iconBox() const;
    qreal labelLeft() const;
    bool showsIconSlot() const;
    void placeSpinner();

    Variant m_variant;
    int m_padding;
    KitColor m_fill;
    KitColor m_border;
    KitColor m_label;
    KitColor m_overlayBase;
    std::optional<qreal> m_disabledOpacity;
    bool m_busy = false;
    bool m_holdsFocus = false;
    bool m_busyHidesLabel = false;
    KitSpinner* m_spinner = nullptr;
};

}  // namespace vorlane
