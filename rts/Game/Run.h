// The program's entry: prepares the process, runs the application object's
// start-up, main loop and shutdown, and returns the process exit code.
// Main thread. Unsynced.
#pragma once

#include "Game/AppGraphics.h"

#include <memory>

/// `graphics` is the window side: the renderer's, or the headless one.
int Run(int argc, char** argv, std::unique_ptr<IAppGraphics> graphics);
