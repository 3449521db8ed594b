#pragma once

#include "core/theme/AppPalette.h"

#include <QObject>

namespace vorlane {

enum class AppThemeMode { system, light, dark };

// The one place that knows the theme in effect. Views read AppPalette::of() when they paint and
// repaint on changed(), which is emitted once for every change of the palette in effect.
class AppThemeState : public QObject {
    Q_OBJECT

public:
    static AppThemeState& instance();

    AppThemeMode mode() const { return m_mode; }
    // True when the palette in effect is the dark one (at the end of a running change).
    bool isDark() const { return m_dark; }
    const AppPalette& palette() const { return m_palette; }
    void setMode(AppThemeMode mode);

Q_SIGNALS:
    void changed();

private:
    AppThemeState() = default;

    AppThemeMode m_mode = AppThemeMode::system;
    bool m_dark = false;
    AppPalette m_palette = AppPalette::light();
};

}  // namespace vorlane
