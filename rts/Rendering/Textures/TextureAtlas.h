// The atlas packed on the CPU: named pictures (files or memory) are kept as
// pixel copies until Finalize lets an allocator place them, copies them into one
// page image per atlas page and uploads the pages as one GL texture (a texture
// array for several pages). Every name then has an AtlasedTexture record in
// texel-centre coordinates whose address stays for the atlas's life: a reloadable
// atlas rewrites the records in place. Names are looked up in any case. Main
// thread (the GL context's) only. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"
#include "Sim/Projectiles/EffectResources.h"
#include "System/InstalledHooks.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// What the atlas asks of GL, installed by the GL side of the textures
/// (TextureAtlasGL.cpp): programs and tests without it (the simulation's effect
/// tests) place and look up pictures without any texture.
struct STextureAtlasHooks {
	/// The largest texture side GL takes.
	unsigned (*maxTextureSize)() = [] { return unsigned(UINT_MAX); };
	/// A texture of the pages (one: 2D, more: array layers) with numLevels levels,
	/// reusing prevTexID when not 0; the GL name, 0 without GL. The caller owns it.
	std::uint32_t (*createTexture)(const std::vector<std::vector<std::uint8_t>>& pages, int2 size, int numLevels,
	                               std::uint32_t prevTexID) = [](const std::vector<std::vector<std::uint8_t>>&, int2,
	                                                             int, std::uint32_t) { return std::uint32_t(0); };
	/// Binds on the active unit (id 0 unbinds).
	void (*bindTexture)(std::uint32_t target, std::uint32_t id) = [](std::uint32_t, std::uint32_t) {};
	void (*deleteTexture)(std::uint32_t id) = [](std::uint32_t) {};
	/// Level 0 of a 2D texture (layer below 0) or of one layer, into an image file.
	void (*saveTexture)(std::uint32_t id, const std::string& fileName, int layer) = [](std::uint32_t,
	                                                                                   const std::string&, int) {};
};

class CTextureAtlas : public IEffectAtlas {
public:
	enum AllocatorType : std::uint32_t {
		AllocLegacy = 0,
		AllocQuadtree = 1,
		AllocRow = 2,
		AllocMultiPageLegacy = 3,
		AllocMultiPageQuadtree = 4,
		AllocMultiPageRow = 5,
	};
	enum TextureType : std::uint32_t { PixelRGBA8 = 0 };

	struct MemTex {
		int width = 0;
		int height = 0;
		TextureType pixelType = PixelRGBA8;
		/// Lower-case names; the first is the allocator entry's.
		std::vector<std::string> aliases;
		std::vector<std::uint8_t> pixels;
	};

	/// When set, every finalised atlas writes its page images to PNG files.
	static inline bool debug = false;

	/// The allocator of a type (unknown types give the legacy one) with its own start values.
	static std::unique_ptr<IAtlasAllocator> MakeAllocator(std::uint32_t allocType);

	/// Maximum sizes of 0 take the MaxTextureAtlasSize settings; both are clamped to the GL maximum.
	explicit CTextureAtlas(std::uint32_t allocType = AllocLegacy, std::uint32_t maxSizeX = 0,
	                       std::uint32_t maxSizeY = 0, std::string name = "", bool reloadable = false);
	~CTextureAtlas() override;
	CTextureAtlas(const CTextureAtlas&) = delete;
	CTextureAtlas& operator=(const CTextureAtlas&) = delete;

	/// Reads the file once per (lower-cased) file name; an unreadable file gives a 2x2
	/// transparent picture and a warning. Throws content_error for other than 4 plain channels.
	std::size_t AddTexFromFile(std::string name, const std::string& file);
	/// Copies width * height * 4 bytes.
	std::size_t AddTexFromMem(std::string name, int width, int height, TextureType type, const void* data);
	/// A zero-filled picture whose pixels the caller writes through the index.
	std::size_t AddTex(std::string name, int width, int height, TextureType type);
	MemTex& GetPendingTexture(std::size_t index) { return pendingTextures[index]; }

	/// Places and uploads; false when the placement or the texture failed.
	bool Finalize();
	/// Rebuilds a reloadable atlas from its files.
	void ReloadTextures();
	/// base may be null (the atlas name); one file per page.
	void DumpTexture(const char* base = nullptr, const std::string& ext = "png") const;

	/// Virtual for the effect tests' fixed tables, which answer without placing anything.
	virtual bool TextureExists(const std::string& name) const;
	/// The record of the name, or the shared default record; never creates one.
	AtlasedTexture* GetTexture(const std::string& name) override;
	AtlasedTexture* GetTextureWithBackup(const std::string& name, const std::string& backupName);
	std::string GetTextureName(const AtlasedTexture* tex) const override;
	AtlasedTexture* GetDefaultTexture() override { return &AtlasedTexture::DefaultAtlasTexture; }

	const IAtlasAllocator::EntryMap& GetTextures() const { return allocator->GetEntries(); }
	int2 GetSize() const { return allocator->GetAtlasSize(); }
	unsigned GetNumPages() const { return static_cast<unsigned>(allocator->GetNumPages()); }
	int GetNumTexLevels() const { return allocator->GetNumTexLevels(); }
	void SetMaxTexLevel(int maxLevels) { allocator->SetMaxTexLevel(maxLevels); }
	std::uint32_t GetTexTarget() const;
	/// The GL texture, 0 before a successful finalisation.
	std::uint32_t GetTexID() const;
	void BindTexture() const;
	void UnbindTexture() const;
	bool IsFinalized() const { return isFinalized; }
	const std::string& GetName() const { return atlasName; }

private:
	void ReinitAllocator();
	bool CreateTexture();
	/// Page images of W x H, transparent where no picture lies; records written for every alias.
	std::vector<std::vector<std::uint8_t>> ComposePages(int2 size, int numPages);

	std::uint32_t allocatorType;
	std::uint32_t maxSizeX;
	std::uint32_t maxSizeY;
	bool isReloadable;
	std::unique_ptr<IAtlasAllocator> allocator;
	std::string atlasName;
	std::vector<MemTex> pendingTextures;
	std::map<std::string, std::size_t> fileIndex;
	// a std::map keeps record addresses across inserts, which users hold on to
	std::map<std::string, AtlasedTexture> coordsByName;
	mutable std::map<const AtlasedTexture*, std::string> nameByCoords;
	/// The atlas's own GL name; a re-finalisation fills the same one.
	std::uint32_t atlasTexID = 0;
	bool isFinalized = false;
	/// The allocator placed entries since it was made: the next pass needs a fresh one.
	bool placedBefore = false;
};
