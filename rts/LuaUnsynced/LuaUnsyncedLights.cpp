// The light functions of the unsynced API: dynamic lights from Lua tables added to
// the map's light handler (the ground drawer's) or the models' one, changed in place
// and made to follow a unit or projectile. Only an unsynced caller with full read
// may use them: a light shows what it lights wherever it is.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/GL/LightHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
// A refused light's handle: the unsigned -1, as the float Lua numbers hold it.
constexpr lua_Number RefusedHandle = 4294967296.0;

// Both conditions are needed: an unsynced caller whose view is limited to one side is turned away
// as well.
bool MayUseLights(lua_State* L)
{
	const luaContextData* context = luaContextData::Get(L);
	return !context->synced && context->fullRead;
}

// Asked anew on each call because the renderer or its drawer may not exist; the callers take null
// as "no such lights" and answer without raising.
GL::LightHandler* MapLights()
{
	CBaseGroundDrawer* drawer = (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetGroundDrawer() : nullptr;
	return (drawer != nullptr) ? drawer->GetLightHandler() : nullptr;
}

// The address of a static member, so never null: the null branches in the shared functions below
// serve the map's lights.
GL::LightHandler* ModelLights()
{
	return &CModelDrawerConcept::lightHandler;
}

// Frames and priorities: negative values are 0, huge ones the largest count.
std::uint32_t Count(float value)
{
	// Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
	if (!(value > 0.0f))
		return 0;
	// The constant rounds to 4294967296 as a float, so any value reaching the cast below is at
	// most 4294967040 and fits; converting a larger one would be undefined.
	if (value >= 4294967295.0f)
		return ~std::uint32_t(0);
	// The fraction is dropped: 2.9 becomes 2.
	return static_cast<std::uint32_t>(value);
}

// Writes only the fields whose keys are present, so a new light keeps its defaults for the rest
// and an updated one its current values. Unknown keys and values of unexpected types are passed
// over without an error. The table index must be absolute, since the loop pushes onto the stack.
void ParseLight(lua_State* L, GL::Light& light, int table)
{
	// The pop sits in the loop's step so that a continue also drops the value and leaves the key
	// that lua_next needs.
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Tested before lua_tostring, which would turn a number key into a string in place and
		// confuse the traversal.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const std::string_view key = lua_tostring(L, -2);
		switch (lua_type(L, -1)) {
		case LUA_TNUMBER: {
			const float value = lua_tofloat(L, -1);
			// A radius of 0 or less becomes 1, and a fov of 200 becomes 180.
			if (key == "radius")
				light.radius = std::max(1.0f, value);
			else if (key == "fov")
				light.fov = std::clamp(value, 0.0f, 180.0f);
			else if (key == "ttl")
				light.ttl = Count(value);
			else if (key == "priority")
				light.priority = Count(value);
			break;
		}
		case LUA_TTABLE: {
			float v[3] = {0.0f, 0.0f, 0.0f};
			// With fewer than three numbers the break leaves the switch and the field keeps its
			// value.
			if (LuaUtils::ParseFloatArray(L, -1, v, 3) < 3)
				break;
			const float3 f(v[0], v[1], v[2]);
			// Sets three components of a four-component field; w stays what it was, as Lua has no
			// key for it here.
			const auto setXYZ = [&f](float4& target) {
				target.x = f.x;
				target.y = f.y;
				target.z = f.z;
			};
			if (key == "position")
				setXYZ(light.position);
			else if (key == "direction")
				light.direction = f;
			else if (key == "ambientColor")
				setXYZ(light.ambientColor);
			else if (key == "diffuseColor")
				setXYZ(light.diffuseColor);
			else if (key == "specularColor")
				setXYZ(light.specularColor);
			else if (key == "intensityWeight")
				light.intensityWeight = f;
			else if (key == "attenuation")
				light.auxCoefficients = f;
			else if (key == "ambientDecayRate")
				light.ambientDecayRate = f;
			else if (key == "diffuseDecayRate")
				light.diffuseDecayRate = f;
			else if (key == "specularDecayRate")
				light.specularDecayRate = f;
			else if (key == "decayFunctionType")
				light.decayFunctionType = f;
			break;
		}
		case LUA_TBOOLEAN: {
			const bool value = lua_toboolean(L, -1) != 0;
			if (key == "ignoreLOS")
				light.ignoreLOS = value;
			else if (key == "localSpace")
				light.trackRelative = value;
			break;
		}
		default:
			break;
		}
	}
}

