/*
 * Shows markdown that may still be growing. setText hands the text to an incremental parser, keeps
 * the items of unchanged blocks, lays out from the first changed one and repaints only from there
 * down. Layout is lazy and shared: layoutFrom places the items for one width, and painting, hit
 * testing and size queries call it whenever that width is not the current one. Tables are child
 * widgets that are placed here; the other blocks are painted directly. Mouse and keyboard code
 * handles links and a selection inside a single code block.
 */
#include "features/chat/presentation/SimpleMarkdown.h"

#include "features/chat/presentation/MarkdownCursor.h"
#include "features/chat/presentation/MarkdownTable.h"
#include "features/chat/presentation/MarkdownText.h"
#include "features/chat/presentation/MessageAccessibility.h"
#include "ui/kit/KitMenu.h"
#include "ui/theme/AppPalette.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vorlane {

using markdown::Block;
using markdown::BlockType;
using markdown::MarkdownText;
using markdown::TextColor;
using markdown::TextStyle;

namespace {

constexpr int kCursorWidth = 2;
constexpr int kCursorHeight = 16;
constexpr int kCursorGap = 2;
constexpr int kRuleSpace = 12;
constexpr int kListIndent = 16;
// The space reserved for a list marker; ordinals get the wider box.
constexpr int kBulletBox = 24;
constexpr int kOrdinalBox = 28;
constexpr int kQuoteBorder = 4;
constexpr int kQuotePadX = 12;
constexpr int kQuotePadY = 8;
constexpr int kCodePad = 12;
constexpr qreal kCodeRadius = 6;
constexpr int kCutNoteGap = 10;
constexpr int kCutNoteSize = 12;
constexpr int kCutNoteHeight = 21;

// The space under a block before the next one. layoutFrom adds it between items, never after the
// last, and paintEvent counts it when it looks for the first exposed item.
int gapAfter(BlockType type) {
    switch (type) {
        case BlockType::listItem:
            return 4;
        case BlockType::heading:
            return 8;
        default:
            return 10;
    }
}

// Factors on the base font size: at 17 px a level 2 heading is 17 * 1.34 = 22.78 px. From level 5
// on, only weight and colour set a heading apart from body text.
qreal headingScale(int level) {
    switch (level) {
        case 1:
            return 1.48;
        case 2:
            return 1.34;
        case 3:
            return 1.2;
        case 4:
            return 1.1;
        default:
            return 1.0;
    }
}

QString kindName(BlockType type) {
    switch (type) {
        case BlockType::paragraph:
            return QStringLiteral("paragraph");
        case BlockType::heading:
            return QStringLiteral("heading");
        case BlockType::listItem:
            return QStringLiteral("listItem");
        case BlockType::quote:
            return QStringLiteral("quote");
        case BlockType::code:
            return QStringLiteral("code");
        case BlockType::table:
            return QStringLiteral("table");
        case BlockType::rule:
            return QStringLiteral("rule");
    }
    return {};
}

// The blocks refused here have no text line that the streaming cursor could follow, or, for code,
// leave it out on purpose of layout; cursorRect then returns nothing.
bool showsCursor(BlockType type) {
    return type != BlockType::code && type != BlockType::table && type != BlockType::rule;
}

}  // namespace

// One block with its laid-out texts. Everything except `top` is relative to the item, so an item
// pushed down by text above it needs only a new `top`, not a new layout.
struct SimpleMarkdown::Item {
    Block block;
    MarkdownText text;
    MarkdownText marker;
    // Turns null by itself when the table is deleted, so the checks of `item.table` stay valid
    // after a delete.
    QPointer<markdown::MarkdownTable> table;
    int top = 0;
    int height = 0;
    QPointF textOrigin;  // relative to the item's top-left corner
    QRectF box;          // the quote's or code block's box, relative to the same
    // -1 matches no real width and so forces a layout; setText resets it whenever the block
    // changes.
    int width = -1;      // laid out at this width

