#pragma once

#include "ui/kit/KitPressable.h"

namespace vorlane {

// The header of the reasoning section, without inner spacing or divider: a psychology icon
// (20 px, `textMuted`), "思考过程" at 12 px in `textSecondary` and a chevron; a click toggles.
class ReasoningHeader : public KitPressable {
    Q_OBJECT

public:
    explicit ReasoningHeader(QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    bool m_expanded = false;
};

}  // namespace vorlane
