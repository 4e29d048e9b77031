/*
 * Checks the Lua memory pools: which requests are served from buckets and which externally, how
 * pools are handed out and taken back, and what the statistics count. Tests acquire a pool,
 * allocate from it, free each block with the size last requested for it, and release the pool.
 * Pools and their count outlive a single test, so a missed release would show up in later ones.
 * The last test runs without the pooled fixture and switches pooling off itself.
 */
#include "LuaHosting/LuaMemPool.h"

#include "LuaSynced/LuaHandle.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARNEL_TEST_ASAN 1
#endif

namespace {
using LuaMemPoolTest = CPooledLuaTest;

// Counts up from 1 and wraps as uint8_t does, so the byte at index 255 is 0 and the pattern
// repeats every 256 bytes. A copy that is shifted or cut short then fails the memcmp.
std::vector<uint8_t> Pattern(size_t size)
{
	std::vector<uint8_t> bytes(size);
	std::iota(bytes.begin(), bytes.end(), uint8_t{1});
	return bytes;
}
} // namespace

TEST_F(LuaMemPoolTest, ReallocKeepsBucketBlocksThatStillFit)
{
	LuaMemPool* pool = LuaMemPool::AcquirePtr(false, false);
	ASSERT_TRUE(pool->IsPooled());
	const std::vector<uint8_t> bytes = Pattern(600);

	void* block = pool->Alloc(24);
	EXPECT_EQ(pool->Realloc(block, 30, 24), block) << "24 bytes live in a 32-byte block";

	// Fills all 32 bytes although only 30 were requested, so that the comparison after the move
	// can tell a copy of the capacity from a copy of the old size.
	std::memcpy(block, bytes.data(), 32);
	void* moved = pool->Realloc(block, 40, 30);
	EXPECT_NE(moved, block);
	EXPECT_EQ(std::memcmp(moved, bytes.data(), 32), 0) << "the whole 32-byte capacity moves";
	pool->Free(moved, 40);

	void* large = pool->Alloc(600);
	std::memcpy(large, bytes.data(), 600);
	const uint64_t hitsBefore = pool->GetStats().numAllocsIntHit;
	// 600 bytes are too large for a bucket and 100 are not, so shrinking has to move the data.
	// Only the first 100 bytes still have room and can be compared.
	void* small = pool->Realloc(large, 100, 600);
	EXPECT_EQ(pool->GetStats().numAllocsIntHit, hitsBefore + 1) << "the block moved into a bucket";
	EXPECT_EQ(std::memcmp(small, bytes.data(), 100), 0);
	pool->Free(small, 100);

	// A new size of 0 is Lua's way to free a block through its allocator: the 64 bytes go back and
	// the result must be null.
	EXPECT_EQ(pool->Realloc(pool->Alloc(64), 0, 64), nullptr);
	LuaMemPool::ReleasePtr(pool, nullptr);
}

TEST_F(LuaMemPoolTest, ReleasedPrivatePoolIsTheNextOneHandedOut)
{
	LuaMemPool* first = LuaMemPool::AcquirePtr(false, false);
	LuaMemPool* second = LuaMemPool::AcquirePtr(false, false);
	EXPECT_NE(first->GetIndex(), second->GetIndex());
	// The second pool stays in use, so the next private request can only match by reusing this
	// one.
	LuaMemPool::ReleasePtr(first, nullptr);
	LuaMemPool* third = LuaMemPool::AcquirePtr(false, false);
	EXPECT_EQ(third, first);
	EXPECT_EQ(third->GetIndex(), first->GetIndex());
	LuaMemPool::ReleasePtr(second, nullptr);
	LuaMemPool::ReleasePtr(third, nullptr);
}

TEST_F(LuaMemPoolTest, SharedPoolCountsItsUsersAndHandlesAreCounted)
{
	// ReleasePtr only asks whether a handle owned the pool; it never reads the handle.
	int token = 0;
	const auto* handle = reinterpret_cast<const CLuaHandle*>(&token);
	// The count covers the whole process, so the test compares against this starting value and not
	// against zero.
	const uint64_t before = LuaMemPool::GetPoolCount();
	LuaMemPool* shared = LuaMemPool::AcquirePtr(true, true);
	LuaMemPool* again = LuaMemPool::AcquirePtr(true, true);
	LuaMemPool* parserPool = LuaMemPool::AcquirePtr(false, false);
	EXPECT_EQ(shared, again);
	EXPECT_EQ(shared->GetIndex(), LuaMemPool::SharedPoolIndex);
	EXPECT_EQ(shared->GetShareCount(), 2u);
	EXPECT_EQ(LuaMemPool::GetPoolCount(), before + 2) << "parser pools are not counted";
	// A null handle leaves the count alone. The two releases with a handle undo the two shared
	// acquisitions, which were counted separately although both returned the same pool.
	LuaMemPool::ReleasePtr(parserPool, nullptr);
	LuaMemPool::ReleasePtr(again, handle);
	LuaMemPool::ReleasePtr(shared, handle);
	EXPECT_EQ(shared->GetShareCount(), 0u);
	EXPECT_EQ(LuaMemPool::GetPoolCount(), before);
}

