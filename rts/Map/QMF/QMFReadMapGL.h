// The seam between the QMF map's headless core and its drawing: the map's
// textures, the shading pass and the ground drawer. The base does nothing and
// answers "no texture", which is what a program that draws nothing gets; the
// map's renderer (Rendering/Map/MapRenderer.h) attaches itself to the map it
// draws. The images that override info maps are synced data, read by the core
// in every program alike, never here. Main thread (and the loading thread
// while the renderer is built).
#pragma once

#include "Map/ReadMap.h"

#include <cstdint>

class IQMFReadMapGL {
public:
	virtual ~IQMFReadMapGL() = default;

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
	virtual void BindMiniMapTextures() const {}
	virtual void UpdateHeightMapTexture(const SRectangle& rect) { (void)rect; }
	virtual void UpdateVisNormalsAndShadingTexture(const SRectangle& rect) { (void)rect; }
	virtual void UpdateShadingTexture() {}
	virtual void InitGroundDrawer() {}
	virtual void KillGroundDrawer() {}
	virtual CQMFGroundDrawer* GetGroundDrawer() { return nullptr; }
	virtual void SunChanged() {}
};
