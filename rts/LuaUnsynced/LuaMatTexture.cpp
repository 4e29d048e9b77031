// The texture-name language: the parser, the table of engine names, the cache of
// suffixed names, and what a parsed reference answers.
#include "LuaUnsynced/LuaMatTexture.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {
using T = LuaMatTexture;

struct SEngineName {
	const char* name;
	T::Type type;
};
constexpr SEngineName EngineNames[] = {
    {"$units", T::LUATEX_3DOTEXTURE},
    {"$units1", T::LUATEX_3DOTEXTURE},
    {"$units2", T::LUATEX_3DOTEXTURE},
    {"$reflection", T::LUATEX_MAP_REFLECTION},
    {"$map_reflection", T::LUATEX_MAP_REFLECTION},
    {"$sky_reflection", T::LUATEX_SKY_REFLECTION},
    {"$specular", T::LUATEX_SPECULAR},
    {"$shadow", T::LUATEX_SHADOWMAP},
    {"$shadow_color", T::LUATEX_SHADOWCOLOR},
    {"$heightmap", T::LUATEX_HEIGHTMAP},
    {"$grass", T::LUATEX_QMF_GRASS},
    {"$detail", T::LUATEX_QMF_DETAIL},
    {"$minimap", T::LUATEX_QMF_MINIMAP},
    {"$shading", T::LUATEX_QMF_SHADING},
    {"$normals", T::LUATEX_QMF_NORMALS},
    {"$xqmf_normals", T::LUATEX_XQMF_NORMALS},
    {"$xqmf_specular", T::LUATEX_XQMF_SPECULAR},
    {"$xqmf_splat_distr", T::LUATEX_XQMF_SDISTRIB},
    {"$xqmf_splat_detail", T::LUATEX_XQMF_SDETAIL},
    {"$xqmf_splat_normals", T::LUATEX_XQMF_SNORMALS},
    {"$xqmf_sky_refl", T::LUATEX_XQMF_SKYREFL},
    {"$xqmf_emission", T::LUATEX_XQMF_EMISSION},
    {"$xqmf_parallax", T::LUATEX_XQMF_PARALLAX},
    {"$info", T::LUATEX_INFOTEX_ACTIVE},
    {"$extra", T::LUATEX_INFOTEX_ACTIVE},
    {"$map_gb_nt", T::LUATEX_MAP_GBUFFER_NORM},
    {"$map_gbuffer_normtex", T::LUATEX_MAP_GBUFFER_NORM},
    {"$map_gb_dt", T::LUATEX_MAP_GBUFFER_DIFF},
    {"$map_gbuffer_difftex", T::LUATEX_MAP_GBUFFER_DIFF},
    {"$map_gb_st", T::LUATEX_MAP_GBUFFER_SPEC},
    {"$map_gbuffer_spectex", T::LUATEX_MAP_GBUFFER_SPEC},
    {"$map_gb_et", T::LUATEX_MAP_GBUFFER_EMIT},
    {"$map_gbuffer_emittex", T::LUATEX_MAP_GBUFFER_EMIT},
    {"$map_gb_mt", T::LUATEX_MAP_GBUFFER_MISC},
    {"$map_gbuffer_misctex", T::LUATEX_MAP_GBUFFER_MISC},
    {"$map_gb_zt", T::LUATEX_MAP_GBUFFER_ZVAL},
    {"$map_gbuffer_zvaltex", T::LUATEX_MAP_GBUFFER_ZVAL},
    {"$mdl_gb_nt", T::LUATEX_MODEL_GBUFFER_NORM},
    {"$model_gbuffer_normtex", T::LUATEX_MODEL_GBUFFER_NORM},
    {"$mdl_gb_dt", T::LUATEX_MODEL_GBUFFER_DIFF},
    {"$model_gbuffer_difftex", T::LUATEX_MODEL_GBUFFER_DIFF},
    {"$mdl_gb_st", T::LUATEX_MODEL_GBUFFER_SPEC},
    {"$model_gbuffer_spectex", T::LUATEX_MODEL_GBUFFER_SPEC},
    {"$mdl_gb_et", T::LUATEX_MODEL_GBUFFER_EMIT},
    {"$model_gbuffer_emittex", T::LUATEX_MODEL_GBUFFER_EMIT},
    {"$mdl_gb_mt", T::LUATEX_MODEL_GBUFFER_MISC},
    {"$model_gbuffer_misctex", T::LUATEX_MODEL_GBUFFER_MISC},
    {"$mdl_gb_zt", T::LUATEX_MODEL_GBUFFER_ZVAL},
    {"$model_gbuffer_zvaltex", T::LUATEX_MODEL_GBUFFER_ZVAL},
    {"$font", T::LUATEX_FONT},
    {"$smallfont", T::LUATEX_FONTSMALL},
    {"$fontsmall", T::LUATEX_FONTSMALL},
    {"$explosions", T::LUATEX_EXPLOSIONS_ATLAS},
    {"$groundfx", T::LUATEX_GROUNDFX_ATLAS},
    {"$decals", T::LUATEX_DECALS_ATLAS},
    {"$icons", T::LUATEX_ICONS_ATLAS0},
    {"$icons0", T::LUATEX_ICONS_ATLAS0},
    {"$icons1", T::LUATEX_ICONS_ATLAS1},
};

