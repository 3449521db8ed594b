#pragma once

#include "ui/kit/KitPressable.h"

#include <QImage>
#include <QString>

#include <functional>

namespace vorlane {

// A tool button of the composer: an asset picture at 23 px in the palette's accent inside a
// hover-and-press area with corner radius 6, and a tooltip. Without an action it looks the same
// and ignores taps.
class ComposerIcon : public KitPressable {
    Q_OBJECT

public:
    static constexpr int iconSize = 23;
    static constexpr int areaSize = 31;
    static constexpr qreal cornerRadius = 6;

    ComposerIcon(QString asset, const QString& tooltip, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    const QString& asset() const { return m_asset; }
    bool isInteractive() const { return static_cast<bool>(m_onTap); }
    void setOnTap(std::function<void()> onTap);
    // Runs the action, as a tap does; nothing without one.
    void activate();

    QSize sizeHint() const override { return {areaSize, areaSize}; }

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QString m_asset;
    std::function<void()> m_onTap;
    QImage m_cache;
    QRgb m_cacheColor = 0;
};

}  // namespace vorlane