// luaL_error does not return, so code after this call can rely on a table at that index.
void CheckTable(lua_State* L, int index, const char* caller)
{
	if (!lua_istable(L, index))
		luaL_error(L, "[%s] argument %d must be a table!", caller, index);
}

// Shared by the map and model versions. A caller without the right gets no value at all, while a
// missing handler or a light the handler turns down gives the refused handle, which a script can
// compare against.
int AddLight(lua_State* L, GL::LightHandler* lights, const char* caller)
{
	if (!MayUseLights(L))
		return 0;
	if (lights == nullptr) {
		lua_pushnumber(L, RefusedHandle);
		return 1;
	}
	CheckTable(L, 1, caller);
	GL::Light light;
	ParseLight(L, light, 1);
	// The local light is filled completely first, so an error raised while parsing leaves the
	// handler unchanged.
	const std::uint32_t handle = lights->AddLight(light);
	lua_pushnumber(L, (handle == ~std::uint32_t(0)) ? RefusedHandle : static_cast<lua_Number>(handle));
	return 1;
}

int UpdateLight(lua_State* L, GL::LightHandler* lights, const char* caller)
{
	// Read before the permission test, so a handle that is no number raises for a refused caller
	// too.
	const auto handle = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	if (!MayUseLights(L))
		return 0;
	// An unknown handle and a missing handler both end as false, and the table argument is then
	// not looked at.
	GL::Light* light = (lights != nullptr) ? lights->GetLight(handle) : nullptr;
	if (light == nullptr) {
		lua_pushboolean(L, false);
		return 1;
	}
	CheckTable(L, 2, caller);
	// Parses straight into the handler's own light, so the changes hold at once and there is
	// nothing to store back.
	ParseLight(L, *light, 2);
	lua_pushboolean(L, true);
	return 1;
}

// The unit or projectile argument 2 names, when the handle may follow it.
CObject* TrackingTarget(lua_State* L, bool trackUnit, const char* caller)
{
	// A unit is given only to a caller that may read it: with a readAllyTeam below 0 the fullRead
	// flag decides, otherwise the unit must belong to that ally team. A unit that does not exist
	// and one the caller may not follow both give null, so the script cannot tell them apart.
	if (trackUnit) {
		if (!lua_isnumber(L, 2))
			luaL_error(L, "[%s] ID parameter in %s() not a number\n", "ParseRawUnit", caller);
		CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, 2)));
		if (unit == nullptr)
			return nullptr;
		const luaContextData* context = luaContextData::Get(L);
		if (context->readAllyTeam < 0)
			return context->fullRead ? unit : nullptr;
		return (unit->allyteam == context->readAllyTeam) ? unit : nullptr;
	}
	if (!lua_isnumber(L, 2))
		luaL_error(L, "[%s] projectile ID parameter in %s() not a number\n", "ParseRawProjectile", caller);
	const auto id = static_cast<int>(lua_tointeger(L, 2));
	// A negative ID gives null without asking the handler.
	return (id >= 0) ? projectileHandler.GetProjectile(id, true) : nullptr;
}

