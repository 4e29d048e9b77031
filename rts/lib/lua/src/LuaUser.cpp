// The engine allocator, its statistics and reports, and the empty lock hooks.
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/LuaRandom.h"

#include "lib/lua/src/LuaState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
SLuaAllocState gLuaAllocState;
SLuaAllocError gLuaAllocError;
// reports are rare; one lock keeps concurrent appends and collection from tearing the text
std::mutex allocErrorMutex;

// Without a hosting layer: the plain heap, no per-context counts, no owner.
const SLuaHostHooks defaultHooks = {
    [](luaContextData*, void* block, size_t newSize, size_t oldSize) {
	    return std::realloc((oldSize == 0) ? nullptr : block, newSize);
    },
    [](luaContextData*, void* block, size_t) { std::free(block); },
    [](luaContextData*, size_t, size_t) {},
    [](luaContextData*) {},
    [](const luaContextData*) -> const char* { return nullptr; },
    [](const luaContextData*) { return false; },
    []() -> size_t { return 0; },
};
std::atomic<const SLuaHostHooks*> hostHooks{&defaultHooks};

const SLuaHostHooks& Host()
{
	return *hostHooks.load(std::memory_order_acquire);
}

void AddBytes(luaContextData* lcd, size_t osize, size_t nsize)
{
	gLuaAllocState.allocedBytes.fetch_sub(osize, std::memory_order_acq_rel);
	gLuaAllocState.allocedBytes.fetch_add(nsize, std::memory_order_acq_rel);
	Host().countBytes(lcd, osize, nsize);
}

const char* OwnerName(const luaContextData* lcd)
{
	const char* name = Host().ownerName(lcd);
	return (name != nullptr) ? name : "<null>";
}
} // namespace

void InstallLuaHostHooks(const SLuaHostHooks& hooks)
{
	hostHooks.store(&hooks, std::memory_order_release);
}

CGlobalUnsyncedRNG lguRNG;

void* tarnel_lua_alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	luaContextData* lcd = static_cast<luaContextData*>(ud);
	AddBytes(lcd, osize, nsize);
	if (nsize == 0) {
		Host().poolFree(lcd, ptr, osize);
		return nullptr;
	}
	const uint64_t limit = SLuaAllocLimit::MAX_ALLOC_BYTES.load();
	// a request larger than the limit itself would wrap the counter past the test below
	const bool tooLarge = (nsize > osize) && (nsize - osize > limit);
	if (nsize > osize && (tooLarge || gLuaAllocState.allocedBytes.load() > limit)) {
		tarnel_lua_alloc_log_error(lcd);
		AddBytes(lcd, nsize, osize);
		return nullptr;
	}
	void* block = Host().poolRealloc(lcd, ptr, nsize, osize);
	if (block == nullptr) {
		// the bytes were never handed out; leave the counters as they were
		AddBytes(lcd, nsize, osize);
		return nullptr;
	}
	gLuaAllocState.numLuaAllocs.fetch_add(1, std::memory_order_acq_rel);
	Host().countAlloc(lcd);
	return block;
}

void tarnel_lua_alloc_log_error(const luaContextData* lcd)
{
	const char* handleName = OwnerName(lcd);
	const std::scoped_lock lock(allocErrorMutex);
	char* const bufEnd = gLuaAllocError.allocErrorBuf + sizeof(gLuaAllocError.allocErrorBuf);
	char*& pos = gLuaAllocError.allocErrorPtr;
	if (pos == nullptr)
		pos = gLuaAllocError.allocErrorBuf;
	const size_t space = static_cast<size_t>(bufEnd - pos);
	if (space <= 1)
		return; // full: drop reports until someone collects them
	const int n = snprintf(pos, space, "[%s][handle=%s][OOM] synced=%d {alloced,maximum}={%llu,%llu}bytes\n",
	                       "tarnel_lua_alloc_log_error", handleName, Host().isSynced(lcd) ? 1 : 0,
	                       static_cast<unsigned long long>(gLuaAllocState.allocedBytes.load()),
	                       static_cast<unsigned long long>(SLuaAllocLimit::MAX_ALLOC_BYTES.load()));
	pos += (n < 0) ? 0 : std::min(static_cast<size_t>(n), space - 1);
}

bool tarnel_lua_alloc_get_error(SLuaAllocError* out)
{
	const std::scoped_lock lock(allocErrorMutex);
	if (gLuaAllocError.allocErrorPtr == nullptr || gLuaAllocError.allocErrorPtr == gLuaAllocError.allocErrorBuf)
		return false;
	memcpy(out->allocErrorBuf, gLuaAllocError.allocErrorBuf, sizeof(out->allocErrorBuf));
	memset(gLuaAllocError.allocErrorBuf, 0, sizeof(gLuaAllocError.allocErrorBuf));
	gLuaAllocError.allocErrorPtr = gLuaAllocError.allocErrorBuf;
	return true;
}

void tarnel_lua_alloc_get_stats(SLuaAllocState* out)
{
	out->allocedBytes.store(gLuaAllocState.allocedBytes.load());
	out->numLuaAllocs.store(gLuaAllocState.numLuaAllocs.load());
	out->luaAllocTime.store(gLuaAllocState.luaAllocTime.load());
	out->numLuaStates.store(Host().liveStates());
}

void tarnel_lua_alloc_update_stats(int clear)
{
	const uint64_t keep = static_cast<uint64_t>(1 - clear);
	gLuaAllocState.numLuaAllocs.store(gLuaAllocState.numLuaAllocs.load() * keep);
	gLuaAllocState.luaAllocTime.store(gLuaAllocState.luaAllocTime.load() * keep);
}

bool tarnel_lua_alloc_skip_gc(float k)
{
	const float load = static_cast<float>(gLuaAllocState.allocedBytes.load()) /
	                   static_cast<float>(SLuaAllocLimit::MAX_ALLOC_BYTES.load());
	// Through the lock: math.random of other states draws from the same generator.
	const float u = LuaRandom::NextUnit();
	return load * k < u;
}

const char* tarnel_lua_get_handle_name(lua_State* L)
{
	const luaContextData* lcd = static_cast<const luaContextData*>(G(L)->ud);
	if (lcd == nullptr)
		return "";
	return OwnerName(lcd);
}
