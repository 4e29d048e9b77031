// The engine allocator, its statistics and reports, and the empty lock hooks.
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/LuaRandom.h"

#include "Lua/LuaContextData.h"
#include "Lua/LuaHandle.h"
#include "Lua/LuaMemPool.h"
#include "lib/lua/src/LuaState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
SLuaAllocState gLuaAllocState;
SLuaAllocError gLuaAllocError;
// reports are rare; one lock keeps concurrent appends and collection from tearing the text
std::mutex allocErrorMutex;

void AddBytes(luaContextData* lcd, size_t osize, size_t nsize)
{
	gLuaAllocState.allocedBytes.fetch_sub(osize, std::memory_order_acq_rel);
	gLuaAllocState.allocedBytes.fetch_add(nsize, std::memory_order_acq_rel);
	lcd->allocBytes.fetch_sub(osize, std::memory_order_acq_rel);
	lcd->allocBytes.fetch_add(nsize, std::memory_order_acq_rel);
}
} // namespace

CGlobalUnsyncedRNG lguRNG;

void* tarnel_lua_alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
	luaContextData* lcd = static_cast<luaContextData*>(ud);
	AddBytes(lcd, osize, nsize);
	if (nsize == 0) {
		lcd->memPool->Free(ptr, osize);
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
	void* block = lcd->memPool->Realloc(ptr, nsize, osize);
	if (block == nullptr) {
		// the bytes were never handed out; leave the counters as they were
		AddBytes(lcd, nsize, osize);
		return nullptr;
	}
	gLuaAllocState.numLuaAllocs.fetch_add(1, std::memory_order_acq_rel);
	lcd->allocCount.fetch_add(1, std::memory_order_acq_rel);
	return block;
}

void tarnel_lua_alloc_log_error(const luaContextData* lcd)
{
	const char* handleName = (lcd->owner != nullptr) ? lcd->owner->GetName().c_str() : "<null>";
	const std::scoped_lock lock(allocErrorMutex);
	char* const bufEnd = gLuaAllocError.allocErrorBuf + sizeof(gLuaAllocError.allocErrorBuf);
	char*& pos = gLuaAllocError.allocErrorPtr;
	if (pos == nullptr)
		pos = gLuaAllocError.allocErrorBuf;
	const size_t space = static_cast<size_t>(bufEnd - pos);
	if (space <= 1)
		return; // full: drop reports until someone collects them
	const int n = snprintf(pos, space, "[%s][handle=%s][OOM] synced=%d {alloced,maximum}={%llu,%llu}bytes\n",
	                       "tarnel_lua_alloc_log_error", handleName, lcd->synced ? 1 : 0,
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
	out->numLuaStates.store(LuaMemPool::GetPoolCount());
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
	if (lcd->owner == nullptr)
		return "<null>";
	return lcd->owner->GetName().c_str();
}
