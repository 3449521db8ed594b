#pragma once

#include "ui/theme/AppPalette.h"

#include <QPushButton>

namespace vorlane {

class KitInteraction;

// A square button showing one tinted asset icon (or a glyph of the icon font), with round
// hover, focus and press overlays over the whole square.
class KitIconButton : public QPushButton {
    Q_OBJECT

public:
    using Role = QColor AppPalette::*;

    // `asset` is an asset path ("assets/images/original/close.png"); `iconSize` its edge.
    KitIconButton(const QString& asset, int iconSize = 20, int buttonSize = 36,
                  QWidget* parent = nullptr);
    // A glyph of the icon font instead of a picture.
    static KitIconButton* glyph(QChar glyph, int iconSize = 20, int buttonSize = 36,
                                QWidget* parent = nullptr);

    void setRole(Role role);
    QColor tint() const;
    const KitInteraction& interaction() const { return *m_interaction; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
    QChar m_glyph;
    int m_iconSize;
    int m_buttonSize;
    Role m_role = &AppPalette::iconMuted;
    KitInteraction* m_interaction;
};

}  // namespace vorlane
