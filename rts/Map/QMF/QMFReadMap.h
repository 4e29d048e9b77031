// The map read from a QMF map file: header and derived sizes, the corner
// height map, the info maps, feature placements and patches. Textures,
// shading and the ground drawer sit behind IQMFReadMapGL, which does nothing
// until the map's renderer attaches itself. One instance while a map is loaded (`readMap`);
// constructed on the loading thread, then used on the main thread. The file
// reader and the corner height vectors are static and reused by the next map.
#pragma once

#include "Lua/Core/EventClient.h"
#include "Map/QMF/QMFMapFile.h"
#include "Map/QMF/QMFReadMapGL.h"
#include "Map/ReadMap.h"

#include <string>
#include <vector>

class CQMFReadMap : public CReadMap, public CEventClient {
	CR_DECLARE_DERIVED(CQMFReadMap)

public:
	static constexpr int PatchSquares = 128;

	/// Opens and reads the map file; throws content_error for a bad file.
	explicit CQMFReadMap(const std::string& mapName);
	~CQMFReadMap() override;

	void InitGroundDrawer() override { gl->InitGroundDrawer(); }
	void KillGroundDrawer() override { gl->KillGroundDrawer(); }
	CQMFGroundDrawer* GetGroundDrawer() override { return gl->GetGroundDrawer(); }
	uint32_t GetShadingTexture() const override { return gl->GetTexture(3, 0); }
	uint32_t GetHeightMapTexture() const override { return gl->GetHeightMapTexture(); }
	uint32_t GetTexture(unsigned type, unsigned num = 0) const override;
	int2 GetTextureSize(unsigned type, unsigned num = 0) const override { return gl->GetTextureSize(type, num); }
	void BindMiniMapTextures() const override { gl->BindMiniMapTextures(); }
	int GetNumFeatures() override { return mapFile.GetFeatureHeader().numFeatures; }
	int GetNumFeatureTypes() override { return mapFile.GetFeatureHeader().numFeatureTypes; }
	int GetFeatureInfo(MapFeatureInfo* features) override { return mapFile.ReadFeatureInfo(features); }
	const char* GetFeatureTypeName(int typeID) override { return mapFile.GetFeatureTypeName(typeID); }
	unsigned char* GetInfoMap(const char* name, MapBitmapInfo* info) override;
	void FreeInfoMap(const char* name, unsigned char* data) override;
	int2 GetPatch(int x, int z) const override;

	bool WantsEvent(const std::string& eventName) override { return eventName == "SunChanged"; }
	void SunChanged() override { gl->SunChanged(); }

	int GetPatchCountX() const { return patchCountX; }
	int GetPatchCountZ() const { return patchCountZ; }
	int GetTileCountX() const { return tileCountX; }
	int GetTileCountZ() const { return tileCountZ; }
	int GetTileTotal() const { return tileTotal; }
	/// The drawing half the GL calls above go to; null detaches it (the do-nothing base answers).
	void AttachView(IQMFReadMapGL* half);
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

	IQMFReadMapGL* gl = nullptr;
};
