// Calls the functions of a synced handle's `Tarnel` with arguments picked by
// the input bytes, on a few units of three teams in two ally teams on a small
// flat map: each byte group names a function of the live table (its
// sub-tables included, so functions added later join unchanged), the
// reader's rights, and arguments from a typed alphabet (NaN, infinities, huge
// numbers, live, free and foreign unit ids, an armed tank's, a builder's, an
// aircraft's and a factory's, a feature's and a shot's, strings, nested
// tables, nil, functions), or a read, write or walk of a definition proxy, or
// a sequence of calls that single calls rarely make (terrain batches,
// overlays, explosion tables, shots, rays, paths). Every call runs under
// pcall; a frame follows each batch. Nothing may crash, and the control
// re-entrancy state must be idle between calls.
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaDefTables.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Lua/ScriptHandle.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {tree = {drawType = 1}, rock = {object = 'm.q3o', metal = 10, health = 50, footprintX = 2,
		footprintZ = 2, featureDead = 'tree'}},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', corpse = 'none', weapons = {'gun'}},
		post = {health = 300, footprintX = 2, footprintZ = 2, buildCostMetal = 10, objectName = 'm.q3o'},
		fake = {health = 50, decoyFor = 'tank', speed = 30, canMove = true, movementClass = 'tank2',
			buildCostMetal = 10, objectName = 'm.q3o'},
		worker = {health = 80, builder = true, workerTime = 10, buildDistance = 100, speed = 20, canMove = true,
			movementClass = 'tank2', buildOptions = {'post'}, buildCostMetal = 10, objectName = 'm.q3o'},
		plane = {health = 60, canFly = true, speed = 200, buildCostMetal = 10, objectName = 'm.q3o'},
		plant = {health = 300, builder = true, workerTime = 10, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
			buildOptions = {'tank'}, buildCostMetal = 10, objectName = 'm.q3o'},
	},
})";

