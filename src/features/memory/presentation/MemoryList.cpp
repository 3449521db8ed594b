/*
 * Draws memory rows and hosts them in a scroll area that leaves creating, reusing and placing row
 * widgets to WindowedRows. Entries enter through MemoryList, reach MemoryRow::setEntry by way of
 * the update hook, and are laid out lazily at the next paint or shownLines() call. A row keeps its
 * text layout until its width, content or conflict state changes, with m_laidOutWidth as the
 * marker for that. The list itself paints just the dividers, so it must repaint its viewport
 * whenever the items, the scroll position or the theme change. A click on a row's button travels
 * up as actionsRequested.
 */
#include "features/memory/presentation/MemoryList.h"

#include "features/memory/presentation/MemoryGlyphs.h"
#include "ui/kit/KitGlyph.h"
#include "ui/kit/KitIconButton.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/DesignTokens.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>
#include <QToolTip>

#include <algorithm>

namespace vorlane {

namespace {

constexpr int kContentPx = 15;
constexpr int kDatePx = 13;
constexpr int kGlyph = 18;
constexpr int kActionsSize = 32;
constexpr int kActionsGap = 4;
constexpr int kContentGap = 16;
constexpr int kMarkerGap = 8;
constexpr int kWheelStep = 20;

// The content on two lines at most: line breaks count as spaces.
QString flatContent(const QString& content) {
    QString out = content;
    for (QChar& c : out) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return out;
}

}  // namespace

const QColor MemoryRow::conflictColor = QColor::fromRgba(0xFFE7C98B);

// The date is read as written, with no conversion to local time: "2025-07-23 23:30:00" and
// "2025-07-23T23:30:00Z" both give 7月23日.
QString formatMemoryDate(const std::optional<QString>& createTime) {
    if (!createTime || createTime->trimmed().isEmpty()) return {};
    QString text = *createTime;
    const qsizetype space = text.indexOf(u' ');
    // Qt's ISO parser is given a "T" between date and time. Only the first space is replaced, and
    // the text is not trimmed, so a leading blank makes parsing fail and the original text is
    // returned.
    if (space >= 0) text[space] = u'T';
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return *createTime;
    return QStringLiteral("%1月%2日").arg(time.date().month()).arg(time.date().day());
}

MemoryRow::MemoryRow(QWidget* parent)
    : Themed<QWidget>(parent),
      m_actions(KitIconButton::glyph(memoryglyph::ellipsisVertical, kGlyph, kActionsSize, this)) {
    setFixedHeight(rowHeight);
    m_actions->setObjectName(QStringLiteral("memory-actions-button"));
    m_actions->setToolTip(QStringLiteral("记忆操作"));
    m_actions->setAccessibleName(QStringLiteral("记忆操作"));
    connect(m_actions, &QAbstractButton::clicked, this,
            [this] { Q_EMIT actionsRequested(m_entry.id, m_actions); });
}

void MemoryRow::setEntry(const MemoryEntryDto& entry) {
    // Until the first layout m_laidOutWidth is -1 and even an equal entry passes, which lets a new
    // row take its first values.
    if (m_laidOutWidth >= 0 && entry == m_entry) return;
    // The conflict state counts as a text change because the marker takes 26 px from the text
    // width.
    const bool textChanged =
        entry.content != m_entry.content || entry.hasConflict() != m_entry.hasConflict();
    m_entry = entry;
    m_date = formatMemoryDate(entry.createTime);
    setAccessibleName(entry.content);
    // textWidth() is never negative, so -1 can't match and forces the next layoutContent() to run.
    // A change of date alone skips this and merely repaints.
    if (textChanged || m_laidOutWidth < 0) m_laidOutWidth = -1;
    update();
}

// Works inwards from the right edge. At a width of 600 the button, its gap and the date leave 452;
// without a conflict the text gets 452 - 16 = 436, with one 452 - 26 - 16 = 410. A very narrow row
// gives 0.
int MemoryRow::textWidth() const {
    int right = width() - kActionsSize - kActionsGap - dateWidth;
    if (m_entry.hasConflict()) right -= kMarkerGap + kGlyph;
    return std::max(0, right - kContentGap);
}

// Must use the same offsets as textWidth(). At a width of 600 the marker covers x 426 to 444, 16
// px to the right of text that ends at 410. Without a conflict the rectangle is empty and contains
// no point, which event() relies on.
QRect MemoryRow::conflictMarkerRect() const {
    if (!m_entry.hasConflict()) return {};
    const int right = width() - kActionsSize - kActionsGap - dateWidth - kMarkerGap;
    return QRect(right - kGlyph, (height() - kGlyph) / 2, kGlyph, kGlyph);
}

// Called before each use of the lines, and returns at once if the width is unchanged and a layout
// exists.
void MemoryRow::layoutContent() {
    const int w = textWidth();
    if (w == m_laidOutWidth && m_layout) return;
    ++m_layouts;
    m_laidOutWidth = w;
    const QString text = flatContent(m_entry.content);
    const QFont font = tokens::font(kContentPx);
    m_layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_elidedSecond.clear();
    m_lineCount = 0;
    m_layout->beginLayout();
    qreal y = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's height and text range are read, since it
        // decides where the line breaks.
        line.setLineWidth(w);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++m_lineCount;
    }
    m_layout->endLayout();
    if (m_lineCount == 2) {
        const QTextLine second = m_layout->lineAt(1);
        // Text remains after line two, so the whole rest from that line's start is elided to the
        // width. Eliding just the line's own characters would add no ellipsis, as they already
        // fit.
        if (second.textStart() + second.textLength() < text.size()) {
            const QString rest = text.mid(second.textStart());
            m_elidedSecond = QFontMetrics(font).elidedText(rest, Qt::ElideRight, w);
        }
    }
}

