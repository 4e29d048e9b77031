// The atlas composed on the GPU: named sub-textures (regions of source pictures,
// each source uploaded once as its own texture) are placed by an allocator and
// drawn level by level and page by page into the atlas texture through a
// framebuffer and a copy program, each rectangle with a border of its own edge
// texels on all but the last level. Identical regions of one source share one
// rectangle. Lookups give edge coordinates. Owns its sources (until drawn), its
// texture (unless disowned) and its allocator. Main thread (the GL context's)
// only. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "System/Color.h"
#include "System/float4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBitmap;
namespace GL {
class TextureBase;
}
namespace Shader {
class IProgramObject;
}

class CTextureRenderAtlas {
public:
	struct FileTexEntry {
		std::uint32_t texId = 0;
		std::uint32_t sourceIndex = 0;
	};
	struct UniqueSubTexture {
		std::uint32_t texId = 0;
		std::uint32_t sourceIndex = 0;
		float4 region;
		/// "source;x,y,z,w" with the region's floats in their shortest round-trip form.
		std::string GetName() const;
	};

	/// Maximum sizes of 0 or less take the MaxTextureAtlasSize settings, clamped to the GL maximum.
	CTextureRenderAtlas(CTextureAtlas::AllocatorType allocType, int maxWidth, int maxHeight, int maxLevels,
	                    std::uint32_t internalFormat, std::string name);
	~CTextureRenderAtlas();
	CTextureRenderAtlas(const CTextureRenderAtlas&) = delete;
	CTextureRenderAtlas& operator=(const CTextureRenderAtlas&) = delete;

	/// False once finalised, or for a name already added (nothing is uploaded then).
	bool AddTexFromBitmap(const std::string& name, const CBitmap& bitmap, const std::string& sourceName,
	                      const float4& region = float4(0.0f, 0.0f, 1.0f, 1.0f));
	/// False once finalised, or when the file is missing or unreadable.
	bool AddTexFromFile(const std::string& name, const std::string& fileName,
	                    const float4& region = float4(0.0f, 0.0f, 1.0f, 1.0f));
	/// A solid colour of width x height.
	bool AddTex(const std::string& name, int width, int height, const SColor& color, const std::string& sourceName);

	bool TextureExists(const std::string& name) const;
	bool TextureExists(const std::string& name, const std::string& backupName) const;
	/// Edge coordinates once finalised; the default record before, and for unknown names.
	AtlasedTexture GetTexture(const std::string& name) const;
	AtlasedTexture GetTexture(const std::string& name, const std::string& backupName) const;
	std::vector<std::string> GetAllFileNames() const;

	/// Places the entries once; a failed placement may be retried.
	bool CalculateAtlas();
	/// Draws the atlas; false before placement, while framebuffers are not ready, or on an incomplete one.
	bool CreateAtlasTexture();
	bool DumpTexture(const std::string& ext = "png") const;
	/// Hands the texture to the caller, who deletes it; 0 before drawing.
	std::uint32_t DisownTexture();

	std::uint32_t GetTexID() const;
	std::uint32_t GetTexTarget() const;
	int GetMinDim() const { return allocator->GetMinDim(); }
	int2 GetAtlasSize() const { return allocator->GetAtlasSize(); }
	int GetNumTexLevels() const { return allocator->GetNumTexLevels(); }
	bool IsValid() const { return atlasFinalized && atlasRendered; }

private:
	bool AddTexFromBitmapRaw(const std::string& name, const CBitmap& bitmap, const float4& region,
	                         const std::string& sourceName);
	void DrawEntries(int page, int level, int numLevels);

	std::map<std::string, FileTexEntry> sourceTextures;
	std::map<std::string, UniqueSubTexture> uniqueSubTextures;
	std::map<std::string, std::string> nameToUnique;
	CTextureAtlas::AllocatorType allocatorType;
	std::uint32_t internalFormat;
	std::unique_ptr<GL::TextureBase> atlasTexture;
	std::unique_ptr<IAtlasAllocator> allocator;
	std::string atlasName;
	bool atlasFinalized = false;
	bool atlasRendered = false;

	static inline Shader::IProgramObject* shader = nullptr;
	static inline int shaderRef = 0;
};