constexpr const char* TypeNames[T::LUATEX_COUNT] = {
    "LUATEX_NONE",
    "LUATEX_NAMED",
    "LUATEX_LUATEXTURE",
    "LUATEX_LUATEXTUREATLAS",
    "LUATEX_UNITTEXTURE1",
    "LUATEX_UNITTEXTURE2",
    "LUATEX_3DOTEXTURE",
    "LUATEX_UNITBUILDPIC",
    "LUATEX_MAP_REFLECTION",
    "LUATEX_SKY_REFLECTION",
    "LUATEX_SPECULAR",
    "LUATEX_SHADOWMAP",
    "LUATEX_SHADOWCOLOR",
    "LUATEX_HEIGHTMAP",
    "LUATEX_QMF_GRASS",
    "LUATEX_QMF_DETAIL",
    "LUATEX_QMF_MINIMAP",
    "LUATEX_QMF_SHADING",
    "LUATEX_QMF_NORMALS",
    "LUATEX_XQMF_NORMALS",
    "LUATEX_XQMF_SPECULAR",
    "LUATEX_XQMF_SDISTRIB",
    "LUATEX_XQMF_SDETAIL",
    "LUATEX_XQMF_SNORMALS",
    "LUATEX_XQMF_SKYREFL",
    "LUATEX_XQMF_EMISSION",
    "LUATEX_XQMF_PARALLAX",
    "LUATEX_INFOTEX_SUFFIX",
    "LUATEX_INFOTEX_ACTIVE",
    "LUATEX_MAP_GBUFFER_NORM",
    "LUATEX_MAP_GBUFFER_DIFF",
    "LUATEX_MAP_GBUFFER_SPEC",
    "LUATEX_MAP_GBUFFER_EMIT",
    "LUATEX_MAP_GBUFFER_MISC",
    "LUATEX_MAP_GBUFFER_ZVAL",
    "LUATEX_MODEL_GBUFFER_NORM",
    "LUATEX_MODEL_GBUFFER_DIFF",
    "LUATEX_MODEL_GBUFFER_SPEC",
    "LUATEX_MODEL_GBUFFER_EMIT",
    "LUATEX_MODEL_GBUFFER_MISC",
    "LUATEX_MODEL_GBUFFER_ZVAL",
    "LUATEX_FONT",
    "LUATEX_FONTSMALL",
    "LUATEX_EXPLOSIONS_ATLAS",
    "LUATEX_GROUNDFX_ATLAS",
    "LUATEX_DECALS_ATLAS",
    "LUATEX_ICONS_ATLAS0",
    "LUATEX_ICONS_ATLAS1",
};

