/*
 * Checks the engine's allocator for Lua states: its byte and call counters, its limit, its pending
 * error reports and its answers on skipping collections. The fixture makes a state over a
 * luaContextData, which carries the owner, the pool and that state's own counters, while the
 * allocator also keeps process-wide totals. Totals, limit and reports outlive a single test, so
 * tests compare totals with a start value, put the limit back and drain old reports. The thread
 * test makes sixteen states on short-lived threads and closes half of them on others.
 */
#include "LuaTestUtil.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaMemPool.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/src/LuaState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
uint64_t AllocedBytes()
{
	SLuaAllocState s;
	tarnel_lua_alloc_get_stats(&s);
	return s.allocedBytes.load();
}

/// A pool that has no memory to give once armed.
class CFailingPool : public LuaMemPool {
public:
	CFailingPool() : LuaMemPool(0) {}
	void* Realloc(void* block, size_t newSize, size_t oldSize) override
	{
		if (armed)
			return nullptr;
		return LuaMemPool::Realloc(block, newSize, oldSize);
	}
	bool armed = false;
};

/// A handle that only lends its name to the reports; it needs the settings
/// and the shared pool that every handle reads when it is made.
class CNamedHandle {
public:
	CNamedHandle() : settings(settingsDir.Path("settings.cfg")), pools(), handle("testhandle") {}
	CLuaHandle* Get() { return &handle; }

private:
	struct SSettings {
		explicit SSettings(const std::string& file) { ConfigHandler::InstantiateWithLocations({file}, false); }
		~SSettings() { ConfigHandler::Deallocate(); }
	};
	struct SPools {
		SPools() { LuaMemPool::InitStatic(true); }
		~SPools() { LuaMemPool::KillStatic(); }
	};
	class CHandle : public CLuaHandle {
	public:
		explicit CHandle(const std::string& name) : CLuaHandle(name, 0, false, true) {}
		~CHandle() override { KillLua(false); }
	};
	// Order matters: members are built top to bottom and destroyed in reverse, so the settings and
	// pools exist before the handle reads them and outlive it.
	CTempDir settingsDir;
	SSettings settings;
	SPools pools;
	CHandle handle;
};

/// One engine-allocated state with its context; restores the process-wide limit afterwards.
class LuaAllocator : public ::testing::Test {
protected:
	void SetUp() override
	{
		savedLimit = SLuaAllocLimit::MAX_ALLOC_BYTES.load();
		// A report left by an earlier test would otherwise be read as this one's.
		SLuaAllocError drain;
		(void)tarnel_lua_alloc_get_error(&drain);
		context.owner = handle.Get();
		context.memPool = &pool;
		context.synced = true;
		// Taken after the fixture's handle was built and before the state is, so the difference
		// later is the state's memory alone.
		startBytes = AllocedBytes();
		L = lua_newstate(tarnel_lua_alloc, &context);
		ASSERT_NE(L, nullptr);
	}

	void TearDown() override
	{
		// L is null when the test closed the state itself. The counters can be back at their start
		// only after the close.
		if (L != nullptr)
			lua_close(L);
		SLuaAllocLimit::MAX_ALLOC_BYTES = savedLimit;
		EXPECT_EQ(context.allocBytes.load(), 0u);
		EXPECT_EQ(AllocedBytes(), startBytes);
	}

	CNamedHandle handle;
	CFailingPool pool;
	luaContextData context;
	lua_State* L = nullptr;
	uint64_t savedLimit = 0;
	uint64_t startBytes = 0;
};
} // namespace

TEST_F(LuaAllocator, CountsEveryByteTheStateHolds)
{
	EXPECT_EQ(context.allocBytes.load(), G(L)->totalbytes + UncountedBytes(L));
	EXPECT_EQ(AllocedBytes(), startBytes + G(L)->totalbytes + UncountedBytes(L));
	EXPECT_GT(context.allocCount.load(), 0u);
}

