#pragma once

#include "ui/theme/AppPalette.h"
#include "ui/widgets/InteractiveScale.h"

#include <QChar>
#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace vorlane {

class AnimatedValue;

// The Lucide glyph of an advisor: its own for the nine known codes, else by the tile's index
// (even: the product glyph, odd: the decision glyph).
QChar advisorGlyph(const QString& code, int index);

// Draws an asset picture in one colour into `rect` (cached per asset, size, colour and ratio).
void paintTintedAsset(QPainter& painter, const QString& asset, const QRectF& rect,
                      const QColor& color, qreal devicePixelRatio);

// The look of a selected sidebar row: progress 1 when selected. Becoming selected takes 170 ms
// on the workspace curve (at once without motion or on the first call); deselecting is instant.
class SelectionLook : public QObject {
    Q_OBJECT

public:
    explicit SelectionLook(QWidget* target);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    double progress() const;

private:
    QWidget* m_target;
    AnimatedValue* m_progress;
    bool m_selected = false;
    bool m_first = true;
};

// One navigation row of the sidebar (advisor, employee, downloads): icon, label and the shared
// selected look (`surfaceMuted` fill, `borderStrong` outline). Reacts to the pointer with the
// tiles' scale (1.008 hovered, 0.975 pressed); reports its selected state to accessibility.
class SidebarTile : public InteractiveScale {
    Q_OBJECT

public:
    enum class Kind { advisor, employee, destination };

    SidebarTile(Kind kind, QWidget* parent = nullptr);

    // An asset icon (employee, destination tiles).
    void setAsset(const QString& asset);
    // A glyph of the icon font (advisor tiles).
    void setGlyph(QChar glyph);
    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setAction(std::function<void()> onTap);

    Kind kind() const { return m_kind; }
    const QString& asset() const { return m_asset; }
    QChar glyph() const { return m_glyph; }
    const QString& label() const { return m_label; }
    bool isSelected() const { return m_look->selected(); }
    const SelectionLook& look() const { return *m_look; }
    // The label's colour in effect.
    QColor labelColor() const;

protected:
    // The focus ring follows the tile's rounded rectangle.
    QPainterPath overlayShape() const override;

private:
    QRectF tileRect(const QRectF& bounds) const;
    friend class SidebarTileFace;
    void paintFace(QPainter& painter, const QRectF& bounds) const;

    Kind m_kind;
    QString m_asset;
    QChar m_glyph;
    QString m_label;
    SelectionLook* m_look;
};

}  // namespace vorlane
