#pragma once

#include "ui/theme/AppPalette.h"

#include <QColor>

class QWidget;

namespace vorlane {

// A colour a kit control paints with: a role of the palette in effect (it follows the theme),
// a fixed colour (the destructive red, the update dialog's blue), or none.
struct KitColor {
    using Role = QColor AppPalette::*;

    KitColor() = default;
    KitColor(Role role) : role(role) {}                // NOLINT(google-explicit-constructor)
    KitColor(const QColor& fixed) : fixed(fixed) {}    // NOLINT(google-explicit-constructor)
    KitColor(Qt::GlobalColor fixed) : fixed(fixed) {}  // NOLINT(google-explicit-constructor)

    bool isNone() const { return !role && !fixed.isValid(); }
    // The colour for `widget` now; transparent for none.
    QColor resolve(const QWidget* widget) const {
        if (role) return AppPalette::of(widget).*role;
        return fixed.isValid() ? fixed : QColor(0, 0, 0, 0);
    }

    bool operator==(const KitColor&) const = default;

    Role role = nullptr;
    QColor fixed;
};

}  // namespace vorlane