/// Whole-name equality without a call into the library: the cached names are short, and
/// for them two overlapping word loads from each end settle it where a call to memcmp cost
/// twice the rest of a cached lookup.
struct SSameName {
	static std::uint64_t Load8(const char* p)
	{
		std::uint64_t v;
		std::memcpy(&v, p, sizeof(v));
		return v;
	}
	static std::uint32_t Load4(const char* p)
	{
		std::uint32_t v;
		std::memcpy(&v, p, sizeof(v));
		return v;
	}
	bool operator()(const std::string& a, const std::string& b) const
	{
		const std::size_t n = a.size();
		if (n != b.size())
			return false;
		const char* x = a.data();
		const char* y = b.data();
		if (n >= 8) {
			// every 8-byte word, the last one ending at the end (overlapping its neighbour);
			// the usual names take two words, compared without a loop
			if (n > 16) [[unlikely]] {
				for (std::size_t i = 8; i + 8 < n; i += 8)
					if (Load8(x + i) != Load8(y + i))
						return false;
			}
			return Load8(x) == Load8(y) && Load8(x + n - 8) == Load8(y + n - 8);
		}
		if (n >= 4)
			return Load4(x) == Load4(y) && Load4(x + n - 4) == Load4(y + n - 4);
		for (std::size_t i = 0; i < n; ++i)
			if (x[i] != y[i])
				return false;
		return true;
	}
};

/// Suffixed "$" names parsed so far. Keyed by the whole name: two names whose hashes
/// collide ("$info_FY", "$info_Ez") are different textures.
struct SNameCache {
	std::unordered_map<std::string, LuaMatTexture, std::hash<std::string>, SSameName> entries;
	/// The info-texture handler the entries were parsed against.
	std::uint32_t infoGeneration = 0;
};
// At namespace scope: a function's own static would add its guard to every cached lookup.
SNameCache nameCache;
SNameCache& Cache()
{
	return nameCache;
}

const SLuaOpenGLWorldHooks& InfoHooks()
{
	return InstalledHooks<SLuaOpenGLWorldHooks>();
}

/// strtol's reading of a decimal integer from text on; false without a digit.
bool ReadLong(const char* text, long& out, const char** end)
{
	char* stop = nullptr;
	out = std::strtol(text, &stop, 10);
	*end = stop;
	return stop != text;
}

bool ParseModelTexture(LuaMatTexture& tex, const std::string& name)
{
	if (name.size() < 4)
		return false;
	long id = 0;
	const char* end = nullptr;
	if (!ReadLong(name.c_str() + 1, id, &end) || *end != ':' || end[1] == '\0')
		return false;
	const char c = end[1];
	if (id == 0) {
		tex.type = T::LUATEX_3DOTEXTURE;
		tex.data = c == '0' ? 1 : (c == '1' ? 2 : 0);
		return true;
	}
	if (c != '0' && c != '1')
		return false;
	if (id < INT32_MIN || id > INT32_MAX)
		return false;
	const int set = InstalledHooks<SLuaEngineTextureHooks>().modelTextureSet(id);
	if (set <= 0)
		return false;
	tex.type = c == '0' ? T::LUATEX_UNITTEXTURE1 : T::LUATEX_UNITTEXTURE2;
	tex.data = static_cast<std::uintptr_t>(set);
	return true;
}

/// The engine's answer for an engine kind; none (id 0) when the program has no such texture.
SLuaEngineTexture EngineTexture(const LuaMatTexture& tex)
{
	SLuaEngineTexture answer;
	if (!InstalledHooks<SLuaEngineTextureHooks>().texture(tex.type, tex.data, &answer))
		return {};
	return answer;
}

/// The target an engine kind has when the engine has no such texture.
std::uint32_t FallbackTarget(T::Type type)
{
	switch (type) {
	case T::LUATEX_MAP_REFLECTION:
	case T::LUATEX_SKY_REFLECTION:
	case T::LUATEX_SPECULAR:
		return GL_TEXTURE_CUBE_MAP;
	case T::LUATEX_DECALS_ATLAS:
		// The null decal drawer has no target.
		return 0;
	default:
		return GL_TEXTURE_2D;
	}
}

