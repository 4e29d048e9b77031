/*
 * Holds a unit script's Lua functions as registry references and runs them as the unit's call-ins.
 * scriptNames owns the references by name; scriptIndex and the flags set in SetFlag are derived
 * from it, so a change to the map is followed by UpdateCallIn(name, ref). RawCall pushes the
 * traceback handler and the function, and RawRunCallIn runs them with the unit active and drops a
 * function that fails. When a handle dies, HandleFreed clears L first, which keeps the destructor
 * away from Lua. On loading, Serialize finds the handle again and PostLoad rebuilds the pieces and
 * flags.
 */
#include "LuaSynced/LuaUnitScript.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaRules.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"
#include "System/Log/LogBudget.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/ISerializer.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>

CR_BIND_DERIVED(CLuaUnitScript, CUnitScript)
// A loaded script goes back into its unit's own storage, where the unit destroys it.
CR_REG_METADATA(CLuaUnitScript, (CR_IGNORED(handle), CR_IGNORED(L), CR_MEMBER(scriptIndex), CR_MEMBER(scriptNames),
                                 CR_IGNORED(inKilled), CR_SERIALIZER(Serialize), CR_POSTLOAD(PostLoad),
                                 CR_CONTAINER(unit)))

CUnit* CLuaUnitScript::activeUnit = nullptr;
CUnitScript* CLuaUnitScript::activeScript = nullptr;

namespace {
using Names = CLuaUnitScriptNames;

std::array<std::string, Names::LUAFN_Last> scriptNameTable;
std::map<std::string, int> scriptNameMap;

// The order must match the Callin enum, since the position is the call-in number: "StartBuilding"
// stands at 24, the value of LUAFN_StartBuilding. Lua scripts must use this exact spelling, so
// "setSFXoccupy" matches and "SetSFXOccupy" does not.
constexpr const char* NameList[Names::LUAFN_Last] = {
    "Destroy",        "StartMoving",    "StopMoving",      "StartSkidding",  "StopSkidding",
    "ChangeHeading",  "Activate",       "Killed",          "Deactivate",     "WindChanged",
    "ExtractionRateChanged", "RockUnit", "MoveRate",       "setSFXoccupy",   "HitByWeapon",
    "QueryLandingPads", "Falling",      "Landed",          "BeginTransport", "QueryTransport",
    "TransportPickup", "StartUnload",   "EndTransport",    "TransportDrop",  "StartBuilding",
    "StopBuilding",   "QueryNanoPiece", "QueryBuildInfo",  "MoveFinished",   "TurnFinished",
    "ScaleFinished",  "QueryWeapon",    "AimWeapon",       "AimShield",      "AimFromWeapon",
    "FireWeapon",     "EndBurst",       "Shot",            "BlockShot",      "TargetWeight",
};

} // namespace

void CLuaUnitScriptNames::InitScriptNames()
{
	if (!scriptNameMap.empty())
		return;
	for (int i = 0; i < LUAFN_Last; ++i) {
		scriptNameTable[i] = NameList[i];
		scriptNameMap.emplace(scriptNameTable[i], i);
	}
}

// Does not fill the table itself: until InitScriptNames or one of the two lookups below has run,
// the strings are empty.
const std::array<std::string, Names::LUAFN_Last>& CLuaUnitScriptNames::GetScriptNames()
{
	return scriptNameTable;
}

const std::map<std::string, int>& CLuaUnitScriptNames::GetScriptMap()
{
	return scriptNameMap;
}

int CLuaUnitScriptNames::GetScriptNumber(const std::string& name)
{
	InitScriptNames();
	const auto it = scriptNameMap.find(name);
	return (it == scriptNameMap.end()) ? -1 : it->second;
}

const std::string& CLuaUnitScriptNames::GetScriptName(unsigned number)
{
	static const std::string empty;
	InitScriptNames();
	return (number < static_cast<unsigned>(LUAFN_Last)) ? scriptNameTable[number] : empty;
}

