/*
 * Stores one grass byte per map cell, row by row, and turns world positions into cell indices.
 * Init replaces the whole map, Kill empties it, and both keep the cell array and the two sizes in
 * step, which CellIndex relies on because it checks no bounds. AddGrass raises an event after each
 * write.
 */
#include "Map/GrassMap.h"

#include "LuaHosting/EventHandler.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <cstdio>

CGrassMap grassMap;

CR_BIND(CGrassMap)
CR_REG_METADATA(CGrassMap, (CR_MEMBER(cellTypes), CR_MEMBER(sizeX), CR_MEMBER(sizeZ), CR_LOADCHECK(CheckLoaded)))

void CGrassMap::CheckLoaded() const
{
	const bool none = cellTypes.empty() && sizeX == 0 && sizeZ == 0;
	// The signs are tested before the casts, since a negative size would turn into a huge unsigned
	// one.
	if (!none && (sizeX <= 0 || sizeZ <= 0 || std::size_t(sizeX) * std::size_t(sizeZ) != cellTypes.size()))
		throw content_error("[GrassMap] saved grass map of " + std::to_string(sizeX) + "x" + std::to_string(sizeZ) +
		                    " cells holds " + std::to_string(cellTypes.size()));
}

namespace {
/// The cell of one coordinate, within [0, cells); NaN reads as 0.
int CellOf(float pos, int cells)
{
	// compared before the conversion, which is undefined for NaN and for values past int
	const float last = static_cast<float>(cells * CGrassMap::CellSize - 1);
	// Written negated so that NaN, which fails every comparison, also lands here.
	if (!(pos > 0.0f))
		return 0;
	// With 4 cells the last position is 127, so 130 gives cell 3 and 64 gives cell 2.
	return static_cast<int>(std::min(pos, last)) / CGrassMap::CellSize;
}
} // namespace

void CGrassMap::Init(const uint8_t* map, int sizeX, int sizeZ)
{
	Kill();
	if (map == nullptr || sizeX <= 0 || sizeZ <= 0)
		return;
	this->sizeX = sizeX;
	this->sizeZ = sizeZ;
	cellTypes.assign(map, map + static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeZ));
}

std::optional<std::string> CGrassMap::SizeError(int sizeX, int sizeZ, int mapx, int mapy)
{
	if (sizeX == mapx / 4 && sizeZ == mapy / 4)
		return std::nullopt;
	char text[128];
	std::snprintf(text, sizeof(text), "grass-map has wrong size (%dx%d, should be %dx%d)\n", sizeX, sizeZ, mapx / 4,
	              mapy / 4);
	return std::string(text);
}

void CGrassMap::Kill()
{
	cellTypes.clear();
	sizeX = sizeZ = 0;
}

std::size_t CGrassMap::CellIndex(const float3& pos) const
{
	return static_cast<std::size_t>(CellOf(pos.x, sizeX)) +
	       static_cast<std::size_t>(CellOf(pos.z, sizeZ)) * static_cast<std::size_t>(sizeX);
}

void CGrassMap::AddGrass(const float3& pos, uint8_t type)
{
	if (cellTypes.empty())
		return;
	cellTypes[CellIndex(pos)] = type;
	// Raised after the write, so a listener that reads the cell gets the new type.
	eventHandler.GrassChanged(pos);
}

uint8_t CGrassMap::GetGrass(const float3& pos) const
{
	return cellTypes.empty() ? NoGrassMap : cellTypes[CellIndex(pos)];
}
