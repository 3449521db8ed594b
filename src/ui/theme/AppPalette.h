#pragma once

#include <QColor>

class QWidget;

namespace vorlane {

// The colours that the program's own views read. Two constant sets exist, one per brightness.
struct AppPalette {
    QColor background;
    QColor panel;
    QColor surface;
    QColor surfaceMuted;
    QColor userBubble;
    QColor divider;
    QColor border;
    QColor borderStrong;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;
    QColor iconMuted;
    QColor thinkingIndicator;

    static const AppPalette& dark();
    static const AppPalette& light();
    // The palette in effect for the widget: the whole program shows one theme at a time, so this
    // is the current theme's palette (mid-way between the two while a theme change animates).
    static const AppPalette& of(const QWidget* widget = nullptr);
    // Each colour t of the way from a to b (t in [0, 1]).
    static AppPalette lerp(const AppPalette& a, const AppPalette& b, double t);

    bool operator==(const AppPalette&) const = default;
};

}  // namespace vorlane
