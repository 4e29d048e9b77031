// The drawing switches unsynced Lua sets on a unit or feature: whether the engine
// draws it at all, in which passes, whether its transform is kept current while it
// is hidden, and whether Lua draws it instead. They are the drawers' own state,
// kept in their per-object records; no simulation object carries them. The unit
// and feature drawer families install the way to their records while they exist;
// without a drawer (the headless program) nothing is switched and the reads meet
// the defaults. Main thread. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawFlags.h"
#include "System/InstalledHooks.h"

#include <cstdint>

struct SObjectDrawSwitches {
	bool noDraw = false;
	bool luaDraw = false;
	bool alwaysUpdateMat = false;
	/// The passes (draw flag bits) the engine may draw the object in.
	std::uint8_t engineDrawMask = 0xFF;
};

/// How the drawing switches of one kind of object are reached.
struct SObjectDrawSwitchAccess {
	/// The object's switches, made on first use: a gadget may switch an object in its
	/// created call-in, before the drawer has listed it. Null without a drawer.
	SObjectDrawSwitches* (*switchesOf)(int id) = nullptr;
	/// The drawer's draw flag of the object in its latest update.
	std::uint8_t (*drawFlagOf)(int id) = nullptr;
};
struct SUnitDrawSwitchHooks : SObjectDrawSwitchAccess {};
struct SFeatureDrawSwitchHooks : SObjectDrawSwitchAccess {};

/// Whether the unit drawer showed the unit with that id as its icon in its latest update;
/// without a unit drawer no unit is.
inline bool UnitDrawnAsIcon(int unitID)
{
	const SUnitDrawSwitchHooks& drawer = InstalledHooks<SUnitDrawSwitchHooks>();
	return drawer.drawFlagOf != nullptr && (drawer.drawFlagOf(unitID) & DRAW_FLAG_ICON) != 0;
}
