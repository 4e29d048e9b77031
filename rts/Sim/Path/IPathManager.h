// The path finder's interface as the rest of the simulation calls it. The base
// answers every query with "not supported" and ignores terrain changes, so it
// serves until a path finder exists. The active manager is `pathManager` (null
// when none is set). Synced; main thread only.
#pragma once

class IPathManager {
public:
	virtual ~IPathManager() = default;

	/// The squares from (x1, z1) up to but excluding (x2, z2) changed cost; `type` is the
	/// terrain-change code (0 heights, 1 type set, 2 speed modifiers, 3-5 blocking).
	virtual void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type)
	{
		(void)x1, (void)z1, (void)x2, (void)z2, (void)type;
	}
	virtual bool AllowDirectionalPathing() { return false; }
	virtual bool AllowShortestPath() { return false; }
};

inline IPathManager* pathManager = nullptr;
