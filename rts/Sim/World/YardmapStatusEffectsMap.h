// The per-square status flags that buildings' yardmaps set beside the ground
// blocking map: exit only (movement) and no building (build-site test). This
// form holds the tiled storage and the flag operations the ground blocking map
// uses; one instance, `yardmapStatusEffectsMap`. Synced; main thread only.
#pragma once

#include "Map/ReadMap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class YardmapStatusEffectsMap {
public:
	enum SquareStates : uint8_t {
		STATUS_EXIT_ONLY = 1,
		STATUS_BUILD_BLOCKED = 2,
	};

	/// An 8 x 8 block of squares.
	struct alignas(64) Tile {
		std::array<uint8_t, 64> squares = {};
	};

	void InitNewYardmapStatusEffectsMap()
	{
		tileStride = (mapDims.mapx + 7) / 8;
		stateMap.assign(static_cast<std::size_t>(tileStride) * ((mapDims.mapy + 7) / 8), Tile{});
	}

	/// Square (x, z) after clamping into the map.
	uint8_t& At(int x, int z)
	{
		x = std::clamp(x, 0, mapDims.mapxm1);
		z = std::clamp(z, 0, mapDims.mapym1);
		return stateMap[(x / 8) + tileStride * (z / 8)].squares[(z % 8) * 8 + (x % 8)];
	}
	void SetMaskFlag(int x, int z, uint8_t flags) { At(x, z) |= flags; }
	void ClearMaskFlag(int x, int z, uint8_t flags) { At(x, z) &= static_cast<uint8_t>(~flags); }
	bool AreAllFlagsSet(int x, int z, uint8_t flags) { return (At(x, z) & flags) == flags; }

	int tileStride = 0;
	std::vector<Tile> stateMap;
};

inline YardmapStatusEffectsMap yardmapStatusEffectsMap;
