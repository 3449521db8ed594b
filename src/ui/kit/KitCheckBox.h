#pragma once

#include <QCheckBox>

namespace vorlane {

class KitInteraction;

// A painted check box: an 18 px box centred in a 32 px hit square, `accent` with a check mark in
// `background` when ticked, a 2 px `textMuted` outline when not. The hover, focus and press
// overlays are a circle over the whole square; the label, if any, is a separate widget.
class KitCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit KitCheckBox(QWidget* parent = nullptr);

    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    KitInteraction* m_interaction;
};

}  // namespace vorlane
