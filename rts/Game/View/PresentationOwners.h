// The switched values of the actions' presentation record and the subsystems
// that own them in the windowed program (the global rendering state, the model
// drawers, the sky, the shadow handler, the unit icons, the map drawings, the
// cross-hair, the roster, the profiler): each is handed over when the actions
// changed it and read back otherwise. Main thread only. Unsynced.
#pragma once

#include "Game/Actions/PresentationTargets.h"

namespace PresentationOwners {
/// `seen` is the record as it stood after the last call; both are updated.
void Follow(SPresentationState& state, SPresentationState& seen);
} // namespace PresentationOwners
