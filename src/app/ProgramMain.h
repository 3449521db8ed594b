#pragma once

#include "app/VorlaneAppState.h"

#include <functional>

namespace vorlane {

class VorlaneApp;

// The program as main() runs it: the heap and video set-up before the application, the
// application with the kit's style and theme, the root view at its first size, shown, and the
// event loop. `environment` is the root view's (the build settings and the protected store by
// default); `shown` runs once the root view has been shown (benchmarks watch it from there).
int runProgram(int argc, char* argv[], VorlaneAppEnvironment environment = {},
               const std::function<void(VorlaneApp&)>& shown = {});

}  // namespace vorlane
