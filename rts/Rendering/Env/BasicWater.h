// Water mode 0: a flat, textured, half-transparent sheet at height 0 over the
// whole map, the fallback of every other mode. No off-screen passes, no waves,
// deaf to explosions. Made by IWater's factory; main thread with the GL context.
// Unsynced.
#pragma once

#include "Rendering/Env/IWater.h"
#include "Rendering/GL/RenderBuffers.h"

#include <cstdint>
#include <memory>

class CBasicWater final : public IWater {
public:
	/// Makes no GL object.
	CBasicWater();
	~CBasicWater() override;

	/// Never throws: a missing texture gives one warning and a 1 x 1 blue one.
	void InitResources(bool loadShader) override;
	void FreeResources() override;
	void Draw(const SEnvDrawHooks& env) override;
	int GetID() const override { return 0; }

	/// The texture repeats across the whole map, from the map's size, the texture's shape and the water parameters.
	static std::pair<float, float> TextureRepeats(int textureWidth, int textureHeight);
	/// The 256 quads of the sheet into a fresh buffer, sealed.
	void GenWaterQuadsRB();

	const TypedRenderBuffer<VA_TYPE_T>* GetQuads() const { return waterQuadsRB.get(); }
	std::uint32_t GetTexture() const { return waterTexture; }
	int GetTextureSizeX() const { return waterTextureSizeX; }
	int GetTextureSizeY() const { return waterTextureSizeY; }

private:
	std::unique_ptr<TypedRenderBuffer<VA_TYPE_T>> waterQuadsRB;
	std::uint32_t waterTexture = 0;
	int waterTextureSizeX = 0;
	int waterTextureSizeY = 0;
};