    QRect rect(int columnWidth) const {
        // A quote is only as wide as its box; the other blocks span the column.
        const int w = block.type == BlockType::quote ? int(std::ceil(box.width())) : columnWidth;
        return QRect(0, top, w, height);
    }
    bool hasText() const { return block.type != BlockType::table && block.type != BlockType::rule; }
};

SimpleMarkdown::SimpleMarkdown(QWidget* parent)
    : Themed<QWidget>(parent), m_cursor(new markdown::MarkdownCursor(this)) {
    setObjectName(QStringLiteral("simple-markdown"));
    // Lines keep their place as the text grows below them; setText repaints what changed.
    setAttribute(Qt::WA_StaticContents);
    installMessageAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, moves arrive only while a button is held, and the pointer shape would not
    // follow links and code.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(m_cursor, &markdown::MarkdownCursor::changed, this, [this] {
        // One pixel more on each side covers the antialiased edge of the bar.
        if (const auto r = cursorRect()) update(r->adjusted(-1, -1, 1, 1));
    });
    setText(ChatText());
}

SimpleMarkdown::~SimpleMarkdown() = default;

// Works by comparison: it notes where the items from the first changed block were, updates them,
// lays them out and then finds the topmost pixel that differs. The order matters: the old cursor
// and the old geometry must be read before the items change, since afterwards nothing tells where
// they were.
void SimpleMarkdown::setText(const ChatText& text) {
    const std::optional<QRect> oldCursor = cursorRect();
    // A part of the same buffer: the parser takes in only what the shown part gained.
    const ChatText shown = text.first(markdown::shownLength(text.view()));
    const bool wasCut = m_cut;
    m_cut = shown.size() < text.size();
    const QList<Block>& blocks = m_parser.update(shown);
    m_text = text;
    // The parser's index can lie past the items held so far, for instance when a block is
    // appended; then there is nothing old to compare with.
    qsizetype first = std::min(m_parser.firstChanged(), qsizetype(m_items.size()));
    // Where the items from the first changed one were, to repaint only what moved or changed.
    struct Before {
        int top = 0;
        int height = 0;
        int boxWidth = 0;
        QString marker;
        bool set = false;
    };
    std::vector<Before> before;
    for (size_t i = size_t(first); i < m_items.size(); ++i) {
        const Item& item = *m_items[i];
        before.push_back({item.top, item.height, int(std::ceil(item.box.width())),
                          item.marker.shownText(), false});
    }
    // Keep the items whose block is unchanged; make the others anew. An item whose block grew
    // keeps its texts, which keep the lines before the change.
    for (qsizetype i = first; i < blocks.size(); ++i) {
        // An equal block keeps its item together with its layout width, so layoutFrom only moves
        // it.
        if (i < qsizetype(m_items.size()) && m_items[size_t(i)]->block == blocks[i]) continue;
        if (i >= qsizetype(m_items.size())) m_items.push_back(std::make_unique<Item>());
        // Marks the item as rewritten: its content can change while top and height stay equal, and
        // the search below would otherwise skip it.
        if (size_t(i - first) < before.size()) before[size_t(i - first)].set = true;
        Item& item = *m_items[size_t(i)];
        const BlockType was = item.block.type;
        item.block = blocks[i];
        item.width = -1;
        const Block& b = item.block;
        switch (b.type) {
            case BlockType::paragraph:
                item.text.setText(b.text,
                                  TextStyle{m_fontSize, 400, 1.7, TextColor::secondary, false});
                break;
            case BlockType::heading:
                item.text.setText(b.text, TextStyle{m_fontSize * headingScale(b.level), 700, 1.25,
                                                    TextColor::primary, false});
                break;
            case BlockType::listItem:
                item.marker.setText(
                    b.marker, TextStyle{m_fontSize, 400, 1.7, TextColor::secondary, false, false});
                item.text.setText(b.text,
                                  TextStyle{m_fontSize, 400, 1.7, TextColor::secondary, false});
                break;
            case BlockType::quote:
                item.text.setText(b.text,
                                  TextStyle{m_fontSize, 400, 1.7, TextColor::secondary, false});
                break;
            case BlockType::code:
                // Code is set one pixel smaller than the body text.
                item.text.setText(b.text, TextStyle{m_fontSize - 1, 400, 1.25, TextColor::secondary,
                                                    true, false});
                break;
            case BlockType::table:
            case BlockType::rule:
                break;
        }
        // The block at an index can change its type between calls, so a table widget is created
        // when first needed, reused while the block stays a table and deleted once it is something
        // else.
        if (b.type == BlockType::table) {
            if (!item.table) {
                item.table = new markdown::MarkdownTable(this);
                item.table->setLinkHandler(m_onLink);
                // A child created after its parent is already visible stays hidden until it is
                // shown.
                item.table->show();
            }
            item.table->setRows(b.rows, m_fontSize);
        } else if (item.table) {
            delete item.table.data();
        }
        // A selection survives only while its block was code and still is, so text selected in a
        // growing code block stays selected.
        if (m_selection.block == i && (was != BlockType::code || b.type != BlockType::code))
            m_selection = {};
    }
    while (m_items.size() > size_t(blocks.size())) {
        // Tables belong to this widget as children, not to the item, so dropping the item alone
        // would leave the table on screen.
        if (m_items.back()->table) delete m_items.back()->table.data();
        m_items.pop_back();
    }
    if (m_selection.block >= qsizetype(m_items.size())) m_selection = {};
    // With no items left this becomes -1. layoutFrom returns at once on an empty list, and the
    // loop below does not start because the converted index is not below zero items.
    first = std::min(first, qsizetype(m_items.size()) - 1);
    const int oldHeight = m_height;
    // False before the first layout, or when the last layout was made for another width. The old
    // positions then say nothing about the screen, and everything is repainted.
    const bool laidOut = m_layoutWidth > 0 && m_layoutWidth == width();
    if (m_layoutWidth > 0) layoutFrom(first, m_layoutWidth);
    if (m_height != oldHeight) updateGeometry();
    // The first item that moved or changed, and how much of its top stayed as it was.
    int changed = laidOut ? std::min(m_height, oldHeight) : 0;
    // Looks for the first item that differs. If none does, only the strip between the two heights
    // is painted: growing from 100 to 130 px repaints from 100 down.
    for (size_t i = size_t(first); laidOut && i < m_items.size(); ++i) {
        const Item& item = *m_items[i];
        // An item without an earlier counterpart is painted from its top.
        if (i - size_t(first) >= before.size()) {
            changed = item.top;
            break;
        }
        const Before& was = before[i - size_t(first)];
        if (!was.set && item.top == was.top && item.height == was.height) continue;
        changed = item.top;
        // A moved item is painted whole. One that kept its place is painted from its first changed
        // line: top 200, text origin 12 and a change at 42.5 give 200 + 54 = 254.
        if (item.top != was.top) break;
        switch (item.block.type) {
            case BlockType::paragraph:
            case BlockType::heading:
            case BlockType::code:
                changed += int(std::floor(item.textOrigin.y() + item.text.changedTop()));
                break;
            case BlockType::listItem:
                // A different marker sits on the first line, so the item is then painted from its
                // top.
                if (item.marker.shownText() == was.marker)
                    changed += int(std::floor(item.textOrigin.y() + item.text.changedTop()));
                break;
            case BlockType::quote:
                // A quote's box can widen as its text grows, which changes the background beside
                // the old lines too.
                if (int(std::ceil(item.box.width())) == was.boxWidth)
                    changed += int(std::floor(item.textOrigin.y() + item.text.changedTop()));
                break;
            case BlockType::table:
                // The table paints itself; below it only the space it left or took.
                changed += std::min(item.height, was.height);
                break;
            case BlockType::rule:
                break;
        }
        break;
    }
    // The note about cut text came or went, so nothing is assumed to have stayed.
    if (m_cut != wasCut) changed = 0;
    // Reaches down to the taller of the two heights, so that removed lines are erased: from 300 to
    // 240 px with the change at 200, it covers 200 to 300.
    update(QRect(0, changed, width(), std::max(m_height, oldHeight) - changed));
    if (oldCursor) update(oldCursor->adjusted(-1, -1, 1, 1));
    updateCursorRunning();
}

