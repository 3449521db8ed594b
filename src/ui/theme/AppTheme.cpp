/*
 * Builds the Qt palette, font and overlay colours for each brightness and puts them on the
 * application. Most control colours come from tone(), which keeps the seed's hue and varies the
 * lightness, while page and text colours are fixed. install() connects this to AppThemeState: it
 * hands over the desktop's colour scheme first, applies the resulting theme, then applies again
 * when the brightness flips.
 */
#include "ui/theme/AppTheme.h"

#include "ui/animation/DesktopMotionPreference.h"
#include "ui/theme/AppThemeState.h"
#include "ui/theme/DesignTokens.h"
#include "ui/theme/SystemColorScheme.h"

#include <QApplication>

#include <algorithm>

namespace vorlane {

namespace {

// A colour of the seed's hue at the given lightness; accents get a little more colour than the
// almost grey seed.
QColor tone(double lightness, double minSaturation = 0.0) {
    const QColor seed = AppTheme::seedColor().toHsl();
    // Qt reports a hue of -1 for a grey without hue, which fromHslF would not accept as a colour;
    // it becomes 0.
    const double hue = std::max(seed.hslHueF(), 0.0f);
    // The seed's saturation is about 0.10 (channels 23, 25 and 28), so a minimum of 0.35 takes
    // over for accents, while calls without one keep the near grey.
    const double saturation = std::max<double>(seed.hslSaturationF(), minSaturation);
    return QColor::fromHslF(float(hue), float(saturation), float(lightness));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QPalette paletteFor(bool dark, const QColor& background, const QColor& text) {
    QPalette p;
    // The lightness pair flips with the theme: a light accent (0.80) under dark text (0.20) in
    // dark, a darker accent (0.40) under white text in light.
    const QColor primary = dark ? tone(0.80, 0.35) : tone(0.40, 0.35);
    const QColor onPrimary = dark ? tone(0.20, 0.35) : QColor(Qt::white);
    const auto all = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::All, role, color);
    };
    all(QPalette::Window, background);
    all(QPalette::Base, background);
    all(QPalette::AlternateBase, dark ? tone(0.14) : tone(0.95));
    all(QPalette::WindowText, text);
    all(QPalette::Text, text);
    all(QPalette::ButtonText, text);
    all(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    all(QPalette::Button, dark ? tone(0.17) : tone(0.92));
    all(QPalette::Light, dark ? tone(0.30) : QColor(Qt::white));
    all(QPalette::Midlight, dark ? tone(0.24) : tone(0.88));
    all(QPalette::Mid, dark ? tone(0.20) : tone(0.75));
    all(QPalette::Dark, dark ? tone(0.08) : tone(0.55));
    all(QPalette::Shadow, QColor(Qt::black));
    all(QPalette::Highlight, primary);
    all(QPalette::HighlightedText, onPrimary);
    all(QPalette::Link, primary);
    // A factor of 115 divides the colour's brightness value by 1.15, which sets visited links
    // slightly apart from new ones.
    all(QPalette::LinkVisited, primary.darker(115));
    all(QPalette::ToolTipBase, dark ? tone(0.90) : tone(0.20));
    all(QPalette::ToolTipText, dark ? tone(0.10) : tone(0.95));
    all(QPalette::PlaceholderText, withAlpha(text, 0.45));
    // This has to follow the calls above, because setting a role for QPalette::All would overwrite
    // the disabled group again. Disabled highlighted text also takes the faded text colour here
    // instead of onPrimary.
    for (auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, withAlpha(text, 0.38));
    return p;
}

AppTheme theme(bool dark) {
    AppTheme t;
    t.isDark = dark;
    // The page and text colours equal background and textPrimary in AppPalette; change them
    // together, or standard controls stop matching the program's own views.
    t.pageBackground = QColor::fromRgba(dark ? 0xFF14161A : 0xFFFAF9F9);
    t.textColor = QColor::fromRgba(dark ? 0xFFF2F2F3 : 0xFF000000);
    t.palette = paletteFor(dark, t.pageBackground, t.textColor);
    t.font.setFamilies(AppTheme::fontFamilies());
    t.font.setStyleHint(QFont::SansSerif);
    // Only the alphas differ by role; all four overlays share the one base colour, so hover in
    // light is black at 0.035.
    const tokens::OverlayAlphas& alphas = dark ? tokens::darkOverlay : tokens::lightOverlay;
    t.overlayBase = dark ? QColor(Qt::white) : QColor(Qt::black);
    t.splashOverlay = withAlpha(t.overlayBase, alphas.splash);
    t.hoverOverlay = withAlpha(t.overlayBase, alphas.hover);
    t.highlightOverlay = withAlpha(t.overlayBase, alphas.highlight);
    t.focusOverlay = withAlpha(t.overlayBase, alphas.focus);
    return t;
}

}  // namespace

AppTheme AppTheme::light() { return theme(false); }

AppTheme AppTheme::dark() { return theme(true); }

QStringList AppTheme::fontFamilies() {
    return {QStringLiteral("Segoe UI"),         QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("Microsoft YaHei"),  QStringLiteral("PingFang SC"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")};
}

void AppTheme::apply(QApplication& app, const AppTheme& theme) {
    app.setPalette(theme.palette);
    QFont font = theme.font;
    // Takes over the point size the application font has now, so applying a theme changes the
    // families but not the text size.
    font.setPointSizeF(QApplication::font().pointSizeF());
    app.setFont(font);
}

void AppTheme::install(QApplication& app) {
    // The desktop's own palette tells its brightness where no portal answers; read it before the
    // program's palette replaces it.
    const bool paletteDark = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    auto& state = AppThemeState::instance();
    // Setting the scheme updates the state at once, so state.theme() below already has the right
    // brightness.
    state.setSystemColorScheme(new DesktopColorScheme(paletteDark, &app));
    DesktopMotionPreference::install(&app);
    apply(app, state.theme());
    // changed() also fires for each frame of a colour change. Comparing with lastDark lets only
    // the brightness flip through, so the application's palette and font are set once per change
    // instead of on every frame. The flip is visible from the first emission, so standard controls
    // switch at the start while the program's own views fade.
    QObject::connect(&state, &AppThemeState::changed, &app,
                     [&app, lastDark = state.isDark()]() mutable {
                         auto& s = AppThemeState::instance();
                         if (s.isDark() == lastDark) return;
                         lastDark = s.isDark();
                         apply(app, s.theme());
                     });
}

}  // namespace vorlane
