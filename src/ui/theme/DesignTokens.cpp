/*
 * Builds a font by setting pixel size and weight on a default QFont.
 */
#include "ui/theme/DesignTokens.h"

namespace vorlane::tokens {

QFont font(int pixels, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

}  // namespace vorlane::tokens