void SimpleMarkdown::setStreaming(bool streaming) {
    if (streaming == m_streaming) return;
    // cursorRect depends on `m_streaming`, so it is asked both before and after the switch: one
    // finds the bar to erase, the other the bar to draw.
    const std::optional<QRect> oldCursor = cursorRect();
    m_streaming = streaming;
    if (oldCursor) update(oldCursor->adjusted(-1, -1, 1, 1));
    if (const auto r = cursorRect()) update(r->adjusted(-1, -1, 1, 1));
    updateCursorRunning();
}

void SimpleMarkdown::setFontSize(qreal size) {
    if (size == m_fontSize) return;
    m_fontSize = size;
    // Every block is made again at the new size.
    for (auto& item : m_items)
        if (item->table) delete item->table.data();
    m_items.clear();
    m_selection = {};
    // A copy, because setText assigns to `m_text` and its argument should not be that same object.
    const ChatText text = m_text;
    // The parser starts over along with the items, so the two lists match again.
    m_parser = {};
    setText(text);
    updateGeometry();
    update();
}

void SimpleMarkdown::setLinkHandler(LinkHandler handler) {
    m_onLink = std::move(handler);
    // Existing tables hold their own copy of the handler; later ones receive it when setText
    // creates them.
    for (auto& item : m_items)
        if (item->table) item->table->setLinkHandler(m_onLink);
}

