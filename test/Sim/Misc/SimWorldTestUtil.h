// Shared set-up of the world-structure tests: a map of a given size in
// height-map squares (map dimensions and float3 map limits), and the synced
// globals reset to their start-of-game state.
#pragma once

#include "Map/ReadMap.h"
#include "Sim/Misc/GlobalSynced.h"
#include "System/float3.h"

namespace sim_world_test {
inline void SetMapSize(int mapx, int mapy)
{
	mapDims.mapx = mapx;
	mapDims.mapy = mapy;
	mapDims.Derive();
	float3::maxxpos = static_cast<float>(mapx * 8 - 1);
	float3::maxzpos = static_cast<float>(mapy * 8 - 1);
}

inline void ResetGlobals()
{
	gs->ResetState();
}
} // namespace sim_world_test