CLuaUnitScript::CLuaUnitScript(lua_State* state, CUnit* unit)
    : CUnitScript(unit), handle(CLuaHandle::GetHandle(state)), L(handle->GetLuaState())
{
	// The array starts out zeroed, and 0 would pass for a reference in HasBlockShot and
	// HasTargetWeight, so unset entries need NoRef.
	scriptIndex.fill(NoRef);
	for (lua_pushnil(state); lua_next(state, 2) != 0;) {
		const std::string name = lua_tostring(state, -2);
		// luaL_ref pops the value and leaves the key on top, where the next lua_next expects it.
		const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
		scriptNames[name] = ref;
		UpdateCallIn(name, ref);
	}
	BindPieces();
}

CLuaUnitScript::~CLuaUnitScript()
{
	if (L == nullptr)
		return;
	// "Destroy" runs even when its call-in has run already: the script's last word.
	const auto it = scriptNames.find(Names::GetScriptName(Names::LUAFN_Destroy));
	// If "Destroy" fails, RawRunCallIn has already released and erased it, so the loop below does
	// not release it twice.
	if (it != scriptNames.end())
		RawCall(it->second);
	for (const auto& [name, ref] : scriptNames)
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// Keeps the model's order, so script piece 0 is the first local piece, Lua's piece 1. The pointers
// lead into the unit's own piece container and must be bound again if its elements move.
void CLuaUnitScript::BindPieces()
{
	pieces.clear();
	rootPiece = nullptr;
	if (unit == nullptr)
		return;
	for (LocalModelPiece& lmp : unit->localModel.pieces) {
		pieces.push_back(&lmp);
		if (lmp.parent == nullptr)
			rootPiece = &lmp;
	}
}

void CLuaUnitScript::SetFlag(int fn, bool value)
{
	switch (fn) {
	case Names::LUAFN_RockUnit:
		hasRockUnit = value;
		break;
	case Names::LUAFN_SetSFXOccupy:
		hasSetSFXOccupy = value;
		break;
	case Names::LUAFN_StartBuilding:
		hasStartBuilding = value;
		break;
	default:
		break;
	}
}

// Touches only scriptIndex and the flags; the caller keeps scriptNames and the registry in step. A
// function under a name outside the table can still be run by its reference through RawCall.
void CLuaUnitScript::UpdateCallIn(const std::string& name, int ref)
{
	const int fn = Names::GetScriptNumber(name);
	if (fn < 0)
		return;
	scriptIndex[fn] = ref;
	SetFlag(fn, ref != NoRef);
}

// The pushed result tells the cases apart: the new reference as a number, true when a function was
// removed, false when there was none to remove.
void CLuaUnitScript::UpdateCallIn(lua_State* caller)
{
	const std::string name = lua_tostring(caller, 2);
	const bool clear = lua_isnoneornil(caller, 3);
	const auto it = scriptNames.find(name);
	if (it != scriptNames.end()) {
		luaL_unref(caller, LUA_REGISTRYINDEX, it->second);
		if (clear) {
			scriptNames.erase(it);
			UpdateCallIn(name, NoRef);
			lua_pushboolean(caller, 1);
			return;
		}
	} else if (clear) {
		UpdateCallIn(name, NoRef);
		lua_pushboolean(caller, 0);
		return;
	}
	lua_pushvalue(caller, 3);
	const int ref = luaL_ref(caller, LUA_REGISTRYINDEX);
	scriptNames[name] = ref;
	UpdateCallIn(name, ref);
	lua_pushnumber(caller, static_cast<lua_Number>(ref));
}

// The name is read again after the erase, so it must not refer to the map's own key.
void CLuaUnitScript::RemoveCallIn(const std::string& name)
{
	const auto it = scriptNames.find(name);
	if (it == scriptNames.end())
		return;
	luaL_unref(L, LUA_REGISTRYINDEX, it->second);
	scriptNames.erase(it);
	UpdateCallIn(name, NoRef);
}

void CLuaUnitScript::HandleFreed(CLuaHandle* freed)
{
	if (unitHandler == nullptr)
		return;
	for (CUnit* u : unitHandler->GetActiveUnits()) {
		// A save that failed half-way through its load leaves empty slots and units without a script.
		if (u == nullptr || u->script == nullptr)
			continue;
		auto* script = dynamic_cast<CLuaUnitScript*>(u->script);
		if (script == nullptr || script->handle != freed)
			continue;
		// The unit gets the null script first, so it is not left pointing at a destroyed object.
		// The destructor is called directly because the object lies in the unit's storage; with L
		// null it neither runs "Destroy" nor releases references.
		u->script = &CNullUnitScript::value;
		script->L = nullptr;
		script->~CLuaUnitScript();
	}
}

bool CLuaUnitScript::RawRunCallIn(int ref, int nArgs, int nResults)
{
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	const ScopedTickTimer timer(CLuaHandle::CallInTimer(handle->GetContext().synced));
	// The stack holds handler, function, arguments: with the handler at 5 and two arguments the
	// top is 8, and 8 - 2 - 1 = 5.
	const int handlerIdx = lua_gettop(L) - nArgs - 1;
	const int errFuncIdx = lua_isfunction(L, handlerIdx) ? handlerIdx : 0;
	std::string trace;
	int status = 0;
	{
		const SActiveScope active(unit, this);
		const SRunning running(this);
		status = handle->RunCallInTraceback(L, nullptr, &trace, nArgs, nResults, errFuncIdx, false);
	}
	lua_remove(L, handlerIdx);
	if (status == 0)
		return true;
	const std::string name = GetScriptName(ref);
	const CLogBudgetScope logScope(&handle->GetLogBudget());
	LOG_L(L_ERROR, "[LuaUnitScript::%s][%s::%s] error=%i trace=%s", "RawRunCallIn", handle->GetName().c_str(),
	      name.c_str(), 1, trace.c_str());
	RemoveCallIn(name);
	return false;
}

std::string CLuaUnitScript::GetScriptName(int ref) const
{
	for (const auto& [name, r] : scriptNames) {
		if (r == ref)
			return name;
	}
	return "<unnamed: " + std::to_string(ref) + ">";
}

void CLuaUnitScript::RawCall(int functionId)
{
	if (functionId < 0 || L == nullptr)
		return;
	if (!lua_checkstack(L, 3))
		return;
	LuaUtils::PushTracebackHandler(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, functionId);
	RawRunCallIn(functionId, 0, 0);
}

void CLuaUnitScript::ShowScriptError(const std::string& message)
{
	if (L != nullptr && luaContextData::Get(L) != nullptr && luaContextData::Get(L)->callDepth > 0) {
		luaL_error(L, "Lua UnitScript error: %s", message.c_str());
		return;
	}
	LOG_L(L_ERROR, "%s", message.c_str());
}

bool CLuaUnitScript::HasBlockShot(int) const
{
	return scriptIndex[Names::LUAFN_BlockShot] >= 0;
}

bool CLuaUnitScript::HasTargetWeight(int) const
{
	return scriptIndex[Names::LUAFN_TargetWeight] >= 0;
}

void CLuaUnitScript::Serialize(creg::ISerializer* s)
{
	// Pointers cannot be saved, so one byte names the owner: 1 for luaGaia's synced handle, 0 for
	// luaRules. If that owner does not exist on loading, handle and L stay null and RawCall does
	// nothing.
	std::uint8_t gaia = 0;
	if (s->IsWriting())
		gaia = (luaGaia != nullptr && handle == &luaGaia->GetSyncedHandle()) ? 1 : 0;
	s->Serialize(&gaia, sizeof(gaia));
	if (s->IsWriting())
		return;
	CSplitLuaHandle* owner = (gaia != 0) ? static_cast<CSplitLuaHandle*>(luaGaia) : static_cast<CSplitLuaHandle*>(luaRules);
	handle = (owner != nullptr) ? &owner->GetSyncedHandle() : nullptr;
	L = (handle != nullptr) ? handle->GetLuaState() : nullptr;
}

void CLuaUnitScript::PostLoad()
{
	BindPieces();
	if (handle != nullptr)
		L = handle->GetLuaState();
	for (const int fn : {Names::LUAFN_RockUnit, Names::LUAFN_SetSFXOccupy, Names::LUAFN_StartBuilding})
		SetFlag(fn, scriptIndex[fn] != NoRef);
}
