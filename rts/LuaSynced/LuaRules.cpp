/*
 * Loads and frees the single CLuaRules through LuaSplitHandleOwner, with `rulesSingletonMutex`
 * guarding `luaRules`, and extends both Lua states. The synced state gets PermitHelperAIs; the
 * unsynced one gets two tables of rendering functions that start as no-ops and are then offered to
 * their filler slots.
 */
#include "LuaSynced/LuaRules.h"

#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaSplitHandleOwner.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

#include <array>
#include <mutex>

CLuaRules* luaRules = nullptr;

namespace {
std::mutex rulesSingletonMutex;

int DoNothing(lua_State*)
{
	return 0;
}

// The object-rendering functions in the order the rendering layer adds them;
// until it fills them they accept anything and do nothing.
constexpr std::array<const char*, 17> ObjectRenderingFunctions = {
    "GetLODCount",
    "SetLODCount",
    "SetLODLength",
    "SetLODDistance",
    "GetMaterial",
    "SetMaterial",
    "SetMaterialLastLOD",
    "SetMaterialDisplayLists",
    "SetDeferredMaterialUniform",
    "SetForwardMaterialUniform",
    "ClearDeferredMaterialUniform",
    "ClearForwardMaterialUniform",
    "SetPieceList",
    "SetUnitLuaDraw",
    "SetFeatureLuaDraw",
    "SetProjectileLuaDraw",
    "Debug",
};

// Expects the target table on top of the stack. The key goes under the new table so that the final
// lua_rawset takes both; when Fill fails they stay behind, and AddUnsyncedCode clears them.
bool AddObjectRendering(lua_State* L, const char* name, LuaFillerSlot slot)
{
	lua_pushstring(L, name);
	lua_createtable(L, 0, static_cast<int>(ObjectRenderingFunctions.size()));
	for (const char* function : ObjectRenderingFunctions) {
		lua_pushstring(L, function);
		lua_pushcfunction(L, DoNothing);
		lua_rawset(L, -3);
	}
	if (!LuaFillerRegistry::Fill(slot, L))
		return false;
	lua_rawset(L, -3);
	return true;
}
} // namespace

CLuaRules::CLuaRules(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView)
    : CSplitLuaHandle("LuaRules", 100, makeHalf, gameView)
{
	// With either half invalid Init is skipped, and LoadHandler then reports the outcome through
	// IsValid.
	if (syncedLuaHandle.IsValid() && unsyncedLuaHandle && unsyncedLuaHandle->IsValid())
		Init(dryRun);
}

CLuaRules::~CLuaRules()
{
	// FreeHandler has already cleared the pointer; the comparison keeps a handle that is not the
	// current one from clearing it.
	if (luaRules == this)
		luaRules = nullptr;
	if (unsyncedClosed != nullptr)
		unsyncedClosed();
}

bool CLuaRules::LoadHandler(bool dryRun, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView)
{
	// The null argument means no extra condition on loading. Capturing `gameView` by reference is
	// fine because Load calls the lambda before it returns.
	return LuaSplitHandleOwner::Load(luaRules, rulesSingletonMutex, nullptr, [dryRun, makeHalf, &gameView] {
		return new CLuaRules(dryRun, makeHalf, gameView);
	});
}

bool CLuaRules::FreeHandler()
{
	return LuaSplitHandleOwner::Free(luaRules, rulesSingletonMutex);
}

bool CLuaRules::FreeHandlerIfKilled()
{
	return LuaSplitHandleOwner::FreeIfKilled(luaRules, rulesSingletonMutex);
}

bool CLuaRules::AddSyncedCode(lua_State* L)
{
	lua_getglobal(L, "Script");
	LuaPushNamedCFunc(L, "PermitHelperAIs", PermitHelperAIs);
	lua_pop(L, 1);
	return true;
}

bool CLuaRules::AddUnsyncedCode(lua_State* L)
{
	lua_getglobal(L, "Tarnel");
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return false;
	}
	const bool ok = AddObjectRendering(L, "UnitRendering", LuaFillerSlot::UnitRendering) &&
	                AddObjectRendering(L, "FeatureRendering", LuaFillerSlot::FeatureRendering);
	// Empties the whole stack, including anything a failed AddObjectRendering left.
	lua_settop(L, 0);
	return ok;
}

int CLuaRules::PermitHelperAIs(lua_State* L)
{
	if (!lua_isboolean(L, 1))
		luaL_error(L, "Incorrect argument to PermitHelperAIs()");
	const bool permit = lua_toboolean(L, 1) != 0;
	// The flag is the inverse of the argument: PermitHelperAIs(false) sets it to true.
	gs->noHelperAIs = !permit;
	LOG_L(L_NOTICE, "LuaRules has %s helper AIs", permit ? "enabled" : "disabled");
	return 0;
}
