// One Lua call that a unit's COB script queued during a frame, handed to the
// Lua handles after the frame's script work, grouped by function name. This
// form is the plain record the Lua side reads; the COB engine adds building and
// queueing. A value type, not saved; main thread only.
#pragma once

#include <array>
#include <string>

class CUnit;

struct CCobDeferredCallin {
	static constexpr int MaxArgs = 10;

	const CUnit* unit = nullptr;
	/// The call's argument values; entries past argCount are 0.
	std::array<int, MaxArgs> args = {};
	/// How many of args are used, at most MaxArgs.
	int argCount = 0;
	std::string funcName;
	/// The hash of funcName as LuaHashString computes it.
	int funcHash = 0;
};
