// The environment functions of the unsynced API: the map's splat factors and void
// flags, the sky and fog, the sun's lighting and direction, the nano-spray
// rotation, the sky, water, ground and model pass switches, and the reads of the
// shadow, shading, water and map view choices. They change drawing holders only,
// never the simulation.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/SkyLight.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "System/float3.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdlib>
#include <string>

namespace {
// Degrees to radians, per frame and per frame squared (30 frames a second), and back.
constexpr float DegToRad = 0.017453292f;
// DegToRad divided by 30. A speed of 90 degrees per second becomes about 0.05236 radians per
// frame.
constexpr float DegPerSecToRadPerFrame = 0.00058177643f;
// DegToRad divided by 900, since an acceleration carries the frame rate twice (30 * 30).
constexpr float DegPerSecSqToRadPerFrameSq = 1.9392548e-5f;
constexpr float RadToDeg = 57.29578f;

// Up to `size` numbers of the table at the index, the rest 0; how many there were.
int ReadVector(lua_State* L, int index, float4& v, int size)
{
	// Starting from zeros is what makes missing components read as 0. The buffer holds four
	// floats, so size must not exceed 4; callers pass 3 or 4, and with 3 the w component stays 0.
	float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	const int count = LuaUtils::ParseFloatArray(L, index, values, size);
	v = float4(values[0], values[1], values[2], values[3]);
	return count;
}

// Groups static functions that keep no state of their own; settings go straight into the drawing
// globals. Where a holder may be absent, it is tested for null before use, and the call then
// changes nothing in it.
class LuaUnsyncedEnvironment {
public:
	// Writes each recognised key to the live parameters as it is visited, in the unspecified order
	// of lua_next, then refreshes the ground drawer once. String keys whose value is neither a
	// table nor a boolean are ignored.
	static int SetMapRenderingParams(lua_State* L)
	{
		const char* f = "SetMapRenderingParams";
		if (!lua_istable(L, 1))
			luaL_error(L, "[%s] incorrect arguments", f);
		// During the loop the key is at -2 and the value at -1. The step pops only the value,
		// because lua_next needs the key to find the next pair; a continue still runs that step.
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			// The type test must come before lua_tostring, which would convert a number key in
			// place and confuse lua_next.
			if (lua_type(L, -2) != LUA_TSTRING)
				continue;
			const std::string key = lua_tostring(L, -2);
			if (lua_istable(L, -1)) {
				float4 v;
				const int count = ReadVector(L, -1, v, 4);
				float4* target = (key == "splatTexScales")  ? &mapRenderingInst->splatTexScales
				                 : (key == "splatTexMults") ? &mapRenderingInst->splatTexMults
				                                            : nullptr;
				if (target == nullptr)
					luaL_error(L, "[%s] unknown array key \"%s\"", f, key.c_str());
				// Splat vectors need all four numbers: {1, 2, 3} gives a count of 3 and raises an
				// error instead of filling the fourth with 0.
				if (count < 4)
					luaL_error(L, "[%s] unexpected size %d for array key \"%s\"", f, count, key.c_str());
				*target = v;
			} else if (lua_isboolean(L, -1)) {
				const bool value = lua_toboolean(L, -1) != 0;
				if (key == "splatDetailNormalDiffuseAlpha")
					mapRenderingInst->splatDetailNormalDiffuseAlpha = value;
				else if (key == "voidWater")
					mapRenderingInst->voidWater = value;
				else if (key == "voidGround")
					mapRenderingInst->voidGround = value;
				else
					luaL_error(L, "[%s] unknown boolean key \"%s\"", f, key.c_str());
			}
		}
		CBaseGroundDrawer* drawer = (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetGroundDrawer() : nullptr;
		// Runs after the loop so the drawer sees all the new values together.
		if (drawer != nullptr)
			drawer->UpdateRenderState();
		return 0;
	}

