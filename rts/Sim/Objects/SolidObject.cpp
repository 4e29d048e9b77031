#include "Sim/Objects/SolidObject.h"

#include "Map/ReadMap.h"

#include <algorithm>

uint8_t CSolidObject::GetGroundBlockingMaskAtPos(const float3& worldPos) const
{
	const uint8_t* m = GetBlockMap();
	if (m == nullptr)
		return 0;

	const int dx = static_cast<int>(worldPos.x * 0.125f) - (mapPos.x + (xsize >> 1));
	const int dz = static_cast<int>(worldPos.z * 0.125f) - (mapPos.y + (zsize >> 1));
	const int hx = footprint.x >> 1;
	const int hz = footprint.y >> 1;

	// Turn the offset back into the definition's orientation.
	int bx = 0;
	int bz = 0;
	switch (buildFacing) {
	case 0:
		bx = dx + hx;
		bz = dz + hz;
		break;
	case 1:
		bx = -dz + hx - 1;
		bz = dx + hz;
		break;
	case 2:
		bx = -dx + hx - 1;
		bz = -dz + hz - 1;
		break;
	case 3:
		bx = dz + hx;
		bz = -dx + hz - 1;
		break;
	default:
		return 0;
	}
	if (static_cast<unsigned>(bx) >= static_cast<unsigned>(footprint.x) ||
	    static_cast<unsigned>(bz) >= static_cast<unsigned>(footprint.y))
		return 0;
	return m[bx + bz * footprint.x];
}

int2 CSolidObject::GetMapPosStatic(const float3& pos, int xsize, int zsize)
{
	// max(0, ...) first: a footprint wider than the map has no valid range and
	// starts at the first square (the blocking map clips its far side).
	const int x = static_cast<int>(pos.x) / 8 - xsize / 2;
	const int z = static_cast<int>(pos.z) / 8 - zsize / 2;
	return {std::max(0, std::min(x, mapDims.mapx - xsize)), std::max(0, std::min(z, mapDims.mapy - zsize))};
}
