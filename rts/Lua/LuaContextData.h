// Per-state context handed to the engine's Lua allocator as its argument:
// owner, memory pool, synced flag and this state's allocation counters.
// Owned by whoever creates the state and outlives it; the counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>

class CLuaHandle;
class LuaMemPool;

struct luaContextData {
	/// Null for states without an owning handle.
	CLuaHandle* owner = nullptr;
	LuaMemPool* memPool = nullptr;
	bool synced = false;

	std::atomic<uint64_t> curAllocedBytes{0};
	std::atomic<uint64_t> numAllocs{0};
};
