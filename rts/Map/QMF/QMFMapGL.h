// The GL half of a QMF map: every map texture with its fallbacks and Lua
// overrides, the height-map, normals and shading textures that follow the
// viewer's unsynced heights (with the "QMF-SHADING" pass that renders the last
// two), the info-map override images and the ground drawer's life. Owned by
// the map through IQMFReadMapGL; built while the map is constructed (the caller
// holds the load lock), used on the main thread afterwards.
#pragma once

#include "Map/QMF/QMFMapTextureKinds.h"
#include "Map/QMF/QMFReadMapGL.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/RenderBuffers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CQMFGroundDrawer;
namespace Shader {
class IProgramObject;
}

/// One map texture: the map's own and an optional one Lua installed (which stays Lua's).
struct SMapTexture {
	uint32_t texID = 0;
	uint32_t luaTexID = 0;
	int2 texSize;
	int2 luaTexSize;
	/// The texture is shared with another slot, which releases it.
	bool shared = false;

	uint32_t GetID() const { return luaTexID != 0 ? luaTexID : texID; }
	void Release();
};

class CQMFMapGL : public IQMFReadMapGL {
public:
	static constexpr int NumSplatNormals = 4;

	explicit CQMFMapGL(CQMFReadMap& map);
	~CQMFMapGL() override;

	void CreateTextures() override;
	void ReloadTextures() override;
	uint32_t GetTexture(unsigned type, unsigned num) const override;
	int2 GetTextureSize(unsigned type, unsigned num) const override;
	uint32_t GetHeightMapTexture() const override { return heightMapTex.GetID(); }
	bool SetLuaTexture(const MapTextureData& data) override;
	void BindMiniMapTextures() const override;
	void UpdateHeightMapTexture(const SRectangle& rect) override;
	void UpdateVisNormalsAndShadingTexture(const SRectangle& rect) override;
	void UpdateShadingTexture() override;
	void InitGroundDrawer() override;
	void KillGroundDrawer() override;
	CQMFGroundDrawer* GetGroundDrawer() override { return groundDrawer.get(); }
	void SunChanged() override;

	float GetBaseTexAniso() const { return baseTexAniso; }
	float GetSplatTexAniso() const { return splatTexAniso; }
	/// Whether the shading pass's framebuffer is complete.
	bool IsShadingTargetValid() const { return shadingTarget.IsValid(); }

private:
	SMapTexture* Slot(unsigned type, unsigned num);
	const SMapTexture* Slot(unsigned type, unsigned num) const;

	void ConfigureTexAnisotropyLevels();
	void LoadMinimap();
	void CreateSpecularTex();
	void CreateSplatDetailTextures();
	void CreateGrassTex();
	void CreateDetailTex();
	void CreateShadingTex();
	void CreateNormalTex();
	void CreateHeightMapTex();
	void CreateShadingGL();

	CQMFReadMap& map;
	std::unique_ptr<CQMFGroundDrawer> groundDrawer;

	std::array<SMapTexture, QMFTex::Count> textures;
	std::array<SMapTexture, NumSplatNormals> splatNormalTextures;
	SMapTexture heightMapTex;

	FBO shadingTarget{true};
	Shader::IProgramObject* shadingProgram = nullptr;
	std::unique_ptr<TypedRenderBuffer<VA_TYPE_2D0>> shadingQuad;

	float baseTexAniso = 0.0f;
	float splatTexAniso = 0.0f;
	bool hasSpecular = false;
	bool hasSplatDetail = false;
	bool hasSplatNormals = false;
};
