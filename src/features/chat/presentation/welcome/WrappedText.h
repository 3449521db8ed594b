#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QPointF;
class QTextLayout;
class QWidget;

namespace vorlane {

// Plain text broken into lines at a width, each line `lineHeight` times the font's pixel size
// high with the glyphs centred in it. Line breaks in the text start new lines. The layout of the
// last width asked for is kept, so measuring and painting at one width lay it out once.
class WrappedText {
public:
    WrappedText();
    ~WrappedText();
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;

    // Returns whether anything changed.
    bool setText(const QString& text);
    void setFont(const QFont& font, qreal pixelSize, qreal lineHeight);
    void setAlignment(Qt::Alignment alignment);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    qreal lineStep() const { return m_pixelSize * m_lineHeight; }

    // The widest line when nothing wraps.
    int naturalWidth() const;
    int lineCount(int width) const;
    // At least one line high, also for an empty text.
    int height(int width) const;
    // Draws the lines in the painter's pen, `width` wide from `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft, int width) const;

private:
    QTextLayout& layoutAt(int width) const;
    void invalidate();

    QString m_text;
    QFont m_font;
    qreal m_pixelSize = 14;
    qreal m_lineHeight = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_naturalWidth = -1;
};

// The program's font at a pixel size that may have a fraction: whole sizes are pixel sizes, the
// others a point size for the widget's screen.
QFont fontAtPixels(qreal pixels, QFont::Weight weight, const QWidget* widget);

}  // namespace vorlane