// Attaches a light to an object or detaches it, and returns whether anything changed. Enabling and
// following a unit are the defaults when arguments 3 and 4 are left out.
int SetTrackingState(lua_State* L, GL::LightHandler* lights, const char* caller)
{
	const auto handle = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	if (!MayUseLights(L))
		return 0;
	if (!lua_isnumber(L, 2))
		luaL_error(L, "[%s] 1st and 2nd arguments should be numbers, 3rd and 4th should be booleans", caller);
	const bool enable = luaL_TarnelOpt<bool>(L, 3, true, caller);
	const bool trackUnit = luaL_TarnelOpt<bool>(L, 4, true, caller);
	GL::Light* light = (lights != nullptr) ? lights->GetLight(handle) : nullptr;
	if (light == nullptr) {
		lua_pushboolean(L, false);
		return 1;
	}
	CObject* target = TrackingTarget(L, trackUnit, caller);
	bool done = false;
	// A light follows one object at a time: while it follows unit 7, enabling it for unit 9
	// returns false, and detaching must name unit 7 again. The dependence and trackObject change
	// together, with the same dependence type both ways, so that detaching removes exactly what
	// attaching added.
	if (target != nullptr && enable && light->trackObject == nullptr) {
		light->AddDeathDependence(target, DependenceType::LightTracking);
		light->trackObject = target;
		// 0 marks a unit and 1 a projectile; detaching sets 2, for nothing followed.
		light->trackType = trackUnit ? 0 : 1;
		done = true;
	} else if (target != nullptr && !enable && light->trackObject == target) {
		light->DeleteDeathDependence(target, DependenceType::LightTracking);
		light->trackObject = nullptr;
		light->trackType = 2;
		done = true;
	}
	lua_pushboolean(L, done);
	return 1;
}

// Binds each Lua name to its light handler; the name passed along is the one used in error
// messages.
class LuaUnsyncedLights {
public:
	static int AddMapLight(lua_State* L) { return AddLight(L, MapLights(), "AddMapLight"); }
	static int AddModelLight(lua_State* L) { return AddLight(L, ModelLights(), "AddModelLight"); }
	static int UpdateMapLight(lua_State* L) { return UpdateLight(L, MapLights(), "UpdateMapLight"); }
	static int UpdateModelLight(lua_State* L) { return UpdateLight(L, ModelLights(), "UpdateModelLight"); }
	static int SetMapLightTrackingState(lua_State* L)
	{
		return SetTrackingState(L, MapLights(), "SetMapLightTrackingState");
	}
	static int SetModelLightTrackingState(lua_State* L)
	{
		return SetTrackingState(L, ModelLights(), "SetModelLightTrackingState");
	}
};

std::span<const SLuaApiEntry> LightsEntries()
{
	using Li = LuaUnsyncedLights;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static, since the returned span refers to it after the function ends. Refuses fits what the
	// shared functions do: each turns a synced caller away through MayUseLights.
	static constexpr SLuaApiEntry entries[] = {
	    {"AddMapLight", Section::Lights, Li::AddMapLight, Policy::Refuses, Table::UnsyncedCtrl, 0},
	    {"AddModelLight", Section::Lights, Li::AddModelLight, Policy::Refuses, Table::UnsyncedCtrl, 1},
	    {"UpdateMapLight", Section::Lights, Li::UpdateMapLight, Policy::Refuses, Table::UnsyncedCtrl, 2},
	    {"UpdateModelLight", Section::Lights, Li::UpdateModelLight, Policy::Refuses, Table::UnsyncedCtrl, 3},
	    {"SetMapLightTrackingState", Section::Lights, Li::SetMapLightTrackingState, Policy::Refuses,
	     Table::UnsyncedCtrl, 4},
	    {"SetModelLightTrackingState", Section::Lights, Li::SetModelLightTrackingState, Policy::Refuses,
	     Table::UnsyncedCtrl, 5},
	};
	return entries;
}

// Registration is a side effect of initialising this constant at program start.
const bool lightsRegistered = LuaApiRegistry::Add(LightsEntries());
} // namespace
