// The unit icon types: named images (a bitmap file or a region of one) with a
// size, a distance and a radius flag, kept in numbered slots and packed into two
// icon atlas textures: atlas 0 for the game's types and the built-in "default",
// atlas 1 for those Lua adds while the game runs. One instance, icon::iconHandler;
// main thread, or the game-load thread while loading holds the load lock. Unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "System/float4.h"
#include "System/type2.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CTextureRenderAtlas;
class LuaTable;

namespace icon {
struct IconData {
	std::string name;
	std::string fileName;
	float size = 0.0f;
	float distance = 1.0f;
	float distanceSq = 1.0f;
	bool radiusAdjust = false;
	/// u0, v0, u1, v1 of the icon's region of its bitmap.
	float4 srcTexCoords = {0.0f, 0.0f, 0.0f, 0.0f};
	/// Where the icon lies in its atlas; pageNum is the atlas index (0 or 1).
	AtlasedTexture atlasTexCoords = {0.0f, 0.0f, 0.0f, 0.0f, 0};
};

class CIconHandler {
public:
	static constexpr std::size_t NoIcon = ~std::size_t(0);
	static constexpr std::size_t NumAtlases = 2;
	using IconMap = std::unordered_map<std::string, std::size_t>;

	CIconHandler();
	~CIconHandler();
	CIconHandler(const CIconHandler&) = delete;
	CIconHandler& operator=(const CIconHandler&) = delete;

	/// Defines the types of a Lua icon table file and builds atlas 0; throws content_error
	/// for a table that does not run. Without the file only the default icon exists.
	void LoadIcons(const std::string& fileName);
	/// The table half of LoadIcons: every key of root, in sorted order, becomes a type of atlas 0.
	void LoadIconTable(const LuaTable& root);
	/// Defines (or redefines) a type; false when its bitmap file does not exist (it is defined anyway).
	bool AddIcon(std::uint32_t atlasIdx, const std::string& name, const std::string& fileName, float size,
	             float distance, bool radiusAdjust, float u0, float v0, float u1, float v1);
	/// The name then shows the default icon; false for "default" and unknown names.
	bool FreeIcon(const std::string& name);

	IconMap::const_iterator FindIconIdx(const std::string& name) const { return iconsMap.find(name); }
	bool IsIconDefined(IconMap::const_iterator it) const { return it != iconsMap.end(); }
	std::size_t GetIconIdx(const std::string& name) const;
	std::size_t GetIconIdxOrDefault(const std::string& name) const;
	/// The caller passes a valid slot; references last until the next type is defined.
	const IconData& GetIconData(std::size_t idx) const { return iconData[idx]; }
	/// The slot of a defined name; the default icon's (or an empty record) otherwise.
	const IconData& GetIconData(const std::string& name) const;
	std::size_t GetNumIcons() const { return iconData.size(); }
	const IconMap& GetIcons() const { return iconsMap; }
	std::size_t GetDefaultIconIdx() const { return defaultIconIdx; }

	std::uint32_t GetIconAtlasTextureID(std::uint32_t atlasIdx) const;
	int2 GetIconAtlasSize(std::uint32_t atlasIdx) const;

	/// Rebuilds the marked atlases; once a frame.
	void Update();
	void DumpAtlasTextures(const std::string& ext = "png") const;
	/// Back to the start: no types, no textures.
	void Kill();

private:
	bool UpdateAtlasData(std::size_t atlasIdx);
	bool CreateAtlasTexture(std::size_t atlasIdx);
	void DeleteTexture(std::size_t atlasIdx);

	IconMap iconsMap;
	std::vector<IconData> iconData;
	std::size_t defaultIconIdx = NoIcon;
	std::array<std::uint32_t, NumAtlases> atlasTextureIDs = {0, 0};
	std::array<int2, NumAtlases> atlasSizes = {int2(0, 0), int2(0, 0)};
	std::array<std::unique_ptr<CTextureRenderAtlas>, NumAtlases> atlases;
	std::bitset<NumAtlases> atlasNeedsUpdate;
};

extern CIconHandler iconHandler;
} // namespace icon