	static int SetAtmosphere(lua_State* L)
	{
		if (!lua_istable(L, 1))
			luaL_error(L, "Incorrect arguments to SetAtmosphere()");
		ISky* sky = ISky::sky.get();
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			if (lua_type(L, -2) != LUA_TSTRING)
				continue;
			const std::string key = lua_tostring(L, -2);
			if (lua_istable(L, -1)) {
				float4 v;
				// Fog colour and sky axis-angle carry four components; the other vector keys carry
				// three.
				const bool four = (key == "fogColor" || key == "skyAxisAngle");
				// The count is not used here, so short tables are padded: a skyColor of {1, 0.5}
				// becomes (1, 0.5, 0).
				ReadVector(L, -1, v, four ? 4 : 3);
				// Keys are checked before the sky is tested, so a misspelt key raises an error
				// even when there is no sky to change.
				if (key != "skyColor" && key != "sunColor" && key != "cloudColor" && !four)
					luaL_error(L, "[%s] unknown array key %s", "SetAtmosphere", key.c_str());
				if (sky == nullptr)
					continue;
				const float3 rgb(v.x, v.y, v.z);
				if (key == "skyColor")
					sky->skyColor = rgb;
				else if (key == "sunColor")
					sky->sunColor = rgb;
				else if (key == "cloudColor")
					sky->cloudColor = rgb;
				else if (key == "fogColor")
					sky->fogColor = v;
				else
					sky->SetSkyAxisAngle(v);
			} else if (lua_isnumber(L, -1)) {
				const float value = lua_tofloat(L, -1);
				if (key != "fogStart" && key != "fogEnd")
					luaL_error(L, "[%s] unknown scalar key %s", "SetAtmosphere", key.c_str());
				if (sky != nullptr)
					(key == "fogStart" ? sky->fogStart : sky->fogEnd) = value;
			}
		}
		// Set once for the whole table, even if no key matched, to signal that the sky's values
		// may have changed.
		if (sky != nullptr)
			sky->atmosphereChanged = true;
		return 0;
	}

