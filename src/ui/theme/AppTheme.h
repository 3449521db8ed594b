#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QApplication;

namespace vorlane {

// The theme of one brightness in Qt's terms: the palette of the standard controls, the font and
// the overlay colours of hovered, pressed and focused controls.
struct AppTheme {
    bool isDark = false;
    QColor pageBackground;
    QColor textColor;
    QPalette palette;
    QFont font;
    QColor overlayBase;
    QColor splashOverlay;
    QColor hoverOverlay;
    QColor highlightOverlay;  // pressed
    QColor focusOverlay;

    static AppTheme light();
    static AppTheme dark();
    static AppTheme of(bool dark) { return dark ? AppTheme::dark() : light(); }

    static QColor seedColor() { return QColor::fromRgba(0xFF17191C); }
    // "Segoe UI" and its fallbacks, in order.
    static QStringList fontFamilies();

    // Sets the theme's palette and font on the application.
    static void apply(QApplication& app, const AppTheme& theme);
    // The root's setup: reads the desktop's colour scheme, applies the theme in effect and
    // applies it again whenever the brightness in effect changes.
    static void install(QApplication& app);
};

}  // namespace vorlane
