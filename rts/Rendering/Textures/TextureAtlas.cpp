/*
 * Gathers named RGBA pictures, has an allocator place them, and builds one texture from the
 * result. The Add methods store pixels and register a size with the allocator; Finalize then runs
 * Allocate, and CreateTexture has ComposePages copy the pixels into pages and record normalised
 * coordinates before the pages go to the GL hooks. Lookups by name therefore find a picture only
 * after a successful placement. A picture may carry several names, but only the first has an
 * allocator entry. Reloadable atlases keep their pixels and file list so that ReloadTextures can
 * repeat the whole path.
 */
#include "Rendering/Textures/TextureAtlas.h"

#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/LegacyAtlasAlloc.h"
#include "Rendering/Textures/MultiPageAtlasAlloc.h"
#include "Rendering/Textures/QuadtreeAtlasAlloc.h"
#include "Rendering/Textures/RowAtlasAlloc.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

// These two settings apply to an atlas created with a maximum of 0 on that axis; the limit
// reported by the GL hook still caps them.
CONFIG(int, MaxTextureAtlasSizeX)
    .defaultValue(4096)
    .minimumValue(512)
    .maximumValue(32768)
    .description("The max X size of the projectile and Lua texture atlasses");
CONFIG(int, MaxTextureAtlasSizeY)
    .defaultValue(4096)
    .minimumValue(512)
    .maximumValue(32768)
    .description("The max Y size of the projectile and Lua texture atlasses");

namespace {
constexpr std::uint32_t TextureTarget2D = 0x0DE1;
constexpr std::uint32_t TextureTarget2DArray = 0x8C1A;
constexpr std::uint32_t UnsignedByte = 0x1401;

const STextureAtlasHooks& GLHooks()
{
	return InstalledHooks<STextureAtlasHooks>();
}

std::uint32_t ClampedMaxSize(std::uint32_t requested, const char* key)
{
	// A request of 0 means the configured size: with 4096 configured and a GL limit of 2048 the
	// result is 2048. ReinitAllocator stores the result back, so a later call sees a nonzero
	// request and no longer follows the setting.
	if (requested == 0)
		requested = static_cast<std::uint32_t>(std::max(configHandler->Get<int>(key), 0));
	return std::min(requested, GLHooks().maxTextureSize());
}

bool IsRowType(std::uint32_t type)
{
	// The single-page and multi-page row types share one convention for the end of a placement,
	// which ComposePages has to correct.
	return type == CTextureAtlas::AllocRow || type == CTextureAtlas::AllocMultiPageRow;
}

/// A loaded file as 4 plain 8-bit channels, or the placeholder of `fill` when it
/// cannot be read; `ok` tells which.
CBitmap LoadRGBA(const std::string& file, SColor fill, bool& ok)
{
	CBitmap bmp;
	ok = bmp.Load(file, 1.0f, 4, UnsignedByte);
	if (!ok) {
		bmp.Alloc(2, 2, 4, UnsignedByte);
		bmp.Fill(fill);
	}
	return bmp;
}

bool IsPlainRGBA8(const CBitmap& bmp)
{
	return bmp.channels == 4 && !bmp.compressed && bmp.dataType == UnsignedByte;
}
} // namespace

std::unique_ptr<IAtlasAllocator> CTextureAtlas::MakeAllocator(std::uint32_t allocType)
{
	switch (allocType) {
	case AllocQuadtree:
		return std::make_unique<CQuadtreeAtlasAlloc>();
	case AllocRow:
		return std::make_unique<CRowAtlasAlloc>();
	case AllocMultiPageLegacy:
		return std::make_unique<MultiPageAtlasAlloc<CLegacyAtlasAlloc>>();
	case AllocMultiPageQuadtree:
		return std::make_unique<MultiPageAtlasAlloc<CQuadtreeAtlasAlloc>>();
	case AllocMultiPageRow:
		return std::make_unique<MultiPageAtlasAlloc<CRowAtlasAlloc>>();
	// An unknown type falls back to the legacy allocator, so the result is never null.
	default:
		return std::make_unique<CLegacyAtlasAlloc>();
	}
}

