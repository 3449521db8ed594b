#pragma once

#include "ui/kit/KitPressable.h"

#include <functional>

namespace vorlane {

// The tap area of one message action: an 18 px icon in `iconMuted` with a 2 px margin, the
// hover, focus and press overlays inside corner radius 6, the label as tooltip. Without a tap
// callback it shows its icon and does not react.
class MessageActionButton : public KitPressable {
    Q_OBJECT

public:
    static constexpr int iconSize = 18;
    static constexpr int margin = 2;
    static constexpr qreal cornerRadius = 6;

    explicit MessageActionButton(QWidget* parent = nullptr);

    void setIcon(const QString& asset);
    const QString& iconAsset() const { return m_asset; }
    void setOnTap(std::function<void()> onTap);
    bool isInert() const { return !m_onTap; }

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const KitControlState& state) override;

private:
    QString m_asset;
    std::function<void()> m_onTap;
};

}  // namespace vorlane
