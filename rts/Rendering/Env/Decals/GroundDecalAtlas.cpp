// The decal atlas of the ground-decal handler: its four sources, its rebuild and
// the texture-name queries.
#include "Rendering/Env/Decals/DecalTextureLoader.h"
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Rendering/Textures/TextureRenderAtlas.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {
// Atlas names of the two plain-colour pictures made by AddFallbackTextures, used in place of a
// missing main or normal texture.
constexpr const char* FallbackMain = "%FB_MAIN%";
constexpr const char* FallbackNorm = "%FB_NORM%";

// Folds the page into x, so a rectangle starting at 0.25 on page 2 is stored as 2.25. Decals keep
// this packed form, and the lookups below compare against it.
float4 Pack(const AtlasedTexture& t)
{
	return float4(t.x + static_cast<float>(t.pageNum), t.y, t.z, t.w);
}

std::string ScarName(const char* prefix, int i)
{
	return prefix + std::to_string(i);
}

/// The scar number written after "mainscar_", 0 when none can be read.
int ScarNumber(const std::string& name)
{
	const std::size_t at = name.find("mainscar_");
	if (at == std::string::npos)
		return 0;
	// The 9 is the length of "mainscar_"; atoi stops at the first non-digit and gives 0 when there
	// is no digit.
	return std::atoi(name.c_str() + at + 9);
}
} // namespace

// An empty fallback means a plain lookup by name. Without an atlas the result is a default float4.
float4 CGroundDecalHandler::PackedTexture(const std::string& name, const std::string& fallback) const
{
	if (atlasTex == nullptr)
		return {};
	return Pack(fallback.empty() ? atlasTex->GetTexture(name) : atlasTex->GetTexture(name, fallback));
}

bool CGroundDecalHandler::AtlasHasTexture(const std::string& name) const
{
	return atlasTex != nullptr && atlasTex->TextureExists(name);
}

// Rebuilds the atlas from nothing, which invalidates the packed rectangles handed out before;
// ReloadTextures moves existing decals over. The fallbacks come last because their size depends on
// the pictures already added, and the layout is calculated only after all sources are in.
void CGroundDecalHandler::GenerateAtlasTexture()
{
	delete atlasTex;
	atlasTex = nullptr;
	atlasNames.clear();
	normalTexNames.clear();
	atlasTex = new CTextureRenderAtlas(CTextureAtlas::AllocMultiPageLegacy, 0, 0, 4, 0x8058, "Decals");

	AddBuildingDecalTextures();
	AddTexturesFromTable();
	AddGroundTrackTextures();
	AddFallbackTextures();

	if (!atlasTex->CalculateAtlas())
		LOG_L(L_ERROR, "Could not calculate %s texture atlas. Use fewer/smaller textures.", "Decals");
}

// Registers a picture under name, and in atlasNames only if the atlas accepted it. A broken file
// is always reported, while a missing one is reported only on request, since normal maps are
// optional. The atlas must exist already.
void CGroundDecalHandler::AddTexToAtlas(const std::string& name, const std::string& fileName, bool convertOldBMP,
                                        const std::string& errorMsg, bool warnIfMissing)
{
	GroundDecalTextures::DecalTextureLoadResult result = GroundDecalTextures::LoadTexture(fileName, convertOldBMP);
	switch (result.code) {
	case GroundDecalTextures::LoadCode::NotLoadable:
		// The finished message goes through "%s" because file names may contain percent signs.
		LOG_L(L_WARNING, "%s",
		      fmt::format("{}. Failed loading decal bitmap: \"{}\"", errorMsg, result.fileName).c_str());
		return;
	case GroundDecalTextures::LoadCode::NotFound:
		if (warnIfMissing)
			LOG_L(L_WARNING, "%s", fmt::format("{}. Decal file not found: \"{}\"", errorMsg, result.fileName).c_str());
		return;
	case GroundDecalTextures::LoadCode::Loaded:
		break;
	}
	if (!atlasTex->AddTexFromBitmap(name, result.bitmap, fileName))
		return;
	atlasNames.push_back(name);
	texFileNames.emplace(name, result.fileName);
}

void CGroundDecalHandler::AddBuildingDecalTextures()
{
	const auto addDef = [this](const SolidObjectDef& def, const char* kind) {
		const SolidObjectDecalDef& d = def.decalDef;
		if (!d.useGroundDecal || d.groundDecalTypeName.empty())
			return;
		const std::string error =
		    fmt::format("Error loading a ground decal texture from {}Defs, def.name = {}", kind, def.name);
		// The def's texture name itself serves as the atlas name: "dirt.png" is registered along
		// with "dirt_normal.png".
		const std::string normal = GroundDecalTextures::GetExtraTextureName(d.groundDecalTypeName);
		AddTexToAtlas(d.groundDecalTypeName, d.groundDecalTypeName, false, error, true);
		AddTexToAtlas(normal, normal, false, error, false);
		// Recorded even if the file was missing; GetDecalTextures only tests names from atlasNames
		// against this list, so an extra entry has no effect.
		normalTexNames.push_back(normal);
	};
	if (featureDefHandler != nullptr)
		for (const FeatureDef& def : featureDefHandler->GetFeatureDefsVec())
			addDef(def, "Feature");
	if (unitDefHandler != nullptr)
		for (const UnitDef& def : unitDefHandler->GetUnitDefsVec())
			addDef(def, "Unit");
}

