#include "Sim/World/BuildingMaskMap.h"

#include "Map/ReadMap.h"

#include <algorithm>

CR_BIND(BuildingMaskMap)
CR_REG_METADATA(BuildingMaskMap, (CR_MEMBER(maskMap)))

BuildingMaskMap buildingMaskMap;

void BuildingMaskMap::Init()
{
	maskMap.clear();
	maskMap.resize(static_cast<std::size_t>(mapDims.hmapx) * mapDims.hmapy, 1);
}

bool BuildingMaskMap::CheckBounds(unsigned x, unsigned z) const
{
	return x < static_cast<unsigned>(mapDims.hmapx) && z < static_cast<unsigned>(mapDims.hmapy);
}

bool BuildingMaskMap::SetTileMask(unsigned x, unsigned z, uint16_t mask)
{
	if (!CheckBounds(x, z))
		return false;
	maskMap[x + z * mapDims.hmapx] = mask;
	return true;
}

bool BuildingMaskMap::TestTileMaskUnsafe(unsigned x, unsigned z, uint16_t mask) const
{
	// On a map of odd width the last square's tile x equals hmapx: without the
	// clamp it would read the first tile of the next row.
	x = std::min(x, static_cast<unsigned>(mapDims.hmapx - 1));
	z = std::min(z, static_cast<unsigned>(mapDims.hmapy - 1));
	return (mask & ~maskMap[x + z * mapDims.hmapx]) == 0;
}
