// The program's root window against the in-process stand-in, for the scenes of the main window.
#pragma once

#include "Shots.h"
#include "app/VorlaneApp.h"

#include <QSize>

#include <memory>

namespace shots {

// A root window on the stand-in's address, in the scene's theme, shown at `size`, its sign-in
// kept in memory only. It shows the sign-in page.
std::unique_ptr<vorlane::VorlaneApp> standinApp(const SceneEnv& env, QSize size);

// Signs in with the stand-in's account from the sign-in page; false (a failure counted) when the
// main window does not show.
bool signInAsDemo(vorlane::VorlaneApp& root);

}  // namespace shots
