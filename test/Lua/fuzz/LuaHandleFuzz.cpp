// Runs arbitrary text as a Lua handle's script: loading it, three frames with
// their delayed calls, a forced collection and the shutdown must survive any
// error value, any Script call, a kill from inside a call-in and running out
// of memory. Long runs are cut by an instruction budget: the fuzzer looks for
// crashes, not for loops.
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaMemPool.h"
#include "Lua/ScriptHandle.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {
constexpr int InstructionBudget = 100000;
constexpr uint64_t LuaMemoryLimitBytes = 64u << 20;

void StopLongRuns(lua_State* L, lua_Debug*)
{
	luaL_error(L, "instruction budget used up");
}

void LimitInstructions(lua_State* L)
{
	// coroutines inherit the hook from the state that creates them
	lua_sethook(L, StopLongRuns, LUA_MASKCOUNT, InstructionBudget);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Failing call-ins are logged; with no log file open the log would keep
	// every record in memory, which the fuzzer takes for a leak per input.
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luahandle-fuzz.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	LuaMemPool::InitStatic(true);
	// Scripts that allocate without bound meet the engine's limit, not the fuzzer's.
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(LuaMemoryLimitBytes);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	gs->frameNum = -1;
	try {
		CScriptHandle handle(std::string(reinterpret_cast<const char*>(data), size), "fuzz", false, 2000,
		                     LimitInstructions);
		for (int frame = 1; frame <= 3; ++frame) {
			gs->frameNum = frame;
			eventHandler.GameFrame(frame);
		}
		handle.CollectGarbage(true);
	} catch (const content_error&) {
		// a script that exhausts the stack ends in the panic function, as in the engine
	}
	SLuaAllocError discard;
	tarnel_lua_alloc_get_error(&discard);
	return 0;
}
