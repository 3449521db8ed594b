#pragma once

#include "ui/theme/Themed.h"

#include <QWidget>

namespace vorlane {

class KitSpinner;

// The placeholder of an infographic still being made ("chat-infographic-generating"): a box at
// most 420 px wide with a small spinning ring and "信息图生成中".
class InfographicGenerating : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int maxWidth = 420;

    explicit InfographicGenerating(QWidget* parent = nullptr);

    KitSpinner* spinner() const { return m_spinner; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitSpinner* m_spinner;
};

}  // namespace vorlane
