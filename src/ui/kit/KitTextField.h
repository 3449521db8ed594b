#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QLineEdit>

#include <optional>

namespace vorlane {

class KitInteraction;

// A single-line text field in one of two variants:
// - ringed (the default): a rounded `surfaceMuted` fill, a 1 px `border` that turns
//   `borderStrong` with the focus (the focus ring), the hover and press overlays, 48 px high and
//   16 px of inner space on each side;
// - bare: only the text, its hint and the caret, for a field whose surroundings draw the box.
// The hint is `textMuted` and the text `textPrimary`, 13 px. Each part is a setting, so a
// screen's field is a setup of this one. Hidden text shows a readable bullet per character and
// never leaves through the clipboard, a drag or a context menu. Colours follow the theme by
// repainting; nothing is restyled.
class KitTextField : public Themed<QLineEdit> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;
    enum class Variant { ringed, bare };

    explicit KitTextField(const QString& hint = {}, bool obscure = false,
                          QWidget* parent = nullptr);
    KitTextField(Variant variant, const QString& hint, bool obscure = false,
                 QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    bool isObscured() const { return m_obscure; }

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // The fill: a palette role at an opacity (ringed only).
    void setFill(Role role, double opacity = 1.0);
    // The border at rest and with the focus; without a rest role the border shows only with the
    // focus (ringed only).
    void setBorder(Role rest, Role focused = &AppPalette::borderStrong);
    // A focus border in a colour that does not change with the theme, and its width.
    void setFocusBorder(const QColor& color, qreal width);
    void setTextRole(Role role);
    // Space between the edges and the text (at least the line edit's own 2 px).
    void setPadding(int left, int right);
    void setPadding(int both) { setPadding(both, both); }
    int leftPadding() const { return m_leftPadding; }
    // The field's height: its fixed height and its size hint.
    void setFieldHeight(int height);
    // The text and hint size in pixels (a hidden field keeps its bullet font).
    void setTextSize(int pixels);
    // The character shown for each hidden one (the kit's bullet unless set).
    // The small bullet (U+2022) is drawn one and a half times the text size, so that the hidden
    // text reads; the hint keeps the text size.
    void setHiddenCharacter(char16_t character);
    // Whether the hover and press overlays show (on for ringed fields).
    void setShowsOverlays(bool shows);
    // A read-only field pressed like a button, the field of a picker (a date): a left click
    // inside, Space, Enter or Return emits activated() while enabled; the text is not edited.
    void setActivatable(bool activatable);
    bool isActivatable() const { return m_activatable; }

    const KitInteraction& interaction() const { return *m_interaction; }
    // The fill and border colours of the current state; invalid when there is none.
    QColor fillColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    QColor textColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // An activatable field was pressed.
    void activated();

protected:
    // Paints what sits inside the box beside the text (an icon); called over the fill and under
    // the text.
    virtual void paintInside(QPainter& painter);
    void themeChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncColors();

    Variant m_variant;
    bool m_obscure;
    qreal m_radius;
    Role m_fill = &AppPalette::surfaceMuted;
    double m_fillOpacity = 1.0;
    Role m_border = &AppPalette::border;
    Role m_focusBorder = &AppPalette::borderStrong;
    std::optional<QColor> m_fixedFocusBorder;
    qreal m_focusWidth = 1.0;
    Role m_text = &AppPalette::textPrimary;
    int m_leftPadding = 0;
    int m_textSize = 0;
    int m_appliedSize = 0;
    char16_t m_hiddenCharacter = 0;
    int m_height;
    bool m_showsOverlays;
    bool m_activatable = false;
    KitInteraction* m_interaction;

    void syncHiddenSize();
};

}  // namespace vorlane
