// Line of sight as the map reads it: the sensor raster (mip level, cell size,
// grid size), one sight-count map per ally team and the global-sight flags.
// This form keeps no sensors: the maps stay as the game (or a test) fills them
// and height changes are not yet traced. One instance, reached through
// `losHandler`. Synced; main thread only.
#pragma once

#include "System/Rectangle.h"
#include "System/type2.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/// One ally team's sight: a 16-bit count per raster cell, non-zero where it sees.
class CLosMap {
public:
	void Resize(int2 newSize)
	{
		size = newSize;
		losMap.assign(static_cast<size_t>(std::max(size.x, 0)) * std::max(size.y, 0), 0);
	}
	/// The cell (x, z) clamped into the raster; 0 for an empty raster.
	uint16_t At(int x, int z) const
	{
		if (size.x <= 0 || size.y <= 0)
			return 0;
		x = std::clamp(x, 0, size.x - 1);
		z = std::clamp(z, 0, size.y - 1);
		return losMap[x + static_cast<size_t>(z) * size.x];
	}

	int2 size;
	std::vector<uint16_t> losMap;
};

/// One sensor kind's raster over the map.
class ILosType {
public:
	/// Cells are 2^mipLevel height-map squares on a side.
	void Init(int mapx, int mapy, int mip, int numAllyTeams)
	{
		mipLevel = mip;
		size = 8.0f * static_cast<float>(1 << mip);
		invSize = 1.0f / size;
		gridSize = int2(std::max(mapx >> mip, 1), std::max(mapy >> mip, 1));
		losMaps.assign(static_cast<size_t>(std::max(numAllyTeams, 0)), CLosMap());
		for (CLosMap& m : losMaps)
			m.Resize(gridSize);
	}

	int mipLevel = 0;
	/// Cell edge in world units and its inverse.
	float size = 8.0f;
	float invSize = 0.125f;
	int2 gridSize;
	std::vector<CLosMap> losMaps;
};

class CLosHandler {
public:
	/// Sizes the line-of-sight raster for a map and its ally teams; all unseen.
	void Init(int mapx, int mapy, int mipLevel, int numAllyTeams)
	{
		los.Init(mapx, mapy, mipLevel, numAllyTeams);
		globalLOS.assign(static_cast<size_t>(std::max(numAllyTeams, 0)), false);
	}
	/// True when the ally team sees everything; false for unknown teams.
	bool HasGlobalLos(int allyTeam) const
	{
		return allyTeam >= 0 && static_cast<size_t>(allyTeam) < globalLOS.size() && globalLOS[allyTeam];
	}
	/// Traces terrain-occluded sight again over a changed square rectangle; no sensors yet.
	void UpdateHeightMapSynced(SRectangle) {}

	ILosType los;
	std::vector<bool> globalLOS;
};

inline CLosHandler losHandlerInstance;
inline CLosHandler* losHandler = &losHandlerInstance;
