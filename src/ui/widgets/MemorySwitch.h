#pragma once

#include <QAbstractButton>

namespace vorlane {

class AnimatedValue;
class KitInteraction;

// The memory page's small switch: a 39 x 24 track (2 px inset, radius 12) in the primary text
// colour when on and the border colour when off, with a white 20 px knob; knob and colour move
// over 90 ms. It shows the value it is given: a tap only asks for the opposite through
// changeRequested, and a disabled switch ignores taps. Its accessible name is its row's title.
class MemorySwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize trackSize{39, 24};
    static constexpr int inset = 2;
    static constexpr int knob = 20;
    static constexpr int slideMs = 90;

    explicit MemorySwitch(const QString& label, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return isChecked(); }
    // 0 off, 1 on; in between while the knob slides.
    double knobPosition() const;
    QColor trackColor() const;
    QSize sizeHint() const override { return trackSize; }

Q_SIGNALS:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    KitInteraction* m_interaction;
    AnimatedValue* m_knob;
};

}  // namespace vorlane
