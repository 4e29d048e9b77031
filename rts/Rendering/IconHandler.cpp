#include "Rendering/IconHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/GL/TextureDump.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/TextureRenderAtlas.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace icon {
CIconHandler iconHandler;

namespace {
	constexpr const char* DefaultName = "default";
	constexpr const char* DefaultBitmap = "bitmaps/defaultradardot.png";

	IconData BuiltInDefault()
	{
		IconData d;
		d.name = DefaultName;
		d.fileName = DefaultBitmap;
		d.size = 1.0f;
		d.srcTexCoords = {0.0f, 0.0f, 1.0f, 1.0f};
		d.atlasTexCoords = {0.0f, 0.0f, 1.0f, 1.0f, 0};
		return d;
	}

	/// Icon values come from content: a NaN or infinite one would poison every drawn icon.
	float Finite(float v, float fallback)
	{
		return std::isfinite(v) ? v : fallback;
	}
} // namespace

CIconHandler::CIconHandler() = default;
CIconHandler::~CIconHandler() = default;

void CIconHandler::LoadIcons(const std::string& fileName)
{
	// a game without an icon table draws every unit with the default icon
	if (!CFileHandler::FileExists(fileName, "Mb")) {
		atlasNeedsUpdate.set(0);
		Update();
		return;
	}
	LuaParser parser(fileName, "Mb", "Mb", false, true);
	if (!parser.Execute())
		throw content_error(fmt::format("{}: {}", fileName, parser.GetErrorLog()));

	LoadIconTable(parser.GetRoot());
	atlasNeedsUpdate.set(0);
	Update();
}

void CIconHandler::LoadIconTable(const LuaTable& root)
{
	std::vector<std::string> names;
	root.GetKeys(names);
	for (const std::string& name : names) {
		const LuaTable t = root.SubTable(name);
		AddIcon(0, name, t.GetString("bitmap", ""), t.GetFloat("size", 1.0f), t.GetFloat("distance", 1.0f),
		        t.GetBool("radiusAdjust", false), t.GetFloat("u0", 0.0f), t.GetFloat("v0", 0.0f),
		        t.GetFloat("u1", 1.0f), t.GetFloat("v1", 1.0f));
	}
}

bool CIconHandler::AddIcon(std::uint32_t atlasIdx, const std::string& name, const std::string& fileName, float size,
                           float distance, bool radiusAdjust, float u0, float v0, float u1, float v1)
{
	// two atlases only: a bad index from Lua must not select a third
	atlasIdx = std::min<std::uint32_t>(atlasIdx, NumAtlases - 1);
	std::size_t slot = NoIcon;
	if (const auto it = iconsMap.find(name); it != iconsMap.end()) {
		if (name == DefaultName) {
			slot = it->second;
		} else {
			const std::size_t own = it->second;
			FreeIcon(name);
			// A name redefined keeps its own slot, so a widget that redefines an icon every
			// frame does not grow the table; a freed name points at the default icon's
			// slot, which must not be written, and gets a fresh one.
			if (own != defaultIconIdx) {
				slot = own;
			} else {
				slot = iconData.size();
				iconData.emplace_back();
			}
			iconsMap[name] = slot;
		}
	} else {
		slot = iconData.size();
		iconData.emplace_back();
		iconsMap.emplace(name, slot);
	}

	IconData& d = iconData[slot];
	d.name = name;
	d.fileName = fileName;
	d.size = Finite(size, 1.0f);
	d.distance = Finite(distance, 1.0f);
	d.distanceSq = d.distance * d.distance;
	d.radiusAdjust = radiusAdjust;
	d.srcTexCoords = {Finite(u0, 0.0f), Finite(v0, 0.0f), Finite(u1, 1.0f), Finite(v1, 1.0f)};
	d.atlasTexCoords = {0.0f, 0.0f, 1.0f, 1.0f, static_cast<int>(atlasIdx)};
	atlasNeedsUpdate.set(atlasIdx);
	return CFileHandler::FileExists(fileName, "rMmeb");
}

