#pragma once

#include "ui/theme/Themed.h"

#include <QWidget>

#include <optional>

namespace vorlane {

class AnimatedValue;

// A 2 px progress bar in `iconMuted` on a `divider` track, below a 6 px gap: a fraction, or a
// running indeterminate segment without one.
class ToolProgressBar : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int gap = 6;
    static constexpr int thickness = 2;

    explicit ToolProgressBar(QWidget* parent = nullptr);

    // In [0, 1]; none: indeterminate.
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    bool isIndeterminate() const { return !m_fraction; }
    bool isRunning() const;

    QSize sizeHint() const override { return {120, gap + thickness}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startOrStop();

    std::optional<double> m_fraction;
    AnimatedValue* m_phase;
};

}  // namespace vorlane
