/*
 * Supplies the two constant colour sets, the blend between them that a theme change shows, and the
 * contrast arithmetic that readableOn uses to adjust a colour. Both the blend and readableOn step
 * through lerpColor, while the palette in effect itself is kept by AppThemeState.
 */
#include "ui/theme/AppPalette.h"

#include "ui/theme/AppThemeState.h"
#include "ui/theme/Contrast.h"

#include <algorithm>
#include <cmath>

namespace vorlane {

const AppPalette& AppPalette::dark() {
    // The values are matched to the struct's fields by position, here, in light() and in lerp(). A
    // field added or moved in AppPalette needs the same change in all three, or later colours land
    // in the wrong field.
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

namespace {

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Each channel is rounded and kept within 0 to 255: from 250 to 20 at t = 0.5 gives 135.
    const auto mix = [t](int x, int y) { return qBound(0, qRound(x + (y - x) * t), 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// Relative luminance: each sRGB channel is made linear before weighting. The weights add up to 1,
// so black gives 0 and white gives 1. Alpha is ignored.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter and the result is at
    // least 1. White against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio) {
    if (contrastRatio(colour, background) >= ratio) return colour;
    // Both ends carry the colour's own alpha, so the blend towards them leaves its transparency
    // unchanged.
    const QColor black(0, 0, 0, colour.alpha());
    const QColor white(255, 255, 255, colour.alpha());
    const QColor target =
        contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // The least step of 1/256 that reaches the ratio (or the far end).
    for (int step = 1; step <= 256; ++step) {
        // Each step blends from the original colour rather than from the previous step, so
        // rounding errors do not add up.
        const QColor moved = lerpColor(colour, target, step / 256.0);
        if (contrastRatio(moved, background) >= ratio) return moved;
    }
    // Reached when even pure black or white misses the ratio, for example when more than 21 is
    // asked for; the caller then gets the best available colour, not the ratio.
    return target;
}

AppPalette AppPalette::lerp(const AppPalette& a, const AppPalette& b, double t) {
    // At or beyond either end the exact palette is returned, so t is never extrapolated and a
    // finished change compares equal to the constant set.
    if (t <= 0) return a;
    if (t >= 1) return b;
    return {lerpColor(a.background, b.background, t),
            lerpColor(a.panel, b.panel, t),
            lerpColor(a.surface, b.surface, t),
            lerpColor(a.surfaceMuted, b.surfaceMuted, t),
            lerpColor(a.userBubble, b.userBubble, t),
            lerpColor(a.divider, b.divider, t),
            lerpColor(a.border, b.border, t),
            lerpColor(a.borderStrong, b.borderStrong, t),
            lerpColor(a.textPrimary, b.textPrimary, t),
            lerpColor(a.textSecondary, b.textSecondary, t),
            lerpColor(a.textMuted, b.textMuted, t),
            lerpColor(a.accent, b.accent, t),
            lerpColor(a.iconMuted, b.iconMuted, t),
            lerpColor(a.thinkingIndicator, b.thinkingIndicator, t)};
}

const AppPalette& AppPalette::of(const QWidget*) { return AppThemeState::instance().palette(); }

}  // namespace vorlane