TEST_F(LuaAllocator, RefusesGrowthBeyondTheLimitAndReportsIt)
{
	// Leaves room for 1 MiB more, which sixteen strings of 64 KiB fill even without their headers,
	// so 100 tries are ample.
	SLuaAllocLimit::MAX_ALLOC_BYTES = AllocedBytes() + 1048576;
	const std::string chunk(64 * 1024, 'x');
	int status = 0;
	for (int i = 0; i < 100 && status == 0; i++) {
		status = RunProtected(L, [&] {
			// The number makes each text different; an equal string would be found in Lua's string
			// table and need no new block. The strings stay on the stack, so no collection frees
			// them.
			lua_pushlstring(L, (chunk + std::to_string(i)).data(), chunk.size() + std::to_string(i).size());
		});
	}
	EXPECT_EQ(status, LUA_ERRMEM);
	EXPECT_EQ(TopText(L), "not enough memory");
	// the refused bytes are not counted: the counters equal what the state still holds
	EXPECT_EQ(context.allocBytes.load(), G(L)->totalbytes + UncountedBytes(L));
	EXPECT_EQ(AllocedBytes(), startBytes + G(L)->totalbytes + UncountedBytes(L));

	SLuaAllocError report;
	ASSERT_TRUE(tarnel_lua_alloc_get_error(&report));
	const std::string text = report.allocErrorBuf;
	const std::string expectedStart =
	    "[tarnel_lua_alloc_log_error][handle=testhandle][OOM] synced=1 {alloced,maximum}={";
	EXPECT_EQ(text.rfind(expectedStart, 0), 0u) << text;
	EXPECT_NE(text.find("," + std::to_string(SLuaAllocLimit::MAX_ALLOC_BYTES.load()) + "}bytes\n"), std::string::npos);
	// Reading a report also removes it, so a second read finds none.
	EXPECT_FALSE(tarnel_lua_alloc_get_error(&report));
}

TEST_F(LuaAllocator, FreeingIsNeverRefused)
{
	lua_pushstring(L, "some text to free later");
	SLuaAllocLimit::MAX_ALLOC_BYTES = 0; // every growing request is refused from now on
	lua_close(L);
	// Keeps TearDown from closing the state again; it still checks that the counters are back at
	// their start.
	L = nullptr;
	SLuaAllocError report;
	EXPECT_FALSE(tarnel_lua_alloc_get_error(&report));
}

TEST_F(LuaAllocator, PoolFailureLeavesTheCountersUnchanged)
{
	const uint64_t stateBytes = context.allocBytes.load();
	const uint64_t allocs = context.allocCount.load();
	// Armed for the one push alone. The refused block must be charged neither to the context nor
	// to the process-wide total.
	pool.armed = true;
	const int status = RunProtected(L, [&] { lua_pushstring(L, "a string that needs a new block"); });
	pool.armed = false;
	EXPECT_EQ(status, LUA_ERRMEM);
	EXPECT_EQ(context.allocBytes.load(), stateBytes);
	EXPECT_EQ(context.allocCount.load(), allocs);
	EXPECT_EQ(AllocedBytes(), startBytes + stateBytes);
}

TEST_F(LuaAllocator, ResetClearsTheAllocationCountOnly)
{
	const uint64_t bytes = AllocedBytes();
	tarnel_lua_alloc_update_stats(0);
	SLuaAllocState s;
	tarnel_lua_alloc_get_stats(&s);
	EXPECT_GT(s.numLuaAllocs.load(), 0u);
	EXPECT_EQ(s.numLuaStates.load(), LuaMemPool::GetPoolCount());
	// A nonzero argument clears count and time but not the bytes: those blocks are still held, and
	// freeing them later lowers the total.
	tarnel_lua_alloc_update_stats(1);
	tarnel_lua_alloc_get_stats(&s);
	EXPECT_EQ(s.numLuaAllocs.load(), 0u);
	EXPECT_EQ(s.luaAllocTime.load(), 0u);
	EXPECT_EQ(s.allocedBytes.load(), bytes);
}

