// The unsynced half of a split handle: its environment, and the call-in that
// receives what the synced half sends. It sits above drawing, whose Lua
// functions fill its environment's slots; split handles get it through the
// maker here, which their builder hands them.
#include "LuaUnsynced/LuaUnsyncedHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "LuaHosting/LuaConstCMD.h"
#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaConstGL.h"
#include "LuaHosting/LuaConstGame.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaInterCall.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaSynced/LuaScream.h"
#include "LuaSynced/LuaSyncedFunctions.h"
#include "LuaSynced/LuaSyncedTable.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "LuaSynced/LuaZip.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lualib.h"

namespace {
using Slot = LuaFillerSlot;
using LuaFillerRegistry::FillSlot;

class CUnsyncedHalf final : public CUnsyncedLuaHandle {
public:
	CUnsyncedHalf(CSplitLuaHandle* base, const std::string& name, int order) : CUnsyncedLuaHandle(base, name, order) {}

	bool Init(std::string code, const std::string& file) override;
	void RecvFromSynced(lua_State* srcState, int count) override;
	/// Outside developer mode `debug` keeps only its traceback and the engine's own
	/// entries: the rest of the library reaches into the registry, the engine's
	/// functions and their frames. In developer mode the whole library is there.
	void EnactDevMode() const override;

private:
	bool AddLibraryTables();
};

void CUnsyncedHalf::EnactDevMode() const
{
	if (L == nullptr)
		return;
	if (GetDevMode()) {
		SwapEnableModule(L, true, "debug", luaopen_debug);
		return;
	}
	// With these, code could swap the metatables the engine's userdata are told apart by,
	// replace what the engine's functions hold in their upvalues, change the values on the
	// stack of an engine function that called back into Lua, or wait on the console.
	static constexpr const char* Withheld[] = {"debug",       "getfenv",      "gethook",    "getinfo", "getlocal",
	                                           "getregistry", "getmetatable", "getupvalue", "setfenv", "sethook",
	                                           "setlocal",    "setmetatable", "setupvalue"};
	lua_getglobal(L, "debug");
	if (lua_istable(L, -1)) {
		for (const char* name : Withheld) {
			lua_pushstring(L, name);
			lua_pushnil(L);
			lua_rawset(L, -3);
		}
	}
	lua_pop(L, 1);
}

bool CUnsyncedHalf::AddLibraryTables()
{
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const bool ok = AddEntriesToTable(L, "VFS", LuaVFS::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileReader::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaZipFileWriter::PushUnsynced) &&
	                AddEntriesToTable(L, "VFS", LuaArchive::PushEntries) &&
	                AddEntriesToTable(L, "UnitDefs", FillSlot<Slot::UnitDefs>) &&
	                AddEntriesToTable(L, "WeaponDefs", FillSlot<Slot::WeaponDefs>) &&
	                AddEntriesToTable(L, "FeatureDefs", FillSlot<Slot::FeatureDefs>) &&
	                AddEntriesToTable(L, "Script", LuaInterCall::PushEntriesUnsynced) &&
	                AddEntriesToTable(L, "Script", LuaScream::PushEntries) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::SyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UnsyncedCtrl>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UnsyncedRead>) &&
	                AddEntriesToTable(L, "Tarnel", FillSlot<Slot::UICommand>) &&
	                AddEntriesToTable(L, "debug", FillSlot<Slot::DebugExtra>) &&
	                AddEntriesToTable(L, "gl", FillSlot<Slot::OpenGL>) &&
	                AddEntriesToTable(L, "GL", LuaConstGL::PushEntries) &&
	                AddEntriesToTable(L, "Engine", LuaConstEngine::PushEntries) &&
	                AddEntriesToTable(L, "Platform", FillSlot<Slot::ConstPlatform>) &&
	                AddEntriesToTable(L, "Game", LuaConstGame::PushEntries) &&
	                AddEntriesToTable(L, "CMD", LuaConstCMD::PushEntries) &&
	                AddEntriesToTable(L, "CMDTYPE", LuaConstCMDTYPE::PushEntries) &&
	                AddEntriesToTable(L, "LOG", LuaUtils::PushLogEntries);
	lua_pop(L, 1);
	return ok;
}

bool CUnsyncedHalf::Init(std::string code, const std::string& file)
{
	if (!IsValid())
		return false;
	watchExplosionDefs.assign(weaponDefHandler->GetWeaponDefsVec().size(), false);
	LuaLibs::OpenUnsynced(L);
	EnactDevMode();
	for (const char* name : {"dofile", "loadfile", "loadlib", "loadstring", "require"}) {
		lua_pushnil(L);
		lua_setglobal(L, name);
	}

	lua_pushvalue(L, LUA_GLOBALSINDEX);
	AddBasicCalls(L);
	lua_pop(L, 1);
	// Unsynced code cannot end its own handle: the synced half would lose its receiver.
	lua_getglobal(L, "Script");
	lua_pushliteral(L, "Kill");
	lua_pushnil(L);
	lua_rawset(L, -3);
	lua_pop(L, 1);

	lua_register(L, "loadstring", CLuaHandle::LoadStringData);
	lua_register(L, "CallAsTeam", SyncedLuaFunctions::CallAsTeam);
	lua_pushnumber(L, 65536.0f);
	lua_setglobal(L, "COBSCALE");

	lua_pushvalue(L, LUA_GLOBALSINDEX);
	const bool common = LuaSyncedTable::PushEntries(L) && AddCommonModules(L);
	lua_pop(L, 1);
	if (!common || !AddLibraryTables()) {
		KillLua(false);
		return false;
	}
	lua_settop(L, 0);
	if (!GetBase()->AddUnsyncedCode(L)) {
		KillLua(false);
		return false;
	}
	lua_settop(L, 0);
	if (!LoadCode(L, std::move(code), file)) {
		KillLua(false);
		return false;
	}
	lua_settop(L, 0);
	eventHandler.AddClient(this);
	return true;
}

void CUnsyncedHalf::RecvFromSynced(lua_State* srcState, int count)
{
	if (L == nullptr)
		return;
	static const LuaHashString cmdStr("RecvFromSynced");
	// Checked here rather than raised: an error of this state must not become
	// one of the synced code that sent the values.
	if (!lua_checkstack(L, count + 2)) {
		LOG_L(L_WARNING, "[%s::%s] no stack room for %d values", GetName().c_str(), "RecvFromSynced", count);
		return;
	}
	const CallInScope scope(*this, L, cmdStr, count + 2, false);
	if (!scope.Found())
		return;
	LuaUtils::CopyData(L, srcState, count);
	RunCallInTraceback(L, cmdStr, count, 0, 0, false);
}
} // namespace

std::unique_ptr<CUnsyncedLuaHandle> LuaUnsyncedHalf::Make(CSplitLuaHandle* base, const std::string& name, int order)
{
	return std::make_unique<CUnsyncedHalf>(base, name, order);
}
