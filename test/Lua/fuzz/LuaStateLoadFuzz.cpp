// Loads arbitrary bytes as a saved Lua state beside a handle that ran the
// shared game script (whose C functions give the names a save may use). A
// state that loads must then run on, collect and close: every size, index,
// tag and link of a save is outside input. Long runs are cut by an
// instruction budget on every thread of the loaded state.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "LuaHosting/LuaMemPool.h"
#include "Lua/LuaStateScript.h"
#include "Lua/ScriptHandle.h"
#include "LuaSynced/SerializeLuaState.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/src/LuaState.h"

namespace {
constexpr int StateLoadInstructionBudget = 100000;
CScriptHandle* contextHandle = nullptr;

void StopLongStateRuns(lua_State* L, lua_Debug*)
{
	luaL_error(L, "instruction budget used up");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luastate-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	LuaMemPool::InitStatic(true);
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(std::uint64_t(96) << 20);
	contextHandle = new CScriptHandle(SavedStateScript, "fuzz", true);
	creg::AutoRegisterCFunctions("", contextHandle->State());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	lua_State* L = nullptr;
	try {
		L = creg::LoadLuaState(&in, contextHandle->State(), nullptr);
	} catch (const content_error&) {
		return 0;
	}
	for (GCObject* o = G(L)->rootgc; o != nullptr; o = o->gch.next) {
		if (o->gch.tt == LUA_TTHREAD)
			lua_sethook(gco2th(o), StopLongStateRuns, LUA_MASKCOUNT, StateLoadInstructionBudget);
	}
	try {
		RunContinue(L);
		lua_gc(L, LUA_GCCOLLECT, 0);
	} catch (const content_error&) {
		// an error outside any protected call reaches the panic function
	}
	lua_close(L);
	return 0;
}
