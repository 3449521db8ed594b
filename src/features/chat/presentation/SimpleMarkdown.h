#pragma once

#include "features/chat/domain/ChatText.h"
#include "features/chat/domain/MarkdownParser.h"
#include "ui/theme/Themed.h"

#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlane {

namespace markdown {
class MarkdownCursor;
}

// An answer's Markdown, painted: the blocks of the subset in a column, links hit-tested, code
// blocks selectable, and while streaming a blinking cursor after the last block's text. A text
// that extends the previous one lays out only its changed last blocks. Only the first
// markdown::kShownCharacters of a text are parsed and laid out; a longer one ends with a note
// that the rest is not shown.
class SimpleMarkdown : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit SimpleMarkdown(QWidget* parent = nullptr);
    ~SimpleMarkdown() override;

    void setText(const ChatText& text);
    void setStreaming(bool streaming);
    void setFontSize(qreal size);
    using LinkHandler = std::function<void(const QString& label, const QString& url)>;
    void setLinkHandler(LinkHandler handler);

    struct PaintedBlock {
        QString kind;
        QString key;
        QRect rect;
    };
    QList<PaintedBlock> paintedBlocks() const;
    struct PaintedLink {
        QString label;
        QString url;
        QRect rect;
    };
    QList<PaintedLink> paintedLinks() const;
    // What assistive technology reads: the text without its marks, block by block, and each
    // link once with the rectangles of its lines. A link is opened through linkHandler().
    QString plainText() const;
    struct TextLink {
        QString label;
        QString url;
        QList<QRect> rects;
    };
    QList<TextLink> textLinks() const;
    const LinkHandler& linkHandler() const { return m_onLink; }
    // The streaming cursor's bar, when it shows.
    std::optional<QRect> cursorRect() const;
    QString selectedText() const;
    // Whether the text is longer than what is shown.
    bool isCut() const { return m_cut; }
    // The note below a cut text.
    static QString cutNote();
    qreal cursorOpacity() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Item;

    void layoutFrom(qsizetype first, int width) const;
    void relayout();
    void updateCursorRunning();
    const Item* itemAt(QPoint pos) const;
    std::optional<PaintedLink> linkAt(QPoint pos) const;
    std::optional<std::pair<qsizetype, int>> codePositionAt(QPoint pos) const;
    void copySelection() const;

    markdown::IncrementalParser m_parser;
    ChatText m_text;
    bool m_cut = false;
    bool m_streaming = false;
    qreal m_fontSize = 17;
    LinkHandler m_onLink;
    markdown::MarkdownCursor* m_cursor;

    mutable std::vector<std::unique_ptr<Item>> m_items;
    mutable int m_layoutWidth = -1;
    mutable int m_height = 0;

    std::optional<PaintedLink> m_pressedLink;
    // A selection inside one code block: its index, anchor and moving end.
    struct Selection {
        qsizetype block = -1;
        int anchor = 0;
        int end = 0;
    };
    Selection m_selection;
    bool m_selecting = false;
};

}  // namespace vorlane