// Places the items from `first` down for one width. An item is measured again only when its own
// width differs; otherwise just its top is renewed. The items before `first` must already be
// placed at this width, which is why a new width starts from 0. It is const because size queries
// and painting call it on demand.
void SimpleMarkdown::layoutFrom(qsizetype first, int width) const {
    if (m_items.empty()) return;
    if (width != m_layoutWidth) first = 0;
    m_layoutWidth = width;
    const qreal w = std::max(1, width);
    for (size_t i = size_t(std::max<qsizetype>(0, first)); i < m_items.size(); ++i) {
        Item& item = *m_items[i];
        // A paragraph at 0 that is 29 px high puts the next item at 29 + 10 = 39.
        item.top = i == 0 ? 0
                          : m_items[i - 1]->top + m_items[i - 1]->height +
                                gapAfter(m_items[i - 1]->block.type);
        if (item.width != width) {
            item.width = width;
            switch (item.block.type) {
                case BlockType::paragraph:
                case BlockType::heading:
                    item.text.layout(w);
                    item.textOrigin = {0, 0};
                    item.height = int(std::ceil(item.text.height()));
                    break;
                case BlockType::listItem: {
                    // A bullet at level 1 in a 400 px column: the indent is 16, the text starts at
                    // 16 + 24 = 40 and gets 360 px to wrap in.
                    const int box =
                        item.block.marker == QStringLiteral("\u2022") ? kBulletBox : kOrdinalBox;
                    const qreal indent = item.block.level * kListIndent;
                    item.marker.layout(box);
                    item.text.layout(std::max<qreal>(1, w - indent - box));
                    item.textOrigin = {indent + box, 0};
                    item.height =
                        int(std::ceil(std::max(item.marker.height(), item.text.height())));
                    break;
                }
                case BlockType::quote: {
                    // The text wraps within the column less border and padding: 400 - 4 - 24 = 372
                    // px. The box then shrinks to the widest line, so a natural width of 100.2
                    // gives 101 + 28 = 129 px.
                    const qreal inner = std::max<qreal>(1, w - kQuoteBorder - 2 * kQuotePadX);
                    item.text.layout(inner);
                    const qreal boxWidth = std::min(
                        w, std::ceil(item.text.naturalWidth()) + kQuoteBorder + 2 * kQuotePadX);
                    item.box =
                        QRectF(0, 0, boxWidth, std::ceil(item.text.height()) + 2 * kQuotePadY);
                    item.textOrigin = {kQuoteBorder + kQuotePadX, kQuotePadY};
                    item.height = int(item.box.height());
                    break;
                }
                case BlockType::code:
                    item.text.layout(std::max<qreal>(1, w - 2 * kCodePad));
                    item.box = QRectF(0, 0, w, std::ceil(item.text.height()) + 2 * kCodePad);
                    item.textOrigin = {kCodePad, kCodePad};
                    item.height = int(item.box.height());
                    break;
                case BlockType::table:
                    item.height = item.table ? item.table->heightForColumn(width) : 0;
                    break;
                case BlockType::rule:
                    item.height = kRuleSpace;
                    break;
            }
        }
        // Done even when the table was not measured again, because blocks above may have moved it.
        if (item.table) item.table->setColumnGeometry(QRect(0, item.top, width, item.height));
    }
    m_height = m_items.back()->top + m_items.back()->height;
    // The note adds 10 + 21 = 31 px below the last item.
    if (m_cut) m_height += kCutNoteGap + kCutNoteHeight;
}

