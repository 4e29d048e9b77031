#include "Sim/Units/UnitDef.h"

#include "System/Log/ILog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
/// The most cells a yard-map text may describe; larger footprints get no yard map.
constexpr uint64_t MaxYardMapCells = 65536;

YardmapStates YardmapStateOfLetter(char c)
{
	switch (c) {
	case 'y':
		return YARDMAP_OPEN;
	case 's':
		return YARDMAP_YARD;
	case 'j':
		return YARDMAP_GEOSQUARE;
	case 'c':
		return YARDMAP_YARDINV;
	case 'i':
		return YARDMAP_YARDBLOCKED;
	case 'u':
		return YARDMAP_UNBUILDABLE;
	case 'b':
		return YARDMAP_YARDFREE;
	case 'e':
		return YARDMAP_EXITONLY;
	default:
		return YARDMAP_BLOCKED;
	}
}

bool IsYardMapBlank(char c)
{
	return (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
}
} // namespace

void UnitDef::CreateYardMap(std::string yardMapStr)
{
	if (yardMapStr.empty())
		return;

	const bool highRes = (yardMapStr[0] == 'h' || yardMapStr[0] == 'H');
	const unsigned shift = highRes ? 0 : 1;

	// Sizes in 64 bits: the product of two footprint sides must not wrap into a small
	// count that passes the limit and then under-sizes the grids. Odd sides (which only
	// direct callers can give) round up, so that every square has a cell.
	const uint64_t sizeX = (xsize > 0) ? static_cast<uint64_t>(xsize) : 0;
	const uint64_t sizeZ = (zsize > 0) ? static_cast<uint64_t>(zsize) : 0;
	const uint64_t cellsX = (sizeX + shift) >> shift;
	const uint64_t cellsZ = (sizeZ + shift) >> shift;
	const uint64_t numCells = cellsX * cellsZ;

	if (numCells > MaxYardMapCells) {
		LOG_L(L_WARNING, "[%s] %s: footprint{x=%u,z=%u} too large to create %s-res yardmap", "CreateYardMap",
		      name.c_str(), static_cast<unsigned>(xsize), static_cast<unsigned>(zsize), highRes ? "high" : "low");
		return;
	}
	if (numCells == 0)
		return;

	std::vector<YardmapStates> cells(numCells, YARDMAP_BLOCKED);
	uint64_t counted = 0;

	for (size_t i = highRes ? 1 : 0; i < yardMapStr.size(); ++i) {
		const char c = yardMapStr[i];
		if (IsYardMapBlank(c))
			continue;
		if (counted < numCells && static_cast<unsigned char>(c) < 0x80) {
			const char letter = static_cast<char>((c >= 'A' && c <= 'Z') ? (c - 'A' + 'a') : c);
			cells[counted] = YardmapStateOfLetter(letter);
			needGeo |= (letter == 'g' || letter == 'j');
		}
		++counted;
	}

	if (counted > numCells) {
		LOG_L(L_WARNING, "[%s] %s: given yardmap contains %u excess char(s)!", "CreateYardMap", name.c_str(),
		      static_cast<unsigned>(counted - numCells));
	} else if (counted > 0 && counted < numCells) {
		LOG_L(L_WARNING, "[%s] %s: given yardmap requires %u extra char(s)!", "CreateYardMap", name.c_str(),
		      static_cast<unsigned>(numCells - counted));
	}

	yardmap.assign(sizeX * sizeZ, YARDMAP_BLOCKED);
	for (uint64_t z = 0; z < sizeZ; ++z) {
		for (uint64_t x = 0; x < sizeX; ++x) {
			yardmap[x + z * sizeX] = cells[(x >> shift) + (z >> shift) * cellsX];
		}
	}
}
