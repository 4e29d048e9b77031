// The map read from a QMF map file: header and derived sizes, the corner
// height map, the info maps, feature placements and patches. Its textures,
// shading and ground drawer belong to the map's renderer
// (Rendering/Map/MapRenderer.h), which those who draw ask. One instance while a map is loaded (`readMap`);
// constructed on the loading thread, then used on the main thread. The file
// reader and the corner height vectors are static and reused by the next map.
#pragma once

#include "Map/QMF/QMFMapFile.h"
#include "Map/ReadMap.h"

#include <string>
#include <vector>

class CQMFReadMap : public CReadMap {
	CR_DECLARE_DERIVED(CQMFReadMap)

public:
	static constexpr int PatchSquares = 128;

	/// Opens and reads the map file, telling the drawing (when there is one) once its
	/// heights are read and again before it goes; throws content_error for a bad file.
	explicit CQMFReadMap(const std::string& mapName, IMapDrawing* mapDrawing = nullptr);
	~CQMFReadMap() override;

	int GetNumFeatures() override { return mapFile.GetFeatureHeader().numFeatures; }
	int GetNumFeatureTypes() override { return mapFile.GetFeatureHeader().numFeatureTypes; }
	int GetFeatureInfo(MapFeatureInfo* features) override { return mapFile.ReadFeatureInfo(features); }
	const char* GetFeatureTypeName(int typeID) override { return mapFile.GetFeatureTypeName(typeID); }
	unsigned char* GetInfoMap(const char* name, MapBitmapInfo* info) override;
	void FreeInfoMap(const char* name, unsigned char* data) override;
	int2 GetPatch(int x, int z) const override;

	int GetPatchCountX() const { return patchCountX; }
	int GetPatchCountZ() const { return patchCountZ; }
	int GetTileCountX() const { return tileCountX; }
	int GetTileCountZ() const { return tileCountZ; }
	int GetTileTotal() const { return tileTotal; }
	int GetWorldSizeX() const { return worldSizeX; }
	int GetWorldSizeZ() const { return worldSizeZ; }

	static CQMFMapFile mapFile;
	static std::vector<float> cornerHeightMapSynced;

private:
	void ParseHeader();
	void LoadHeightMap();

	int patchCountX = 0;
	int patchCountZ = 0;
	int tileCountX = 0;
	int tileCountZ = 0;
	int tileTotal = 0;
	int worldSizeX = 0;
	int worldSizeZ = 0;
	int lastHeightIndex = 0;
	int heightRowLength = 0;
};