bool CIconHandler::FreeIcon(const std::string& name)
{
	if (name == DefaultName)
		return false;
	const auto it = iconsMap.find(name);
	if (it == iconsMap.end())
		return false;
	// a name already freed points at the default icon's slot, which stays as it is
	if (it->second != defaultIconIdx) {
		IconData& d = iconData[it->second];
		if (d.atlasTexCoords.pageNum == 1)
			atlasNeedsUpdate.set(1);
		d = IconData();
	}
	it->second = defaultIconIdx;
	return true;
}

std::size_t CIconHandler::GetIconIdx(const std::string& name) const
{
	const auto it = iconsMap.find(name);
	return it == iconsMap.end() ? NoIcon : it->second;
}

std::size_t CIconHandler::GetIconIdxOrDefault(const std::string& name) const
{
	const auto it = iconsMap.find(name);
	return it == iconsMap.end() ? defaultIconIdx : it->second;
}

const IconData& CIconHandler::GetIconData(const std::string& name) const
{
	static const IconData none;
	const std::size_t idx = GetIconIdxOrDefault(name);
	return idx < iconData.size() ? iconData[idx] : none;
}

std::uint32_t CIconHandler::GetIconAtlasTextureID(std::uint32_t atlasIdx) const
{
	return atlasIdx < NumAtlases ? atlasTextureIDs[atlasIdx] : 0;
}

int2 CIconHandler::GetIconAtlasSize(std::uint32_t atlasIdx) const
{
	return atlasIdx < NumAtlases ? atlasSizes[atlasIdx] : int2(0, 0);
}

void CIconHandler::Update()
{
	if (atlasNeedsUpdate.none())
		return;
	if (iconsMap.find(DefaultName) == iconsMap.end()) {
		iconsMap.emplace(DefaultName, iconData.size());
		iconData.push_back(BuiltInDefault());
	}
	defaultIconIdx = iconsMap.at(DefaultName);
	// freed names keep pointing at the default: it may have been defined after they were freed
	for (auto& [name, slot] : iconsMap) {
		if (slot == NoIcon)
			slot = defaultIconIdx;
	}
	for (std::size_t i = 0; i < NumAtlases; ++i) {
		if (atlasNeedsUpdate.test(i) && UpdateAtlasData(i) && CreateAtlasTexture(i))
			atlasNeedsUpdate.reset(i);
	}
}

bool CIconHandler::UpdateAtlasData(std::size_t atlasIdx)
{
	if (atlases[atlasIdx] != nullptr)
		return true;
	atlases[atlasIdx] = std::make_unique<CTextureRenderAtlas>(CTextureAtlas::AllocLegacy, 0, 0, 4, GL_RGBA8,
	                                                          fmt::format("IconsAtlas_{}", atlasIdx));
	CTextureRenderAtlas& atlas = *atlases[atlasIdx];

	// sorted names: the atlas's layout never follows the hash map's order
	std::vector<std::string> names;
	names.reserve(iconsMap.size());
	for (const auto& [name, slot] : iconsMap)
		names.push_back(name);
	std::sort(names.begin(), names.end());

	std::set<std::string> failed;
	for (const std::string& name : names) {
		const IconData& d = iconData[iconsMap.at(name)];
		if (d.atlasTexCoords.pageNum != static_cast<int>(atlasIdx))
			continue;
		if (!atlas.AddTexFromFile(name, d.fileName, d.srcTexCoords)) {
			LOG_L(L_WARNING, "[CIconHandler::%s] Failed to load icon=%s, bitmap=%s", "UpdateAtlasData", name.c_str(),
			      d.fileName.c_str());
			failed.insert(name);
		}
	}
	if (failed.erase(DefaultName) > 0)
		atlas.AddTexFromFile(DefaultName, DefaultBitmap, float4(0.0f, 0.0f, 1.0f, 1.0f));

	if (!atlas.CalculateAtlas()) {
		atlases[atlasIdx].reset();
		return false;
	}

	const bool oneSheet = atlas.GetAllFileNames().size() == 1;
	for (const std::string& name : names) {
		if (!atlas.TextureExists(name) || failed.count(name) > 0)
			continue;
		IconData& d = iconData[iconsMap.at(name)];
		// a freed name maps to the default slot: its coordinates are the default's own
		if (oneSheet) {
			const float4& s = d.srcTexCoords;
			d.atlasTexCoords = {s.x, s.y, s.z, s.w, static_cast<int>(atlasIdx)};
		} else {
			d.atlasTexCoords = atlas.GetTexture(name);
			d.atlasTexCoords.pageNum = static_cast<int>(atlasIdx);
		}
	}
	for (const std::string& name : failed)
		iconData[iconsMap.at(name)].atlasTexCoords = iconData[defaultIconIdx].atlasTexCoords;
	return true;
}

