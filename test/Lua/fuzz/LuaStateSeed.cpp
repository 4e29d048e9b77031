// Writes the fuzz seeds of the saved-state loader: the shared game script's
// state right after loading, and again after one round of its Continue().
// Usage: lua_state_seed <first file> <second file>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "LuaHosting/LuaMemPool.h"
#include "Lua/LuaStateScript.h"
#include "Lua/ScriptHandle.h"
#include "LuaSynced/SerializeLuaState.h"
#include "System/Config/ConfigHandler.h"

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::cerr << "usage: lua_state_seed <first file> <second file>\n";
		return 2;
	}
	const auto settings = std::filesystem::temp_directory_path() / "tarnel-luastate-seed.cfg";
	ConfigHandler::InstantiateWithLocations({settings.string()}, false);
	LuaMemPool::InitStatic(true);
	{
		CScriptHandle handle(SavedStateScript, "fuzz", true);
		creg::AutoRegisterCFunctions("", handle.State());
		for (int i = 1; i <= 2; ++i) {
			std::ofstream out(argv[i], std::ios::binary);
			creg::SaveLuaState(&out, handle.State(), nullptr);
			RunContinue(handle.State());
		}
	}
	LuaMemPool::KillStatic();
	ConfigHandler::Deallocate();
	return 0;
}
