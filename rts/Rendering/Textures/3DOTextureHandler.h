// The 3DO texture atlas: the images of "unittextures/tatex/" and the 256 palette
// colours ("ta_color" + index), packed once per game into one atlas uploaded as
// two textures (colour with team-colour strength in alpha; the second one
// carries 30 in green wherever a texture lies), with one rectangle per
// lower-case texture name. "___dummy___" is the whole atlas. Init and Kill on
// the GL thread before and after a game; lookups from any loading thread in
// between. Unsynced.
#pragma once

#include "Sim/Models/ModelTextures.h"
#include "System/Color.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBitmap;
class CFileHandler;

class CTAPalette {
public:
	static constexpr int NumColors = 256;
	CTAPalette();
	/// 4-byte records (red, green, blue, ignored); an unopened file changes nothing,
	/// a short one fills the colours it covers. Every colour ends opaque.
	void Init(CFileHandler& file);
	const SColor& operator[](int i) const { return colors[static_cast<std::size_t>(i)]; }

private:
	std::array<SColor, NumColors> colors;
};

class C3DOTextureHandler {
public:
	struct TexFile;

	C3DOTextureHandler();

	/// Builds the atlas and its two textures; on a failed placement only the dummy stays.
	void Init();
	/// Deletes the two textures and forgets every rectangle.
	void Kill();
	void DumpAtlasTextures(const std::string& ext = "png") const;

	/// The rectangle (left, top, right, bottom) of a name, exactly as given, or null.
	/// Valid until the handler is torn down or the name is set again.
	const float4* Get3DOTexture(const std::string& name) const;
	/// Places a rectangle directly: model tools and tests that read 3DO files without images.
	void SetTexture(const std::string& name, const float4& rect);
	/// Back to the dummy entry alone, textures kept.
	void Reset();

	/// Every name with its rectangle, the dummy's included, in name order.
	const std::map<std::string, float4>& GetTextures() const { return textures; }
	std::uint32_t GetAtlasTex1() const { return atlasTex1; }
	std::uint32_t GetAtlasTex2() const { return atlasTex2; }
	int GetAtlasSizeX() const { return atlasSizeX; }
	int GetAtlasSizeY() const { return atlasSizeY; }

	static constexpr const char* DummyName = model_textures::DummyName;

private:
	std::vector<TexFile> LoadTexFiles();

	std::map<std::string, float4> textures;
	CTAPalette palette;
	std::uint32_t atlasTex1 = 0;
	std::uint32_t atlasTex2 = 0;
	int atlasSizeX = 0;
	int atlasSizeY = 0;
	int numLevels = 0;
};

extern C3DOTextureHandler textureHandler3DO;