CTextureAtlas::CTextureAtlas(std::uint32_t allocType, std::uint32_t maxX, std::uint32_t maxY, std::string name,
                             bool reloadable)
    : allocatorType(allocType), maxSizeX(maxX), maxSizeY(maxY), isReloadable(reloadable), atlasName(std::move(name))
{
	pendingTextures.reserve(128);
	// This already asks the GL hook for its size limit, so the hooks are needed from construction
	// on.
	ReinitAllocator();
}

CTextureAtlas::~CTextureAtlas()
{
	if (atlasTexID != 0)
		GLHooks().deleteTexture(atlasTexID);
}

void CTextureAtlas::ReinitAllocator()
{
	// The new allocator knows no entries. A caller that still has pictures must register them
	// again, as Finalize and ReloadTextures do.
	allocator = MakeAllocator(allocatorType);
	maxSizeX = ClampedMaxSize(maxSizeX, "MaxTextureAtlasSizeX");
	maxSizeY = ClampedMaxSize(maxSizeY, "MaxTextureAtlasSizeY");
	allocator->SetMaxSize(maxSizeX, maxSizeY);
}

std::size_t CTextureAtlas::AddTex(std::string name, int width, int height, TextureType type)
{
	name = StringToLower(std::move(name));
	width = std::max(width, 0);
	height = std::max(height, 0);
	// a second picture under a name replaces the first: the earlier one gives the name up,
	// and its next alias (if any) takes over its allocator entry
	for (MemTex& earlier : pendingTextures) {
		const auto it = std::find(earlier.aliases.begin(), earlier.aliases.end(), name);
		if (it == earlier.aliases.end())
			continue;
		// Only losing the first name matters to the allocator. If a picture is known as "a" and
		// "b" and a new "a" arrives, the old one is registered again as "b"; losing "b" would
		// change nothing. A picture left without names stays in the list, so indices returned
		// earlier keep their meaning.
		const bool wasFirst = it == earlier.aliases.begin();
		earlier.aliases.erase(it);
		if (wasFirst && !earlier.aliases.empty())
			allocator->AddEntry(earlier.aliases.front(), {earlier.width, earlier.height});
	}
	MemTex& tex = pendingTextures.emplace_back();
	tex.width = width;
	tex.height = height;
	tex.pixelType = type;
	// Four bytes per texel whatever the type, all zero until the caller fills them in.
	tex.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
	tex.aliases.push_back(name);
	allocator->AddEntry(name, {width, height});
	return pendingTextures.size() - 1;
}

std::size_t CTextureAtlas::AddTexFromMem(std::string name, int width, int height, TextureType type, const void* data)
{
	const std::size_t index = AddTex(std::move(name), width, height, type);
	MemTex& tex = pendingTextures[index];
	// The source must hold width * height * 4 bytes, with neither side negative. Null leaves the
	// picture transparent black.
	if (data != nullptr)
		std::memcpy(tex.pixels.data(), data, tex.pixels.size());
	return index;
}

