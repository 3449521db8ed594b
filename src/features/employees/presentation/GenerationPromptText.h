#pragma once

#include "ui/theme/Themed.h"

#include <QString>
#include <QWidget>

namespace vorlane {

// The job's prompt: plain 16 px text in the primary text colour, wrapped to the width, its lines
// 1.65 times the font size apart with the extra room split above and below the glyphs.
class GenerationPromptText : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int fontSize = 16;
    static constexpr qreal lineHeight = 1.65;

    explicit GenerationPromptText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

}  // namespace vorlane
