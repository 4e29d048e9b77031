// The per-square status flags that buildings' yardmaps set beside the ground
// blocking map: exit only (movement) and no building (build-site test), kept
// in 8 x 8 tiles. One instance, `yardmapStatusEffectsMap`, set up when the map
// loads and saved with the game (the tiles only; the row length comes back from
// the map). Synced; main thread only.
#pragma once

#include "Map/ReadMap.h"
#include "System/creg/Creg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class YardmapStatusEffectsMap {
	CR_DECLARE_STRUCT(YardmapStatusEffectsMap)
public:
	enum SquareStates : uint8_t {
		STATUS_EXIT_ONLY = 1,
		STATUS_BUILD_BLOCKED = 2,
	};

	/// An 8 x 8 block of squares, row after row.
	struct alignas(64) Tile {
		CR_DECLARE_STRUCT(Tile)
		std::array<uint8_t, 64> squares = {};
	};

	/// Sizes the tiles for the loaded map, every square clear.
	void InitNewYardmapStatusEffectsMap();
	/// After a saved game was read: the row length from the map dimensions. Throws
	/// content_error when the saved tiles do not cover the loaded map.
	/// Refuses a saved map of another size than the running one.
	void CheckLoaded() const;
	void PostLoad();
	void Kill()
	{
		stateMap.clear();
		exitOnlySquares = 0;
	}
	/// Clears the 64 squares of one tile; nothing for an index outside the tiles.
	void ClearTile(int tileIndex);

	/// Square (x, z) after clamping into the map; 0 on a map that was never set up.
	uint8_t At(int x, int z) const
	{
		const auto [tile, square] = IndexOf(x, z);
		return (tile < stateMap.size()) ? stateMap[tile].squares[square] : uint8_t(0);
	}
	/// Writes nothing on a map that was never set up.
	void SetMaskFlag(int x, int z, uint8_t flags)
	{
		if (const auto [tile, square] = IndexOf(x, z); tile < stateMap.size())
			Store(stateMap[tile].squares[square], stateMap[tile].squares[square] | flags);
	}
	void ClearMaskFlag(int x, int z, uint8_t flags)
	{
		if (const auto [tile, square] = IndexOf(x, z); tile < stateMap.size())
			Store(stateMap[tile].squares[square], stateMap[tile].squares[square] & static_cast<uint8_t>(~flags));
	}
	/// Whether any square is exit only: path searches skip the footprint test on maps without.
	bool HasExitOnly() const { return exitOnlySquares > 0; }
	bool AreAllFlagsSet(int x, int z, uint8_t flags) const { return (At(x, z) & flags) == flags; }

	int tileStride = 0;
	std::vector<Tile> stateMap;

private:
	void Store(uint8_t& square, int value)
	{
		exitOnlySquares -= (square & STATUS_EXIT_ONLY) != 0 ? 1 : 0;
		square = static_cast<uint8_t>(value);
		exitOnlySquares += (square & STATUS_EXIT_ONLY) != 0 ? 1 : 0;
	}
	void CountExitOnlySquares();

	/// The tile and the square in it; the tile is past the end when the tiles do not cover the
	/// square: the map was never set up, or set up for a smaller map than the one loaded now.
	std::pair<std::size_t, int> IndexOf(int x, int z) const
	{
		// Before any map is set up the clamp range would be empty.
		if (stateMap.empty() || mapDims.mapxm1 < 0 || mapDims.mapym1 < 0)
			return {stateMap.size(), 0};
		x = std::clamp(x, 0, mapDims.mapxm1);
		z = std::clamp(z, 0, mapDims.mapym1);
		if (x / 8 >= tileStride)
			return {stateMap.size(), 0};
		return {static_cast<std::size_t>(x / 8) + static_cast<std::size_t>(tileStride) * (z / 8), (z % 8) * 8 + (x % 8)};
	}

	/// Squares with STATUS_EXIT_ONLY set; kept by the flag operations, which are the only
	/// writers, and counted again after loading (not saved).
	std::size_t exitOnlySquares = 0;
};

extern YardmapStatusEffectsMap yardmapStatusEffectsMap;
