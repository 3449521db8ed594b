#pragma once

#include <QPushButton>

namespace vorlane {

class KitInteraction;
class KitSpinner;

// A painted push button in one of four variants:
// - filled: accent fill, its text in the page background colour;
// - outlined: a 1 px border in `border` around a clear fill, text in `textPrimary`;
// - text: no fill or border, text in `textPrimary`;
// - link: like text, for inline navigation (smaller padding and radius).
// An icon (QAbstractButton::setIcon) is drawn as a shape in the label's colour before the label.
// It takes keyboard focus by Tab only, and Enter, Return or Space press it. A busy button shows a
// spinner in place of its label and ignores presses; if it had the focus, the focus comes back to
// it when the work ends instead of moving on.
class KitButton : public QPushButton {
    Q_OBJECT

public:
    enum class Variant { filled, outlined, text, link };

    explicit KitButton(Variant variant, const QString& text = {}, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // Horizontal padding around the label.
    void setPadding(int padding);

    // Disabled with a spinner in place of the label (the label text stays readable through
    // text()); the focus is held for the button.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The spinner that shows while busy (made on first use).
    KitSpinner* spinner();

    const KitInteraction& interaction() const { return *m_interaction; }
    // The fill under the overlays (transparent for the clear variants).
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Variant m_variant;
    qreal m_radius;
    int m_padding;
    bool m_busy = false;
    bool m_holdsFocus = false;
    KitInteraction* m_interaction;
    KitSpinner* m_spinner = nullptr;
};

}  // namespace vorlane
