#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"

#include <QEasingCurve>
#include <QSize>

namespace vorlane {

class AnimatedValue;

// A painted on/off switch: a pill track that is `on` when checked and `off` when not, with a
// round knob that slides between its ends; track colour and knob move together. By default
// (standard()) a 36 x 20 track, `accent` on and `border` off, a 16 px `background` knob sliding
// over 150 ms, and the overlays a 32 px circle around the knob. Other forms are setups of the
// same control (see Metrics). A switch that should only show a value (the owner toggles it from
// its row) is made not pressable (setPressable(false)); one whose owner decides the value asks
// through changeRequested (setTogglesOnClick(false)).
class KitSwitch : public KitPressable {
    Q_OBJECT

public:
    struct Metrics {
        QSize track{36, 20};
        int knob = 16;  // the knob's diameter; it sits centred across the track
        int slideMs = 150;
        QEasingCurve easing{QEasingCurve::OutCubic};
        // The overlays' circle around the knob; 0: the overlays fill the track and the widget
        // is the track.
        int halo = 32;
        KitColor on = &AppPalette::accent;
        KitColor off = &AppPalette::border;
        KitColor knobColor = &AppPalette::background;
        // A faint `borderStrong` ring that keeps a white knob apart from a light track.
        bool knobRing = false;

        // 36 x 20, a 16 px knob, 150 ms.
        static Metrics standard();
        // The small switch of a settings row: 35 x 22, an 18 px knob, 160 ms on the standard
        // easing, the overlays over the track.
        static Metrics mini();
        // The switch at the end of a list row: 39 x 24, `textPrimary` on, a white 20 px knob
        // with its ring, 90 ms, the overlays over the track.
        static Metrics row();
    };

    explicit KitSwitch(QWidget* parent = nullptr);
    explicit KitSwitch(const Metrics& metrics, QWidget* parent = nullptr);

    const Metrics& metrics() const { return m_metrics; }
    // false: a click does not change the switch but emits changeRequested(!isChecked()); the
    // owner then sets the value (setChecked slides the knob).
    void setTogglesOnClick(bool toggles) { m_togglesOnClick = toggles; }
    bool togglesOnClick() const { return m_togglesOnClick; }

    // 0 off, 1 on; in between while the knob slides.
    double knobPosition() const;
    // The centre of the knob in widget coordinates.
    QPointF knobCentre() const;
    // The track's colour now (between off and on while the knob slides).
    QColor trackColor() const;
    // The knob's fill at its current place.
    QColor knobColor() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void changeRequested(bool on);

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;
    QPainterPath overlayShape() const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QRectF trackRect() const;
    void slide();

    Metrics m_metrics;
    AnimatedValue* m_knob;
    bool m_togglesOnClick = true;
};

}  // namespace vorlane
