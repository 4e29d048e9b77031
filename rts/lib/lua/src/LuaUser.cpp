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
// The process-wide held bytes and allocation count are kept in per-thread slots, each
// changed by the one thread that holds it, so an allocation makes no locked update: the
// totals are the sums over all slots. A slot keeps its values when its thread ends and the
// next thread to take it adds to them, so nothing is folded or lost (a block may be freed
// by another thread than the one that allocated it; the sums stay exact, slots wrap).
struct alignas(64) SCountSlot {
	std::atomic<uint64_t> bytes{0};
	std::atomic<uint64_t> allocs{0};
	std::atomic<bool> taken{false};
};
constexpr size_t NumCountSlots = 256;
// constant-initialised and trivially destroyed: threads may allocate after static destruction began
constinit SCountSlot countSlots[NumCountSlots];
/// Shared by threads that found every slot taken, and by threads past their slot's release;
/// the only slot updated with locked operations.
constinit SCountSlot sharedSlot;
constinit std::atomic<size_t> slotsInUse{0};
thread_local constinit SCountSlot* tlsSlot = nullptr;
/// Allocation count at the last clearing; the reported count is the sum less this.
constinit std::atomic<uint64_t> clearedAllocs{0};
std::atomic<uint64_t> luaAllocTime{0};

SLuaAllocError gLuaAllocError;
// reports are rare; one lock keeps concurrent appends and collection from tearing the text
std::mutex allocErrorMutex;

/// Gives the thread's slot back when the thread ends.
struct SSlotOwner {
	void Touch() {}
	~SSlotOwner()
	{
		SCountSlot* slot = tlsSlot;
		// Blocks released later by this thread (other thread-local destructors) count in
		// the shared slot: the own slot may already belong to a new thread then.
		tlsSlot = &sharedSlot;
		if (slot != nullptr && slot != &sharedSlot)
			slot->taken.store(false, std::memory_order_release);
	}
};
thread_local SSlotOwner tlsSlotOwner;

SCountSlot& TakeSlot()
{
	tlsSlot = &sharedSlot;
	for (size_t i = 0; i < NumCountSlots; ++i) {
		SCountSlot& slot = countSlots[i];
		if (slot.taken.load(std::memory_order_relaxed) || slot.taken.exchange(true, std::memory_order_acquire))
			continue;
		size_t used = slotsInUse.load(std::memory_order_relaxed);
		while (used < i + 1 && !slotsInUse.compare_exchange_weak(used, i + 1, std::memory_order_release)) {
		}
		tlsSlot = &slot;
		break;
	}
	tlsSlotOwner.Touch();
	return *tlsSlot;
}

SCountSlot& OwnSlot()
{
	SCountSlot* slot = tlsSlot;
	return (slot != nullptr) ? *slot : TakeSlot();
}

void AddToSlot(SCountSlot& slot, std::atomic<uint64_t> SCountSlot::*counter, uint64_t delta)
{
	std::atomic<uint64_t>& c = slot.*counter;
	if (&slot == &sharedSlot)
		c.fetch_add(delta, std::memory_order_relaxed);
	else
		c.store(c.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

uint64_t SlotTotal(std::atomic<uint64_t> SCountSlot::*counter)
{
	uint64_t sum = (sharedSlot.*counter).load(std::memory_order_relaxed);
	const size_t used = slotsInUse.load(std::memory_order_acquire);
	for (size_t i = 0; i < used; ++i)
		sum += (countSlots[i].*counter).load(std::memory_order_relaxed);
	return sum;
}

// Without a hosting layer: the plain heap, no per-context counts, no owner.
const SLuaHostHooks defaultHooks = {
    [](luaContextData*, void* block, size_t newSize, size_t oldSize) {
	    return std::realloc((oldSize == 0) ? nullptr : block, newSize);
    },
    [](luaContextData*, void* block, size_t) { std::free(block); },
    [](const luaContextData*) -> const char* { return nullptr; },
    [](const luaContextData*) { return false; },
    []() -> size_t { return 0; },
};
std::atomic<const SLuaHostHooks*> hostHooks{&defaultHooks};

const SLuaHostHooks& Host()
{
	return *hostHooks.load(std::memory_order_acquire);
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
	const SLuaHostHooks& host = Host();
	SCountSlot& slot = OwnSlot();
	if (nsize == 0) {
		AddToSlot(slot, &SCountSlot::bytes, 0 - static_cast<uint64_t>(osize));
		host.poolFree(lcd, ptr, osize);
		return nullptr;
	}
	if (nsize > osize) {
		const uint64_t growth = nsize - osize;
		const uint64_t limit = SLuaAllocLimit::MAX_ALLOC_BYTES.load(std::memory_order_relaxed);
		// growth first: a request larger than the limit itself would wrap the sum's bound
		if (growth > limit || SlotTotal(&SCountSlot::bytes) > limit - growth) {
			tarnel_lua_alloc_log_error(lcd);
			return nullptr;
		}
	}
	void* block = host.poolRealloc(lcd, ptr, nsize, osize);
	if (block == nullptr)
		return nullptr; // nothing handed out, nothing counted
	AddToSlot(slot, &SCountSlot::bytes, static_cast<uint64_t>(nsize) - static_cast<uint64_t>(osize));
	AddToSlot(slot, &SCountSlot::allocs, 1);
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
	                       static_cast<unsigned long long>(SlotTotal(&SCountSlot::bytes)),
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
	out->allocedBytes.store(SlotTotal(&SCountSlot::bytes));
	out->numLuaAllocs.store(SlotTotal(&SCountSlot::allocs) - clearedAllocs.load());
	out->luaAllocTime.store(luaAllocTime.load());
	out->numLuaStates.store(Host().liveStates());
}

void tarnel_lua_alloc_update_stats(int clear)
{
	if (clear == 0)
		return;
	clearedAllocs.store(SlotTotal(&SCountSlot::allocs));
	luaAllocTime.store(0);
}

bool tarnel_lua_alloc_skip_gc(float k)
{
	const float load =
	    static_cast<float>(SlotTotal(&SCountSlot::bytes)) / static_cast<float>(SLuaAllocLimit::MAX_ALLOC_BYTES.load());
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
