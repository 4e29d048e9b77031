// The program's entry: prepares the process, runs the application object's
// start-up, main loop and shutdown, and returns the process exit code.
// Main thread. Unsynced.
#pragma once

#include "Game/AppGraphics.h"
#include "Game/GameView.h"

#include <memory>

/// `graphics` is the window side: the renderer's, or the headless one; `view` the game's
/// view: the drawing library's, or the null one (a view that draws nothing also gives
/// the settings their headless values).
int Run(int argc, char** argv, std::unique_ptr<IAppGraphics> graphics, std::unique_ptr<IGameView> view);
