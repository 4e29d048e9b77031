// A parsed texture name of the Lua texture-name language: which kind of texture
// is meant and which one, resolved once when the name is parsed; the GL id, target
// and size are looked up anew on every question, so a reference follows an engine
// texture that is recreated. Small value type; main (GL) thread only; unsynced.
#pragma once

#include "Rendering/Shaders/Shader.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <string>

struct lua_State;
class CTextureAtlas;

class LuaMatTexture : public ILuaMatTexture {
public:
	enum Type : std::int32_t {
		LUATEX_NONE = 0,
		LUATEX_NAMED,
		LUATEX_LUATEXTURE,
		LUATEX_LUATEXTUREATLAS,
		LUATEX_UNITTEXTURE1,
		LUATEX_UNITTEXTURE2,
		LUATEX_3DOTEXTURE,
		LUATEX_UNITBUILDPIC,
		LUATEX_MAP_REFLECTION,
		LUATEX_SKY_REFLECTION,
		LUATEX_SPECULAR,
		LUATEX_SHADOWMAP,
		LUATEX_SHADOWCOLOR,
		LUATEX_HEIGHTMAP,
		LUATEX_QMF_GRASS,
		LUATEX_QMF_DETAIL,
		LUATEX_QMF_MINIMAP,
		LUATEX_QMF_SHADING,
		LUATEX_QMF_NORMALS,
		LUATEX_XQMF_NORMALS,
		LUATEX_XQMF_SPECULAR,
		LUATEX_XQMF_SDISTRIB,
		LUATEX_XQMF_SDETAIL,
		LUATEX_XQMF_SNORMALS,
		LUATEX_XQMF_SKYREFL,
		LUATEX_XQMF_EMISSION,
		LUATEX_XQMF_PARALLAX,
		LUATEX_INFOTEX_SUFFIX,
		LUATEX_INFOTEX_ACTIVE,
		LUATEX_MAP_GBUFFER_NORM,
		LUATEX_MAP_GBUFFER_DIFF,
		LUATEX_MAP_GBUFFER_SPEC,
		LUATEX_MAP_GBUFFER_EMIT,
		LUATEX_MAP_GBUFFER_MISC,
		LUATEX_MAP_GBUFFER_ZVAL,
		LUATEX_MODEL_GBUFFER_NORM,
		LUATEX_MODEL_GBUFFER_DIFF,
		LUATEX_MODEL_GBUFFER_SPEC,
		LUATEX_MODEL_GBUFFER_EMIT,
		LUATEX_MODEL_GBUFFER_MISC,
		LUATEX_MODEL_GBUFFER_ZVAL,
		LUATEX_FONT,
		LUATEX_FONTSMALL,
		LUATEX_EXPLOSIONS_ATLAS,
		LUATEX_GROUNDFX_ATLAS,
		LUATEX_DECALS_ATLAS,
		LUATEX_ICONS_ATLAS0,
		LUATEX_ICONS_ATLAS1,
		LUATEX_COUNT
	};

	std::uint32_t GetTextureID() const;
	std::uint32_t GetTextureTarget() const;
	std::array<int, 3> GetSize() const;
	void Bind() const override;
	void Unbind() const override;
	/// -1, 0 or 1 by type, then data, then enable (the enabled one first).
	static int Compare(const LuaMatTexture& a, const LuaMatTexture& b);
	void Print(const std::string& indent) const;
	/// The enumerator's name, "Unknown" outside the table.
	static const char* TypeName(Type type);

	Type type = LUATEX_NONE;
	std::uint32_t target = 0;
	std::uintptr_t data = 0;
	lua_State* state = nullptr;
	bool enable = false;
};

/// What an engine texture answers: its GL name (0: none), target and size.
struct SLuaEngineTexture {
	std::uint32_t id = 0;
	std::uint32_t target = 0;
	std::array<int, 3> size = {0, 0, 0};
};

/// The engine's own textures (drawers, map, fonts, model texture sets, build pictures)
/// are answered by the drawing side of the program, which installs these; the defaults
/// answer as a program that draws nothing: no texture of any kind.
struct SLuaEngineTextureHooks {
	/// The texture of an engine kind (every kind but none, named files, Lua textures,
	/// Lua atlases and info textures) with its parsed data; false: none in this program.
	bool (*texture)(LuaMatTexture::Type type, std::uintptr_t data, SLuaEngineTexture* out) =
	    [](LuaMatTexture::Type, std::uintptr_t, SLuaEngineTexture*) { return false; };
	/// The model texture-set index of a unit definition (id above 0) or of feature
	/// definition -id (below 0), loading its model on first use; 0: none.
	int (*modelTextureSet)(long objectDefId) = [](long) { return 0; };
	/// The projectile drawer's effect atlas, or its ground-effect atlas; null: none.
	CTextureAtlas* (*effectAtlas)(bool groundFX) = [](bool) -> CTextureAtlas* { return nullptr; };
};
