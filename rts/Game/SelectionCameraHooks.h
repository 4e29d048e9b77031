// Puts the camera behind the selection's questions and moves (in-view tests,
// group and unit focus, the mouse ray): the windowed program hands them to the
// selection while its game view builds the interface. Main thread. Unsynced.
#pragma once

#include "Interface/SelectedUnitsHandler.h"

SSelectionCameraHooks SelectionCameraHooks();
