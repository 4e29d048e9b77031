// A map reader over corner heights held in memory, for the tests, benchmarks
// and fuzz programs that need terrain but no map file: the synced centre and
// mip heights derive from the corners; everything a drawer would need answers
// "nothing". Main thread only.
#pragma once

#include "Map/ReadMap.h"
#include "System/Rectangle.h"

#include <functional>
#include <vector>

class CMemoryReadMap : public CReadMap {
public:
	/// mapx x mapy squares; corner (x, z) gets height(x, z).
	CMemoryReadMap(int mapx, int mapy, const std::function<float(int, int)>& height)
	{
		mapDims.mapx = mapx;
		mapDims.mapy = mapy;
		const int w = mapx + 1;
		heights.resize(size_t(w) * (mapy + 1));
		for (int z = 0; z <= mapy; ++z)
			for (int x = 0; x <= mapx; ++x)
				heights[size_t(z) * w + x] = height(x, z);
		heightMapSyncedPtr = &heights;
		Initialize();
	}
	/// A flat map of mapx x mapy squares at the given height.
	CMemoryReadMap(int mapx, int mapy, float height) : CMemoryReadMap(mapx, mapy, [height](int, int) { return height; })
	{
	}

	/// Sets the corner heights of the square rectangle and recomputes what derives from them.
	void SetHeights(const SRectangle& r, float h)
	{
		for (int z = r.y1; z <= r.y2; ++z)
			for (int x = r.x1; x <= r.x2; ++x)
				SetCornerHeightSynced(z * mapDims.mapxp1 + x, h);
		UpdateHeightMapSynced(r);
	}

	int GetNumFeatures() override { return 0; }
	int GetNumFeatureTypes() override { return 0; }
	int GetFeatureInfo(MapFeatureInfo*) override { return 0; }
	const char* GetFeatureTypeName(int) override { return ""; }
	unsigned char* GetInfoMap(const char*, MapBitmapInfo*) override { return nullptr; }
	void FreeInfoMap(const char*, unsigned char*) override {}
	int2 GetPatch(int x, int z) const override { return {x, z}; }

private:
	std::vector<float> heights;
};
