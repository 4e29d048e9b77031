// Gathers what the engine's uniform blocks are filled from in one drawn frame:
// the simulation frame and its interpolation offset, the map's size and heights
// and the teams' colours. Parts of the world that do not exist yet (cameras with
// matrices, shadows, sky, sun, minimap, mouse) keep the record's defaults.
// Main thread; reads the simulation, writes nothing. Unsynced.
#pragma once

#include "Rendering/UniformConstants.h"

SUniformFrameInputs GatherUniformFrameInputs();

struct SGameDrawState;
class CGlobalRendering;

/// Once per drawn frame, before anything draws: the game's frame timing and
/// interpolation offset go to the drawers' global state, which counts the frame
/// (on from the load screen's count, never 0); the window's shown state goes back
/// to the game, which idles while minimised.
void TakeOverDrawState(SGameDrawState& state, CGlobalRendering& gr);

struct SPresentationState;
/// Once per drawn frame: what the actions switched that Lua's drawing reads (its GL
/// safe mode).
void TakeOverPresentation(const SPresentationState& presentation);
