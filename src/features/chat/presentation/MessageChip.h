#pragma once

#include "ui/kit/KitPressable.h"

namespace vorlane {

// A tappable outlined chip: an optional icon glyph and one line of plain text, painted as
// written (an "&" is no mnemonic; text() holds it doubled). Source links and follow-up questions.
class MessageChip : public KitPressable {
    Q_OBJECT

public:
    enum class Style { source, question };

    explicit MessageChip(Style style, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    Style style() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the label is drawn (after the icon, inside the padding), and the label as drawn
    // there: cut with an ellipsis only when it does not fit.
    QRectF textRect() const;
    QString shownLabel() const;

protected:
    void paintBackground(QPainter& painter, const KitControlState& state) override;
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    Style m_style;
    QString m_label;
};

}  // namespace vorlane
