/*
 * Turns a document and a width into rectangles, touching no widget. compute stacks title,
 * description and one of four bodies, and each layout function appends to the geometry and returns
 * the y below what it placed. Tile heights are asked for once per tile, in the order the tiles are
 * appended, so a caller can match calls to tiles by counting. Tiles point into the document's
 * items, so they are valid only while those items stay in place.
 */
#include "features/chat/presentation/InfographicGeometry.h"

#include <algorithm>

namespace vorlane {

namespace {

using G = InfographicGeometry;

int layoutTimeline(G& g, const QList<InfographicItem>& items, int width, int y,
                   const G::Metrics& m) {
    const int tileX = G::railWidth + G::railGap;
    const int tileWidth = std::max(0, width - tileX);
    for (int n = 0; n < items.size(); ++n) {
        const int tileHeight = m.tileHeight(items[n], tileWidth);
        // A row is at least as tall as its disc, so discs can't overlap and the rail below never
        // gets a negative height.
        const int rowHeight = std::max(tileHeight + G::timelineSpacing, int(G::discSize));
        const int discX = (G::railWidth - G::discSize) / 2;
        g.discs.append({QRect(discX, y, G::discSize, G::discSize), n + 1, n});
        // The rail fills the space from this disc's bottom to the next disc's top; the last item
        // has none.
        if (n + 1 < items.size()) {
            g.rails.append(QRect(G::railWidth / 2, y + G::discSize, 1, rowHeight - G::discSize));
        }
        g.tiles.append({&items[n], n, 0, QRect(tileX, y, tileWidth, tileHeight)});
        y += rowHeight;
    }
    return y;
}

// One node: its tile, then its children's nodes, then the spacing. `x` is the start of the
// parent's column.
int hierarchyNode(G& g, const InfographicItem& item, int depth, int rootIndex, int x, int width,
                  int y, const G::Metrics& m) {
    // Insets add up by depth but stop before a tile would get too narrow.
    const int inset = depth * G::hierarchyStep;
    // x already holds the ancestors' insets, so they accumulate: one step at depth 1, then two
    // more at depth 2, three in all. A node whose inset would leave too little width stays in its
    // parent's column.
    if (depth > 0 && width - x - inset >= G::minHierarchyWidth) x += inset;
    const int tileWidth = std::max(0, width - x);
    const int tileHeight = m.tileHeight(item, tileWidth);
    g.tiles.append({&item, depth + rootIndex, depth, QRect(x, y, tileWidth, tileHeight)});
    y += tileHeight;
    for (const InfographicItem& child : item.children) {
        y = hierarchyNode(g, child, depth + 1, rootIndex, x, width, y, m);
    }
    // Each level adds its own spacing on return, so the last child of a root is followed by two
    // spacings before the next root.
    return y + G::hierarchySpacing;
}

int layoutCompare(G& g, const QList<InfographicItem>& items, int width, int y,
                  const G::Metrics& m) {
    // Items past the second get no tile.
    const int shown = int(std::min<qsizetype>(items.size(), 2));
    const int tileWidth = std::max(0, (width - G::tileSpacing) / shown);
    int rowHeight = 0;
    for (int i = 0; i < shown; ++i) {
        const int h = m.tileHeight(items[i], tileWidth);
        g.tiles.append({&items[i], i, 0, QRect(i * (tileWidth + G::tileSpacing), y, tileWidth, h)});
        rowHeight = std::max(rowHeight, h);
    }
    return y + rowHeight;
}

int layoutTiles(G& g, const QList<InfographicItem>& items, int width, int y, const G::Metrics& m) {
    // columns comes in as the number wanted and leaves as the number used: a narrow grid falls
    // back to one.
    g.columns = g.columns > 1 && width >= G::gridMinWidth ? 2 : 1;
    const int tileWidth = std::max(0, g.columns == 2 ? (width - G::tileSpacing) / 2 : width);
    int rowHeight = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int column = i % g.columns;
        // A new row starts below the tallest tile of the previous one. With five items in two
        // columns that happens at i = 2 and i = 4; the last row's height is added on return.
        if (column == 0 && i > 0) {
            y += rowHeight + G::tileSpacing;
            rowHeight = 0;
        }
        const int h = m.tileHeight(items[i], tileWidth);
        g.tiles.append(
            {&items[i], i, 0, QRect(column * (tileWidth + G::tileSpacing), y, tileWidth, h)});
        rowHeight = std::max(rowHeight, h);
    }
    return y + rowHeight;
}

}  // namespace

// The order of the tests decides if a document answers to more than one.
InfographicGeometry::Body InfographicGeometry::bodyOf(const InfographicDocument& document) {
    if (document.isTimeline()) return Body::timeline;
    if (document.isHierarchy()) return Body::hierarchy;
    if (document.isCompare()) return Body::compare;
    return Body::tiles;
}

InfographicGeometry InfographicGeometry::compute(const InfographicDocument& document, int width,
                                                 const Metrics& metrics) {
    G g;
    width = std::max(0, width);
    int y = 0;
    if (!document.title.isEmpty()) {
        g.title = QRect(0, y, width, metrics.titleHeight(width));
        // QRect's bottom() is the last row inside, so a title 24 px tall at 0 has bottom 23 and
        // the next free y is 24.
        y = g.title.bottom() + 1;
    }
    if (!document.desc.isEmpty()) {
        y += titleGap;
        g.desc = QRect(0, y, width, metrics.descHeight(width));
        y = g.desc.bottom() + 1;
    }
    // Added even when there is neither title nor description.
    y += bodyGap;
    g.body = bodyOf(document);
    switch (g.body) {
        case Body::timeline:
            y = layoutTimeline(g, document.items, width, y, metrics);
            break;
        case Body::hierarchy:
            for (int i = 0; i < document.items.size(); ++i) {
                y = hierarchyNode(g, document.items[i], 0, i, 0, width, y, metrics);
            }
            break;
        case Body::compare:
            y = layoutCompare(g, document.items, width, y, metrics);
            break;
        case Body::tiles:
            g.columns = document.isGrid() ? 2 : 1;
            y = layoutTiles(g, document.items, width, y, metrics);
            break;
    }
    g.height = y;
    return g;
}

}  // namespace vorlane
