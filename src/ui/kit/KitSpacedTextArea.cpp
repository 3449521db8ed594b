/*
 * Holds each text block of a plain-text editor at one fixed line height and reports how tall the
 * field should be for its text. The document's contentsChanged signal drives applyLineHeight(),
 * whose own format changes raise that signal again; m_formatting stops the recursion. Heights are
 * worked out on demand from the laid-out lines, and nothing here resizes the widget.
 */
#include "ui/kit/KitSpacedTextArea.h"

#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

KitSpacedTextArea::KitSpacedTextArea(int fontSize, qreal lineHeight, int maxLines, QWidget* parent)
    : Themed<QTextEdit>(parent),
      m_fontSize(fontSize),
      m_lineHeight(lineHeight),
      m_maxLines(std::max(1, maxLines)) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    const QFont f = tokens::font(fontSize);
    setFont(f);
    document()->setDefaultFont(f);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // Called before the signal is connected, because the one empty block of a new document needs
    // its height without waiting for an edit.
    applyLineHeight();
    syncColors();
    connect(document(), &QTextDocument::contentsChanged, this, &KitSpacedTextArea::applyLineHeight);
}

void KitSpacedTextArea::applyLineHeight() {
    if (m_formatting) return;
    m_formatting = true;
    // Every block, also those made by a paste or a line break, gets the line box.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat format = b.blockFormat();
        // Blocks that already fit are skipped, so ordinary typing adds no format change to the
        // undo stack.
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight &&
            qFuzzyCompare(format.lineHeight(), lineBox())) {
            continue;
        }
        format.setLineHeight(lineBox(), QTextBlockFormat::FixedHeight);
        // Joined to the edit that made the block, so that an undo does not stop at it.
        QTextCursor cursor(b);
        cursor.joinPreviousEditBlock();
        cursor.setBlockFormat(format);
        cursor.endEditBlock();
    }
    m_formatting = false;
}

void KitSpacedTextArea::themeChanged() { syncColors(); }

void KitSpacedTextArea::syncColors() {
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textPrimary, p.textPrimary, p.textMuted);
    viewport()->update();
}

// Counts lines after wrapping, not paragraphs; a block with no laid-out line counts as one. Blocks
// of 1, 2 and 0 lines give 4.
int KitSpacedTextArea::lineCount() const {
    // Makes sure the blocks are laid out at the current width.
    document()->documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

int KitSpacedTextArea::visibleLines() const { return std::clamp(lineCount(), 1, m_maxLines); }

int KitSpacedTextArea::preferredHeight() const {
    // Rounded up once, after multiplying, so fractions do not add up per line: 3 lines of 20.3 px
    // are 60.9, hence 61.
    return int(std::ceil(visibleLines() * lineBox()));
}

void KitSpacedTextArea::insertFromMimeData(const QMimeData* source) {
    // Plain text only, whatever the clipboard offers.
    if (source && source->hasText()) {
        // Inserting through the cursor replaces the selection, as a normal paste does.
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
}

}  // namespace vorlane
