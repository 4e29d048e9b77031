// Engine-side functions compiled with the interpreter: the allocator with its
// process-wide limit, statistics and out-of-memory reports, the collection
// skip test and the owner-name lookup. Any thread may call them; counters are atomic.
#pragma once

#include "System/GlobalRNG.h"
#include "lib/lua/include/lua.h"

#include <atomic>
#include <cstdint>

struct luaContextData;

/// What the allocator needs of a state's context, which the Lua hosting layer
/// owns: it installs these while the program starts (its library is linked
/// whole). Until then blocks come from the plain heap, the context is not
/// counted and has no owner, and no state is live.
struct SLuaHostHooks {
	/// A block of at least newSize bytes from the context's pool keeping the first
	/// min(oldSize, newSize) bytes of `block`, which is released; the context's held-bytes
	/// count then moves from oldSize to newSize and its allocation count grows by one. Null
	/// when no memory can be had, `block` and the counts then kept.
	void* (*poolRealloc)(luaContextData* lcd, void* block, size_t newSize, size_t oldSize);
	/// Releases a block of the context's pool (null is ignored) and takes oldSize off the
	/// context's held-bytes count.
	void (*poolFree)(luaContextData* lcd, void* block, size_t oldSize);
	/// The owning handle's name, or null for a state without one.
	const char* (*ownerName)(const luaContextData* lcd);
	bool (*isSynced)(const luaContextData* lcd);
	/// Number of live states that count themselves (the Lua handles).
	size_t (*liveStates)();
};
/// Installs the hosting layer's hooks, kept by address: they must outlive every
/// state (a constant with static storage).
void InstallLuaHostHooks(const SLuaHostHooks& hooks);

struct SLuaAllocLimit {
	/// 1.5 GiB, until a game's rules set their own.
	static constexpr uint64_t DEFAULT_MAX_ALLOC_BYTES = 1610612736u;
	/// Bytes all Lua states together may hold.
	static inline std::atomic<uint64_t> MAX_ALLOC_BYTES{DEFAULT_MAX_ALLOC_BYTES};
};

struct SLuaAllocState {
	std::atomic<uint64_t> allocedBytes{0};
	std::atomic<uint64_t> numLuaAllocs{0};
	std::atomic<uint64_t> luaAllocTime{0};
	std::atomic<uint64_t> numLuaStates{0};
};

struct SLuaAllocError {
	char allocErrorBuf[16384] = {};
	char* allocErrorPtr = nullptr;
};

/// Allocator of every engine-created state; `ud` is the state's luaContextData.
void* tarnel_lua_alloc(void* ud, void* ptr, size_t osize, size_t nsize);
void tarnel_lua_alloc_log_error(const luaContextData* lcd);
/// Moves the pending report text into `out`; false (out untouched) when none is pending.
bool tarnel_lua_alloc_get_error(SLuaAllocError* out);
void tarnel_lua_alloc_get_stats(SLuaAllocState* out);
/// clear 1 resets the allocation count and time, 0 keeps them.
void tarnel_lua_alloc_update_stats(int clear);
/// True when a collection step may be skipped: runs with probability min(1, load * k).
bool tarnel_lua_alloc_skip_gc(float k);
const char* tarnel_lua_get_handle_name(lua_State* L);

/// The interpreter's private unsynced generator, shared with the unsynced math.random.
extern CGlobalUnsyncedRNG lguRNG;
