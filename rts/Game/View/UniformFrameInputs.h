// Gathers what the engine's uniform blocks are filled from in one drawn frame:
// the simulation frame and its interpolation offset, the map's size and heights
// the cameras, shadows, sky and sun, the wind, the minimap's matrices, the mouse
// and the teams' colours. Parts of the world that do not exist (no minimap or
// mouse in headless clients and menus) keep the record's defaults.
// Main thread; reads the simulation, writes nothing. Unsynced.
#pragma once

#include "Rendering/UniformConstants.h"

#include <cstdint>

SUniformFrameInputs GatherUniformFrameInputs();

class CCamera;
class CMiniMap;
class CMouseHandler;
class EnvResourceHandler;

/// What the ray from the eye through the cursor points at: the distance along it
/// (negative for nothing) and, when it found a unit or a feature, where that is drawn.
struct SCursorRayHit {
	float distance = -1.0f;
	bool hitObject = false;
	float3 objectDrawPos;
};
using CursorRayTrace = SCursorRayHit (*)(const float3& from, const float3& dir, float length);
/// The world's GUI ray as the local player sees the world; objects at their drawn places.
SCursorRayHit TraceCursorRay(const float3& from, const float3& dir, float length);

/// Bits 0 to 2 left, middle, right pressed; 3 cursor outside the window; 4 middle-click
/// scrolling; 5 mouse-look lock.
std::uint32_t MouseStatusBits(const CMouseHandler& mouse);

/// The wind, the minimap's three matrix pairs, the cursor, the mouse status and the world
/// point under the cursor. A null source leaves its fields at the record's defaults; the
/// world point also needs the player camera.
void GatherWindMiniMapMouse(SUniformFrameInputs& inputs, const EnvResourceHandler* wind, const CMiniMap* miniMap,
                            const CMouseHandler* mouseHandler, const CCamera* playerCamera,
                            CursorRayTrace trace = &TraceCursorRay);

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