void CGroundDecalHandler::AddTexturesFromTable()
{
	LuaParser parser("gamedata/resources.lua", "Mb", "Mmeb", false, true);
	// A failed parse is logged and the method carries on with the lookups below.
	if (!parser.Execute())
		LOG_L(L_ERROR, "Failed to load resources: %s", parser.GetErrorLog().c_str());
	const LuaTable graphics = parser.GetRoot().SubTable("graphics");
	const LuaTable scars = graphics.SubTable("scars");
	const int scarCount = scars.GetLength();

	maxUniqueScars = 0;
	scarSlots.clear();
	// Adds scar i with its normal map and counts it only if the main picture reached the atlas.
	// This keeps maxUniqueScars equal to the size of scarSlots, which lists the usable numbers.
	const auto addScar = [this](int i, const std::string& file, const char* error) {
		const std::string normal = file.empty() ? std::string() : GroundDecalTextures::GetExtraTextureName(file);
		AddTexToAtlas(ScarName("mainscar_", i), file, true, error, true);
		AddTexToAtlas(ScarName("normscar_", i), normal, false, error, false);
		normalTexNames.push_back(ScarName("normscar_", i));
		if (atlasTex->TextureExists(ScarName("mainscar_", i))) {
			++maxUniqueScars;
			scarSlots.push_back(i);
		}
	};
	// Scars keep their table index, so a skipped "_normal" entry or a failed load leaves a gap in
	// the numbering.
	for (int i = 1; i <= scarCount; ++i) {
		const std::string entry = scars.Get(i, std::string());
		if (entry.find("_normal") != std::string::npos)
			continue;
		addScar(i, entry, "Error loading a ground scar texture");
	}

	// Gaps are filled from the scar files on disk, reusing them in turn when there are too few. If
	// entry 3 of 4 was skipped, the first pass yields slots 1, 2, 4 and this one gives slot 3 the
	// first file found. A replacement that fails to load leaves its gap.
	if (maxUniqueScars != scarCount) {
		const std::vector<std::string> files = CFileHandler::FindFiles("bitmaps/scars/", "scar?.*");
		if (!files.empty() && maxUniqueScars < scarCount) {
			std::size_t k = 0;
			for (int i = 1; i <= scarCount && maxUniqueScars < scarCount; ++i) {
				if (atlasTex->TextureExists(ScarName("mainscar_", i)))
					continue;
				const std::string& file = files[k++ % files.size()];
				addScar(i, file, "Error loading a replacement ground scar texture");
			}
			// Replacements were appended after the regular scars, so 1, 2, 4, 3 is brought back
			// into ascending order.
			std::sort(scarSlots.begin(), scarSlots.end());
		}
	}

	const LuaTable userDecals = graphics.SubTable("decals");
	// User decals keep their table index as well, but gaps are not filled.
	for (int i = 1, n = userDecals.GetLength(); i <= n; ++i) {
		const std::string entry = userDecals.Get(i, std::string());
		if (entry.find("_normal") != std::string::npos)
			continue;
		const char* error = "Error loading a user provided decal texture";
		const std::string normal = entry.empty() ? std::string() : GroundDecalTextures::GetExtraTextureName(entry);
		AddTexToAtlas(ScarName("maindecal_", i), entry, true, error, true);
		AddTexToAtlas(ScarName("normdecal_", i), normal, false, error, false);
		normalTexNames.push_back(ScarName("normdecal_", i));
	}
}

void CGroundDecalHandler::AddGroundTrackTextures()
{
	const char* error = "Error loading a ground track/footprint decal texture";
	for (const std::string& path : CFileHandler::FindFiles("bitmaps/tracks/", "")) {
		// Tracks are registered by lower-case base name without directory or extension; the normal
		// map's atlas name ends in "_norm" although its file name ends in "_normal".
		const std::string base = FileSystem::GetBasename(StringToLower(path));
		AddTexToAtlas(base, path, true, error, true);
		AddTexToAtlas(base + "_norm", GroundDecalTextures::GetExtraTextureName(path), false, error, false);
		normalTexNames.push_back(base + "_norm");
	}
}