TEST_F(LuaAllocator, SkipTestFollowsLoadTimesFactor)
{
	// Load is the bytes held over the limit, here 1. Times factor 1.0 it must never skip, and
	// times 0.0 it must skip on each of the 50 calls.
	SLuaAllocLimit::MAX_ALLOC_BYTES = AllocedBytes(); // load 1
	for (int i = 0; i < 50; i++)
		EXPECT_FALSE(tarnel_lua_alloc_skip_gc(1.0f));
	int skipped = 0;
	for (int i = 0; i < 50; i++)
		skipped += tarnel_lua_alloc_skip_gc(0.0f) ? 1 : 0;
	EXPECT_EQ(skipped, 50);
}

TEST_F(LuaAllocator, HandleNameComesFromTheContext)
{
	EXPECT_STREQ(tarnel_lua_get_handle_name(L), "testhandle");
	// A context without an owner gives the text "<null>", while a state made with no context, like
	// plain below, gives an empty name.
	context.owner = nullptr;
	EXPECT_STREQ(tarnel_lua_get_handle_name(L), "<null>");
	context.owner = handle.Get();
	CTestLuaState plain; // created without context data
	EXPECT_STREQ(tarnel_lua_get_handle_name(plain), "");
}

TEST(LuaAllocatorReport, NothingPendingLeavesTheOutputUntouched)
{
	SLuaAllocError drain;
	(void)tarnel_lua_alloc_get_error(&drain);
	SLuaAllocError out;
	// A marker that stays in place only if the call writes nothing when no report waits.
	out.allocErrorBuf[0] = 'q';
	EXPECT_FALSE(tarnel_lua_alloc_get_error(&out));
	EXPECT_EQ(out.allocErrorBuf[0], 'q');
}

TEST(LuaAllocatorReport, FullBufferDropsFurtherReports)
{
	luaContextData context;
	SLuaAllocError drain;
	(void)tarnel_lua_alloc_get_error(&drain);
	for (int i = 0; i < 400; i++) // each line is about 90 bytes
		tarnel_lua_alloc_log_error(&context);
	SLuaAllocError out;
	ASSERT_TRUE(tarnel_lua_alloc_get_error(&out));
	const std::string text(out.allocErrorBuf, strnlen(out.allocErrorBuf, sizeof(out.allocErrorBuf)));
	// 400 lines of about 90 bytes are some 36000 bytes, more than the buffer holds. The text then
	// fills it up to the last byte, which is left for the terminating zero.
	EXPECT_EQ(text.size(), sizeof(out.allocErrorBuf) - 1);
	EXPECT_EQ(text.rfind("[tarnel_lua_alloc_log_error][handle=<null>][OOM] synced=0", 0), 0u);
}

TEST(LuaAllocatorState, RefusedFirstBlockGivesNoState)
{
	const uint64_t saved = SLuaAllocLimit::MAX_ALLOC_BYTES.load();
	SLuaAllocLimit::MAX_ALLOC_BYTES = 0;
	LuaMemPool pool(0);
	luaContextData context;
	context.memPool = &pool;
	EXPECT_EQ(lua_newstate(tarnel_lua_alloc, &context), nullptr);
	SLuaAllocLimit::MAX_ALLOC_BYTES = saved;
	SLuaAllocError drain;
	EXPECT_TRUE(tarnel_lua_alloc_get_error(&drain));
	EXPECT_EQ(context.allocBytes.load(), 0u);
}

TEST_F(LuaAllocator, RequestLargerThanTheLimitIsRefusedWithoutWrapping)
{
	const uint64_t before = context.allocBytes.load();
	// Adding this size to the bytes held would wrap around: with 1000 held, the 64-bit sum is 899,
	// which looks far below the limit.
	EXPECT_EQ(tarnel_lua_alloc(&context, nullptr, 0, SIZE_MAX - 100), nullptr);
	EXPECT_EQ(context.allocBytes.load(), before);
	SLuaAllocError report;
	EXPECT_TRUE(tarnel_lua_alloc_get_error(&report));
}