// The driver: `names` lists the functions of Tarnel and its sub-tables, sorted, so that a
// byte picks the same function on every run; `arg` turns a byte into a value.
constexpr const char* Driver = R"(
local names = {}
local function collect(t, prefix)
	for k, v in pairs(t) do
		if type(v) == 'function' then names[#names + 1] = prefix .. k
		elseif type(v) == 'table' and prefix == '' then collect(v, k .. '.') end
	end
end
collect(Tarnel, '')
-- The definition tables' metamethods, reached through a table of their own; a number key
-- picks a field name, so reads and writes meet every kind of field.
local fields = {'name', 'speed', 'weapons', 'model', 'builder', 'areaOfEffect', 'pairs', 'damages', 'sounds',
	'buildOptions', 'moveDef', 'id', 'canFly', 'drawType', 'windup', 'minx', 'customParams', 'height'}
local tables = {UnitDefs, WeaponDefs, FeatureDefs}
local function proxy(t, id)
	local defs = tables[(tonumber(t) or 1) % 3 + 1]
	return defs[tonumber(id) or 0] or defs[1] or defs[0]
end
local function field(key) return type(key) == 'number' and fields[math.floor(key) % #fields + 1] or key end
DefOps = {
	read = function(t, id, key) return proxy(t, id)[field(key)] end,
	write = function(t, id, key, value) proxy(t, id)[field(key)] = value end,
	walk = function(t, id) local d = proxy(t, id); for k, v in d:pairs() do end; for k in pairs(d) do end end,
	next = function(t, id, key) local d = proxy(t, id); return d.next(d, field(key)) end,
}
for k in pairs(DefOps) do names[#names + 1] = 'DefOps.' .. k end
table.sort(names)
local function lookup(name)
	local f = Tarnel
	if string.sub(name, 1, 7) == 'DefOps.' then f = _G end
	for part in string.gmatch(name, '[^.]+') do f = f[part] end
	return f
end
local nested = {{1, 2, 3, 4}, {x = {y = {}}}, 'los'}
nested.self = nested
local alphabet = {
	function() return nil end, function() return 0/0 end, function() return 1/0 end, function() return -1/0 end,
	function() return 2^31 end, function() return -1 end, function() return UNIT end, function() return FOREIGN end,
	function() return FREE end, function() return 'x' end, function() return '12' end, function() return nested end,
	function() return {} end, function() return print end, function() return true end, function() return 1 end,
	function() return 3 end, function() return 300 end, function() return 'tank' end, function() return {shift = true} end,
	function() return BUILDER end, function() return FLYER end, function() return 0 end, function() return 2 end,
	function() return FACTORY end, function() return FEATURE end, function() return PROJECTILE end,
	function() return 1023 end, function() return 16 end,
}
-- Sequences a single call rarely makes: terrain batches with edits inside, an overlay made,
-- activated, written and freed, explosion tables. A first byte of 248 or more picks one.
local T = Tarnel
local Sequences = {
	function(a, b, c)
		return T.SetHeightMapFunc(function() T.SetHeightMap(a, b, c, a) T.AddHeightMap(b, a, c) T.LevelHeightMap(a, b, c) end)
	end,
	function(a, b, c)
		return T.SetSmoothMeshFunc(function() T.SetSmoothMesh(a, b, c) T.AddSmoothMesh(b, c, a) end)
	end,
	function(a, b, c)
		return T.SetOriginalHeightMapFunc(function() T.SetOriginalHeightMap(a, b, c) T.SetHeightMapFunc(print, a) end)
	end,
	function(a, b, c, d)
		T.InitPathNodeCostsArray(a, b, c)
		T.SetPathNodeCosts(a)
		T.SetPathNodeCost(a, d, b)
		T.GetPathNodeCosts(a)
		return T.FreePathNodeCostsArray(d)
	end,
	function(a, b, c, d)
		return T.SpawnExplosion(300, 10, 200, 0, 0, 0, {damages = {[0] = a, impulseFactor = b, [c] = d},
			damageAreaOfEffect = c, hitUnit = a, hitFeature = FEATURE, owner = d, [d] = a})
	end,
	function(a, b, c, d)
		return T.SpawnProjectile(a, {pos = {b, c, d}, speed = {d, c, b}, ttl = a, owner = b, team = c, weapon = d})
	end,
	function(a, b, c)
		return T.TraceRayInDirection(a, b, c, c, b, a, a, 'both'), T.GetGroundBlocked(a, b, c, a)
	end,
	function(a, b, c)
		local p = T.RequestPath(a, b, c, a, c, b, a)
		return p and p:Next(a, b, c)
	end,
}
function Call(bytes)
	if #names == 0 then return end
	local args, n = {}, bytes[2] % 9
	for i = 1, n do args[i] = alphabet[bytes[2 + i] % #alphabet + 1]() end
	if bytes[1] >= 248 then
		pcall(Sequences[(bytes[1] - 248) % #Sequences + 1], unpack(args, 1, n))
		return
	end
	pcall(lookup(names[bytes[1] % #names + 1]), unpack(args, 1, n))
end
)";

void InstallApi(lua_State* L)
{
	lua_newtable(L);
	LuaSyncedCtrl::PushEntries(L);
	LuaSyncedRead::PushEntries(L);
	lua_setglobal(L, "Tarnel");
	const std::pair<const char*, bool (*)(lua_State*)> tables[] = {
	    {"UnitDefs", LuaUnitDefs::PushEntries}, {"WeaponDefs", LuaWeaponDefs::PushEntries},
	    {"FeatureDefs", LuaFeatureDefs::PushEntries}};
	for (const auto& [name, push] : tables) {
		lua_newtable(L);
		push(L);
		lua_setglobal(L, name);
	}
}

int Spawn(const char* name, float x, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(name);
	p.pos = float3(x, 5.0f, 200.0f);
	p.teamID = team;
	const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	return (u != nullptr) ? u->id : -1;
}

int PlaceFeature()
{
	FeatureLoadParams p;
	p.featureDef = featureDefHandler->GetFeatureDef("rock", false);
	p.pos = float3(460.0f, 5.0f, 200.0f);
	const CFeature* f = featureHandler->LoadFeature(p);
	return (f != nullptr) ? f->id : -1;
}

int SpawnShot()
{
	ProjectileParams p;
	p.weaponDef = weaponDefHandler->GetWeaponDef("gun");
	p.pos = float3(100.0f, 30.0f, 200.0f);
	p.speed = float3(1.0f, 0.0f, 0.0f);
	p.ttl = 100;
	return static_cast<int>(WeaponProjectileFactory::LoadProjectile(p));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luasyncedapi-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	SFuzzUnitWorld spec;
	spec.teams = 3;
	spec.maxUnitsPerTeam = 50;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 2048)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	gs->frameNum = 0;
	const int unit = Spawn("tank", 100.0f, 0);
	const int foreign = Spawn("fake", 160.0f, 1);
	Spawn("post", 220.0f, 2);
	const int builder = Spawn("worker", 280.0f, 0);
	const int flyer = Spawn("plane", 340.0f, 0);
	const int factory = Spawn("plant", 400.0f, 0);
	const int feature = PlaceFeature();
	try {
		CScriptHandle handle(Driver, "fuzz", true, 2000, InstallApi);
		// Lua unit scripts the input made hold references into the state, which closes first.
		struct SFreeScripts {
			CLuaHandle* h;
			~SFreeScripts() { CLuaUnitScript::HandleFreed(h); }
		} const freeScripts{&handle};
		luaContextData& access = handle.Context();
		lua_State* L = handle.State();
		lua_pushnumber(L, static_cast<float>(unit));
		lua_setglobal(L, "UNIT");
		lua_pushnumber(L, static_cast<float>(foreign));
		lua_setglobal(L, "FOREIGN");
		lua_pushnumber(L, 7777.0f);
		lua_setglobal(L, "FREE");
		lua_pushnumber(L, static_cast<float>(builder));
		lua_setglobal(L, "BUILDER");
		lua_pushnumber(L, static_cast<float>(flyer));
		lua_setglobal(L, "FLYER");
		lua_pushnumber(L, static_cast<float>(factory));
		lua_setglobal(L, "FACTORY");
		lua_pushnumber(L, static_cast<float>(feature));
		lua_setglobal(L, "FEATURE");
		lua_pushnumber(L, static_cast<float>(SpawnShot()));
		lua_setglobal(L, "PROJECTILE");
		for (size_t at = 0; at + 12 <= size; at += 12) {
			const uint8_t rights = data[at];
			access.ctrlTeam = (rights & 3) - 2;
			access.fullCtrl = access.ctrlTeam == -2;
			access.readAllyTeam = ((rights >> 2) & 3) - 2;
			access.fullRead = access.readAllyTeam == -2;
			access.readTeam = ((rights >> 4) & 3) - 2;
			gs->editDefsEnabled = (rights & 0x40) != 0;
			lua_getglobal(L, "Call");
			lua_createtable(L, 11, 0);
			for (int i = 1; i <= 11; ++i) {
				lua_pushnumber(L, data[at + i]);
				lua_rawseti(L, -2, i);
			}
			lua_pcall(L, 1, 0, 0);
			lua_settop(L, 0);
			if (LuaSyncedCtrlState::AnyActive())
				std::abort();
			if ((at / 12) % 4 == 3) {
				++gs->frameNum;
				unitHandler->Update();
			}
		}
	} catch (const content_error&) {
		// a script that exhausts the stack ends in the panic function, as in the engine
	}
	gs->editDefsEnabled = false;
	ClearFuzzInput();
	return 0;
}
