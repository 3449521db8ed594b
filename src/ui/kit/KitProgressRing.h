#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QWidget>

#include <optional>

namespace vorlane {

class KitSpinner;

// A circular progress indicator: an arc from the top, clockwise, over the fraction done, or the
// turning arc of KitSpinner while the fraction is unknown.
class KitProgressRing : public Themed<QWidget> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    explicit KitProgressRing(int diameter, qreal stroke, Role role = &AppPalette::accent,
                             QWidget* parent = nullptr);

    // 0 to 1, or none while unknown.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    bool isIndeterminate() const { return !m_value; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    qreal m_stroke;
    Role m_role;
    std::optional<double> m_value;
    KitSpinner* m_spinner;
};

}  // namespace vorlane