TEST(LuaAllocatorRNG, StartsFromTheReferenceSeed)
{
	// A default-built generator must start from this fixed state, so its sequence is the same in
	// each run.
	const CGlobalUnsyncedRNG fresh;
	EXPECT_EQ(fresh.pcg.state, 0xEA1B84321029EE21ull);
	EXPECT_EQ(fresh.pcg.inc, 0xB47C73972972B7B7ull);
}

// States made, used and freed on threads that come and go, some closed by another thread
// than the one that made them: the process-wide totals stay exact.
TEST(LuaAllocatorThreads, TotalsStayExactOverThreadsThatComeAndGo)
{
	struct SState {
		LuaMemPool pool{0};
		luaContextData context;
		lua_State* L = nullptr;
	};
	constexpr int NumThreads = 8;
	// Pooling off: blocks come from the ordinary heap, whose hand-over between threads the
	// thread checker sees (the pools' large blocks come from an allocator it does not).
	LuaMemPool::InitStatic(false);
	const uint64_t startBytes = AllocedBytes();
	SLuaAllocState before;
	tarnel_lua_alloc_get_stats(&before);
	const auto work = [](SState& s, int seed) {
		s.L = lua_newstate(tarnel_lua_alloc, &s.context);
		// Just returns here; the null L is caught by ASSERT_NE on the main thread after the joins.
		if (s.L == nullptr)
			return;
		for (int i = 0; i < 300; i++) {
			lua_createtable(s.L, 3, 0);
			lua_pushstring(s.L, std::to_string(seed * 1000 + i).c_str());
			lua_rawseti(s.L, -2, 1);
			if (i % 3 != 0)
				lua_pop(s.L, 1); // garbage for the collection below
		}
		lua_gc(s.L, LUA_GCCOLLECT, 0);
	};
	std::vector<std::unique_ptr<SState>> states;
	// the second wave takes the slots the first wave's threads left
	for (int wave = 0; wave < 2; wave++) {
		std::vector<std::thread> threads;
		for (int t = 0; t < NumThreads; t++) {
			// Held by pointer, so a state keeps its address while the vector grows and earlier
			// threads still use theirs.
			states.push_back(std::make_unique<SState>());
			SState* s = states.back().get();
			s->context.memPool = &s->pool;
			threads.emplace_back(work, std::ref(*s), wave * NumThreads + t);
		}
		// The joins come before the counters are read, so no thread is still changing them during
		// the comparison.
		for (std::thread& th : threads)
			th.join();
	}
	uint64_t held = 0;
	uint64_t allocs = 0;
	for (const auto& s : states) {
		ASSERT_NE(s->L, nullptr);
		EXPECT_EQ(s->context.allocBytes.load(), G(s->L)->totalbytes + UncountedBytes(s->L));
		held += s->context.allocBytes.load();
		allocs += s->context.allocCount.load();
	}
	SLuaAllocState after;
	tarnel_lua_alloc_get_stats(&after);
	EXPECT_EQ(after.allocedBytes.load(), startBytes + held);
	EXPECT_EQ(after.numLuaAllocs.load() - before.numLuaAllocs.load(), allocs);

	// half closed on threads of their own, the rest here
	std::vector<std::thread> closers;
	// The eight states at even indexes close on new threads. The lambda copies the pointer, as the
	// loop goes on while the thread runs.
	for (size_t i = 0; i < states.size(); i += 2)
		closers.emplace_back([L = states[i]->L] { lua_close(L); });
	for (std::thread& th : closers)
		th.join();
	for (size_t i = 1; i < states.size(); i += 2)
		lua_close(states[i]->L);
	for (const auto& s : states)
		EXPECT_EQ(s->context.allocBytes.load(), 0u);
	EXPECT_EQ(AllocedBytes(), startBytes);
	// The pools inside the states are destroyed before KillStatic ends what InitStatic set up.
	states.clear();
	LuaMemPool::KillStatic();
}