void CGroundDecalHandler::AddFallbackTextures()
{
	// An atlas without any picture reports no smallest size; 32 keeps the fallbacks usable.
	const int side = std::clamp(atlasTex->GetMinDim(), 32, 256);
	SColor red;
	red.r = 255, red.g = 0, red.b = 0, red.a = 255;
	SColor flat;
	// The bytes (128, 128, 255) encode a normal pointing straight out of the surface, so decals
	// without a normal map stay flat.
	flat.r = 128, flat.g = 128, flat.b = 255, flat.a = 0;
	if (atlasTex->AddTex(FallbackMain, side, side, red, FallbackMain))
		atlasNames.emplace_back(FallbackMain);
	if (atlasTex->AddTex(FallbackNorm, side, side, flat, FallbackNorm))
		atlasNames.emplace_back(FallbackNorm);
	normalTexNames.emplace_back(FallbackNorm);
}

// Rebuilds the atlas and moves each decal to the new rectangle of its texture. Decals store only
// coordinates, so the names must be recovered from the old atlas before GenerateAtlasTexture
// deletes it.
void CGroundDecalHandler::ReloadTextures()
{
	if (atlasTex == nullptr)
		return;
	std::vector<std::pair<float4, std::string>> byCoords;
	for (const std::string& name : atlasNames) {
		const float4 packed = PackedTexture(name, "");
		// When several names share a rectangle the first one is kept, as the coordinates alone
		// cannot tell them apart.
		const bool known =
		    std::any_of(byCoords.begin(), byCoords.end(), [&](const auto& e) { return e.first == packed; });
		if (!known)
			byCoords.emplace_back(packed, name);
	}

	GenerateAtlasTexture();

	for (auto& [coords, name] : byCoords) {
		if (name.find("mainscar_") == std::string::npos || maxUniqueScars == 0)
			continue;
		// Old scar numbers are wrapped onto the scars now available. With slots 1, 2, 4 the old
		// mainscar_5 gives k = 4 % 3 = 1 and becomes mainscar_2. An unreadable number counts as 0,
		// and with three scars k is -1, so the name becomes mainscar_0.
		const int n = ScarNumber(name);
		// The remainder of a negative number stays negative, as the division truncates.
		const int k = (n - 1) % maxUniqueScars;
		if (k >= 0 && static_cast<std::size_t>(k) < scarSlots.size())
			name = ScarName("mainscar_", scarSlots[static_cast<std::size_t>(k)]);
		else
			name = ScarName("mainscar_", k + 1);
	}
	// Each texture moved with its name; normal maps follow the main texture's name where one
	// matches, so that a rebuilt layout does not leave decals on a stale normal rectangle.
	for (GroundDecal& decal : decals) {
		const auto it = std::find_if(byCoords.begin(), byCoords.end(),
		                             [&](const auto& e) { return e.first == decal.texMainOffsets; });
		if (it == byCoords.end())
			continue;
		// A name that no longer exists in the new atlas gets the fallback rectangle. Decals whose
		// old coordinates matched no texture were skipped above and keep them.
		decal.texMainOffsets = PackedTexture(it->second, FallbackMain);
		std::string normal = it->second;
		if (normal.rfind("mainscar_", 0) == 0)
			normal = "normscar_" + normal.substr(9);
		else if (normal.rfind("maindecal_", 0) == 0)
			normal = "normdecal_" + normal.substr(10);
		else
			normal.clear();
		if (!normal.empty())
			decal.texNormOffsets = PackedTexture(normal, FallbackNorm);
	}
	decalsUpdateList.SetNeedUpdateAll();
}

std::string CGroundDecalHandler::GetDecalTexture(unsigned id, bool mainTex) const
{
	const std::optional<std::size_t> pos = FindLiveDecal(id);
	if (!pos || atlasTex == nullptr)
		return {};
	const float4& offsets = mainTex ? decals[*pos].texMainOffsets : decals[*pos].texNormOffsets;
	// Sorting a copy makes the answer independent of load order: of several names with the same
	// rectangle, the alphabetically first is returned.
	std::vector<std::string> names = atlasNames;
	std::sort(names.begin(), names.end());
	for (const std::string& name : names)
		if (PackedTexture(name, "") == offsets)
			return name;
	return {};
}

// Without a value all names are returned; true leaves only main textures and false only normal
// maps.
std::vector<std::string> CGroundDecalHandler::GetDecalTextures(const std::optional<bool>& mainTex) const
{
	std::vector<std::string> names;
	for (const std::string& name : atlasNames) {
		if (mainTex.has_value()) {
			const bool normal = std::find(normalTexNames.begin(), normalTexNames.end(), name) != normalTexNames.end();
			if (normal == *mainTex)
				continue;
		}
		names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// The result has one entry per requested name in the same order, with an empty string where no
// file is known. That includes the two fallbacks, which are made from plain colours and have no
// file.
std::vector<std::string> CGroundDecalHandler::GetDecalTextureFileNames(const std::vector<std::string>& names) const
{
	std::vector<std::string> files;
	files.reserve(names.size());
	for (const std::string& name : names) {
		const auto it = texFileNames.find(name);
		files.push_back(it != texFileNames.end() ? it->second : std::string());
	}
	return files;
}
