#pragma once

#include "ui/kit/KitColor.h"
#include "ui/theme/Themed.h"

#include <QWidget>

namespace vorlane {

// A 1 px line across its layout cell, horizontal or vertical, in `divider` (or `border`, or any
// role or fixed colour).
class KitDivider : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit KitDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    void setColor(KitColor color);
    QColor color() const { return m_color.resolve(this); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    KitColor m_color = &AppPalette::divider;
};

}  // namespace vorlane
