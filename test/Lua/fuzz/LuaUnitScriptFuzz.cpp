// Drives the UnitScript table with argument lists decoded from the input bytes:
// each 12-byte group names a function of the table (or the two unit-value
// functions beside it) and its arguments from a typed alphabet (NaN,
// infinities, huge numbers, live, foreign and free unit ids, strings, pairs,
// functions, call-in tables), and runs it outside any call-in, through
// CallAsUnit, from inside a call-in of the unit's Lua script that the engine
// makes, or lets a script frame pass so that finished animations call back.
// Nothing may crash, and no unit may stay active between groups.
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Lua/ScriptHandle.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', corpse = 'none'},
	},
})";

// `Queue` holds the byte groups not yet run; Step runs the first one, so that call-ins the
// engine makes run the group that asked for them.
constexpr const char* Driver = R"(
local S = Tarnel.UnitScript
local names = {}
for k, v in pairs(S) do if type(v) == 'function' then names[#names + 1] = k end end
names[#names + 1] = 'GetUnitCOBValue'
names[#names + 1] = 'SetUnitCOBValue'
table.sort(names)
local function lookup(name) return S[name] or Tarnel[name] end
local pair = {3, 4}
local alphabet = {
	function() return nil end, function() return 0/0 end, function() return 1/0 end, function() return -1/0 end,
	function() return 2^31 end, function() return -2^31 end, function() return -1 end, function() return 0 end,
	function() return 1 end, function() return 2 end, function() return 3 end, function() return 4 end,
	function() return 2.5 end, function() return UNIT end, function() return FOREIGN end, function() return FREE end,
	function() return 'x' end, function() return 'custom' end, function() return true end, function() return false end,
	function() return {} end, function() return pair end, function() return Step end, function() return CallIns end,
	function() return 'QueryWeapon' end, function() return 'Killed' end, function() return 131 end,
	function() return 99 end,
}
Queue = {}
function Step()
	local bytes = table.remove(Queue, 1)
	if not bytes then return end
	local args, n = {}, bytes[2] % 13
	for i = 1, n do args[i] = alphabet[bytes[2 + i] % #alphabet + 1]() end
	local ok, a, b = pcall(lookup(names[bytes[1] % #names + 1]), unpack(args, 1, n))
	return a, b
end
CallIns = {}
for _, name in ipairs({'Destroy', 'StartMoving', 'Killed', 'RockUnit', 'HitByWeapon', 'QueryLandingPads',
		'QueryWeapon', 'AimWeapon', 'AimFromWeapon', 'BlockShot', 'TargetWeight', 'MoveFinished', 'TurnFinished',
		'ScaleFinished', 'QueryNanoPiece', 'Helper'}) do
	CallIns[name] = function(...) return Step() end
end
)";

void InstallApi(lua_State* L)
{
	lua_newtable(L);
	LuaSyncedCtrl::PushEntries(L);
	lua_setglobal(L, "Tarnel");
}

int Spawn(float x, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName("tank");
	p.pos = float3(x, 5.0f, 200.0f);
	p.teamID = team;
	const CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	return (u != nullptr) ? u->id : -1;
}

void SetGlobal(lua_State* L, const char* name, int value)
{
	lua_pushnumber(L, static_cast<float>(value));
	lua_setglobal(L, name);
}

/// Runs a chunk under pcall; its errors are the point of the exercise.
void Exec(lua_State* L, const char* code)
{
	if (luaL_loadstring(L, code) == 0)
		lua_pcall(L, 0, 0, 0);
	lua_settop(L, 0);
}

/// One call-in of the unit's script, picked by a byte.
void RunCallIn(CUnit* unit, const CUnit* other, uint8_t pick)
{
	CUnitScript* s = unit->script;
	float damage = 10.0f;
	std::vector<int> pads;
	switch (pick % 10) {
	case 0: s->QueryWeapon(pick / 10); break;
	case 1: s->AimWeapon(1, 0.5f, 0.25f); break;
	case 2: s->Killed(); break;
	case 3: s->HitByWeapon(float3(1.0f, 0.0f, 0.0f), 1, damage); break;
	case 4: s->QueryLandingPads(pads); break;
	case 5: s->BlockShot(0, other, true); break;
	case 6: s->TargetWeight(0, nullptr); break;
	case 7: s->AimFromWeapon(2); break;
	case 8: s->WorldRockUnit(float3(0.0f, 1.0f, 0.0f)); break;
	default: s->StartMoving(true); break;
	}
}

/// Takes the dying handle's scripts off their units before its state closes.
struct SFreeScripts {
	explicit SFreeScripts(CLuaHandle* handle) : handle(handle) {}
	~SFreeScripts() { CLuaUnitScript::HandleFreed(handle); }
	SFreeScripts(const SFreeScripts&) = delete;
	SFreeScripts& operator=(const SFreeScripts&) = delete;
	CLuaHandle* handle;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luaunitscript-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	SFuzzUnitWorld spec;
	spec.teams = 2;
	spec.maxUnitsPerTeam = 20;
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
	const int unitId = Spawn(100.0f, 0);
	const int foreignId = Spawn(160.0f, 1);
	try {
		CScriptHandle handle(Driver, "fuzz", true, 2000, InstallApi);
		const SFreeScripts freeScripts(&handle);
		luaContextData& access = handle.Context();
		access.synced = true;
		lua_State* L = handle.State();
		SetGlobal(L, "UNIT", unitId);
		SetGlobal(L, "FOREIGN", foreignId);
		SetGlobal(L, "FREE", 7777);
		access.ctrlTeam = -2;
		Exec(L, "Tarnel.UnitScript.CreateScript(UNIT, CallIns)");
		for (size_t at = 0; at + 12 <= size; at += 12) {
			const uint8_t mode = data[at];
			access.ctrlTeam = ((mode >> 4) & 3) - 2;
			lua_getglobal(L, "Queue");
			lua_createtable(L, 11, 0);
			for (int i = 1; i <= 11; ++i) {
				lua_pushnumber(L, data[at + i]);
				lua_rawseti(L, -2, i);
			}
			lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
			lua_settop(L, 0);
			CUnit* unit = unitHandler->GetUnit(unitId);
			switch (mode & 3) {
			case 0: Exec(L, "Step()"); break;
			case 1: Exec(L, "Tarnel.UnitScript.CallAsUnit(UNIT, Step)"); break;
			case 2: RunCallIn(unit, unitHandler->GetUnit(foreignId), mode >> 2); break;
			default: unitScriptEngine->Tick(33); break;
			}
			lua_settop(L, 0);
			if (CLuaUnitScript::activeScript != nullptr || CLuaUnitScript::activeUnit != nullptr)
				std::abort();
		}
	} catch (const content_error&) {
		// a script that exhausts the stack ends in the panic function, as in the engine
	}
	ClearFuzzInput();
	return 0;
}
