#pragma once

#include <QAbstractButton>

namespace vorlane {

class AnimatedValue;
class KitInteraction;

// A painted on/off switch: a 36 x 20 track, `accent` when on and `border` when off, with a round
// knob in `background` that slides over 150 ms. Overlays are a circle around the knob.
class KitSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit KitSwitch(QWidget* parent = nullptr);

    const KitInteraction& interaction() const { return *m_interaction; }
    // 0 off, 1 on; in between while the knob slides.
    double knobPosition() const;
    // The centre of the knob in widget coordinates.
    QPointF knobCentre() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slide();

    KitInteraction* m_interaction;
    AnimatedValue* m_knob;
};

}  // namespace vorlane
