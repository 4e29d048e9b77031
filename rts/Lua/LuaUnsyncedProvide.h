// Handing the unsynced tables' functions over from the libraries above them (the
// camera, the interface, the drawers), while the program starts.
#pragma once

#include "Lua/LuaUnsyncedCtrl.h"
#include "Lua/LuaUnsyncedRead.h"

#include <cstdlib>
#include <span>

/// One function of the control table (control true) or of the read table.
struct SUnsyncedProvided {
	const char* name;
	lua_CFunction func;
	bool control;
};

/// Gives each name its function. A name the tables lack is a programming error caught
/// at start-up: the program stops rather than run with a function nobody can call.
inline bool ProvideUnsynced(std::span<const SUnsyncedProvided> functions)
{
	for (const SUnsyncedProvided& f : functions) {
		const bool known =
		    f.control ? LuaUnsyncedCtrl::Provide(f.name, f.func) : LuaUnsyncedRead::Provide(f.name, f.func);
		if (!known)
			std::abort();
	}
	return true;
}
