/*
 * Decides whether the program is dark or light and keeps the palette that views paint with. The
 * mode and the desktop's scheme both lead to update(), which compares the wanted brightness with
 * the current one and either jumps to the new palette or starts m_progress. While that runs, each
 * value blends m_from towards the target and emits changed().
 */
#include "ui/theme/AppThemeState.h"

#include "ui/animation/AnimatedValue.h"
#include "ui/animation/MotionPreference.h"
#include "ui/theme/SystemColorScheme.h"

namespace vorlane {

AppThemeState& AppThemeState::instance() {
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static AppThemeState* state = new AppThemeState;
    return *state;
}

AppThemeState::AppThemeState() : m_progress(new AnimatedValue(1.0, this)) {
    connect(m_progress, &AnimatedValue::valueChanged, this, [this] {
        const AppPalette& to = m_dark ? AppPalette::dark() : AppPalette::light();
        m_palette = AppPalette::lerp(m_from, to, m_progress->value());
        Q_EMIT changed();
    });
}

const AppTheme& AppThemeState::theme() const {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    return m_dark ? dark : light;
}

bool AppThemeState::isChanging() const { return m_progress->isAnimating(); }

bool AppThemeState::targetIsDark() const {
    switch (m_mode) {
        case AppThemeMode::dark:
            return true;
        case AppThemeMode::light:
            return false;
        case AppThemeMode::system:
            // The QPointer turns null when the scheme is destroyed, and system mode then counts as
            // light.
            return m_systemScheme && m_systemScheme->isDark();
    }
    return false;
}

void AppThemeState::setMode(AppThemeMode mode) {
    m_mode = mode;
    update(true);
}

void AppThemeState::setSystemColorScheme(SystemColorScheme* scheme) {
    // Without this a replaced scheme would keep triggering updates.
    disconnect(m_systemConnection);
    m_systemScheme = scheme;
    if (scheme)
        m_systemConnection =
            connect(scheme, &SystemColorScheme::changed, this, [this] { update(true); });
    update(false);
}

void AppThemeState::update(bool animate) {
    const bool dark = targetIsDark();
    if (dark == m_dark) return;
    // Set before any emission, because the progress handler picks its end palette by m_dark and
    // listeners read isDark().
    m_dark = dark;
    const AppPalette& to = dark ? AppPalette::dark() : AppPalette::light();
    if (!animate || MotionPreference::current().animationsDisabled()) {
        // Ends a running change without a frame of its own.
        const QSignalBlocker blocker(m_progress);
        m_progress->setValue(1.0);
        m_palette = to;
        Q_EMIT changed();
        return;
    }
    // A change that reverses a running one starts from the colours in effect.
    m_from = m_palette;
    {
        // With signals on, the reset to 0 could run the progress handler and emit an extra
        // changed() before the one below.
        const QSignalBlocker blocker(m_progress);
        m_progress->setValue(0.0);
    }
    Q_EMIT changed();
    m_progress->animateTo(1.0, changeDurationMs);
}

}  // namespace vorlane
