// The synced half of a split handle: its environment, in the fixed order every
// machine builds it, and the swap of a state restored from a saved game.
#include "LuaSynced/LuaCallInBound.h"
#include "LuaSynced/LuaHandleSynced.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaConstCMD.h"
#include "LuaHosting/LuaConstCOB.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaInterCall.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaSynced/LuaSyncedFunctions.h"
#include "LuaSynced/LuaUnitScript.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaZip.h"
#include "LuaSynced/SerializeLuaState.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lualib.h"

using Slot = LuaFillerSlot;
using LuaFillerRegistry::FillSlot;

// Stores only the owner here. The Lua environment is not built until Init, which asks base for the
// script-specific synced entries.
CSyncedLuaHandle::CSyncedLuaHandle(CSplitLuaHandle* base, const std::string& name, int order)
    : CLuaHandle(name, order, false, true), base(base)
{
}

CSyncedLuaHandle::~CSyncedLuaHandle()
{
	// Runs before the base class destructor, so the unit script code hears of the loss while this
	// handle is still a complete object.
	CLuaUnitScript::HandleFreed(this);
}

bool CSyncedLuaHandle::WantsEvent(const std::string& eventName)
{
	// This one event is accepted by name alone; for all others the base class decides.
	return eventName == "SyncedActionFallback" || CLuaHandle::WantsEvent(eventName);
}

void CSyncedLuaHandle::EnactDevMode() const
{
	// L is null once SwapState has been given a null state, and there is then nothing to switch.
	if (L != nullptr)
		SwapEnableModule(L, GetDevMode(), "debug", luaopen_debug);
}

// First stage of Init. It needs the unit, feature and weapon definitions to be loaded, because the
// watch lists take their sizes from them, and it starts every watch flag at false.
void CSyncedLuaHandle::BuildBaseEnvironment()
{
	const std::size_t weaponDefs = weaponDefHandler->GetWeaponDefsVec().size();
	watchUnitDefs.assign(unitDefHandler->GetUnitDefsVec().size(), false);
	watchFeatureDefs.assign(featureDefHandler->GetFeatureDefsVec().size(), false);
	// The entry after the weapon definitions (id -1) stands for thrown pieces.
	watchProjectileDefs.assign(weaponDefs + 1, false);
	// No extra entry here or in the next list: with 300 weapon definitions these two hold 300
	// flags and the projectile list 301, its index 300 being the one for thrown pieces.
	watchExplosionDefs.assign(weaponDefs, false);
	watchAllowTargetDefs.assign(weaponDefs, false);

	LuaLibs::OpenSynced(L);
	EnactDevMode();

	// The stock `next` has to be fetched before the name is registered again below. The registry
	// reference keeps it reachable from C++ and out of the collector's hands.
	lua_getglobal(L, "next");
	origNextRef = luaL_ref(L, LUA_REGISTRYINDEX);
	// Loading, raw access and the collector would each let synced code see or do
	// what differs between machines.
	for (const char* name : {"dofile", "loadfile", "loadlib", "require", "rawequal", "rawget", "rawset", "newproxy",
	                         "gcinfo", "collectgarbage"}) {
		// Assigning nil removes the global, so a script that calls one of these names gets Lua's
		// ordinary error for calling nil.
		lua_pushnil(L);
		lua_setglobal(L, name);
	}
	// Registered after the libraries are opened, so these versions win over stock functions of the
	// same names.
	lua_register(L, "loadstring", CLuaHandle::LoadStringData);
	lua_register(L, "pairs", SyncedLuaFunctions::SyncedPairs);
	lua_register(L, "next", SyncedLuaFunctions::SyncedNext);

	lua_pushvalue(L, LUA_GLOBALSINDEX);
	AddBasicCalls(L);
	lua_pop(L, 1);

	lua_getglobal(L, "math");
	LuaPushNamedCFunc(L, "random", SyncedLuaFunctions::SyncedRandom);
	LuaPushNamedCFunc(L, "randomseed", SyncedLuaFunctions::SyncedRandomSeed);
	lua_pop(L, 1);

	// PushScriptEntries writes into the table on top of the stack, so `Script` must already be a
	// global table at this point. AddLibraryTables later adds the inter-call entries to the same
	// table.
	lua_getglobal(L, "Script");
	SyncedLuaFunctions::PushScriptEntries(L);
	lua_pop(L, 1);

	lua_register(L, "SendToUnsynced", SyncedLuaFunctions::SendToUnsynced);
	lua_register(L, "CallAsTeam", SyncedLuaFunctions::CallAsTeam);
	lua_pushnumber(L, 65536.0f);
	lua_setglobal(L, "COBSCALE");
}