QString SimpleMarkdown::cutNote() { return QStringLiteral("内容过长，仅显示开头部分"); }

void SimpleMarkdown::relayout() {
    const int oldHeight = m_height;
    layoutFrom(0, width());
    if (m_height != oldHeight) updateGeometry();
    // Static contents make a resize expose only the new area, but lines that wrap differently
    // change the old area as well.
    update();
}

bool SimpleMarkdown::hasHeightForWidth() const { return true; }

// Asking for another width really lays the items out at that width and leaves them so. Code that
// needs positions on screen therefore calls layoutFrom with width() first.
int SimpleMarkdown::heightForWidth(int width) const {
    if (width != m_layoutWidth) layoutFrom(0, width);
    return m_height;
}

QSize SimpleMarkdown::sizeHint() const {
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize SimpleMarkdown::minimumSizeHint() const { return {0, 0}; }

void SimpleMarkdown::resizeEvent(QResizeEvent*) {
    if (width() != m_layoutWidth) relayout();
}

QList<SimpleMarkdown::PaintedBlock> SimpleMarkdown::paintedBlocks() const {
    layoutFrom(0, width());
    QList<PaintedBlock> out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = *m_items[i];
        const QString kind = kindName(item.block.type);
        // A heading's key comes from its level and text, as in "markdown-heading-2-Setup", and
        // does not depend on its position; other blocks use their index, as in
        // "markdown-paragraph-0".
        const QString key = item.block.type == BlockType::heading
                                ? QStringLiteral("markdown-heading-%1-%2")
                                      .arg(item.block.level)
                                      .arg(item.block.text)
                                : QStringLiteral("markdown-%1-%2").arg(kind).arg(i);
        out.append({kind, key, item.rect(width())});
    }
    return out;
}

// One line per block, with list markers put in front and table cells joined by tabs, one line per
// row. Rules add nothing.
QString SimpleMarkdown::plainText() const {
    QStringList blocks;
    for (const auto& item : m_items) {
        if (item->hasText()) {
            const QString& marker = item->marker.shownText();
            blocks << (marker.isEmpty() ? item->text.shownText()
                                        : marker + u' ' + item->text.shownText());
        } else if (item->table) {
            for (const QStringList& row : item->table->rows()) blocks << row.join(u'\t');
        }
    }
    if (m_cut) blocks << cutNote();
    return blocks.join(u'\n');
}

