// The bytes of memory that one Lua environment's textures, renderbuffers and buffers
// take, against the budget every environment gets (the setting LuaGLMemoryMiB): a
// creation past it fails as a Lua error before anything is made, so no script takes the
// machine's memory. Kept in the environment's GL stores. Main (GL) thread only; unsynced.
#pragma once

#include <cstdint>

struct lua_State;

class CLuaGLBudget {
public:
	/// Charges the bytes; past the budget raises "gl.<caller>: ..." and charges nothing.
	void Charge(lua_State* L, const char* caller, std::uint64_t bytes);
	/// Gives back what a freed object was charged.
	void Release(std::uint64_t bytes);
	std::uint64_t UsedBytes() const { return usedBytes; }
	/// The budget of every environment, from the setting.
	static std::uint64_t LimitBytes();

private:
	std::uint64_t usedBytes = 0;
};