bool ParseSuffixed(LuaMatTexture& tex, const std::string& name)
{
	SNameCache& cache = Cache();
	const std::size_t split = name.find_last_of("_:");
	if (split == std::string::npos)
		return false;
	const std::string_view prefix(name.data(), split);
	const std::string rest = name.substr(split + 1);
	if (prefix == "$info" || prefix == "$extra") {
		const void* info = InfoHooks().infoTexture(rest.c_str());
		if (info == nullptr)
			return false;
		tex.type = T::LUATEX_INFOTEX_SUFFIX;
		tex.data = reinterpret_cast<std::uintptr_t>(info);
	} else if (prefix == "$xqmf_splat_normals") {
		tex.type = T::LUATEX_XQMF_SNORMALS;
		tex.data = (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') ? std::uintptr_t(rest[0] - '0') : 0;
	} else {
		return false;
	}
	cache.entries[name] = tex;
	return true;
}

[[gnu::noinline]] bool ParseUncachedEngineName(LuaMatTexture& tex, const std::string& name)
{
	tex.type = LuaOpenGLUtils::GetLuaMatTextureType(name);
	switch (tex.type) {
	case T::LUATEX_3DOTEXTURE:
		tex.data = name == "$units2" ? 2 : 1;
		return true;
	case T::LUATEX_HEIGHTMAP:
		if (EngineTexture(tex).id != 0)
			return true;
		tex.type = T::LUATEX_NONE;
		return false;
	case T::LUATEX_NONE:
		return ParseSuffixed(tex, name);
	default:
		return true;
	}
}

/// A new info-texture handler: what was parsed against the old one is parsed again.
/// Out of line and cold, and ending in the parse itself, so that a cached lookup makes
/// no call that returns to it and saves no registers for one.
[[gnu::noinline, gnu::cold]] bool ParseAfterNewInfoTextures(LuaMatTexture& tex, const std::string& name,
                                                            std::uint32_t generation)
{
	SNameCache& cache = Cache();
	cache.entries.clear();
	cache.infoGeneration = generation;
	return ParseUncachedEngineName(tex, name);
}

/// A cache of more names than a walk suits: one hashed find, then the parse on a miss.
[[gnu::noinline]] bool ParseEngineNameHashed(LuaMatTexture& tex, const std::string& name)
{
	const SNameCache& cache = Cache();
	const auto it = cache.entries.find(name);
	if (it == cache.entries.end())
		return ParseUncachedEngineName(tex, name);
	tex.type = it->second.type;
	tex.data = it->second.data;
	return true;
}

bool ParseEngineName(LuaMatTexture& tex, const std::string& name)
{
	// The cache holds only names that are no complete engine name, so asking it first
	// gives the same answer, and a cached name costs one lookup. Every way out of here
	// other than a hit is a jump to a function that finishes the parse: with no call
	// to come back from, a hit saves no registers.
	const SNameCache& cache = Cache();
	const std::uint32_t generation = *InfoHooks().infoTextureGeneration;
	if (generation != cache.infoGeneration)
		return ParseAfterNewInfoTextures(tex, name, generation);
	// A few names (the usual case: one per info texture a game asks for) are found
	// faster by comparing each than by hashing the name.
	constexpr std::size_t WalkedNames = 16;
	if (cache.entries.size() > WalkedNames)
		return ParseEngineNameHashed(tex, name);
	for (const auto& [cachedName, cached] : cache.entries) {
		if (SSameName()(cachedName, name)) [[likely]] {
			tex.type = cached.type;
			tex.data = cached.data;
			return true;
		}
	}
	return ParseUncachedEngineName(tex, name);
}

bool ParseNamedFile(lua_State* L, LuaMatTexture& tex, const std::string& name)
{
	const CLuaHandle* handle = L != nullptr ? CLuaHandle::GetHandle(L) : nullptr;
	const bool persist = handle != nullptr && handle->PersistOnReload();
	const bool secondary = handle != nullptr && handle->SecondaryGLContext();
	const CNamedTextures::TexInfo* info = CNamedTextures::GetInfo(name, true, persist, secondary);
	if (info == nullptr) {
		LOG_L(L_WARNING, "Lua: Couldn't load texture named \"%s\"!", name.c_str());
		return false;
	}
	tex.type = T::LUATEX_NAMED;
	tex.data = CNamedTextures::GetInfoIndex(name);
	tex.target = info->target;
	return true;
}

const LuaTextures::Texture* LuaTextureOf(const LuaMatTexture& tex)
{
	if (tex.state == nullptr)
		return nullptr;
	const luaContextData* lcd = luaContextData::Get(tex.state);
	if (lcd == nullptr || lcd->glStores == nullptr)
		return nullptr;
	const auto* stores = static_cast<const CLuaGLStores*>(lcd->glStores.get());
	return stores->textures.GetByIndex(tex.data);
}

const LuaAtlasTextures::Atlas* AtlasOf(const LuaMatTexture& tex)
{
	if (tex.state == nullptr)
		return nullptr;
	const luaContextData* lcd = luaContextData::Get(tex.state);
	if (lcd == nullptr || lcd->glStores == nullptr)
		return nullptr;
	const auto* stores = static_cast<const CLuaGLStores*>(lcd->glStores.get());
	return stores->atlases.GetByIndex(tex.data);
}
} // namespace