// Second stage of Init. The chain stops at the first filler that fails and the result is false,
// but the globals table is popped either way, so the stack stays balanced.
bool CSyncedLuaHandle::AddLibraryTables()
{
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	// Later fillers of `Tarnel` replace functions of the same name that earlier ones added.
	const bool ok = AddCommonModules(L) && AddEntriesToTable(L, "VFS", LuaVFS::PushSynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileReader::PushSynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileWriter::PushSynced) &&
	                AddEntriesToTable(L, "UnitDefs", FillSlot<Slot::UnitDefs>) &&
	                AddEntriesToTable(L, "WeaponDefs", FillSlot<Slot::WeaponDefs>) &&
	                AddEntriesToTable(L, "FeatureDefs", FillSlot<Slot::FeatureDefs>) &&
	                AddEntriesToTable(L, "Script", LuaInterCall::PushEntriesSynced) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UnsyncedCtrlForSynced>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::SyncedCtrl>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::SyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UICommand>) &&
	                AddEntriesToTable(L, "Engine", LuaConstEngine::PushEntries) &&
	                AddEntriesToTable(L, "Game", LuaConstGame::PushEntries) &&
	                AddEntriesToTable(L, "CMD", LuaConstCMD::PushEntries) &&
	                AddEntriesToTable(L, "CMDTYPE", LuaConstCMDTYPE::PushEntries) &&
	                AddEntriesToTable(L, "COB", LuaConstCOB::PushEntries) &&
	                AddEntriesToTable(L, "SFX", LuaConstSFX::PushEntries) &&
	                AddEntriesToTable(L, "LOG", LuaUtils::PushLogEntries);
	lua_pop(L, 1);
	return ok;
}

// Builds the environment, runs the script's code and only then subscribes to events. A failure
// after the environment is begun kills the Lua state and returns false, so a half-built handle
// never becomes an event client.
bool CSyncedLuaHandle::Init(std::string code, const std::string& file)
{
	if (!IsValid())
		return false;
	BuildBaseEnvironment();
	if (!AddLibraryTables() || !base->AddSyncedCode(L)) {
		KillLua(false);
		return false;
	}
	lua_settop(L, 0);
	// Placed after the last C function is installed and before LoadCode, so it meets the
	// environment as built and not as changed by the script.
	creg::AutoRegisterCFunctions(GetName(), L);
	if (!LoadCode(L, std::move(code), file)) {
		KillLua(false);
		return false;
	}
	lua_settop(L, 0);
	eventHandler.AddClient(this);
	return true;
}

// Replaces the Lua state, closing the old one. True means the handle is subscribed to events
// again. False covers three cases: a refused state, with the old one left in place and the new one
// not closed here; a null new state, which leaves the handle without one; and a successful swap
// without resubscribing.
bool CSyncedLuaHandle::SwapState(lua_State* newL, lua_State* newGC, bool resubscribe)
{
	// A state made with another context would report to another owner.
	if (newL != nullptr && luaContextData::Get(newL) != &D) {
		LOG_L(L_ERROR, "[%s::%s] %s: the restored state belongs to another Lua handle", "SplitLuaHandle",
		      "SwapSyncedHandle", GetName().c_str());
		return false;
	}
	TARNEL_ASSERT_MSG(D.callDepth == 0, "a synced Lua state is swapped from inside one of its own calls");
	// Unsubscribed before the old state closes, so no event can be sent into a state that is going
	// away.
	eventHandler.RemoveClient(this);
	if (L != nullptr) {
		// The context leaves the shared set before its state is closed and goes back in below only
		// if a new state takes over.
		SYNCED_LUAHANDLE_CONTEXTS.erase(&D);
		LuaCallInBound::CloseBounded(L, D);
	}
	L = newL;
	L_GC = newGC;
	if (L == nullptr)
		return false;
	SYNCED_LUAHANDLE_CONTEXTS.insert(&D);
	if (!resubscribe)
		return false;
	eventHandler.AddClient(this);
	return true;
}