QList<SimpleMarkdown::TextLink> SimpleMarkdown::textLinks() const {
    layoutFrom(0, width());
    QList<TextLink> out;
    for (const auto& item : m_items) {
        if (item->hasText()) {
            const QPointF origin = item->textOrigin + QPointF(0, item->top);
            for (const auto& link : item->text.links()) {
                // A link that wraps stays one entry with a rectangle per line, whereas
                // paintedLinks returns an entry for each rectangle.
                TextLink& shown = out.emplace_back(TextLink{link.label, link.url, {}});
                for (const QRectF& r : link.rects)
                    shown.rects.append(r.translated(origin).toAlignedRect());
            }
        } else if (item->table) {
            for (const auto& link : item->table->links())
                out.append({link.label, link.url, {link.rect.translated(item->table->pos())}});
        }
    }
    return out;
}

QList<SimpleMarkdown::PaintedLink> SimpleMarkdown::paintedLinks() const {
    layoutFrom(0, width());
    QList<PaintedLink> out;
    for (const auto& item : m_items) {
        if (item->hasText()) {
            const QPointF origin = item->textOrigin + QPointF(0, item->top);
            for (const auto& link : item->text.links())
                for (const QRectF& r : link.rects)
                    out.append({link.label, link.url, r.translated(origin).toAlignedRect()});
        } else if (item->table) {
            for (const auto& link : item->table->links())
                out.append({link.label, link.url, link.rect.translated(item->table->pos())});
        }
    }
    return out;
}

std::optional<QRect> SimpleMarkdown::cursorRect() const {
    if (!m_streaming || m_items.empty()) return std::nullopt;
    const Item& last = *m_items.back();
    if (!showsCursor(last.block.type)) return std::nullopt;
    // An earlier size query may have left the items at another width, and a changed block may not
    // be laid out yet.
    if (last.width != width() || m_layoutWidth != width()) layoutFrom(0, width());
    qreal endX = 0;
    const QRectF line = last.text.endLineBox(&endX);
    const qreal x = last.textOrigin.x() + endX + kCursorGap;
    const qreal centre = last.top + last.textOrigin.y() + line.center().y();
    // Keeps the bar inside when the last line is full: in a 300 px widget its left edge is at most
    // 298.
    const int left = std::min(int(std::lround(x)), std::max(0, width() - kCursorWidth));
    return QRect(left, int(std::lround(centre - kCursorHeight / 2.0)), kCursorWidth, kCursorHeight);
}

qreal SimpleMarkdown::cursorOpacity() const { return m_cursor->opacity(); }

void SimpleMarkdown::updateCursorRunning() {
    // The animation runs only while there is a visible bar to blink.
    m_cursor->setRunning(isVisible() && cursorRect().has_value());
}

void SimpleMarkdown::showEvent(QShowEvent*) { updateCursorRunning(); }

void SimpleMarkdown::hideEvent(QHideEvent*) { m_cursor->setRunning(false); }