LuaMatTexture::Type LuaOpenGLUtils::GetLuaMatTextureType(const std::string& name)
{
	static const std::unordered_map<std::string_view, LuaMatTexture::Type> byName = [] {
		std::unordered_map<std::string_view, LuaMatTexture::Type> map;
		for (const SEngineName& e : EngineNames)
			map.emplace(e.name, e.type);
		return map;
	}();
	const auto it = byName.find(name);
	return it != byName.end() ? it->second : LuaMatTexture::LUATEX_NONE;
}

namespace {
[[gnu::noinline]] bool ParseOtherName(lua_State* L, LuaMatTexture& tex, const std::string& name)
{
	switch (name[0]) {
	case '!': {
		if (L == nullptr)
			return false;
		const CLuaGLStores* stores = CLuaGLStores::Of(L);
		const std::size_t index = stores != nullptr ? stores->textures.GetIdx(name) : LuaTextures::NoIndex;
		if (index == LuaTextures::NoIndex)
			return false;
		tex.type = LuaMatTexture::LUATEX_LUATEXTURE;
		tex.data = index;
		return true;
	}
	case '*': {
		// Without a state there is no atlas store to look in.
		if (L == nullptr)
			return false;
		const CLuaGLStores* stores = CLuaGLStores::Of(L);
		const std::size_t index = stores != nullptr ? stores->atlases.GetAtlasIndexById(name) : LuaTextures::NoIndex;
		if (index == LuaTextures::NoIndex)
			return false;
		tex.type = LuaMatTexture::LUATEX_LUATEXTUREATLAS;
		tex.data = index;
		return true;
	}
	case '#': {
		long id = 0;
		const char* end = nullptr;
		if (!ReadLong(name.c_str() + 1, id, &end) || id < 1 || unitDefHandler == nullptr ||
		    static_cast<unsigned long>(id) >= unitDefHandler->GetUnitDefsVec().size())
			return false;
		tex.type = LuaMatTexture::LUATEX_UNITBUILDPIC;
		tex.data = static_cast<std::uintptr_t>(id);
		return true;
	}
	case '%':
		return ParseModelTexture(tex, name);
	default:
		return ParseNamedFile(L, tex, name);
	}
}
} // namespace

bool LuaOpenGLUtils::ParseTextureImage(lua_State* L, LuaMatTexture& tex, const std::string& name)
{
	tex.type = LuaMatTexture::LUATEX_NONE;
	tex.data = 0;
	tex.state = L;
	tex.enable = false;
	// Engine names are the ones asked for per frame: a direct test and a lean path for
	// them, the other forms out of line. An empty name reads '\0' here, its terminator.
	if (name[0] == '$') [[likely]]
		return ParseEngineName(tex, name);
	if (name.empty())
		return false;
	return ParseOtherName(L, tex, name);
}

void LuaOpenGLUtils::ResetState()
{
	Cache().entries.clear();
}

std::uint32_t LuaMatTexture::GetTextureID() const
{
	switch (type) {
	case LUATEX_NAMED: {
		const CNamedTextures::TexInfo* info = CNamedTextures::GetInfo(static_cast<std::size_t>(data));
		return info != nullptr ? info->id : 0;
	}
	case LUATEX_LUATEXTURE: {
		const LuaTextures::Texture* t = LuaTextureOf(*this);
		return t != nullptr ? t->id : 0;
	}
	case LUATEX_LUATEXTUREATLAS: {
		const LuaAtlasTextures::Atlas* a = AtlasOf(*this);
		return a != nullptr ? a->id : 0;
	}
	case LUATEX_INFOTEX_SUFFIX:
	case LUATEX_INFOTEX_ACTIVE: {
		const void* info =
		    type == LUATEX_INFOTEX_ACTIVE ? InfoHooks().activeInfoTexture() : reinterpret_cast<const void*>(data);
		std::uint32_t id = 0;
		int x = 0;
		int y = 0;
		return info != nullptr && InfoHooks().infoTextureInfo(info, &id, &x, &y) ? id : 0;
	}
	case LUATEX_NONE:
		return 0;
	default:
		return EngineTexture(*this).id;
	}
}

