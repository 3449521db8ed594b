#pragma once

#include "ui/kit/KitColor.h"
#include "ui/kit/KitPressable.h"
#include "ui/theme/AppPalette.h"

namespace vorlane {

// A square button showing one tinted asset icon (or a glyph of the icon font), with round
// hover, focus and press overlays over the whole square. The tint is `iconMuted` unless set;
// setHitsShapeOnly(true) keeps presses to the circle.
class KitIconButton : public KitPressable {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    // `asset` is an asset path ("assets/images/original/close.png"); `iconSize` its edge.
    KitIconButton(const QString& asset, int iconSize = 20, int buttonSize = 36,
                  QWidget* parent = nullptr);
    // A glyph of the icon font instead of a picture.
    static KitIconButton* glyph(QChar glyph, int iconSize = 20, int buttonSize = 36,
                                QWidget* parent = nullptr);

    void setRole(Role role) { setColor(role); }
    // A palette role or a fixed colour.
    void setColor(KitColor color);
    QChar glyph() const { return m_glyph; }
    void setGlyph(QChar glyph);
    const QString& asset() const { return m_asset; }
    void setAsset(const QString& asset);
    QColor tint() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QString m_asset;
    QChar m_glyph;
    int m_iconSize;
    int m_buttonSize;
    KitColor m_color = &AppPalette::iconMuted;
};

}  // namespace vorlane
