#pragma once

#include "ui/kit/KitTextField.h"
#include "ui/theme/DesignTokens.h"

#include <QImage>

namespace vorlane {

// The search field: a ringed text field 42 px high and fully rounded (radius 22), filled with
// `surface`, its border `border` at rest and `borderStrong` with the focus, an 18 px search
// glyph of the icon font in `iconMuted` 14 px in from its start and the text 8 px after it, the
// hint given by the caller. The field never filters on its own.
//
// text() and setText() read and set the text: setText() emits textChanged() but never
// textEdited(). textEdited() is the user's change (typing, pasting, deleting, undo), the signal a
// screen searches on, so a screen that fills the field from a kept keyword sends no search.
class KitSearchField : public KitTextField {
    Q_OBJECT

public:
    static constexpr int defaultHeight = 42;
    static constexpr qreal defaultRadius = 22;
    static constexpr int defaultIconSize = 18;
    static constexpr int defaultIconInset = 14;
    static constexpr int iconGap = 8;
    static constexpr QChar searchGlyph{0xE151};

    explicit KitSearchField(const QString& hint, QWidget* parent = nullptr);

    // A tinted asset in place of the glyph ("assets/images/original/search.png").
    void setIconAsset(const QString& asset);
    void setIconSize(int size);
    void setIconRole(Role role);
    // Space from the start edge to the icon; the text starts iconGap after the icon.
    void setIconInset(int inset);
    // Space between the text and the end edge (16 px unless set).
    void setEndPadding(int padding);

    QRectF iconRect() const;
    QColor iconColor() const;

protected:
    void paintInside(QPainter& painter) override;

private:
    void placeText();

    QString m_asset;
    int m_iconSize = defaultIconSize;
    int m_iconInset = defaultIconInset;
    int m_endPadding = tokens::space::l;
    Role m_iconRole = &AppPalette::iconMuted;
    QImage m_iconCache;
    QRgb m_iconCacheColor = 0;
};

}  // namespace vorlane
