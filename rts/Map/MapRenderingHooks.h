// What the loaded map and its craters ask of the map's drawing, which sits above
// the simulation: whether water is drawn, and removing the grass a crater digs
// up. The renderer installs these while the program starts
// (MapRenderingHooks.cpp); until then, and in programs without it, water is
// drawn and there is no grass. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

#include "System/float3.h"

struct SMapRenderingHooks {
	/// Water is not drawn; terrain below 0 shows the void.
	bool (*voidWater)() = [] { return false; };
	/// The grass of the square at pos goes.
	void (*removeGrass)(const float3& pos) = [](const float3&) {};
};
