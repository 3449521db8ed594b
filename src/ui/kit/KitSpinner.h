#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace vorlane {

class AnimatedValue;

// An indeterminate circular progress indicator: an arc that turns and breathes on the frame
// clock while the spinner is shown. With animations switched off it stands still.
class KitSpinner : public Themed<QWidget> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    // `diameter` and `stroke` in logical pixels; the arc takes `role` of the palette in effect.
    explicit KitSpinner(int diameter, qreal stroke, Role role = &AppPalette::accent,
                        QWidget* parent = nullptr);

    void setRole(Role role);
    QColor color() const;
    // Milliseconds of motion so far (stands still while hidden or with animations off).
    double phase() const;
    bool isTurning() const;
    // Asks the frame clock for frames this far apart while turning (the motion keeps its speed).
    void setFrameInterval(int intervalMs);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();

    int m_diameter;
    qreal m_stroke;
    Role m_role;
    AnimatedValue* m_phase;
};

}  // namespace vorlane
