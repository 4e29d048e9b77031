// One Lua call that a unit's COB script queued during a frame, handed to the
// Lua handles after the frame's script work, grouped by function name. A value
// type, not saved; main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "LuaHosting/LuaHashString.h"

class CUnit;

struct CCobDeferredCallin {
	static constexpr int MaxArgs = 10;

	CCobDeferredCallin() = default;
	/// Takes the topmost min(count, 10) values of the stack, deepest first.
	CCobDeferredCallin(const CUnit* unit, const LuaHashString& name, const std::vector<int>& stack, int count)
	    : unit(unit), argCount(std::clamp(count, 0, MaxArgs)), funcName(name.GetString()),
	      funcHash(static_cast<int>(name.GetHash()))
	{
		const std::size_t first = stack.size() - std::min<std::size_t>(stack.size(), static_cast<std::size_t>(std::max(count, 0)));
		for (std::size_t i = 0; i < static_cast<std::size_t>(argCount) && first + i < stack.size(); ++i)
			args[i] = stack[first + i];
	}

	const CUnit* unit = nullptr;
	/// The call's argument values; entries past argCount are 0.
	std::array<int, MaxArgs> args = {};
	/// How many of args are used, at most MaxArgs.
	int argCount = 0;
	std::string funcName;
	/// The hash of funcName as LuaHashString computes it.
	int funcHash = 0;
};
