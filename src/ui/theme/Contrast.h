#pragma once

#include <QColor>

namespace vorlane {

// The contrast ratio of two opaque colours (1 to 21), by their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);
// `colour` moved the least towards black or white (whichever reads better on `background`) for
// at least `ratio` against `background`; `colour` itself when it already reaches it.
QColor readableOn(const QColor& colour, const QColor& background, double ratio);

}  // namespace vorlane
