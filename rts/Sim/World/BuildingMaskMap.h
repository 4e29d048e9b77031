// Where buildings may be placed: a 16-bit mask per tile of 2 x 2 height-map
// squares; a definition's building mask must be contained in the tile's mask.
// One instance, `buildingMaskMap`, filled with 1 when the map loads, changed
// by synced Lua, saved with the game. Synced; main thread only.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>
#include <vector>

class BuildingMaskMap {
	CR_DECLARE_STRUCT(BuildingMaskMap)

public:
	/// Every tile of the loaded map admits the mask 1.
	void Init();
	void Kill() { maskMap.clear(); }

	/// Tile coordinates; negative values passed as unsigned are out of bounds.
	bool CheckBounds(unsigned x, unsigned z) const;
	/// False, changing nothing, for a tile off the map.
	bool SetTileMask(unsigned x, unsigned z, uint16_t mask);
	/// Every bit of mask is set in the tile's mask. The tile must be on the map,
	/// except that one past the last tile of a row or column (the last square of
	/// an odd-sized map) reads the last tile instead of the next row's first.
	bool TestTileMaskUnsafe(unsigned x, unsigned z, uint16_t mask) const;

	std::vector<uint16_t> maskMap;
};

extern BuildingMaskMap buildingMaskMap;
