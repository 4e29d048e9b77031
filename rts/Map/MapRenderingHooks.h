// What the loaded map asks of the map's drawing, which sits above the
// simulation: whether water is drawn, redrawing grass that changed in the
// grass map (GrassMap.h), and building and killing the drawing of a map read
// or closed. The renderer installs these while the program starts
// (MapRenderingHooks.cpp, MapRenderer.cpp), each part keeping the others;
// until then, and in programs without it, water is drawn and nothing draws
// grass changes or maps. Main thread only, and the loading thread for a map.
#pragma once

#include "System/InstalledHooks.h"

#include "System/float3.h"

class CQMFReadMap;

struct SMapRenderingHooks {
	/// Water is not drawn; terrain below 0 shows the void.
	bool (*voidWater)() = [] { return false; };
	/// The grass-map cell at pos changed.
	void (*grassChanged)(const float3& pos) = [](const float3&) {};
	/// The map has been read; the caller holds the load lock. May throw: the map is not made then.
	void (*mapRead)(CQMFReadMap& map) = [](CQMFReadMap&) {};
	/// The map is going (or its reading failed); its drawing goes first.
	void (*mapClosing)(CQMFReadMap& map) = [](CQMFReadMap&) {};
};
