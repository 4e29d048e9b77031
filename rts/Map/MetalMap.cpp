/*
 * Keeps two grids of equal size, metal as bytes and extraction depth as floats, and serves reads
 * and writes on them. Init has to run first to size both; single-cell calls turn coordinates into
 * an index through CellIndex, whose -1 means there are no cells. Metal is stored in units of
 * metalScale, so amounts are multiplied by it on reading and divided by it on writing.
 */
#include "Map/MetalMap.h"

#include "LuaHosting/EventHandler.h"
#include "streflop/streflop_math.h"

#include <algorithm>

// Only the two grids are saved. Sizes, scale and palette come from Init, so it must have run for
// the same map before restored grids are used.
CR_BIND(CMetalMap)
CR_REG_METADATA(CMetalMap, (CR_IGNORED(texturePalette), CR_MEMBER(distributionMap), CR_MEMBER(extractionMap),
                            CR_IGNORED(metalScale), CR_IGNORED(sizeX), CR_IGNORED(sizeZ)))

CMetalMap metalMap;

void CMetalMap::Init(const uint8_t* map, int sizeX, int sizeZ, float metalScale)
{
	// a map without cells holds no metal: every read answers 0, every write is dropped
	if (sizeX <= 0 || sizeZ <= 0)
		sizeX = sizeZ = 0;
	this->sizeX = sizeX;
	this->sizeZ = sizeZ;
	this->metalScale = metalScale;

	const size_t cells = static_cast<size_t>(sizeX) * static_cast<size_t>(sizeZ);
	distributionMap.assign(cells, 0);
	extractionMap.assign(cells, 0.0f);

	if (map != nullptr)
		std::copy(map, map + cells, distributionMap.begin());
	else
		this->metalScale = 1.0f;

	for (int a = 0; a < 256; ++a) {
		// Value 100 gives (100, 200, 0) and 200 gives (200, 255, 145): green saturates at 128,
		// where blue starts.
		texturePalette[a * 3 + 0] = static_cast<uint8_t>(a);
		texturePalette[a * 3 + 1] = static_cast<uint8_t>(std::min(255, a * 2));
		texturePalette[a * 3 + 2] = static_cast<uint8_t>(std::max(0, a * 2 - 255));
	}
}

void CMetalMap::Kill()
{
	distributionMap.clear();
	extractionMap.clear();
	sizeX = sizeZ = 0;
}

int CMetalMap::CellIndex(int x, int z) const
{
	// Lua and AIs ask before a map is loaded or after it is gone
	if (distributionMap.empty())
		return -1;
	// Needs at least one cell: with sizeX = 0 the upper bound would be -1, below the lower one,
	// which std::clamp does not allow.
	x = std::clamp(x, 0, sizeX - 1);
	z = std::clamp(z, 0, sizeZ - 1);
	return x + z * sizeX;
}

float CMetalMap::GetMetalAmount(int x, int z) const
{
	const int cell = CellIndex(x, z);
	return cell < 0 ? 0.0f : distributionMap[cell] * metalScale;
}

float CMetalMap::GetMetalAmount(int x1, int z1, int x2, int z2) const
{
	if (distributionMap.empty())
		return 0.0f;
	x1 = std::clamp(x1, 0, sizeX - 1);
	x2 = std::clamp(x2, 0, sizeX - 1);
	z1 = std::clamp(z1, 0, sizeZ - 1);
	z2 = std::clamp(z2, 0, sizeZ - 1);

	// one term at a time, row by row: the sum is synced and its rounding must not vary
	float metal = 0.0f;
	for (int z = z1; z < z2; ++z) {
		for (int x = x1; x < x2; ++x)
			metal += static_cast<float>(distributionMap[x + z * sizeX]) * metalScale;
	}
	return metal;
}

void CMetalMap::SetMetalAmount(int x, int z, float m)
{
	const int cell = CellIndex(x, z);
	if (cell < 0)
		return;
	x = std::clamp(x, 0, sizeX - 1);
	z = std::clamp(z, 0, sizeZ - 1);

	uint8_t stored = 0;
	// NaN compares false everywhere and would convert to an undefined byte
	if (metalScale != 0.0f && !math::isnan(m)) {
		// With scale 0.5, m = 1.3 is 2.6 units, stored as 2 and read back as 1.0. The clamp comes
		// before the cast, as a float outside the byte range has no defined conversion.
		const float units = math::trunc(m / metalScale);
		stored = static_cast<uint8_t>(std::clamp(units, 0.0f, 255.0f));
	}
	distributionMap[cell] = stored;

	eventHandler.MetalMapChanged(x, z);
}

// If the cell's claim is 2, depth 5 returns 3 and raises it to 5; a later request for 4 returns 0.
float CMetalMap::RequestExtraction(int x, int z, float depth)
{
	const int cell = CellIndex(x, z);
	if (cell < 0)
		return 0.0f;
	float& claimed = extractionMap[cell];
	if (depth <= claimed)
		return 0.0f;

	const float added = depth - claimed;
	claimed = depth;
	return added;
}

// Takes an amount, not a level: passing back the 3 returned by RequestExtraction lowers a claim of
// 5 to 2.
void CMetalMap::RemoveExtraction(int x, int z, float depth)
{
	const int cell = CellIndex(x, z);
	if (cell >= 0)
		extractionMap[cell] -= depth;
}

int CMetalMap::GetMetalExtraction(int x, int z) const
{
	const int cell = CellIndex(x, z);
	return cell < 0 ? 0 : static_cast<int>(extractionMap[cell]);
}