TEST_F(LuaMemPoolTest, StatisticsLineCountsAndResets)
{
	LuaMemPool* pool = LuaMemPool::AcquirePtr(false, false);
	// Logging resets the counters, so this call clears what an earlier user of the pool left
	// behind. It runs before the capture starts and is therefore not among the expected lines.
	pool->LogStats("drain", "synced");
	void* a = pool->Alloc(24);
	void* b = pool->Alloc(600);
	CLogCapture capture;
	pool->LogStats("tester", "unsynced");
	pool->LogStats("tester", "synced");
	pool->Free(a, 24);
	pool->Free(b, 600);

	const std::string index = std::to_string(pool->GetIndex());
	// The 24 bytes count as one bucket allocation and the 600 as one external, so int_p is 1 of 2,
	// or 50.0. Nothing is allocated between the two lines, so the second is all zeros, with a
	// share of 0.0 for no allocations.
	const std::vector<std::string> expected = {
	    "[LuaMemPool::LogStats][handle=tester (unsynced)] index=" + index +
	        " numAllocs{int+, int-, ext, int_p}={1, 0, 1, 50.0} allocedSize{int+, int-, ext}={24, 0, 600}, "
	        "avgAllocTime{int+, int-, ext}={0.0000, 0.0000, 0.0000}, cumAllocTime={int+, int-, ext}={0, 0, 0}",
	    "[LuaMemPool::LogStats][handle=tester (synced)] index=" + index +
	        " numAllocs{int+, int-, ext, int_p}={0, 0, 0, 0.0} allocedSize{int+, int-, ext}={0, 0, 0}, "
	        "avgAllocTime{int+, int-, ext}={0.0000, 0.0000, 0.0000}, cumAllocTime={int+, int-, ext}={0, 0, 0}"};
	EXPECT_EQ(capture.Texts(), expected);
	LuaMemPool::ReleasePtr(pool, nullptr);
}

TEST(LuaMemPoolUnpooled, EveryRequestIsExternalAndMovedBlocksAreWiped)
{
	// There is no fixture to set up or tear down the pools here, hence this restart and the
	// KillStatic at the end.
	RestartLuaMemPools(false);
	LuaMemPool* pool = LuaMemPool::AcquirePtr(false, false);
	ASSERT_FALSE(pool->IsPooled());
	auto* block = static_cast<uint8_t*>(pool->Alloc(64));
	std::memset(block, 0xAB, 64);
	auto* moved = static_cast<uint8_t*>(pool->Realloc(block, 128, 64));
	EXPECT_EQ(moved[63], 0xAB);
	const LuaMemPool::SStats stats = pool->GetStats();
	EXPECT_EQ(stats.numAllocsExt, 1u) << "a realloc adds its size, not a count";
	// 64 bytes from the first request and 64 of growth make 128; adding the new size in full would
	// give 192.
	EXPECT_EQ(stats.allocedSizeExt, 128u);
	EXPECT_EQ(stats.numAllocsIntHit + stats.numAllocsIntMiss, 0u);
#ifdef TARNEL_TEST_ASAN
	// the freed block waits in the sanitizer's quarantine, which keeps its own data in the
	// first bytes only, so the rest can be read
	ASAN_UNPOISON_MEMORY_REGION(block, 64);
	// Bytes 16 to 63 held 0xAB, so 48 zeros show that the move cleared the old block before
	// freeing it.
	EXPECT_EQ(std::count(block + 16, block + 64, 0), 48);
	// Puts the poison back so that the sanitizer again reports a stray access to the freed block.
	ASAN_POISON_MEMORY_REGION(block, 64);
#endif
	pool->Free(moved, 128);
	LuaMemPool::ReleasePtr(pool, nullptr);
	LuaMemPool::KillStatic();
}
