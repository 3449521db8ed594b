#pragma once

#include "features/chat/domain/InfographicDocument.h"
#include "features/chat/presentation/InfographicGeometry.h"
#include "features/chat/presentation/InfographicTile.h"
#include "ui/theme/Themed.h"

#include <QList>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

namespace vorlane {

// Draws an infographic: the title and description when present, then the items as a timeline,
// a hierarchy, a comparison of two or a flow of tiles (two columns for a grid at 480 px and
// more). As tall as its content; where things go is InfographicGeometry's.
class InfographicCanvas : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit InfographicCanvas(InfographicDocument document, QWidget* parent = nullptr);

    const InfographicDocument& document() const { return m_document; }
    // Shows another document, keeping the tiles of the items it shares with the one shown.
    void setDocument(InfographicDocument document);
    // The layout at a width, measured with this canvas's fonts.
    InfographicGeometry geometryFor(int width) const;
    const QList<InfographicTile*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // `sameShape`: the document has as many items in the same template as the last one.
    void makeTiles(bool sameShape = false);
    void placeTiles();
    void forgetLayout();
    // The geometry at a width, kept until the document or the font changes.
    const InfographicGeometry& geometryAt(int width) const;

    InfographicDocument m_document;
    QList<InfographicTile*> m_tiles;  // in the geometry's tile order
    bool m_flatTiles = false;         // tile i shows item i in colour i
    // Each tile's heights at the last widths it was measured at (width -1: none).
    struct Heights {
        std::array<std::pair<int, int>, 3> at{{{-1, 0}, {-1, 0}, {-1, 0}}};
        std::size_t next = 0;
    };
    mutable std::vector<Heights> m_tileHeights;
    mutable std::vector<std::pair<int, InfographicGeometry>> m_geometries;
    InfographicWrappedText m_titleText;
    InfographicWrappedText m_descText;
};

}  // namespace vorlane
