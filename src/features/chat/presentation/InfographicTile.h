#pragma once

#include "features/chat/domain/InfographicDocument.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QPainter;
class QTextLayout;

namespace vorlane {

// Text drawn as QPainter::drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap |
// Qt::TextWrapAnywhere, text) draws it, its lines laid out once and kept until the text, the
// painter's font or direction or the rect's size changes.
class InfographicWrappedText {
public:
    // The wrapping it draws with, for measuring its texts as it draws them.
    static constexpr int wrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

    InfographicWrappedText();
    ~InfographicWrappedText();

    void draw(QPainter& painter, const QRect& rect, const QString& text);
    // How many times the lines were laid out (for tests).
    int layouts() const { return m_layouts; }

private:
    void layOut(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                const QSize& size);

    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    QSize m_size;
    bool m_clip = false;  // lines reach past the rect
    int m_layouts = 0;
};

// One item of an infographic as a painted box: the icon (an emoji or symbol, never a link), the
// label wrapping beside it, the value in the accent colour and the description below, on a
// `surfaceMuted` fill with a start-side border in the accent colour. Children are not shown.
class InfographicTile : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int borderWidth = 4;
    static constexpr int radius = 6;
    static constexpr int iconGap = 8;
    static constexpr int valueGap = 8;
    static constexpr int descGap = 6;

    // Where the parts go inside a tile of a given width.
    struct Layout {
        QRect icon;  // empty when no icon is shown
        QRect label;
        QRect value;  // empty without a value
        QRect desc;   // empty without a description
        int height = 0;
    };

    InfographicTile(InfographicItem item, int colorIndex, QWidget* parent = nullptr);

    const InfographicItem& item() const { return m_item; }
    // Shows another item (or colour); false when both are the ones shown.
    bool setItem(const InfographicItem& item, int colorIndex);
    int colorIndex() const { return m_colorIndex; }
    QColor accent() const;

    // The icon shown: the item's icon unless empty or a link.
    static QString shownIcon(const InfographicItem& item);
    static QColor accentColor(int colorIndex);
    static Layout layoutFor(const InfographicItem& item, int width, const QFont& base);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // How many times the label's and the description's lines were laid out (for tests).
    int textLayouts() const { return m_labelText.layouts() + m_descText.layouts(); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The layout at the tile's width and font, kept until either or the item changes.
    const Layout& layout() const;

    InfographicItem m_item;
    int m_colorIndex;
    mutable Layout m_layout;
    mutable int m_layoutWidth = -1;
    InfographicWrappedText m_labelText;
    InfographicWrappedText m_descText;
};

}  // namespace vorlane
