#pragma once

#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

namespace vorlane {

// The bubble of a user's message: its text as plain text (no Markdown) in `textPrimary`, line
// height 1.25, inside a `userBubble` fill with corner radius 10 and 17/10 px of inner spacing.
// As narrow as its text; its height follows its width.
class UserBubble : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int paddingX = 17;
    static constexpr int paddingY = 10;
    static constexpr qreal radius = 10;
    static constexpr qreal lineHeight = 1.25;

    explicit UserBubble(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setFontSize(int pixels);
    int fontSize() const { return m_fontSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        qreal width = 0;
    };
    QList<Line> lines(int textWidth) const;
    qreal naturalWidth() const;

    QString m_text;
    int m_fontSize = 17;
};

}  // namespace vorlane