void CIconHandler::DeleteTexture(std::size_t atlasIdx)
{
	if (atlasTextureIDs[atlasIdx] != 0)
		glDeleteTextures(1, &atlasTextureIDs[atlasIdx]);
	atlasTextureIDs[atlasIdx] = 0;
}

bool CIconHandler::CreateAtlasTexture(std::size_t atlasIdx)
{
	if (atlases[atlasIdx] == nullptr)
		return false;
	CTextureRenderAtlas& atlas = *atlases[atlasIdx];
	const std::vector<std::string> files = atlas.GetAllFileNames();
	// not one image could be read (not even the base dot): nothing to draw, and
	// retrying every frame would only repeat the warnings
	if (files.empty()) {
		atlases[atlasIdx].reset();
		return true;
	}
	if (files.size() == 1) {
		CBitmap bmp;
		if (!bmp.Load(files.front(), 1.0f, 4, GL_UNSIGNED_BYTE, false))
			return false;
		DeleteTexture(atlasIdx);
		atlasTextureIDs[atlasIdx] = bmp.CreateMipMapTexture(0.0f, 0.0f, 0, 0);
		atlasSizes[atlasIdx] = {bmp.width, bmp.height};
		GLint prev = 0;
		glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
		glBindTexture(GL_TEXTURE_2D, atlasTextureIDs[atlasIdx]);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
		atlases[atlasIdx].reset();
		return true;
	}
	if (!atlas.CreateAtlasTexture())
		return false;
	atlasSizes[atlasIdx] = atlas.GetAtlasSize();
	DeleteTexture(atlasIdx);
	atlasTextureIDs[atlasIdx] = atlas.DisownTexture();
	atlases[atlasIdx].reset();
	return true;
}

void CIconHandler::DumpAtlasTextures(const std::string& ext) const
{
	const char* const patterns[NumAtlases] = {"IconsAtlas1-{}.{}", "IconsAtlas2-{}.{}"};
	for (std::size_t i = 0; i < NumAtlases; ++i) {
		const std::uint32_t tex = atlasTextureIDs[i];
		if (tex == 0)
			continue;
		GLint prev = 0;
		glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
		glBindTexture(GL_TEXTURE_2D, tex);
		for (int level = 0; level < 4; ++level) {
			// a small atlas has fewer levels: a missing one would be written as an empty file
			GLint width = 0;
			glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
			if (width <= 0)
				break;
			glSaveTexture(tex, fmt::vformat(patterns[i], fmt::make_format_args(level, ext)), level);
		}
		glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
	}
}

void CIconHandler::Kill()
{
	defaultIconIdx = NoIcon;
	for (std::size_t i = 0; i < NumAtlases; ++i) {
		DeleteTexture(i);
		atlasSizes[i] = {0, 0};
		atlases[i].reset();
	}
	atlasNeedsUpdate.reset();
	iconsMap.clear();
	iconData.clear();
}
} // namespace icon
