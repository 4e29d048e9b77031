// The GL half of a QMF map: every map texture with its fallbacks and Lua
// overrides, the height-map, normals and shading textures that follow the
// viewer's unsynced heights (with the "QMF-SHADING" pass that renders the last
// two) and the info-map override images. Owned by the map's renderer
// (Rendering/Map/MapRenderer.h); built once the map is read (the caller holds
// the load lock), used on the main thread afterwards.
#pragma once

#include "Rendering/Map/QMF/QMFMapTextureKinds.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/RenderBuffers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CQMFReadMap;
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

class CQMFMapGL {
public:
	static constexpr int NumSplatNormals = 4;

	explicit CQMFMapGL(CQMFReadMap& map);
	~CQMFMapGL();
	CQMFMapGL(const CQMFMapGL&) = delete;
	CQMFMapGL& operator=(const CQMFMapGL&) = delete;

	void CreateTextures();
	void ReloadTextures();
	uint32_t GetTexture(unsigned type, unsigned num) const;
	int2 GetTextureSize(unsigned type, unsigned num) const;
	uint32_t GetHeightMapTexture() const { return heightMapTex.GetID(); }
	bool SetLuaTexture(const MapTextureData& data);
	void BindMiniMapTextures() const;
	void UpdateHeightMapTexture(const SRectangle& rect);
	void UpdateVisNormalsAndShadingTexture(const SRectangle& rect);
	void UpdateShadingTexture();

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
