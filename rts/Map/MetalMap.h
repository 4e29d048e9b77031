// The metal map: how much metal each 16x16-unit cell (2x2 height-map squares)
// holds and how deep extractors already mine it. One instance, `metalMap`,
// filled when the map loads and saved with the game. Synced: read and written
// by the simulation and synced Lua on the main thread only.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>
#include <vector>

class CMetalMap {
	CR_DECLARE_STRUCT(CMetalMap)

public:
	/// Sizes the maps to sizeX * sizeZ cells and copies the metal section when `map` is
	/// given; without it the map holds no metal and the scale is 1.
	void Init(const uint8_t* map, int sizeX, int sizeZ, float metalScale);
	/// Empties both maps and sizes them 0.
	void Kill();

	// Every cell coordinate is clamped into the map first. A map with no cells (before
	// Init, after Kill, or sized 0) answers 0 to every read and ignores every write.

	float GetMetalAmount(int x, int z) const;
	/// Total metal of the cells [x1, x2) x [z1, z2); the map's last column and row never count.
	float GetMetalAmount(int x1, int z1, int x2, int z2) const;
	/// Stores m in units of the scale, clamped to [0, 255] (0 for NaN), and sends MetalMapChanged.
	void SetMetalAmount(int x, int z, float m);

	/// Claims extraction down to `depth`; the depth added beyond the cell's current claim.
	float RequestExtraction(int x, int z, float depth);
	void RemoveExtraction(int x, int z, float depth);
	int GetMetalExtraction(int x, int z) const;

	const std::vector<uint8_t>& GetDistributionMap() const { return distributionMap; }
	const std::vector<float>& GetExtractionMap() const { return extractionMap; }
	int GetSizeX() const { return sizeX; }
	int GetSizeZ() const { return sizeZ; }
	/// 256 RGB colours for the metal view.
	const uint8_t* GetTexturePalette() const { return texturePalette; }

private:
	int CellIndex(int x, int z) const;

	uint8_t texturePalette[256 * 3] = {};
	std::vector<uint8_t> distributionMap;
	std::vector<float> extractionMap;
	float metalScale = 1.0f;
	int sizeX = 0;
	int sizeZ = 0;
};

extern CMetalMap metalMap;
