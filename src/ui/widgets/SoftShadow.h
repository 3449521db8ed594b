#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

namespace vorlane::softshadow {

// The Gaussian's sigma for a blur radius as design tools give it (radius / sqrt(3) + 0.5).
qreal sigma(qreal blur);
// How far the shadow reaches past its shape, in whole pixels: three sigmas.
int reach(qreal blur);
// The blurred shadow of a rounded box of `size` with corners of `radius`, in `color`: a picture
// `reach(blur)` larger on every side, the box standing at (reach, reach), at pixel `ratio`.
QImage picture(QSizeF size, qreal radius, qreal blur, const QColor& color, qreal ratio = 1.0);
// A blurred 8-bit alpha picture tinted in `color`, at pixel `ratio`.
QImage tinted(const QImage& alpha, const QColor& color, qreal ratio);

}  // namespace vorlane::softshadow
