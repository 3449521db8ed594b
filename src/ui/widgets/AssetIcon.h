#pragma once

#include "ui/theme/Themed.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace vorlane {

// A square picture from the program's assets drawn in one colour: the tint replaces the
// picture's colours and keeps its transparency. Without a colour it takes the palette's accent
// and follows the theme.
class AssetIcon : public Themed<QWidget> {
    Q_OBJECT

public:
    AssetIcon(QString asset, qreal size, std::optional<QColor> color = std::nullopt,
              QWidget* parent = nullptr);

    const QString& asset() const { return m_asset; }
    // The edge length (size() stays QWidget's).
    qreal iconSize() const { return m_size; }
    const std::optional<QColor>& color() const { return m_color; }
    // The tint in effect.
    QColor tint() const;

    QSize sizeHint() const override;

    // The asset scaled to size (logical pixels) at the pixel ratio with smooth filtering, tinted.
    static QImage render(const QString& asset, QSizeF size, const QColor& color,
                         qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void themeChanged() override;

private:
    QString m_asset;
    qreal m_size;
    std::optional<QColor> m_color;
    QImage m_cache;
    QRgb m_cacheColor = 0;
};

}  // namespace vorlane
