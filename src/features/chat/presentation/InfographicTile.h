#pragma once

#include "features/chat/domain/InfographicDocument.h"
#include "ui/theme/Themed.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

namespace vorlane {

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
};

}  // namespace vorlane
