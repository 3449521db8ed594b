#pragma once

#include "features/chat/domain/ChatChartData.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QWidget>

#include <memory>

namespace vorlane {

// Draws one chart (its geometry is chart::chartGeometry) in the palette's `textSecondary` for text
// and `divider` for the grid. It asks for a repaint only when it is given another data object
// (by identity), when a colour changes or when its size changes.
class ChartPainter : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit ChartPainter(QWidget* parent = nullptr);

    const std::shared_ptr<const ChatChartData>& data() const { return m_data; }
    void setData(std::shared_ptr<const ChatChartData> data);

    QColor textColor() const { return m_textColor; }
    QColor gridColor() const { return m_gridColor; }
    void setColors(const QColor& text, const QColor& grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void themeChanged() override;

private:
    void followPalette();

    std::shared_ptr<const ChatChartData> m_data;
    QColor m_textColor;
    QColor m_gridColor;
};

}  // namespace vorlane
