#pragma once

#include "ui/theme/Themed.h"

#include <QTextEdit>

namespace vorlane {

// A bare multi-line text area whose lines stand in a fixed line box (font size x line height),
// for a field that sits inside a box of its own: no fill, border or padding. It grows from one
// line to `maxLines`, then scrolls; the text stays plain (a paste keeps only the text) and the
// hint is in `textMuted`. KitTextArea draws lines at the font's own spacing; this one is for a
// field whose look fixes the line height.
class KitSpacedTextArea : public Themed<QTextEdit> {
    Q_OBJECT

public:
    KitSpacedTextArea(int fontSize, qreal lineHeight, int maxLines, QWidget* parent = nullptr);

    // The text as typed.
    QString text() const { return toPlainText(); }
    // The height that shows the text's lines, 1 to maxLines of them.
    int preferredHeight() const;
    int visibleLines() const;
    qreal lineBox() const { return m_fontSize * m_lineHeight; }
    int maxLines() const { return m_maxLines; }

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void themeChanged() override;

private:
    void applyLineHeight();
    void syncColors();
    int lineCount() const;

    int m_fontSize;
    qreal m_lineHeight;
    int m_maxLines;
    bool m_formatting = false;
};

}  // namespace vorlane