std::uint32_t LuaMatTexture::GetTextureTarget() const
{
	switch (type) {
	case LUATEX_NAMED:
		return (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_3D)
		           ? target
		           : GL_TEXTURE_2D;
	case LUATEX_LUATEXTURE: {
		const LuaTextures::Texture* t = LuaTextureOf(*this);
		return t != nullptr ? t->target : GL_TEXTURE_2D;
	}
	case LUATEX_LUATEXTUREATLAS: {
		const LuaAtlasTextures::Atlas* a = AtlasOf(*this);
		return a != nullptr ? a->target : GL_TEXTURE_2D;
	}
	case LUATEX_NONE:
	case LUATEX_INFOTEX_SUFFIX:
	case LUATEX_INFOTEX_ACTIVE:
		return GL_TEXTURE_2D;
	default: {
		const SLuaEngineTexture answer = EngineTexture(*this);
		return answer.target != 0 || type == LUATEX_DECALS_ATLAS ? answer.target : FallbackTarget(type);
	}
	}
}

std::array<int, 3> LuaMatTexture::GetSize() const
{
	std::array<int, 3> size = {0, 0, 0};
	switch (type) {
	case LUATEX_NAMED:
		if (const CNamedTextures::TexInfo* info = CNamedTextures::GetInfo(static_cast<std::size_t>(data)))
			size = {info->xsize, info->ysize, 0};
		break;
	case LUATEX_LUATEXTURE:
		if (const LuaTextures::Texture* t = LuaTextureOf(*this))
			return {t->xsize, t->ysize == 0 ? t->xsize : t->ysize, t->zsize};
		break;
	case LUATEX_LUATEXTUREATLAS:
		if (const LuaAtlasTextures::Atlas* a = AtlasOf(*this))
			size = {a->xsize, a->ysize, 0};
		break;
	case LUATEX_INFOTEX_SUFFIX:
	case LUATEX_INFOTEX_ACTIVE: {
		const void* info =
		    type == LUATEX_INFOTEX_ACTIVE ? InfoHooks().activeInfoTexture() : reinterpret_cast<const void*>(data);
		std::uint32_t id = 0;
		if (info != nullptr)
			InfoHooks().infoTextureInfo(info, &id, &size[0], &size[1]);
		break;
	}
	case LUATEX_NONE:
		break;
	case LUATEX_DECALS_ATLAS:
		// the decal drawer's size as it reports it
		return EngineTexture(*this).size;
	default:
		size = EngineTexture(*this).size;
		break;
	}
	if (size[1] == 0)
		size[1] = size[0];
	return size;
}

void LuaMatTexture::Bind() const
{
	const std::uint32_t id = GetTextureID();
	const std::uint32_t tgt = GetTextureTarget();
	if (id != 0) {
		glBindTexture(tgt, id);
		if (tgt == GL_TEXTURE_2D && enable)
			glEnable(GL_TEXTURE_2D);
	} else if (tgt == GL_TEXTURE_2D && !enable) {
		glDisable(GL_TEXTURE_2D);
	}
}

void LuaMatTexture::Unbind() const
{
	if (type == LUATEX_NONE || !enable)
		return;
	const std::uint32_t tgt = GetTextureTarget();
	if (tgt == GL_TEXTURE_2D || tgt == GL_TEXTURE_CUBE_MAP || tgt == GL_TEXTURE_3D || tgt == GL_TEXTURE_2D_ARRAY)
		glDisable(tgt);
}

int LuaMatTexture::Compare(const LuaMatTexture& a, const LuaMatTexture& b)
{
	if (a.type != b.type)
		return a.type < b.type ? -1 : 1;
	if (a.data != b.data)
		return a.data < b.data ? -1 : 1;
	if (a.enable != b.enable)
		return a.enable ? -1 : 1;
	return 0;
}

const char* LuaMatTexture::TypeName(Type t)
{
	return (t >= LUATEX_NONE && t < LUATEX_COUNT) ? TypeNames[t] : "Unknown";
}

void LuaMatTexture::Print(const std::string& indent) const
{
	LOG_L(L_NOTICE, "%s%s %i %s", indent.c_str(), TypeName(type), static_cast<int>(static_cast<std::uint32_t>(data)),
	      enable ? "true" : "false");
}
