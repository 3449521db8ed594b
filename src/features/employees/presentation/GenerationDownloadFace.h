#pragma once

#include "ui/kit/KitColor.h"
#include "ui/theme/Themed.h"

#include <QRectF>
#include <QWidget>

namespace vorlane {

// The face of a round download button (shown through an InteractiveScale): a `size` px disc of
// `fill` at `fillAlpha` with the download icon in `tint` filling `icon`.
class GenerationDownloadFace : public Themed<QWidget> {
public:
    GenerationDownloadFace(int size, KitColor fill, qreal fillAlpha, QRectF icon, KitColor tint,
                           QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitColor m_fill;
    qreal m_fillAlpha;
    QRectF m_icon;
    KitColor m_tint;
};

}  // namespace vorlane