std::size_t CTextureAtlas::AddTexFromFile(std::string name, const std::string& file)
{
	name = StringToLower(std::move(name));
	const std::string key = StringToLower(file);
	// A file already added is not read again; the new name becomes another alias of the same
	// pixels. The key is lower case, so paths that differ only in case count as one file.
	if (const auto it = fileIndex.find(key); it != fileIndex.end()) {
		MemTex& tex = pendingTextures[it->second];
		if (std::find(tex.aliases.begin(), tex.aliases.end(), name) == tex.aliases.end()) {
			tex.aliases.push_back(name);
			// a picture that lost all its names to later pictures needs its entry back
			if (tex.aliases.size() == 1)
				allocator->AddEntry(name, {tex.width, tex.height});
		}
		return it->second;
	}

	bool ok = false;
	CBitmap bmp = LoadRGBA(file, SColor(0.0f, 0.0f, 0.0f, 0.0f), ok);
	if (!ok)
		LOG_L(L_WARNING, "[TexAtlas::%s] could not load texture from file \"%s\"", "AddTexFromFile", file.c_str());
	// Checked before anything is registered, so the exception leaves the atlas as it was. The copy
	// that follows relies on 4 bytes per texel.
	if (!IsPlainRGBA8(bmp))
		throw content_error("Unsupported bitmap format in file " + file);

	const std::size_t index = AddTexFromMem(name, bmp.width, bmp.height, PixelRGBA8, bmp.GetRawMem());
	// Placeholders are recorded as well, so a file that failed to load is not tried again on the
	// next add, only on a reload.
	fileIndex[key] = index;
	return index;
}

bool CTextureAtlas::Finalize()
{
	// The pixels of a finished atlas that cannot be reloaded are gone, so there is nothing to
	// build from and the existing texture stands.
	if (isFinalized && !isReloadable)
		return true;

	if (placedBefore) {
		// the row and quadtree allocators keep their packing state: a second pass over the
		// same allocator would place everything again beside the first
		ReinitAllocator();
		for (const MemTex& tex : pendingTextures) {
			if (!tex.aliases.empty())
				allocator->AddEntry(tex.aliases.front(), {tex.width, tex.height});
		}
	}

	bool result = false;
	placedBefore = true;
	// A single entry without a place makes Allocate return false, and then no texture is built at
	// all.
	if (allocator->Allocate()) {
		isFinalized = CreateTexture();
		result = isFinalized;
	}
	// Done after a failure as well. Indices returned by the Add methods are no longer usable after
	// this point.
	if (!isReloadable) {
		pendingTextures.clear();
		fileIndex.clear();
	}
	return result;
}

std::vector<std::vector<std::uint8_t>> CTextureAtlas::ComposePages(int2 size, int numPages)
{
	// Both sides must be above 0, which CreateTexture checks first; the divisions below depend on
	// it.
	const std::size_t pageBytes = std::size_t(size.x) * std::size_t(size.y) * 4;
	std::vector<std::vector<std::uint8_t>> pages(static_cast<std::size_t>(numPages),
	                                             std::vector<std::uint8_t>(pageBytes, 0));
	const auto& entries = allocator->GetEntries();
	const bool onePast = IsRowType(allocatorType);
	for (const MemTex& tex : pendingTextures) {
		if (tex.aliases.empty())
			continue;
		const auto it = entries.find(tex.aliases.front());
		// Without a placement on an existing page no coordinates are recorded, so a name not seen
		// before keeps resolving to the default texture.
		if (it == entries.end() || it->second.texCoords.pageNum < 0 || it->second.texCoords.pageNum >= numPages)
			continue;

		AtlasedTexture placed = it->second.texCoords;
		// the row allocators store one past the last texel; the centre of that texel
		// lies outside the picture and would draw a fringe of its neighbour
		if (onePast) {
			// A 16 texel wide entry at x = 0 arrives with z = 16 from a row allocator and with 15
			// from the quadtree; both are 15 from here on. The max keeps an empty entry from
			// ending before it starts.
			placed.z = std::max(placed.x, placed.z - 1.0f);
			placed.w = std::max(placed.y, placed.w - 1.0f);
		}
		// Coordinates point at texel centres: on a page 64 wide, texels 0 to 15 give 0.5 / 64 =
		// 0.0078125 and 15.5 / 64 = 0.2421875.
		const float invW = 1.0f / static_cast<float>(size.x);
		const float invH = 1.0f / static_cast<float>(size.y);
		const AtlasedTexture coords{(placed.x + 0.5f) * invW, (placed.y + 0.5f) * invH, (placed.z + 0.5f) * invW,
		                            (placed.w + 0.5f) * invH, placed.pageNum};
		// Recorded before the clipping below, so an empty picture still has coordinates. A known
		// name has its record overwritten in place.
		for (const std::string& alias : tex.aliases)
			coordsByName[alias] = coords;

		// clipped to the entry and the page: a picture never writes outside its own rectangle
		const int x0 = static_cast<int>(placed.x);
		const int y0 = static_cast<int>(placed.y);
		const int w = std::min({tex.width, it->second.size.x, size.x - x0});
		const int h = std::min({tex.height, it->second.size.y, size.y - y0});
		if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0)
			continue;
		std::vector<std::uint8_t>& page = pages[static_cast<std::size_t>(placed.pageNum)];
		for (int r = 0; r < h; ++r) {
			// The source advances by the picture's full width even when fewer texels are copied,
			// and the target by the page width. On a page 64 wide, a picture at (16, 8) starts at
			// byte (8 * 64 + 16) * 4 = 2112.
			const std::uint8_t* src = tex.pixels.data() + std::size_t(r) * std::size_t(tex.width) * 4;
			std::uint8_t* dst = page.data() + (std::size_t(y0 + r) * std::size_t(size.x) + std::size_t(x0)) * 4;
			std::memcpy(dst, src, std::size_t(w) * 4);
		}
	}
	return pages;
}

