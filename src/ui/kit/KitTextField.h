#pragma once

#include <QLineEdit>

namespace vorlane {

class KitInteraction;

// A filled single-line text field: `surfaceMuted` fill, a 1 px `border` that turns
// `borderStrong` with the focus (the focus ring), the hint in `textMuted` and the text in
// `textPrimary`, 16 px of inner space on each side. Hidden text shows a readable bullet per
// character. Colours follow the theme by repainting; nothing is restyled.
class KitTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit KitTextField(const QString& hint = {}, bool obscure = false,
                          QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    const KitInteraction& interaction() const { return *m_interaction; }
    QColor fillColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncColors();

    qreal m_radius;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
