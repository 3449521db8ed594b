#pragma once

namespace vorlane {

// The user's choice of theme: the desktop's preference, or one brightness.
enum class AppThemeMode { system, light, dark };

}  // namespace vorlane
