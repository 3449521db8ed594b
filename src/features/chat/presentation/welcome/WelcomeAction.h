#pragma once

#include "features/advisors/Advisor.h"
#include "features/chat/presentation/welcome/WrappedText.h"
#include "ui/kit/KitCard.h"

#include <QColor>
#include <QImage>

namespace vorlane {

// One example request of an advisor as a clickable card: the spark icon and the title, and the
// prompt below, lined up with the title text. As wide as its content, at least 44 high; a click,
// Space or Enter emits clicked().
class WelcomeAction : public KitCard {
    Q_OBJECT

public:
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 8;
    static constexpr int minHeight = 44;
    static constexpr int iconSize = 18;
    static constexpr int iconGap = 8;
    static constexpr int promptIndent = iconSize + iconGap;
    static constexpr int promptGap = 8;
    static constexpr QRgb iconColor = 0xFF1689F4;
    static constexpr qreal titleSize = 14;
    static constexpr qreal titleLineHeight = 1.65;
    static constexpr qreal promptSize = 15.8;
    static constexpr qreal promptLineHeight = 1.33;
    static constexpr double promptMix = 0.45;  // from textSecondary towards textMuted

    explicit WelcomeAction(QWidget* parent = nullptr);

    void setAction(const AdvisorAction& action);
    const AdvisorAction& action() const { return m_action; }
    // What a click sends: the title, one blank and the prompt.
    QString message() const;
    QColor promptColor() const;
    // The prompt's left edge, and the title text's, from the card's left.
    int promptLeft() const { return paddingX + promptIndent; }
    int titleTextLeft() const { return paddingX + iconSize + iconGap; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int contentWidth(int width) const;

    AdvisorAction m_action;
    WrappedText m_title;
    WrappedText m_prompt;
    mutable QImage m_icon;
};

}  // namespace vorlane
