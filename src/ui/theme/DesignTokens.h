#pragma once

#include <QFont>

namespace vorlane::tokens {

// Text sizes in logical pixels.
namespace type {
constexpr int caption = 12;   // captions, the agreement line
constexpr int field = 13;     // text fields and their hints
constexpr int body = 14;      // the default body text, buttons and links
constexpr int title = 20;     // screen titles (the unavailable screen)
constexpr int headline = 24;  // page headlines (the sign-in title)
}  // namespace type

// Gaps and paddings in logical pixels.
namespace space {
constexpr int xxs = 4;
constexpr int xs = 8;
constexpr int s = 10;
constexpr int m = 12;
constexpr int l = 16;
constexpr int xl = 20;
constexpr int xxl = 32;
}  // namespace space

// Corner radii in logical pixels.
namespace radius {
constexpr qreal checkBox = 2;
constexpr qreal link = 4;
constexpr qreal control = 8;
constexpr qreal card = 12;
constexpr qreal field = 18;  // text fields and the sign-in buttons
}  // namespace radius

// Control sizes in logical pixels.
namespace size {
constexpr int controlHeight = 48;  // fields, the submit and the send-code button
constexpr int compactHeight = 36;  // text buttons and links
constexpr int iconButton = 36;
constexpr int checkBox = 32;  // the check box's hit square; its box is 18
constexpr int checkBoxMark = 18;
constexpr int scrollBarExtent = 8;
constexpr int scrollBarThumb = 4;  // 6 under the pointer
constexpr int scrollBarThumbHover = 6;
constexpr int scrollBarMinThumb = 32;
}  // namespace size

// The overlay alphas of the theme, on its overlay base colour (black in light, white in dark).
struct OverlayAlphas {
    double splash;  // the ink ripple
    double hover;
    double highlight;  // pressed
    double focus;
};
constexpr OverlayAlphas lightOverlay{0.07, 0.035, 0.055, 0.06};
constexpr OverlayAlphas darkOverlay{0.12, 0.07, 0.10, 0.12};

// Alpha of disabled content.
constexpr double disabledOpacity = 0.38;

// Motion, in milliseconds.
namespace motion {
constexpr int themeChange = 200;
constexpr int rippleGrow = 300;
constexpr int rippleFade = 200;
constexpr int spinnerTurn = 1333;  // one cycle of the spinner's arc
}  // namespace motion

// The program's font at a pixel size and weight; the families come from the application font.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);

}  // namespace vorlane::tokens
