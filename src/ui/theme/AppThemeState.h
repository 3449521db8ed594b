#pragma once

#include "core/config/ThemeMode.h"
#include "ui/theme/AppPalette.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/SystemColorScheme.h"

#include <QObject>
#include <QPointer>

namespace vorlane {

class AnimatedValue;

// The one place that knows the theme in effect. Views read AppPalette::of() when they paint and
// repaint on changed(). A change of brightness animates the palette in effect over 200 ms:
// changed() is emitted when the change starts (isDark() already reports the new brightness) and
// once per animation frame; at once when the platform switches animations off.
class AppThemeState : public QObject {
    Q_OBJECT

public:
    static constexpr int changeDurationMs = tokens::motion::themeChange;

    static AppThemeState& instance();

    AppThemeMode mode() const { return m_mode; }
    // True when the palette in effect is the dark one (at the end of a running change).
    bool isDark() const { return m_dark; }
    const AppPalette& palette() const { return m_palette; }
    // The theme of the brightness in effect (the target of a running change); views read its
    // overlay colours.
    const AppTheme& theme() const;
    bool isChanging() const;
    void setMode(AppThemeMode mode);

    // The desktop's preference followed by AppThemeMode::system; not owned. Without one the
    // system counts as light. Setting it applies its brightness at once, without animation.
    void setSystemColorScheme(SystemColorScheme* scheme);
    SystemColorScheme* systemColorScheme() const { return m_systemScheme; }

Q_SIGNALS:
    void changed();

private:
    AppThemeState();

    bool targetIsDark() const;
    void update(bool animate);

    AppThemeMode m_mode = AppThemeMode::system;
    bool m_dark = false;
    AppPalette m_palette = AppPalette::light();
    AppPalette m_from = AppPalette::light();
    AnimatedValue* m_progress;
    QPointer<SystemColorScheme> m_systemScheme;
    QMetaObject::Connection m_systemConnection;
};

}  // namespace vorlane
