// The grass map: one byte per grass cell of 4 x 4 height-map squares (32 x 32
// world units), 0 where no grass grows, else the type of its grass. Filled from
// the map's "grass" section when the map loads; synced Lua plants, cuts and
// reads it and craters dig it up, alike on every machine whether grass is drawn
// or not. Each change is raised on the event bus (GrassChanged), where the grass
// drawer hears it and redraws that block. One instance, `grassMap`. Synced: the
// main thread only.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CGrassMap {
	CR_DECLARE_STRUCT(CGrassMap)
public:
	/// World units along one side of a grass cell.
	static constexpr int CellSize = 32;
	/// What GetGrass answers on a map without grass data.
	static constexpr uint8_t NoGrassMap = 255;

	/// Sizes the map to sizeX * sizeZ cells holding the bytes of `map`; without `map`, or
	/// without cells, there is no grass map.
	void Init(const uint8_t* map, int sizeX, int sizeZ);
	/// The error of a grass section of sizeX * sizeZ cells on a map of mapx * mapy
	/// squares (one cell per 4 x 4 squares); nothing when the sizes match.
	static std::optional<std::string> SizeError(int sizeX, int sizeZ, int mapx, int mapy);
	/// Drops the grass map.
	void Kill();
	/// After a save was loaded: refuses cells that do not fill the saved size.
	/// Refuses a saved map whose size does not match its cells.
	void CheckLoaded() const;

	// Positions are world positions (y ignored), clamped onto the map's cells.

	/// Plants grass of the type in the cell at pos (0 removes it); nothing without a grass map.
	void AddGrass(const float3& pos, uint8_t type);
	void RemoveGrass(const float3& pos) { AddGrass(pos, 0); }
	/// The byte of the cell at pos; NoGrassMap without a grass map.
	uint8_t GetGrass(const float3& pos) const;

	bool HasGrassMap() const { return !cellTypes.empty(); }
	/// Row by row, sizeX bytes a row.
	const std::vector<uint8_t>& GetCellTypes() const { return cellTypes; }

private:
	std::size_t CellIndex(const float3& pos) const;

	std::vector<uint8_t> cellTypes;
	int sizeX = 0;
	int sizeZ = 0;
};

extern CGrassMap grassMap;
