/*
 * Keeps the one process-wide theme: setMode() swaps the dark flag and the palette together before
 * it emits changed(), so listeners read matching values.
 */
#include "core/theme/AppThemeState.h"

namespace vorlane {

AppThemeState& AppThemeState::instance() {
    static AppThemeState* state = new AppThemeState;
    return *state;
}

void AppThemeState::setMode(AppThemeMode mode) {
    m_mode = mode;
    const bool dark = mode == AppThemeMode::dark;
    if (dark == m_dark) return;
    m_dark = dark;
    m_palette = dark ? AppPalette::dark() : AppPalette::light();
    Q_EMIT changed();
}

}  // namespace vorlane