	// Edits a local copy of the sun's lighting and commits it only when the whole table has been
	// read.
	static int SetSunLighting(lua_State* L)
	{
		const char* f = "SetSunLighting";
		if (!lua_istable(L, 1))
			luaL_error(L, "[%s] argument should be a table", f);
		// The whole table or nothing: an error leaves the sun as it was.
		CSunLighting lighting(*sunLightingInst);
		for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
			if (lua_type(L, -2) != LUA_TSTRING)
				continue;
			const std::string key = lua_tostring(L, -2);
			if (lua_istable(L, -1)) {
				float4 v;
				ReadVector(L, -1, v, 4);
				// SetValue's false result is taken as an unknown key and raises the error, so this
				// function holds no key list of its own.
				if (!lighting.SetValue(key.c_str(), v))
					luaL_error(L, "[%s] unknown array key %s", f, key.c_str());
			} else if (lua_isnumber(L, -1)) {
				// A scalar travels in the x component with the rest 0: 0.8 becomes (0.8, 0, 0, 0).
				if (!lighting.SetValue(key.c_str(), float4(lua_tofloat(L, -1), 0.0f, 0.0f, 0.0f)))
					luaL_error(L, "[%s] unknown scalar key %s", f, key.c_str());
			}
		}
		// The only write of lighting values to the shared object. The flag follows the copy, so it
		// ends up true whatever the copy does to it.
		sunLightingInst->Copy(lighting);
		sunLightingInst->updated = true;
		return 0;
	}

	// Normalizes only x, y and z; w is passed on as given, or 1 when omitted. The call (0, 3, 4)
	// sets the light direction to (0, 0.6, 0.8, 1).
	static int SetSunDirection(lua_State* L)
	{
		float3 dir(lua_tofloat(L, 1), lua_tofloat(L, 2), lua_tofloat(L, 3));
		const float w = luaL_TarnelOpt<float>(L, 4, 1.0f, "SetSunDirection");
		dir.SafeNormalize();
		// Either the sky or its light may be missing; then the direction is dropped, not kept for
		// later.
		if (ISky::sky != nullptr && ISky::sky->GetLight() != nullptr)
			ISky::sky->GetLight()->SetLightDir(float4(dir.x, dir.y, dir.z, w));
		return 0;
	}

	// Takes angle, speed and acceleration, then the range of each, in degrees and seconds, and
	// stores radians and frames. An omitted argument becomes 0 and does not keep the earlier
	// value, so a script changing one must pass the others too.
	static int SetNanoProjectileParams(lua_State* L)
	{
		const char* f = "SetNanoProjectileParams";
		CNanoProjectile::rotVal0 = luaL_TarnelOpt<float>(L, 1, 0.0f, f) * DegToRad;
		CNanoProjectile::rotVel0 = luaL_TarnelOpt<float>(L, 2, 0.0f, f) * DegPerSecToRadPerFrame;
		CNanoProjectile::rotAcc0 = luaL_TarnelOpt<float>(L, 3, 0.0f, f) * DegPerSecSqToRadPerFrameSq;
		CNanoProjectile::rotValRng0 = luaL_TarnelOpt<float>(L, 4, 0.0f, f) * DegToRad;
		CNanoProjectile::rotVelRng0 = luaL_TarnelOpt<float>(L, 5, 0.0f, f) * DegPerSecToRadPerFrame;
		CNanoProjectile::rotAccRng0 = luaL_TarnelOpt<float>(L, 6, 0.0f, f) * DegPerSecSqToRadPerFrameSq;
		return 0;
	}

	static int GetNanoProjectileParams(lua_State* L)
	{
		// Undoes the setter's scaling and keeps its argument order, so the results can be passed
		// straight back. A speed of 90 is stored as about 0.05236, and 0.05236 * 57.29578 * 30 is
		// about 90 again; accelerations need the factor 900.
		for (const float v :
		     {CNanoProjectile::rotVal0 * RadToDeg, CNanoProjectile::rotVel0 * RadToDeg * 30.0f,
		      CNanoProjectile::rotAcc0 * RadToDeg * 900.0f, CNanoProjectile::rotValRng0 * RadToDeg,
		      CNanoProjectile::rotVelRng0 * RadToDeg * 30.0f, CNanoProjectile::rotAccRng0 * RadToDeg * 900.0f})
			lua_pushnumber(L, v);
		return 6;
	}

	static int SetEngineBuildSquareRendering(lua_State* L)
	{
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		CUnitDrawer::engineBuildSquareRendering = lua_toboolean(L, 1) != 0;
		return 0;
	}

	// The deferred flags for units and features are required; the forward flags are optional and
	// keep their current values when omitted.
	static int SetDrawModelsDeferred(lua_State* L)
	{
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		// Both required arguments are checked before the first write, so a type error in either
		// changes nothing.
		luaL_checktype(L, 2, LUA_TBOOLEAN);
		CUnitDrawer::drawDeferred = lua_toboolean(L, 1) != 0;
		CFeatureDrawer::drawDeferred = lua_toboolean(L, 2) != 0;
		CUnitDrawer::drawForward = luaL_TarnelOpt<bool>(L, 3, CUnitDrawer::drawForward, "SetDrawModelsDeferred");
		CFeatureDrawer::drawForward = luaL_TarnelOpt<bool>(L, 4, CFeatureDrawer::drawForward, "SetDrawModelsDeferred");
		// The pass flags are this machine's drawing: nothing of them for synced code.
		if (luaContextData::Get(L)->synced)
			return 0;
		// Read after the writes, so the caller gets the values now in force, in the same order as
		// the arguments.
		for (const bool flag : {CUnitDrawer::drawDeferred, CFeatureDrawer::drawDeferred, CUnitDrawer::drawForward,
		                        CFeatureDrawer::drawForward})
			lua_pushboolean(L, flag);
		return 4;
	}

	static int HaveShadows(lua_State* L)
	{
		lua_pushboolean(L, shadowHandler.shadowsReady);
		return 1;
	}

	// The first result is a constant true; only the second depends on the ground drawer, and it is
	// false while there is no renderer or drawer.
	static int HaveAdvShading(lua_State* L)
	{
		CMapRenderer* renderer = CMapRenderer::Get();
		const CBaseGroundDrawer* drawer = (renderer != nullptr) ? renderer->GetGroundDrawer() : nullptr;
		lua_pushboolean(L, true);
		lua_pushboolean(L, drawer != nullptr && drawer->UseAdvShading());
		return 2;
	}

	static int GetWaterMode(lua_State* L)
	{
		if (IWater::water == nullptr)
			return 0;
		const int id = IWater::water->GetID();
		lua_pushinteger(L, id);
		// The id is checked against both ends of the name list before it is used as an index. An
		// id without a name still returns its number, with an empty string beside it.
		const bool named = id >= 0 && static_cast<size_t>(id) < IWater::WaterNames.size();
		lua_pushstring(L, named ? IWater::WaterNames[static_cast<size_t>(id)] : "");
		return 2;
	}

	static int GetMapDrawMode(lua_State* L)
	{
		const std::string mode = (infoTextureHandler != nullptr) ? infoTextureHandler->GetMode() : std::string();
		// Translates the handler's internal mode names for scripts: "heat" is reported as
		// "pathHeat", an empty mode as "normal", and other modes keep their own name.
		const char* name = mode.empty()           ? "normal"
		                   : (mode == "path")     ? "pathTraversability"
		                   : (mode == "heat")     ? "pathHeat"
		                   : (mode == "flow")     ? "pathFlow"
		                   : (mode == "pathcost") ? "pathCost"
		                                          : mode.c_str();
		// In the last case name points into mode, so mode must live until this call, where Lua
		// makes its own copy of the string.
		lua_pushstring(L, name);
		return 1;
	}

	static int SetDrawSky(lua_State* L) { return SetDrawSwitch(L, &CGlobalRendering::drawSky); }
	static int SetDrawWater(lua_State* L) { return SetDrawSwitch(L, &CGlobalRendering::drawWater); }
	static int SetDrawGround(lua_State* L) { return SetDrawSwitch(L, &CGlobalRendering::drawGround); }