QStringList MemoryRow::shownLines() const {
    // Lays out on demand so that the lines are current even if the row hasn't been painted since
    // its last change.
    const_cast<MemoryRow*>(this)->layoutContent();
    QStringList out;
    const QString text = m_layout->text();
    for (int i = 0; i < m_lineCount; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (i == 1 && !m_elidedSecond.isEmpty()) {
            out << m_elidedSecond;
        } else {
            // The blank at which a line wraps belongs to that line, so it is trimmed off here.
            out << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    return out;
}

void MemoryRow::resizeEvent(QResizeEvent*) {
    // Just the button moves here; the text notices the new width at the next paint.
    m_actions->move(width() - kActionsSize, (height() - kActionsSize) / 2);
}

bool MemoryRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Passing the marker's rectangle to showText() makes the tip vanish once the pointer
        // leaves the marker, though it is still over the row.
        if (conflictMarkerRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("与已有记忆冲突，等待确认"), this,
                               conflictMarkerRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void MemoryRow::paintEvent(QPaintEvent*) {
    // Has to come first: the height and both lines below are read from the layout.
    layoutContent();
    const AppPalette& p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    qreal textHeight = 0;
    for (int i = 0; i < m_lineCount; ++i) textHeight += m_layout->lineAt(i).height();
    const qreal top = (height() - textHeight) / 2.0;
    painter.setPen(p.textSecondary);
    // Both lines are drawn from the same origin, because each QTextLine already carries its own y
    // offset.
    if (m_lineCount > 0) m_layout->lineAt(0).draw(&painter, QPointF(0, top));
    if (m_lineCount > 1) {
        const QTextLine second = m_layout->lineAt(1);
        if (m_elidedSecond.isEmpty()) {
            second.draw(&painter, QPointF(0, top));
        } else {
            painter.setFont(m_layout->font());
            // drawText() at a point expects the baseline, hence the line's ascent on top of its y;
            // the elided line then sits exactly where the laid-out one would.
            painter.drawText(QPointF(0, top + second.y() + second.ascent()), m_elidedSecond);
        }
    }

    if (m_entry.hasConflict())
        KitGlyph::paint(painter, conflictMarkerRect(), memoryglyph::triangleAlert, conflictColor);

    const QRect dateBox(width() - kActionsSize - kActionsGap - dateWidth, 0, dateWidth, height());
    painter.setFont(tokens::font(kDatePx));
    painter.setPen(p.textMuted);
    painter.drawText(dateBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_date);
}

MemoryList::MemoryList(QWidget* parent) : Themed<QAbstractScrollArea>(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the area fills its background, so what lies behind the list shows
    // through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kWheelStep);
    WindowedRows<MemoryEntryDto, MemoryRow>::Hooks hooks;
    // The id ties a row widget to its memory, so ids must be unique within the list.
    hooks.key = [](const MemoryEntryDto& e) { return e.id; };
    hooks.make = [this](QWidget* viewport) {
        auto* row = new MemoryRow(viewport);
        connect(row, &MemoryRow::actionsRequested, this, &MemoryList::actionsRequested);
        return row;
    };
    // setEntry() ignores an equal entry once the row is laid out, so repeated updates cost little.
    hooks.update = [](MemoryRow* row, const MemoryEntryDto& e) { row->setEntry(e); };
    m_rows = std::make_unique<WindowedRows<MemoryEntryDto, MemoryRow>>(
        this, std::move(hooks), MemoryRow::rowHeight, dividerHeight);
}

MemoryList::~MemoryList() = default;

// The dividers are painted on the viewport.
void MemoryList::themeChanged() { viewport()->update(); }

void MemoryList::setEntries(const QList<MemoryEntryDto>& entries) {
    m_rows->setItems(entries);
    viewport()->update();
}

void MemoryList::updateEntry(const MemoryEntryDto& entry) { m_rows->setItem(entry); }

QStringList MemoryList::visibleIds() const {
    QStringList out;
    for (const MemoryRow* row : m_rows->visibleRows()) out << row->entry().id;
    return out;
}

// The pitch is 54, so index 10 asks for 540. The scroll bar clamps the value, so a memory near the
// end may stop below the top.
void MemoryList::scrollToIndex(int index) { verticalScrollBar()->setValue(index * pitch); }

void MemoryList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_rows->sync();
}

bool MemoryList::focusNextPrevChild(bool next) {
    // Focus goes through the rows first and leaves the list by Qt's normal way when m_rows reports
    // no further move.
    return m_rows->focusNextPrev(next) || Themed<QAbstractScrollArea>::focusNextPrevChild(next);
}

void MemoryList::scrollContentsBy(int, int) {
    // The deltas aren't needed: rows are placed anew and the dividers are repainted from the
    // scroll bar's value.
    m_rows->place();
    viewport()->update();
}

void MemoryList::paintEvent(QPaintEvent*) {
    const int n = m_rows->count();
    if (n < 2) return;
    QPainter painter(viewport());
    const int offset = verticalScrollBar()->value();
    const auto [first, last] = m_rows->indexesInView();
    const QColor divider = AppPalette::of(this).divider;
    // A divider follows each row but the last, hence n - 2. Unscrolled, the first lies at y = 53
    // and the second at 54 + 53 = 107.
    for (int i = first; i <= std::min(last, n - 2); ++i) {
        const int y = i * pitch + MemoryRow::rowHeight - offset;
        painter.fillRect(QRect(0, y, viewport()->width(), dividerHeight), divider);
    }
}

}  // namespace vorlane
