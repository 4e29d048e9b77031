// Gathers what the engine's uniform blocks are filled from in one drawn frame:
// the simulation frame and its interpolation offset, the map's size and heights
// and the teams' colours. Parts of the world that do not exist yet (cameras with
// matrices, shadows, sky, sun, minimap, mouse) keep the record's defaults.
// Main thread; reads the simulation, writes nothing. Unsynced.
#pragma once

#include "Rendering/UniformConstants.h"

SUniformFrameInputs GatherUniformFrameInputs();