private:
	// Shared body of the sky, water and ground switches; the member pointer selects the flag. The
	// argument must be a real boolean, and a wrong type raises an error even when globalRendering
	// is null.
	static int SetDrawSwitch(lua_State* L, bool CGlobalRendering::*flag)
	{
		luaL_checktype(L, 1, LUA_TBOOLEAN);
		if (globalRendering != nullptr)
			globalRendering->*flag = lua_toboolean(L, 1) != 0;
		return 0;
	}
};

std::span<const SLuaApiEntry> EnvironmentEntries()
{
	using E = LuaUnsyncedEnvironment;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static because the returned span refers to the array without owning it. Setters use the Acts
	// policy and reads Absent. The place numbers have gaps (3 is followed by 5), so they are not
	// row positions and must not be renumbered when a row is added or moved.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetDrawSky", Section::MapRendering, E::SetDrawSky, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"SetDrawWater", Section::MapRendering, E::SetDrawWater, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"SetDrawGround", Section::MapRendering, E::SetDrawGround, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"SetDrawModelsDeferred", Section::MapRendering, E::SetDrawModelsDeferred, Policy::Acts, Table::UnsyncedCtrl,
	     5},
	    {"SetEngineBuildSquareRendering", Section::MapRendering, E::SetEngineBuildSquareRendering, Policy::Acts,
	     Table::UnsyncedCtrl, 6},
	    {"SetNanoProjectileParams", Section::MapRendering, E::SetNanoProjectileParams, Policy::Acts,
	     Table::UnsyncedCtrl, 13},
	    {"SetAtmosphere", Section::MapRendering, E::SetAtmosphere, Policy::Acts, Table::UnsyncedCtrl, 14},
	    {"SetSunLighting", Section::MapRendering, E::SetSunLighting, Policy::Acts, Table::UnsyncedCtrl, 15},
	    {"SetSunDirection", Section::MapRendering, E::SetSunDirection, Policy::Acts, Table::UnsyncedCtrl, 16},
	    {"SetMapRenderingParams", Section::MapRendering, E::SetMapRenderingParams, Policy::Acts, Table::UnsyncedCtrl,
	     17},
	    {"HaveShadows", Section::MapRendering, E::HaveShadows, Policy::Absent, Table::UnsyncedRead, 0},
	    {"HaveAdvShading", Section::MapRendering, E::HaveAdvShading, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetWaterMode", Section::MapRendering, E::GetWaterMode, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetMapDrawMode", Section::MapRendering, E::GetMapDrawMode, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetNanoProjectileParams", Section::MapRendering, E::GetNanoProjectileParams, Policy::Absent,
	     Table::UnsyncedRead, 6},
	};
	return entries;
}

// Initializing this constant is what registers the entries; nothing in this namespace reads its
// value.
const bool environmentRegistered = LuaApiRegistry::Add(EnvironmentEntries());
} // namespace
