#pragma once

#include "ui/kit/KitPressable.h"
#include "ui/theme/AppPalette.h"

#include <QColor>

#include <functional>

namespace vorlane {

// A horizontal value from 0 to 1 on a rounded track: a press or a drag sets it, and so do the
// keys while it holds the focus (Left and Down a step less, Right and Up a step more, Page Down
// and Page Up a page, Home 0, End 1). Each change made by the user reaches onChanged; setValue()
// does not. The kit's overlays and focus ring sit in a halo around the knob; the track is inset
// so that the halo shows whole at either end, and the widget is at least as tall as the halo.
class KitSlider : public KitPressable {
    Q_OBJECT

public:
    struct Look {
        // The least height; the halo may need more.
        int height = 20;
        qreal trackHeight = 4;
        qreal knobRadius = 6;
        // Where the knob's halo reaches (the overlays' circle).
        qreal haloRadius = 10;
        QColor track = QColor(255, 255, 255, 90);
        // The filled part: a palette colour, else `fill`.
        QColor AppPalette::*fillRole = &AppPalette::accent;
        QColor fill;
        QColor knob = Qt::white;
    };

    std::function<void(double)> onChanged;

    explicit KitSlider(QWidget* parent = nullptr) : KitSlider(Look(), parent) {}
    explicit KitSlider(Look look, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The keys' steps, as fractions of the whole.
    void setSteps(double single, double page);
    double singleStep() const { return m_single; }
    double pageStep() const { return m_page; }

    // Where the track lies: a press at its left end picks 0, at its right end 1.
    QRectF track() const;
    // How far the widget reaches past the knob's edge at either end of the track, for the halo
    // and a pixel clear of it. A layout that spaces the bar by its knob takes it off the gaps.
    int spill() const;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;
    QPainterPath overlayShape() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF knobCentre() const;
    void change(double value);
    void pick(double x);

    Look m_look;
    double m_value = 0;
    double m_single = 0.05;
    double m_page = 0.1;
};

}  // namespace vorlane