void SimpleMarkdown::paintEvent(QPaintEvent* event) {
    // Brings the layout back to the real width before any stored position is used.
    if (m_layoutWidth != width()) layoutFrom(0, width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    const QRect exposed = event->rect();
    p.setClipRect(exposed);
    // The first item that reaches into the exposed area.
    auto it = std::partition_point(m_items.begin(), m_items.end(), [&](const auto& item) {
        // The binary search works because the items lie in order from top to bottom. An item at
        // 100 that is 40 px high with a gap of 10 is skipped only when the exposed area starts
        // below 150.
        return item->top + item->height + gapAfter(item->block.type) < exposed.top();
    });
    QColor selection = palette.accent;
    selection.setAlphaF(0.28f);
    for (; it != m_items.end() && (*it)->top <= exposed.bottom(); ++it) {
        const Item& item = **it;
        const QPointF top(0, item.top);
        switch (item.block.type) {
            case BlockType::paragraph:
            case BlockType::heading:
                item.text.draw(p, top + item.textOrigin, palette);
                break;
            case BlockType::listItem:
                item.marker.draw(p, QPointF(item.block.level * kListIndent, item.top), palette);
                item.text.draw(p, top + item.textOrigin, palette);
                break;
            case BlockType::quote: {
                const QRectF box = item.box.translated(top);
                p.fillRect(box, palette.surfaceMuted);
                p.fillRect(QRectF(box.left(), box.top(), kQuoteBorder, box.height()),
                           palette.borderStrong);
                item.text.draw(p, top + item.textOrigin, palette);
                break;
            }
            case BlockType::code: {
                QPainterPath path;
                path.addRoundedRect(item.box.translated(top), kCodeRadius, kCodeRadius);
                p.fillPath(path, palette.surfaceMuted);
                std::optional<std::pair<int, int>> range;
                if (m_selection.block == it - m_items.begin())
                    range = std::pair{std::min(m_selection.anchor, m_selection.end),
                                      std::max(m_selection.anchor, m_selection.end)};
                item.text.draw(p, top + item.textOrigin, palette, range, selection);
                break;
            }
            case BlockType::rule:
                // A line one pixel high in the middle of the 12 px the rule takes up.
                p.fillRect(QRect(0, item.top + kRuleSpace / 2, width(), 1), palette.divider);
                break;
            case BlockType::table:
                break;
        }
    }
    if (m_cut) {
        // Sits at the very bottom of the height that layoutFrom computed, below the gap it
        // reserved.
        const QRect note(0, m_height - kCutNoteHeight, width(), kCutNoteHeight);
        if (note.intersects(exposed)) {
            p.setPen(palette.textMuted);
            p.setFont(markdown::textFont(kCutNoteSize));
            p.drawText(note, Qt::AlignLeft | Qt::AlignVCenter, cutNote());
        }
    }
    if (const auto r = cursorRect(); r && r->intersects(exposed)) {
        // The bar is painted last, so the changed opacity affects nothing else and need not be
        // restored.
        p.setOpacity(m_cursor->opacity());
        QPainterPath bar;
        bar.addRoundedRect(QRectF(*r), 1, 1);
        p.fillPath(bar, palette.accent);
    }
}

// The gaps between items and the area to the right of a quote's box belong to no item and give
// null.
const SimpleMarkdown::Item* SimpleMarkdown::itemAt(QPoint pos) const {
    for (const auto& item : m_items)
        if (item->rect(width()).contains(pos)) return item.get();
    return nullptr;
}

std::optional<SimpleMarkdown::PaintedLink> SimpleMarkdown::linkAt(QPoint pos) const {
    const Item* item = itemAt(pos);
    // Links inside a table are left to the table, which has its own handler.
    if (!item || !item->hasText()) return std::nullopt;
    const QPointF origin = item->textOrigin + QPointF(0, item->top);
    for (const auto& link : item->text.links())
        for (const QRectF& r : link.rects)
            if (r.translated(origin).contains(pos))
                return PaintedLink{link.label, link.url, r.translated(origin).toAlignedRect()};
    return std::nullopt;
}

std::optional<std::pair<qsizetype, int>> SimpleMarkdown::codePositionAt(QPoint pos) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = *m_items[i];
        if (item.block.type != BlockType::code) continue;
        // The whole box counts, padding included, so a press beside the text still starts a
        // selection.
        if (!item.box.translated(0, item.top).contains(pos)) continue;
        return std::pair{qsizetype(i), item.text.positionAt(QPointF(pos) - item.textOrigin -
                                                            QPointF(0, item.top))};
    }
    return std::nullopt;
}

void SimpleMarkdown::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // While dragging, the block stays the one where the press began, even if the pointer leaves
    // it. The index is checked because setText can clear the selection during a drag.
    if (m_selecting && m_selection.block >= 0) {
        const Item& item = *m_items[size_t(m_selection.block)];
        m_selection.end =
            item.text.positionAt(QPointF(pos) - item.textOrigin - QPointF(0, item.top));
        update(item.rect(width()));
        return;
    }
    if (m_onLink && linkAt(pos)) {
        setCursor(Qt::PointingHandCursor);
    } else if (codePositionAt(pos)) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
    }
    event->ignore();
}

