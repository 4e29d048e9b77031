// The terrain and water functions of the unsynced API that reach the drawers
// themselves: the water's values (and the renderer built anew from them), the
// sight view's colours, Lua's shaders and textures on the ground, the squares,
// the map's shading textures and the sky box, the ground's deferred pass and the
// ROAM mesh's next tesselation. Drawing holders only, never the simulation.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/Map/BaseGroundTextures.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/WaterRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/LuaShaderContainer.h"
#include "Rendering/Textures/NamedTextures.h"
#include "System/InstalledHooks.h"
#include "System/float3.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {
// Sight colours are kept as integers in ten-thousandths: 0.25 from Lua is stored as 2500 and read
// back as 0.25. Setter and getter must use the same scale.
constexpr float LosColorScale = 10000.0f;

// Null while there is no map renderer, or when the renderer has no drawer; callers test for it
// before use.
CQMFGroundDrawer* GroundDrawer()
{
	return (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetGroundDrawer() : nullptr;
}

// A state without context data counts as unsynced here.
bool CalledFromSynced(lua_State* L)
{
	const luaContextData* d = luaContextData::Get(L);
	return d != nullptr && d->synced;
}

// Float to integer without undefined behaviour: NaN gives 0, the rest saturates.
std::int64_t SaturatingInt64(float v)
{
	if (std::isnan(v))
		return 0;
	constexpr float Limit = 9.2233715e18f; // the largest float below 2^63
	// The fraction is cut toward zero, so -2.7 gives -2. Without the clamp, converting a value
	// outside the range would be undefined.
	return static_cast<std::int64_t>(std::clamp(v, -Limit, Limit));
}

int SaturatingInt(float v)
{
	// Goes through 64 bits because the largest int has no exact float: 2147483647 would round up
	// to 2147483648 and a clamp done in floats would let it overflow. 3000000000 becomes
	// 2147483647.
	const std::int64_t i = SaturatingInt64(v);
	return static_cast<int>(
	    std::clamp<std::int64_t>(i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// This and the three lookups after it return the address of the field inside the shared water
// settings, so the caller writes in place. Names must match exactly, and null means an unknown
// key, which SetWaterParams turns into an error.
float3* WaterVector(const std::string& key)
{
	CWaterRendering& w = *waterRenderingInst;
	if (key == "absorb")
		return &w.absorb;
	if (key == "baseColor")
		return &w.baseColor;
	if (key == "minColor")
		return &w.minColor;
	if (key == "surfaceColor")
		return &w.surfaceColor;
	if (key == "planeColor")
		return &w.planeColor;
	if (key == "diffuseColor")
		return &w.diffuseColor;
	if (key == "specularColor")
		return &w.specularColor;
	return nullptr;
}

float* WaterScalar(const std::string& key)
{
	CWaterRendering& w = *waterRenderingInst;
	// Not static on purpose to keep: the table holds addresses inside the current settings object,
	// and a static one would go on pointing at whichever object was there on the first call.
	const struct {
		const char* name;
		float* member;
	} scalars[] = {
	    {"repeatX", &w.repeatX},
	    {"repeatY", &w.repeatY},
	    {"surfaceAlpha", &w.surfaceAlpha},
	    {"ambientFactor", &w.ambientFactor},
	    {"diffuseFactor", &w.diffuseFactor},
	    {"specularFactor", &w.specularFactor},
	    {"specularPower", &w.specularPower},
	    {"fresnelMin", &w.fresnelMin},
	    {"fresnelMax", &w.fresnelMax},
	    {"fresnelPower", &w.fresnelPower},
	    {"reflectionDistortion", &w.reflectionDistortion},
	    {"blurBase", &w.blurBase},
	    {"blurExponent", &w.blurExponent},
	    {"perlinStartFreq", &w.perlinStartFreq},
	    {"perlinLacunarity", &w.perlinLacunarity},
	    {"perlinAmplitude", &w.perlinAmplitude},
	    {"windSpeed", &w.windSpeed},
	    {"waveOffsetFactor", &w.waveOffsetFactor},
	    {"waveLength", &w.waveLength},
	    {"waveFoamDistortion", &w.waveFoamDistortion},
	    {"waveFoamIntensity", &w.waveFoamIntensity},
	    {"causticsResolution", &w.causticsResolution},
	    {"causticsStrength", &w.causticsStrength},
	};
	for (const auto& s : scalars) {
		if (key == s.name)
			return s.member;
	}
	// numTiles is not in the table because it is no float; SetWaterParams handles it before coming
	// here.
	return nullptr;
}

bool* WaterFlag(const std::string& key)
{
	CWaterRendering& w = *waterRenderingInst;
	if (key == "shoreWaves")
		return &w.shoreWaves;
	if (key == "forceRendering")
		return &w.forceRendering;
	if (key == "hasWaterPlane")
		return &w.hasWaterPlane;
	return nullptr;
}

std::string* WaterTexture(const std::string& key)
{
	CWaterRendering& w = *waterRenderingInst;
	if (key == "texture")
		return &w.texture;
	if (key == "foamTexture")
		return &w.foamTexture;
	if (key == "normalTexture")
		return &w.normalTexture;
	return nullptr;
}

// A texture name as the caller's own Lua textures or the named textures know it; an
// empty or unknown name leaves the GL name 0 (the map's own texture).
MapTextureData FindTexture(lua_State* L, const std::string& name)
{
	MapTextureData td;
	if (name.empty())
		return td;
	// The caller's own textures come first and hide a named texture of the same name. An entry
	// whose GL name is 0 does not count, and the search goes on to the named ones.
	if (CLuaGLStores* stores = CLuaGLStores::Of(L); stores != nullptr) {
		if (const LuaTextures::Texture* t = stores->textures.GetByName(name); t != nullptr && t->id != 0) {
			td.id = t->id;
			td.size = int2(t->xsize, t->ysize);
			return td;
		}
	}
	if (const CNamedTextures::TexInfo* info = CNamedTextures::GetInfo(name); info != nullptr && info->id != 0) {
		td.id = info->id;
		td.size = int2(info->xsize, info->ysize);
	}
	return td;
}

// The texture arguments: with a type, (type name, texture name [, slot]), else (texture name).
MapTextureData ParseLuaTextureData(lua_State* L, bool withType)
{
	MapTextureData td;
	int nameIndex = 1;
	if (withType) {
		const std::string typeName = luaL_checksstring(L, 1);
		const int matType = LuaOpenGLUtils::GetLuaMatTextureType(typeName);
		// The type is stored as an offset from LUATEX_QMF_GRASS, which itself gives 0 and the type
		// after it 1, so the order of that enumeration matters here.
		td.type = static_cast<std::uint32_t>(matType - LuaMatTexture::LUATEX_QMF_GRASS);
		nameIndex = 2;
	}
	const std::string name = luaL_checksstring(L, nameIndex);
	if (withType)
		td.num = static_cast<std::uint32_t>(luaL_TarnelOpt<int>(L, 3, 0, "SetMapShadingTexture"));
	const MapTextureData found = FindTexture(L, name);
	// Copied field by field because assigning the whole result would wipe the type and slot set
	// above.
	td.id = found.id;
	td.size = found.size;
	return td;
}

// Null for an empty name, an unknown one, or a caller without a texture store. Unlike FindTexture
// it does not filter out a GL name of 0, so callers must test the id.
const LuaTextures::Texture* CallersTexture(lua_State* L, const std::string& name)
{
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	return (stores != nullptr && !name.empty()) ? stores->textures.GetByName(name) : nullptr;
}

// Static entry points with Lua's function signature; the return value is the count of results left
// on the stack.
class LuaUnsyncedMapControl {
public:
	static int SetWaterParams(lua_State* L)
	{
		const char* f = "SetWaterParams";
		if (!lua_istable(L, 1))
			luaL_error(L, "[%s] incorrect arguments", f);
		// The loop's step drops the value and keeps the key for lua_next, also after a continue.
		// Lua fixes no order for the keys, so no setting may depend on another one being stored
		// first.
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			// Skips array-style entries. A number key must not reach lua_tostring, which would
			// change it in place and break the traversal.
			if (lua_type(L, -2) != LUA_TSTRING)
				continue;
			const std::string key = lua_tostring(L, -2);
			switch (lua_type(L, -1)) {
			case LUA_TTABLE: {
				float v[3] = {0.0f, 0.0f, 0.0f};
				// ParseFloatArray's count is checked after the key, so an unknown key is reported
				// as such even when its array is too short as well.
				const int count = LuaUtils::ParseFloatArray(L, -1, v, 3);
				float3* target = WaterVector(key);
				if (target == nullptr)
					luaL_error(L, "[%s] unknown array key \"%s\"", f, key.c_str());
				if (count < 3)
					luaL_error(L, "[%s] unexpected size %d for array key %s", f, count, key.c_str());
				*target = float3(v[0], v[1], v[2]);
			} break;
			case LUA_TNUMBER: {
				const float value = lua_tofloat(L, -1);
				// Handled ahead of the scalar lookup, which deals in floats. 259 keeps its low
				// byte and becomes 3.
				if (key == "numTiles") {
					// an unsigned count of which only the low byte is kept
					waterRenderingInst->numTiles = static_cast<std::uint8_t>(SaturatingInt64(value) & 0xFF);
					break;
				}
				float* target = WaterScalar(key);
				if (target == nullptr)
					luaL_error(L, "[%s] unknown scalar key \"%s\"", f, key.c_str());
				*target = value;
			} break;
			case LUA_TBOOLEAN: {
				bool* target = WaterFlag(key);
				if (target == nullptr)
					luaL_error(L, "[%s] unknown boolean key \"%s\"", f, key.c_str());
				*target = lua_toboolean(L, -1) != 0;
			} break;
			case LUA_TSTRING: {
				std::string* target = WaterTexture(key);
				if (target == nullptr)
					luaL_error(L, "[%s] unknown string key \"%s\"", f, key.c_str());
				*target = lua_tostring(L, -1);
			} break;
			default:
				break;
			}
		}
		// The renderer may be drawing right now (a call-in of its reflection pass): it is
		// replaced at the world drawer's next update, never under its own feet.
		IWater::RequestRebuild();
		// Set once after the loop, so one call with many keys asks for a single rebuild.
		waterRenderingInst->updated = true;
		return 0;
	}

	static int SetLosViewColors(lua_State* L)
	{
		float colors[5][3] = {};
		// All five colours are read before any is stored, so an error in the last argument leaves
		// the earlier colours as they were.
		for (int i = 0; i < 5; ++i) {
			if (LuaUtils::ParseFloatArray(L, i + 1, colors[i], 3) != 3)
				luaL_error(L, "Incorrect arguments to SetLosViewColors()");
		}
		CBaseGroundDrawer* drawer = GroundDrawer();
		if (drawer == nullptr)
			return 0;
		// The order is the argument order, and GetLosViewColors returns its tables in the same
		// one, so its results can be passed straight back.
		int* targets[5] = {drawer->alwaysViewColor, drawer->losViewColor, drawer->radarViewColor,
		                   drawer->jammerViewColor, drawer->radar2ViewColor};
		for (int i = 0; i < 5; ++i) {
			// Each component saturates instead of overflowing: 0.5 is stored as 5000, and NaN as
			// 0.
			for (int c = 0; c < 3; ++c)
				targets[i][c] = SaturatingInt(colors[i][c] * LosColorScale);
		}
		// the same mode again builds the view anew with the new colours
		if (infoTextureHandler != nullptr)
			infoTextureHandler->SetMode(std::string(infoTextureHandler->GetMode()));
		return 0;
	}

	// Also handed to the shader file reader at the end of the file, so its signature and its five
	// results in this order serve more than scripts. Without a drawer it returns nothing.
	static int GetLosViewColors(lua_State* L)
	{
		const CBaseGroundDrawer* drawer = GroundDrawer();
		if (drawer == nullptr)
			return 0;
		for (const int* color : {drawer->alwaysViewColor, drawer->losViewColor, drawer->radarViewColor,
		                         drawer->jammerViewColor, drawer->radar2ViewColor}) {
			lua_createtable(L, 3, 0);
			for (int c = 0; c < 3; ++c) {
				// Lua arrays start at 1, hence c + 1; the rawseti takes the number off again and
				// leaves the colour table on top.
				lua_pushnumber(L, static_cast<float>(color[c]) / LosColorScale);
				lua_rawseti(L, -2, c + 1);
			}
		}
		return 5;
	}

	static int SetMapShader(lua_State* L)
	{
		if (CalledFromSynced(L))
			return 0;
		const LuaShaders* shaders = LuaShaders::Of(L);
		LuaMapShaderData data;
		// The two arguments fill the two shader slots in order. A missing or non-number argument,
		// an ID of 0 or less, or a caller without a shader store puts program 0 in the slot.
		for (int i = 0; i < 2; ++i) {
			const lua_Integer id = lua_isnumber(L, i + 1) ? lua_tointeger(L, i + 1) : 0;
			data.shaderIDs[i] =
			    (shaders != nullptr && id > 0) ? shaders->GetProgramName(static_cast<std::uint32_t>(id)) : 0;
		}
		// The data is a local of this call, so the address passed here is good only until the call
		// returns.
		if (CBaseGroundDrawer* drawer = GroundDrawer(); drawer != nullptr)
			drawer->SetLuaShader(&data);
		return 0;
	}

	static int SetMapSquareTexture(lua_State* L)
	{
		if (CalledFromSynced(L))
			return 0;
		const int x = static_cast<int>(luaL_checkinteger(L, 1));
		const int y = static_cast<int>(luaL_checkinteger(L, 2));
		const std::string name = luaL_checksstring(L, 3);
		CBaseGroundDrawer* drawer = GroundDrawer();
		CBaseGroundTextures* textures = (drawer != nullptr) ? drawer->groundTextures : nullptr;
		// Comes after the arguments are read, so a wrong argument raises even when there are no
		// ground textures to change.
		if (textures == nullptr) {
			lua_pushboolean(L, false);
			return 1;
		}
		// An empty name passes GL name 0 for the square and skips the lookup and the size test,
		// which would reject it.
		if (name.empty()) {
			lua_pushboolean(L, textures->SetSquareLuaTexture(x, y, 0));
			return 1;
		}
		std::uint32_t id = 0;
		int2 size;
		if (const LuaTextures::Texture* t = CallersTexture(L, name); t != nullptr) {
			// the caller's texture is the one meant, even when it does not fit
			id = t->id;
			size = int2(t->xsize, t->ysize);
		} else if (const CNamedTextures::TexInfo* info = CNamedTextures::GetInfo(name); info != nullptr) {
			id = info->id;
			size = int2(info->xsize, info->ysize);
		}
		// The texture must exist and be as wide as it is high: 512 by 512 is passed on, 512 by 256
		// gives false. With an id of 0 the sizes are not consulted.
		if (id == 0 || size.x != size.y) {
			lua_pushboolean(L, false);
			return 1;
		}
		lua_pushboolean(L, textures->SetSquareLuaTexture(x, y, static_cast<int>(id)));
		return 1;
	}

	// Takes a texture from the caller's own store and does not fall back to the named textures as
	// SetMapSquareTexture does. It must be square and have a GL name, otherwise the result is
	// false.
	static int GetMapSquareTexture(lua_State* L)
	{
		if (CalledFromSynced(L))
			return 0;
		const int x = static_cast<int>(luaL_checkinteger(L, 1));
		const int y = static_cast<int>(luaL_checkinteger(L, 2));
		const int lodMin = static_cast<int>(luaL_checkinteger(L, 3));
		const std::string name = luaL_checksstring(L, 4);
		// Without a fifth argument the range is the single level lodMin.
		const int lodMax = luaL_TarnelOpt<int>(L, 5, lodMin, "GetMapSquareTexture");
		const LuaTextures::Texture* t = CallersTexture(L, name);
		CBaseGroundDrawer* drawer = GroundDrawer();
		CBaseGroundTextures* textures = (drawer != nullptr) ? drawer->groundTextures : nullptr;
		if (t == nullptr || t->id == 0 || t->xsize != t->ysize || textures == nullptr) {
			lua_pushboolean(L, false);
			return 1;
		}
		lua_pushboolean(
		    L, textures->GetSquareLuaTexture(x, y, static_cast<int>(t->id), t->xsize, t->ysize, lodMin, lodMax));
		return 1;
	}

	static int SetMapShadingTexture(lua_State* L)
	{
		if (CalledFromSynced(L))
			return 0;
		// Parsed before the renderer is looked for, so bad arguments raise either way; a missing
		// renderer then gives false.
		const MapTextureData td = ParseLuaTextureData(L, true);
		lua_pushboolean(L, CMapRenderer::Get() != nullptr && CMapRenderer::Get()->SetLuaTexture(td));
		return 1;
	}

	static int SetSkyBoxTexture(lua_State* L)
	{
		if (CalledFromSynced(L))
			return 0;
		// No result is returned: an unknown name goes through as GL name 0, just like an empty
		// one, and the script is not told.
		ISky::SetSkyLuaTexture(ParseLuaTextureData(L, false));
		return 0;
	}

	static int SetDrawGroundDeferred(lua_State* L)
	{
		// Strict on purpose of meaning: nil or a number raises here instead of being read as true
		// or false.
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		CBaseGroundDrawer* drawer = GroundDrawer();
		if (drawer == nullptr)
			return 0;
		drawer->SetDrawDeferredPass(lua_toboolean(L, 1) != 0);
		// The default is read after the deferred pass has been switched, so leaving out the second
		// argument keeps the forward setting as it stands at that moment.
		drawer->SetDrawForwardPass(luaL_TarnelOpt<bool>(L, 2, drawer->DrawForward(), "SetDrawGroundDeferred"));
		// whether the buffer could be made is this machine's own answer
		if (CalledFromSynced(L))
			return 0;
		// Reports the state the drawer really has now, which may differ from what was asked for.
		lua_pushboolean(L, drawer->DrawDeferred());
		lua_pushboolean(L, drawer->DrawForward());
		return 2;
	}

	static int ForceTesselationUpdate(lua_State* L)
	{
		const bool normal = luaL_TarnelOpt<bool>(L, 1, true, "ForceTesselationUpdate");
		const bool shadow = luaL_TarnelOpt<bool>(L, 2, false, "ForceTesselationUpdate");
		const CQMFGroundDrawer* drawer = GroundDrawer();
		// The flags below are static members and could be written under any mesh drawer, so this
		// test is what ties the answer to ROAM being in use. The cast of a null mesh drawer is
		// null too, and gives false.
		if (drawer == nullptr || dynamic_cast<const CRoamMeshDrawer*>(drawer->GetMeshDrawer()) == nullptr) {
			lua_pushboolean(L, false);
			return 1;
		}
		// Slot 0 is the normal pass and slot 1 the shadow pass. Both are overwritten, so a later
		// call with false withdraws a request that is still waiting.
		CRoamMeshDrawer::forceNextTesselation[0] = normal;
		CRoamMeshDrawer::forceNextTesselation[1] = shadow;
		lua_pushboolean(L, true);
		return 1;
	}
};

std::span<const SLuaApiEntry> MapControlEntries()
{
	using M = LuaUnsyncedMapControl;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Kept static for the span returned below. The entries marked Refuses begin with the
	// CalledFromSynced test, while those marked Acts take effect for a synced caller as well; a
	// changed policy needs the matching change in the function.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetDrawGroundDeferred", Section::MapRendering, M::SetDrawGroundDeferred, Policy::Acts, Table::UnsyncedCtrl,
	     4},
	    {"SetWaterParams", Section::MapRendering, M::SetWaterParams, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SetMapShader", Section::MapRendering, M::SetMapShader, Policy::Refuses, Table::UnsyncedCtrl, 8},
	    {"SetMapSquareTexture", Section::MapRendering, M::SetMapSquareTexture, Policy::Refuses, Table::UnsyncedCtrl, 9},
	    {"SetMapShadingTexture", Section::MapRendering, M::SetMapShadingTexture, Policy::Refuses, Table::UnsyncedCtrl,
	     10},
	    {"SetSkyBoxTexture", Section::MapRendering, M::SetSkyBoxTexture, Policy::Refuses, Table::UnsyncedCtrl, 11},
	    {"SetLosViewColors", Section::MapRendering, M::SetLosViewColors, Policy::Acts, Table::UnsyncedCtrl, 12},
	    {"ForceTesselationUpdate", Section::MapRendering, M::ForceTesselationUpdate, Policy::Acts, Table::UnsyncedCtrl,
	     18},
	    {"GetMapSquareTexture", Section::MapRendering, M::GetMapSquareTexture, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetLosViewColors", Section::MapRendering, M::GetLosViewColors, Policy::Absent, Table::UnsyncedRead, 5},
	};
	return entries;
}

// The lambda runs once, while static objects are initialised, so the hooks are in place and the
// entries registered without any call from elsewhere.
const bool mapControlRegistered = [] {
	// shader files read the same colours, so that the sight view draws with them
	InstallHooks(
	    Shader::SShaderFileReadHooks{LuaUnsyncedMapControl::GetLosViewColors, &LuaUnsyncedRead::GetSelectedUnitsCount});
	return LuaApiRegistry::Add(MapControlEntries());
}();
} // namespace
