// The loaded map's drawing: its GL half (every map texture, the shading pass)
// and the ground drawer's life. The rendering side builds one when a map has
// been read, on the thread that read it and under its load lock, and kills it
// before the map goes; programs that draw nothing never build one. The map
// still reaches it through the IQMFReadMapGL seam the renderer attaches, for
// the callers that ask the map. Main thread once built.
#pragma once

#include "Map/QMF/QMFReadMapGL.h"

#include <cstdint>
#include <memory>

class CQMFGroundDrawer;
class CQMFMapGL;
class CQMFReadMap;
class CViewHeights;

class CMapRenderer : public IQMFReadMapGL {
public:
	/// The loaded map's renderer; null while no map is loaded, and in programs that do not draw.
	static CMapRenderer* Get();

	/// Builds the GL half and its textures, then attaches itself to the map.
	explicit CMapRenderer(CQMFReadMap& map);
	~CMapRenderer() override;
	CMapRenderer(const CMapRenderer&) = delete;
	CMapRenderer& operator=(const CMapRenderer&) = delete;

	void ReloadTextures() override;
	uint32_t GetTexture(unsigned type, unsigned num) const override;
	uint32_t GetGrassShadingTexture() const { return GetTexture(0, 0); }
	uint32_t GetMiniMapTexture() const { return GetTexture(2, 0); }
	uint32_t GetShadingTexture() const { return GetTexture(3, 0); }
	int2 GetTextureSize(unsigned type, unsigned num) const override;
	uint32_t GetHeightMapTexture() const override;
	/// Installs or (id 0) removes a Lua texture in the slot of data's type and num; false for no such slot.
	bool SetLuaTexture(const MapTextureData& data);
	void BindMiniMapTextures() const override;
	void UpdateHeightMapTexture(const SRectangle& rect) override;
	void UpdateVisNormalsAndShadingTexture(const SRectangle& rect) override;
	void UpdateShadingTexture() override;
	/// Throws content_error when the drawer cannot be made; none is left then.
	void InitGroundDrawer() override;
	void KillGroundDrawer() override;
	CQMFGroundDrawer* GetGroundDrawer() override { return groundDrawer.get(); }
	void SunChanged() override;

	CQMFReadMap& Map() const { return map; }
	CQMFMapGL& GL() const { return *gl; }
	/// The heights the local player is shown, which the map's textures follow.
	CViewHeights& Heights() const { return *heights; }

private:
	CQMFReadMap& map;
	// before the GL half: the ground drawer it makes reads the copy's patch bounds
	std::unique_ptr<CViewHeights> heights;
	std::unique_ptr<CQMFMapGL> gl;
	std::unique_ptr<CQMFGroundDrawer> groundDrawer;
};
