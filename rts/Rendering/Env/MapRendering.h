// Map-wide rendering parameters that the map's own queries depend on: so far
// the void-water flag, copied from the map info when the map's rendering is
// set up and changeable by Lua. One instance, `mapRenderingInst`. Unsynced;
// main thread only.
#pragma once

class CMapRendering {
public:
	/// Water is not drawn; terrain below 0 shows the void.
	bool voidWater = false;
};

inline CMapRendering mapRenderingInstance;
inline CMapRendering* mapRenderingInst = &mapRenderingInstance;
