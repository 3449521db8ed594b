#pragma once

#include "features/chat/domain/InfographicDocument.h"
#include "features/chat/presentation/InfographicGeometry.h"
#include "ui/theme/Themed.h"

#include <QList>
#include <QWidget>

namespace vorlane {

class InfographicTile;

// Draws an infographic: the title and description when present, then the items as a timeline,
// a hierarchy, a comparison of two or a flow of tiles (two columns for a grid at 480 px and
// more). As tall as its content; where things go is InfographicGeometry's.
class InfographicCanvas : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit InfographicCanvas(InfographicDocument document, QWidget* parent = nullptr);

    const InfographicDocument& document() const { return m_document; }
    // The layout at a width, measured with this canvas's fonts.
    InfographicGeometry geometryFor(int width) const;
    const QList<InfographicTile*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();

    InfographicDocument m_document;
    QList<InfographicTile*> m_tiles;  // in the geometry's tile order
};

}  // namespace vorlane