bool CTextureAtlas::CreateTexture()
{
	const int2 size = allocator->GetAtlasSize();
	const int numLevels = allocator->GetNumTexLevels();
	const int numPages = allocator->GetNumPages();
	// Catches an atlas with nothing to show before its pages are composed; the texture id is left
	// unchanged.
	if (size.x <= 0 || size.y <= 0 || numPages == 0) {
		LOG_L(L_ERROR, "[TextureAtlas::%s] bad allocation for atlas \"%s\" (size=<%d,%d,%u>)", "CreateTexture",
		      atlasName.c_str(), size.x, size.y, static_cast<unsigned>(numPages));
		return false;
	}

	const std::vector<std::vector<std::uint8_t>> pages = ComposePages(size, numPages);
	if (debug) {
		for (std::size_t i = 0; i < pages.size(); ++i) {
			CBitmap bmp(pages[i].data(), size.x, size.y, 4);
			bmp.Save(fmt::format("{}-{}-{}x{}.png", atlasName, i, size.x, size.y), true, false, 80);
		}
	}

	// the same GL name again: ids handed out earlier stay valid
	atlasTexID = GLHooks().createTexture(pages, size, numLevels, atlasTexID);
	return atlasTexID != 0;
}

void CTextureAtlas::ReloadTextures()
{
	if (!isReloadable) {
		LOG_L(L_ERROR, "[CTextureAtlas::%s] Attempting to reload non-reloadable texture atlas name=\"%s\"",
		      "ReloadTextures", atlasName.c_str());
		return;
	}
	// Sizes may have changed on disk, so packing starts over with an empty allocator. Pictures
	// added from memory keep their stored pixels and are packed again with the rest.
	ReinitAllocator();
	std::set<std::size_t> fromMemory;
	for (std::size_t i = 0; i < pendingTextures.size(); ++i)
		fromMemory.insert(i);

	for (const auto& [file, index] : fileIndex) {
		fromMemory.erase(index);
		bool ok = false;
		// A file that cannot be read shows up as opaque red here, while AddTexFromFile uses a
		// transparent picture.
		CBitmap bmp = LoadRGBA(file, SColor(1.0f, 0.0f, 0.0f, 1.0f), ok);
		// a file that changed its format since it was added must not be read past its data
		if (ok && !IsPlainRGBA8(bmp)) {
			ok = false;
			bmp = CBitmap();
			bmp.Alloc(2, 2, 4, UnsignedByte);
			bmp.Fill(SColor(1.0f, 0.0f, 0.0f, 1.0f));
		}
		if (!ok)
			LOG_L(L_WARNING, "[TexAtlas::%s] could not reload texture from file \"%s\"", "ReloadTextures",
			      file.c_str());
		// The slot is reused, so the picture keeps its aliases and its index.
		MemTex& tex = pendingTextures[index];
		tex.width = bmp.width;
		tex.height = bmp.height;
		tex.pixelType = PixelRGBA8;
		tex.pixels.assign(bmp.GetRawMem(), bmp.GetRawMem() + bmp.GetMemSize());
	}
	// only the first alias gets an entry: the others share its coordinates, and entries of
	// their own would take atlas space that no pixels fill
	for (const MemTex& tex : pendingTextures) {
		if (!tex.aliases.empty())
			allocator->AddEntry(tex.aliases.front(), {tex.width, tex.height});
	}
	// The allocator is fresh and filled at this point. Clearing placedBefore keeps Finalize from
	// building and filling it a second time.
	isFinalized = false;
	placedBefore = false;
	Finalize();
}

