// The loaded map's drawing: its GL half (every map texture, the shading pass)
// and the ground drawer's life. One is built when a map its reader handed the
// renderer's drawing (Drawing) has been read, on the thread that read it and under
// its load lock, and killed before the map goes; a map read without it has none.
// Whoever draws the map asks the renderer (Get), never the map. Main thread once built.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Map/ReadMap.h"

#include <cstdint>
#include <memory>
#include <string>

class CQMFGroundDrawer;
class CQMFMapGL;
class IMapDrawing;
class CQMFReadMap;
class CViewHeights;

class CMapRenderer : public CEventClient {
public:
	/// The loaded map's renderer; null while no map is loaded, and in programs that do not draw.
	static CMapRenderer* Get();
	/// What a reader hands the map it reads so that this renderer draws it (built once
	/// its heights are read, killed before it goes).
	static IMapDrawing& Drawing();

	/// Builds the GL half and its textures; hears of the sun's changes while it lives.
	explicit CMapRenderer(CQMFReadMap& map);
	~CMapRenderer() override;
	CMapRenderer(const CMapRenderer&) = delete;
	CMapRenderer& operator=(const CMapRenderer&) = delete;

	void ReloadTextures();
	uint32_t GetTexture(unsigned type, unsigned num) const;
	uint32_t GetGrassShadingTexture() const { return GetTexture(0, 0); }
	uint32_t GetMiniMapTexture() const { return GetTexture(2, 0); }
	uint32_t GetShadingTexture() const { return GetTexture(3, 0); }
	int2 GetTextureSize(unsigned type, unsigned num) const;
	uint32_t GetHeightMapTexture() const;
	/// Installs or (id 0) removes a Lua texture in the slot of data's type and num; false for no such slot.
	bool SetLuaTexture(const MapTextureData& data);
	void BindMiniMapTextures() const;
	void UpdateHeightMapTexture(const SRectangle& rect);
	void UpdateVisNormalsAndShadingTexture(const SRectangle& rect);
	void UpdateShadingTexture();
	/// Throws content_error when the drawer cannot be made; none is left then.
	void InitGroundDrawer();
	void KillGroundDrawer();
	CQMFGroundDrawer* GetGroundDrawer() { return groundDrawer.get(); }

	bool WantsEvent(const std::string& eventName) override { return eventName == "SunChanged"; }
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