void SimpleMarkdown::leaveEvent(QEvent*) { unsetCursor(); }

// A left press is offered to a link first, then to a code block; anywhere else it drops the
// selection and is passed on. Links count only when a handler is set.
void SimpleMarkdown::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_pressedLink.reset();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_onLink) {
        if (auto link = linkAt(pos)) {
            m_pressedLink = link;
            return;
        }
    }
    if (const auto at = codePositionAt(pos)) {
        // The old block is repainted before `m_selection` is overwritten, as its index is lost
        // afterwards. The new selection is empty, so it needs no painting yet.
        if (m_selection.block >= 0) update(m_items[size_t(m_selection.block)]->rect(width()));
        m_selection = {at->first, at->second, at->second};
        m_selecting = true;
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (m_selection.block >= 0) {
        update(m_items[size_t(m_selection.block)]->rect(width()));
        m_selection = {};
    }
    event->ignore();
}

// A link opens only when press and release hit the same rectangle, so dragging off it before
// letting go cancels the click.
void SimpleMarkdown::mouseReleaseEvent(QMouseEvent* event) {
    m_selecting = false;
    const auto pressed = std::exchange(m_pressedLink, std::nullopt);
    if (!pressed || !m_onLink) {
        event->ignore();
        return;
    }
    const auto at = linkAt(event->position().toPoint());
    if (at && at->rect == pressed->rect) {
        const LinkHandler handler = m_onLink;  // the handler may replace itself
        handler(at->label, at->url);
    }
}

QString SimpleMarkdown::selectedText() const {
    if (m_selection.block < 0 || m_selection.block >= qsizetype(m_items.size())) return {};
    const QString& text = m_items[size_t(m_selection.block)]->text.shownText();
    // Sorted because a drag can run backwards, and clamped because the text may have changed under
    // a kept selection: anchor 9 and end 4 give positions 4 to 9, or 4 to 6 if only 6 characters
    // remain.
    const int a = std::clamp(std::min(m_selection.anchor, m_selection.end), 0, int(text.size()));
    const int b = std::clamp(std::max(m_selection.anchor, m_selection.end), 0, int(text.size()));
    return text.mid(a, b - a);
}

void SimpleMarkdown::copySelection() const {
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void SimpleMarkdown::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copySelection();
        return;
    }
    // Selects within the one code block that was last pressed; without such a block the key goes
    // to the base class, as does a copy with nothing selected.
    if (event->matches(QKeySequence::SelectAll) && m_selection.block >= 0) {
        m_selection.anchor = 0;
        m_selection.end = int(m_items[size_t(m_selection.block)]->text.shownText().size());
        update(m_items[size_t(m_selection.block)]->rect(width()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimpleMarkdown::contextMenuEvent(QContextMenuEvent* event) {
    const auto at = codePositionAt(event->pos());
    if (!at) {
        event->ignore();
        return;
    }
    // Copies the selection in this block, or the whole block when nothing is selected there.
    const qsizetype block = at->first;
    QString text = m_selection.block == block ? selectedText() : QString();
    if (text.isEmpty()) text = m_items[size_t(block)]->block.text;
    auto* menu = new KitMenu(this);
    menu->setObjectName(QStringLiteral("markdown-code-menu"));
    // The action holds its own copy of the text, so a setText while the menu is open does not
    // affect what is copied.
    menu->addItem(QStringLiteral("复制"), [text] { QGuiApplication::clipboard()->setText(text); });
    // Deleted later rather than at once, because the menu is still emitting its signal at this
    // point.
    connect(menu, &KitMenu::closed, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
}

}  // namespace vorlane