bool CTextureAtlas::TextureExists(const std::string& name) const
{
	return coordsByName.find(StringToLower(name)) != coordsByName.end();
}

AtlasedTexture* CTextureAtlas::GetTexture(const std::string& name)
{
	const auto it = coordsByName.find(StringToLower(name));
	// The result is never null. A missing name yields the shared default record, so writing
	// through the pointer would affect everyone who got it.
	return it == coordsByName.end() ? &AtlasedTexture::DefaultAtlasTexture : &it->second;
}

AtlasedTexture* CTextureAtlas::GetTextureWithBackup(const std::string& name, const std::string& backupName)
{
	// Asked separately because GetTexture returns the default record for a missing name, which
	// would hide that the backup is needed.
	if (TextureExists(name))
		return GetTexture(name);
	if (TextureExists(backupName))
		return GetTexture(backupName);
	return &AtlasedTexture::DefaultAtlasTexture;
}

std::string CTextureAtlas::GetTextureName(const AtlasedTexture* tex) const
{
	// rebuilt when records were added since: names registered after the first call are found too
	if (nameByCoords.size() != coordsByName.size()) {
		// The lookup goes by the record's address, not its values: only a pointer obtained from
		// this atlas is found. A copy of a record, or the default one, gives an empty string.
		nameByCoords.clear();
		for (const auto& [name, coords] : coordsByName)
			nameByCoords.emplace(&coords, name);
	}
	const auto it = nameByCoords.find(tex);
	return it == nameByCoords.end() ? std::string() : it->second;
}

std::uint32_t CTextureAtlas::GetTexTarget() const
{
	// Binding and unbinding both ask here, so they address the same target. Two pages or more make
	// it an array texture.
	return GetNumPages() < 2 ? TextureTarget2D : TextureTarget2DArray;
}

std::uint32_t CTextureAtlas::GetTexID() const
{
	return atlasTexID;
}

void CTextureAtlas::BindTexture() const
{
	// Does nothing until Finalize has succeeded, so whatever was bound before stays bound.
	if (isFinalized && atlasTexID != 0)
		GLHooks().bindTexture(GetTexTarget(), atlasTexID);
}

void CTextureAtlas::UnbindTexture() const
{
	if (isFinalized && atlasTexID != 0)
		GLHooks().bindTexture(GetTexTarget(), 0);
}

void CTextureAtlas::DumpTexture(const char* base, const std::string& ext) const
{
	if (!isFinalized || atlasTexID == 0)
		return;
	const std::string name = base != nullptr ? std::string(base) : atlasName;
	// A single page is saved as "name.png" with page -1; two pages give "name_0.png" and
	// "name_1.png".
	if (GetNumPages() < 2) {
		GLHooks().saveTexture(atlasTexID, fmt::format("{}.{}", name, ext), -1);
		return;
	}
	for (unsigned p = 0; p < GetNumPages(); ++p)
		GLHooks().saveTexture(atlasTexID, fmt::format("{}_{}.{}", name, p, ext), static_cast<int>(p));
}
