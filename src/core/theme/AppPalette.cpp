/*
 * Holds the dark and the light colour set and hands out the one the theme state currently gives.
 * Each set is built on its first use and then shared, so callers receive a reference that stays
 * valid while the program runs.
 */
#include "core/theme/AppPalette.h"

#include "core/theme/AppThemeState.h"

namespace vorlane {

const AppPalette& AppPalette::dark() {
    // Colours are matched by position, so a new or moved one must change in both sets alike. The
    // leading FF is the alpha byte and makes each colour opaque.
    static const AppPalette p{
        QColor::fromRgba(0xFF14161A), QColor::fromRgba(0xFF191B1F), QColor::fromRgba(0xFF1C1E22),
        QColor::fromRgba(0xFF202226), QColor::fromRgba(0xFF24262B), QColor::fromRgba(0xFF26272B),
        QColor::fromRgba(0xFF303238), QColor::fromRgba(0xFF464950), QColor::fromRgba(0xFFF2F2F3),
        QColor::fromRgba(0xFFB5B6BA), QColor::fromRgba(0xFF77797F), QColor::fromRgba(0xFFF0F0F1),
        QColor::fromRgba(0xFFA2A3A8), QColor::fromRgba(0xFF8A8C91)};
    return p;
}

const AppPalette& AppPalette::light() {
    static const AppPalette p{
        QColor::fromRgba(0xFFFAF9F9), QColor::fromRgba(0xFFFAFAFA), QColor::fromRgba(0xFFFFFFFF),
        QColor::fromRgba(0xFFFBFBFB), QColor::fromRgba(0xFFF8F8F8), QColor::fromRgba(0xFFF0F0F0),
        QColor::fromRgba(0xFFECECEE), QColor::fromRgba(0xFFD7D7D9), QColor::fromRgba(0xFF000000),
        QColor::fromRgba(0xFF404040), QColor::fromRgba(0xFF949494), QColor::fromRgba(0xFF202124),
        QColor::fromRgba(0xFF77787C), QColor::fromRgba(0xFFA0A2A7)};
    return p;
}

// The widget is not looked at, so every widget gets the same palette and null is accepted.
const AppPalette& AppPalette::of(const QWidget*) { return AppThemeState::instance().palette(); }

}  // namespace vorlane
