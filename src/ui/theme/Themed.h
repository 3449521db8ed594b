#pragma once

#include "ui/theme/AppThemeState.h"

#include <QObject>

#include <type_traits>
#include <utility>

namespace vorlane {

// A widget base that restyles itself when the theme in effect changes: a subclass overrides
// themeChanged() (called once per change, and once per frame of an animated change) instead of
// connecting to the theme by hand. The default repaints.
template <class Base>
class Themed : public Base {
public:
    template <class... Args>
    requires(!(std::is_base_of_v<Themed, std::remove_cvref_t<Args>> ||
               ...)) explicit Themed(Args&&... args)
        : Base(std::forward<Args>(args)...) {
        QObject::connect(&AppThemeState::instance(), &AppThemeState::changed, this,
                         [this] { themeChanged(); });
    }

    Themed(const Themed&) = delete;
    Themed& operator=(const Themed&) = delete;

protected:
    virtual void themeChanged() { this->update(); }
};

}  // namespace vorlane
