// The in-memory map of the line-of-sight tests and benchmark, with its derived
// heights computed for the whole map, and a sensor record placed by hand. Main
// thread only.
#pragma once

#include "Map/MemoryReadMap.h"
#include "Sim/Sight/LosMap.h"

#include <functional>

/// A sensor of ally team 0 in cell (x, y), not yet cast.
inline SLosInstance MakeLosSensor(int x, int y, int radius, float eye)
{
	SLosInstance s;
	s.basePos = int2(x, y);
	s.radius = radius;
	s.baseHeight = eye;
	s.allyteam = 0;
	return s;
}

class CLosTestReadMap : public CMemoryReadMap {
public:
	/// mapx x mapy squares; corner (x, z) gets height(x, z).
	CLosTestReadMap(int mapx, int mapy, const std::function<float(int, int)>& height)
	    : CMemoryReadMap(mapx, mapy, height)
	{
		UpdateHeightMapSynced({0, 0, mapx, mapy});
	}
};
