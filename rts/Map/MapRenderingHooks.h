// What the loaded map asks of the map's drawing, which sits above the
// simulation: whether water is drawn, and redrawing grass that changed in the
// grass map (GrassMap.h). The renderer installs these while the program starts
// (MapRenderingHooks.cpp); until then, and in programs without it, water is
// drawn and grass changes draw nothing. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

#include "System/float3.h"

struct SMapRenderingHooks {
	/// Water is not drawn; terrain below 0 shows the void.
	bool (*voidWater)() = [] { return false; };
	/// The grass-map cell at pos changed.
	void (*grassChanged)(const float3& pos) = [](const float3&) {};
};
