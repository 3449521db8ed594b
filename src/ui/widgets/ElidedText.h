#pragma once

#include "ui/kit/KitText.h"

namespace vorlane {

// Plain text in a palette colour cut with an ellipsis after at most `maxLines` lines of the
// width it is given.
class ElidedText : public KitText {
    Q_OBJECT

public:
    ElidedText(const QString& text, int pixelSize, int maxLines,
               QFont::Weight weight = QFont::Normal, Role role = &AppPalette::textPrimary,
               QWidget* parent = nullptr);

    // The lines as painted at the current width (the last one may end in an ellipsis).
    QStringList shownLines() const { return linesFor(contentsRect().width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maxLines;
};

}  // namespace vorlane
