/*
 * Holds the tiled store behind the yardmap flags for a new game and for a loaded one. A new game
 * sizes and clears the tiles from the map dimensions; a load restores the tiles, checks their
 * number, then derives the row length and the exit-only count again. Flag writes after that go
 * through Store, which keeps the count in step.
 */
#include "Sim/World/YardmapStatusEffectsMap.h"

#include "System/Exceptions.h"

#include <string>

void YardmapStatusEffectsMap::Tile::_ConstructInstance(void* memory)
{
	::new (memory) Tile();
}
void YardmapStatusEffectsMap::Tile::_DestructInstance(void* instance)
{
	static_cast<Tile*>(instance)->~Tile();
}
CR_BIND_REGISTRY(YardmapStatusEffectsMap::Tile, nullptr, creg::CF_None, &YardmapStatusEffectsMap::Tile::_ConstructInstance, &YardmapStatusEffectsMap::Tile::_DestructInstance)
CR_REG_METADATA(YardmapStatusEffectsMap::Tile, (CR_MEMBER(squares)))

// The row length is written as a placeholder: a saved game carries only the tiles,
// and the loaded map decides how they are laid out.
CR_BIND(YardmapStatusEffectsMap)
CR_REG_METADATA(YardmapStatusEffectsMap, (CR_IGNORED(tileStride), CR_MEMBER(stateMap), CR_MEMBER_UN(exitOnlySquares),
                                          CR_LOADCHECK(CheckLoaded), CR_POSTLOAD(PostLoad)))

YardmapStatusEffectsMap yardmapStatusEffectsMap;

namespace {
// Rounds up so that a partly filled last tile is still there: 64 squares need 8 tiles, 65 need 9.
int TileStrideOf(int squares)
{
	return (squares + 7) / 8;
}
} // namespace

void YardmapStatusEffectsMap::InitNewYardmapStatusEffectsMap()
{
	tileStride = TileStrideOf(mapDims.mapx);
	stateMap.assign(static_cast<std::size_t>(tileStride) * TileStrideOf(mapDims.mapy), Tile{});
	exitOnlySquares = 0;
}

void YardmapStatusEffectsMap::CheckLoaded() const
{
	const std::size_t expected = static_cast<std::size_t>(TileStrideOf(mapDims.mapx)) * TileStrideOf(mapDims.mapy);
	if (stateMap.size() != expected)
		throw content_error("saved yardmap status map: " + std::to_string(stateMap.size()) + " tiles, the map " +
		                    std::to_string(mapDims.mapx) + " x " + std::to_string(mapDims.mapy) + " needs " +
		                    std::to_string(expected) + "; the save belongs to another map");
}

void YardmapStatusEffectsMap::PostLoad()
{
	tileStride = TileStrideOf(mapDims.mapx);
	CountExitOnlySquares();
}

void YardmapStatusEffectsMap::ClearTile(int tileIndex)
{
	if (tileIndex < 0 || static_cast<std::size_t>(tileIndex) >= stateMap.size())
		return;
	// Going through Store lowers exitOnlySquares for each exit-only square cleared; a plain fill
	// would leave the count too high.
	for (uint8_t& s : stateMap[tileIndex].squares)
		Store(s, 0);
}

// Loading fills the tiles without Store, so the count has to be rebuilt from the squares.
void YardmapStatusEffectsMap::CountExitOnlySquares()
{
	exitOnlySquares = 0;
	for (const Tile& t : stateMap) {
		for (const uint8_t s : t.squares)
			exitOnlySquares += (s & STATUS_EXIT_ONLY) != 0 ? 1 : 0;
	}
}
