// The info textures "los" and "airlos": the viewer's ally team's line-of-sight
// (or air line-of-sight) counts, uploaded unchanged into a 16-bit staging
// texture and thresholded on the GPU into 1 (seen) or 0. Owned by the handler.
// Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"

#include <optional>

class ILosType;

/// What both sight textures share: one sensor type's maps behind one staging texture.
class CSightInfoTexture : public CModernInfoTexture {
public:
	bool IsUpdateNeeded() override { return true; }
	void Update() override;

protected:
	/// Throws opengl_error when the framebuffer, the program or the staging texture is unusable.
	CSightInfoTexture(IInfoTextureHandler& handler, const char* name, const char* className, int losType);
	~CSightInfoTexture() override;

private:
	IInfoTextureHandler& handler;
	std::string className;
	int losType;
	std::optional<GL::Texture2D> stagingTexture;
};

class CLosTexture : public CSightInfoTexture {
public:
	explicit CLosTexture(IInfoTextureHandler& handler);
};

class CAirLosTexture : public CSightInfoTexture {
public:
	explicit CAirLosTexture(IInfoTextureHandler& handler);
};

namespace InfoTextureSight {
/// The sensor type of `losHandler` by its ILosType::LosType number; null without a handler.
const ILosType* Type(int losType);
/// Size of that type's maps, at least 1 x 1.
int2 Size(int losType);
/// A texture of the size in the format with a full mip chain (or one level) and clamped edges.
GL::Texture2D MakeTexture(int2 size, unsigned intFormat, bool mipChain, unsigned minFilter);
/// The raster of the ally team, or null when the type has none for it.
const uint16_t* Raster(int losType, int allyTeam);
/// Whether the ally team sees the whole map.
bool HasGlobalSight(int allyTeam);
/// Clears the framebuffer to the colour through the whole texture and restores the window's viewport.
void ClearTarget(FBO& fbo, int2 size, float r, float g, float b, float a);
} // namespace InfoTextureSight
