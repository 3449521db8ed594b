#pragma once

#include "features/chat/domain/InfographicDocument.h"

#include <QList>
#include <QRect>

#include <functional>

namespace vorlane {

// Where the infographic canvas puts everything, a pure function of the document, the width and
// the heights of the texts and tiles at a given width.
struct InfographicGeometry {
    enum class Body { timeline, hierarchy, compare, tiles };

    struct Tile {
        const InfographicItem* item = nullptr;
        int colorIndex = 0;
        int depth = 0;  // hierarchy depth; 0 elsewhere
        QRect rect;
    };
    struct Disc {
        QRect rect;  // 22 x 22
        int number = 0;
        int colorIndex = 0;
    };

    // Heights of the title, the description and a tile of `item`, each at a given width.
    struct Metrics {
        std::function<int(int width)> titleHeight;
        std::function<int(int width)> descHeight;
        std::function<int(const InfographicItem& item, int width)> tileHeight;
    };

    static constexpr int titleGap = 4;  // between title and description
    static constexpr int bodyGap = 14;  // above the body
    static constexpr int railWidth = 30;
    static constexpr int discSize = 22;
    static constexpr int railGap = 8;
    static constexpr int timelineSpacing = 12;
    static constexpr int hierarchyStep = 22;
    static constexpr int hierarchySpacing = 8;
    static constexpr int minHierarchyWidth = 160;
    static constexpr int tileSpacing = 10;
    static constexpr int gridMinWidth = 480;

    Body body = Body::tiles;
    int columns = 1;  // of the tile layout
    QRect title;      // empty without a title
    QRect desc;       // empty without a description
    QList<Tile> tiles;
    QList<Disc> discs;
    QList<QRect> rails;  // the 1 px lines joining the timeline's discs
    int height = 0;

    static Body bodyOf(const InfographicDocument& document);
    static InfographicGeometry compute(const InfographicDocument& document, int width,
                                       const Metrics& metrics);
};

}  // namespace vorlane
