// Handing the unsynced tables' functions over from the libraries above them (the
// camera, the interface, the drawers), while the program starts.
#pragma once

#include "Lua/LuaUnsyncedCtrl.h"
#include "Lua/LuaUnsyncedRead.h"

#include <span>

/// One function of the control table (control true) or of the read table.
struct SUnsyncedProvided {
	const char* name;
	lua_CFunction func;
	bool control;
};

/// Gives each name its function. A name the tables lack is a programming error, reported
/// with the name and this caller's file when the tables are first gathered.
inline bool ProvideUnsynced(std::span<const SUnsyncedProvided> functions, const char* file = __builtin_FILE())
{
	for (const SUnsyncedProvided& f : functions) {
		if (f.control)
			LuaUnsyncedCtrl::Provide(f.name, f.func, file);
		else
			LuaUnsyncedRead::Provide(f.name, f.func, file);
	}
	return true;
}
