#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/theme/Themed.h"

#include <QWidget>

namespace vorlane {

class AnimatedValue;

// The line of a thinking answer: the input icon at 20 px, 6 px, "思考中" at 13 px, both in one
// colour, fading between 0.45 and 1.0 opacity, 900 ms each way, while shown.
class ThinkingIndicator : public Themed<QWidget> {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    static constexpr int iconSize = 20;
    static constexpr int gap = 6;
    static constexpr int textSize = 13;
    static constexpr int periodMs = 900;

    explicit ThinkingIndicator(Role role = &AppPalette::thinkingIndicator,
                               QWidget* parent = nullptr);

    QColor color() const;
    double opacity() const;
    bool isAnimating() const;
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Role m_role;
    AnimatedValue* m_progress;
};

}  // namespace vorlane
