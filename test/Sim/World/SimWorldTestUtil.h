// Shared set-up of the world-structure tests: a map of a given size in
// height-map squares (map dimensions and float3 map limits), and the synced
// globals reset to their start-of-game state, and a plain concrete solid object.
#pragma once

#include "Map/ReadMap.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/GlobalSynced.h"
#include "System/float3.h"

namespace sim_world_test {
/// A solid object of no particular kind: it moves where it is told and its world
/// matrix is its simulation state (x axis -rightdir, then updir and frontdir).
class CPlainSolidObject : public CSolidObject {
public:
	void ForcedMove(const float3& newPos) override { Move(newPos, false); }
	CMatrix44f GetTransformMatrix() const override { return CMatrix44f(pos, -rightdir, updir, frontdir); }
};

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
