/*
 * Draws a multi-line plain text edit in a rounded frame, keeps it as high as its wrapped lines and
 * holds its text within a character limit. An edit reaches holdLimit() through textChanged, which
 * may cut it again; content changes and viewport resizes reach fitLines(), which sets the height
 * and the scroll bar policy. m_kept carries the last text within the limit from one edit to the
 * next, so that an overflow can be traced to what was just inserted. The frame is painted on the
 * area itself and the text by the viewport inside it.
 */
#include "ui/kit/KitTextArea.h"

#include "ui/kit/KitInteraction.h"
#include "ui/kit/KitStyle.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"
#include "ui/widgets/DialogRoute.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

constexpr int kVertical = 12;
// A bare area's text lines up with a bare text field's.
constexpr int kBareInset = 2;

}  // namespace

KitTextArea::KitTextArea(int maxLines, QWidget* parent)
    : Themed<QPlainTextEdit>(parent),
      m_maxLines(std::max(1, maxLines)),
      m_radius(tokens::radius::control),
      m_interaction(new KitInteraction(this)) {
    setFrameShape(QFrame::NoFrame);
    setFont(tokens::font(tokens::type::field));
    setViewportMargins(tokens::space::l - 4, kVertical, tokens::space::l - 4, kVertical);
    setTabChangesFocus(true);
    m_documentMargin = document()->documentMargin();
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_interaction->setShowsFocus(false);
    syncColors();
    fitLines();
    // Before any outside slot: they see the text within the limit.
    connect(this, &QPlainTextEdit::textChanged, this, &KitTextArea::holdLimit);
    connect(document(), &QTextDocument::contentsChanged, this, &KitTextArea::fitLines);
}

void KitTextArea::setBare(bool bare) {
    if (bare == m_bare) return;
    m_bare = bare;
    const int side = bare ? 0 : tokens::space::l - 4;
    const int vertical = bare ? 0 : kVertical;
    setViewportMargins(side, vertical, side, vertical);
    document()->setDocumentMargin(bare ? 0 : m_documentMargin);
    fitLines();
    update();
}

void KitTextArea::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

// The result stays between 1 and m_maxLines: with 4 lines at most, 6 becomes 4 and 0 becomes 1.
// fitLines() clamps between the two values and needs them in that order.
void KitTextArea::setMinLines(int lines) {
    m_minLines = std::clamp(lines, 1, m_maxLines);
    fitLines();
}

void KitTextArea::setMaxCharacters(int characters) {
    m_maxCharacters = std::max(0, characters);
    // With nothing kept, the whole present text counts as inserted, so it is cut at its end: a
    // limit of 3 turns "abcde" into "abc".
    m_kept.clear();
    holdLimit();
}

void KitTextArea::holdLimit() {
    // The cut below changes the text and so calls this slot again; m_limiting ends that inner
    // call.
    if (m_maxCharacters <= 0 || m_limiting) return;
    const QString text = toPlainText();
    // A text never has more characters than UTF-16 units, so the full count is needed only when
    // the unit count passes the limit.
    if (text.size() <= m_maxCharacters || characterCount(text) <= m_maxCharacters) {
        m_kept = text;
        return;
    }
    // What the edit inserted: the text between what it shares with the kept text at both ends,
    // never splitting a surrogate pair.
    const qsizetype shorter = std::min(text.size(), m_kept.size());
    qsizetype start = 0;
    while (start < shorter && text[start] == m_kept[start]) ++start;
    if (start > 0 && text[start - 1].isHighSurrogate()) --start;
    qsizetype tail = 0;
    // The tail may not reach into the shared start: from "aa" to "aaa", start is 2 and tail stays
    // 0, leaving one inserted letter.
    while (tail < shorter - start &&
           text[text.size() - 1 - tail] == m_kept[m_kept.size() - 1 - tail])
        ++tail;
    if (tail > 0 && text[text.size() - tail].isLowSurrogate()) --tail;
    const qsizetype end = text.size() - tail;
    // Keep of it only what fits; a join across its ends that still passes the limit cuts the
    // text's end instead.
    const QString before = text.left(start);
    const QString after = text.mid(end);
    // With a limit of 5, "XYZ" pasted into "abcd" after "ab" gives start 2, end 5 and room 1: "X"
    // stays, units 3 to 5 go, and "abXcd" remains.
    const int room = m_maxCharacters - characterCount(before + after);
    const QString kept = room > 0 ? firstCharacters(text.mid(start, end - start), room) : QString();
    qsizetype from = start + kept.size();
    qsizetype to = end;
    if (characterCount(before + kept + after) > m_maxCharacters) {
        from = firstCharacters(text, m_maxCharacters).size();
        to = text.size();
    }
    m_limiting = true;
    QTextCursor cut(document());
    // The cut joins the undo step of the edit that caused it; as a step of its own, undoing it
    // would bring the overlong text back.
    cut.joinPreviousEditBlock();
    cut.setPosition(int(from));
    cut.setPosition(int(to), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    m_limiting = false;
    m_kept = toPlainText();
}

void KitTextArea::fitLines() {
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        // Wrapped lines count one by one; a block without laid-out lines counts as one.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    m_lines = std::clamp(lines, m_minLines, m_maxLines);
    // Below the line limit the whole text shows: no scroll bar.
    setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int lineHeight = fontMetrics().lineSpacing();
    const int frame = m_bare ? 0 : 2 * kVertical + 2;
    // Three lines of 18 px in the frame, with a document margin of 4, give 54 + 26 + 8 = 88 px.
    setFixedHeight(m_lines * lineHeight + frame + 2 * int(std::ceil(document()->documentMargin())));
}

void KitTextArea::syncColors() {
    const AppPalette& p = AppPalette::of(this);
    applyTextFieldPalette(this, p.textPrimary, p.textMuted, p.textMuted);
    update();
}

void KitTextArea::themeChanged() { syncColors(); }

void KitTextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void KitTextArea::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The border colour depends on the focus and lies outside the viewport, so the area itself
    // must repaint.
    update();
}

void KitTextArea::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    update();
}

bool KitTextArea::viewportEvent(QEvent* event) {
    // A new width can wrap the text differently. The queued call measures after this event is
    // handled, and avoids changing the height in the middle of a resize.
    if (event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { fitLines(); }, Qt::QueuedConnection);
    return QPlainTextEdit::viewportEvent(event);
}

bool KitTextArea::event(QEvent* event) {
    // Only the area's own paint event comes here; the viewport's goes through viewportEvent(). A
    // bare area swallows it and so draws no frame.
    if (event->type() != QEvent::Paint) return QPlainTextEdit::event(event);
    if (m_bare) return true;
    // The frame is painted on the area itself, around the viewport's margins.
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px border wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(shape,
                     isEnabled() ? p.surfaceMuted : faded(p.surfaceMuted, tokens::disabledOpacity));
    m_interaction->paint(painter, shape);
    painter.strokePath(shape, QPen(hasFocus() && isEnabled() ? p.borderStrong : p.border, 1));
    return true;
}

}  // namespace vorlane
