// The seam between the QMF map's headless core and its GL half: the map's
// textures, the shading pass and the ground drawer. The base does nothing and
// answers "no texture", which is what a process without a GL context gets; the
// rendering subsystems install a factory that builds the real half. The images
// that override info maps are synced data, read by the core in every program
// alike, never here. Owned by the map; main thread (and the loading thread
// while the map is constructed).
#pragma once

#include "Map/ReadMap.h"

#include <cstdint>
#include <functional>
#include <memory>

class CQMFReadMap;

class IQMFReadMapGL {
public:
	using Factory = std::function<std::unique_ptr<IQMFReadMapGL>(CQMFReadMap& map)>;

	/// The factory every new map uses; an empty one gives the do-nothing base.
	static void SetFactory(Factory f);
	static std::unique_ptr<IQMFReadMapGL> Create(CQMFReadMap& map);

	virtual ~IQMFReadMapGL() = default;

	/// Creates every texture and the shading pass (the caller holds the load lock).
	virtual void CreateTextures() {}
	virtual void ReloadTextures() {}
	virtual uint32_t GetTexture(unsigned type, unsigned num) const
	{
		(void)type, (void)num;
		return 0;
	}
	virtual int2 GetTextureSize(unsigned type, unsigned num) const
	{
		(void)type, (void)num;
		return {};
	}
	virtual uint32_t GetHeightMapTexture() const { return 0; }
	virtual bool SetLuaTexture(const MapTextureData& data)
	{
		(void)data;
		return false;
	}
	virtual void BindMiniMapTextures() const {}
	virtual void UpdateHeightMapTexture(const SRectangle& rect) { (void)rect; }
	virtual void UpdateVisNormalsAndShadingTexture(const SRectangle& rect) { (void)rect; }
	virtual void UpdateShadingTexture() {}
	virtual void InitGroundDrawer() {}
	virtual void KillGroundDrawer() {}
	virtual CQMFGroundDrawer* GetGroundDrawer() { return nullptr; }
	virtual void SunChanged() {}
};
