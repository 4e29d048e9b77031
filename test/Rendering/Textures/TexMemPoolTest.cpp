/*
 * Checks the bitmap memory pool in both its kinds: TexMemPool, which carves blocks out of one
 * buffer and tracks the gaps in a free list, and TexNoMemPool, which is installed for size 0 and
 * makes plain allocations. A test installs a pool with ScopedTexPool, takes handles from AllocIdx
 * and returns each through FreeIdxRaw with the size it asked for. The Raw calls are made with
 * poolMutex held, while AllocIdx, Defrag and Resize are called without it. Blocks go back before
 * the scope ends, since a pool with live blocks refuses to be killed.
 */
#include "Rendering/Textures/TexMemPool.h"

#include "System/Log/LogCapture.h"
#include "TexturesTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {
using Entries = std::vector<std::pair<std::size_t, std::size_t>>;

// The cast is to a reference, so it throws std::bad_cast if the plain kind is installed. Call it
// only under a scope with a non-zero size.
TexMemPool& BlockPool()
{
	return dynamic_cast<TexMemPool&>(*ITexMemPool::texMemPool);
}

/// Hands out the sizes in order and then returns the blocks at the given positions,
/// leaving the free list the test describes.
std::vector<std::uint64_t> Carve(ITexMemPool& pool, const std::vector<std::size_t>& sizes,
                                 const std::vector<std::size_t>& release)
{
	// Handles keep the order of the sizes, so handles[i] always goes back with sizes[i]. All
	// allocations are finished before the mutex is taken for the releases.
	std::vector<std::uint64_t> handles;
	for (std::size_t size : sizes)
		handles.push_back(pool.AllocIdx(size));
	std::scoped_lock lock(pool.poolMutex);
	for (std::size_t i : release)
		pool.FreeIdxRaw(handles[i], sizes[i]);
	return handles;
}
} // namespace

TEST(TexMemPool, RoundsToEightAndThrowsWhenFull)
{
	// 100 is rounded up to 104, and the blocks of 8 and 96 bytes fill that exactly, so even a
	// single byte finds no room.
	ScopedTexPool scope(100);
	ITexMemPool& pool = *ITexMemPool::texMemPool;
	EXPECT_EQ(pool.Size(), 104u);
	const std::uint64_t a = pool.AllocIdx(8);
	const std::uint64_t b = pool.AllocIdx(96);
	EXPECT_NE(a, b);

	CLogCapture log;
	// The request for 1 byte is rounded before the search, which is why the message speaks of 8.
	EXPECT_THROW(pool.AllocIdx(1), std::bad_alloc);
	EXPECT_TRUE(
	    LoggedText(log, "[TexMemPool::AllocRaw] failed to allocate bitmap of size 8u from pool of total size 104u"));
	// The failed request must not be counted as a live block.
	EXPECT_EQ(pool.LiveBlocks(), 2u);
	EXPECT_TRUE(pool.poolMutex.try_lock()) << "the throw left the mutex locked";
	pool.poolMutex.unlock();

	std::scoped_lock lock(pool.poolMutex);
	pool.FreeIdxRaw(a, 8);
	pool.FreeIdxRaw(b, 96);
}

TEST(TexMemPool, BestFitTakesSmallestSurplusAndLastOfEquals)
{
	struct Case {
		std::size_t poolSize;
		std::vector<std::size_t> sizes;
		std::vector<std::size_t> release;
		std::uint64_t expected;
		Entries remaining;
		const char* why;
	};
	// The sizes add up to the whole pool, so the free list holds just the released blocks and no
	// tail. In the first row the blocks start at 0, 32, 64 and 80; releasing the first and third
	// leaves 32 bytes at 0 and 16 at 64, and a request for 16 takes the latter.
	const Case cases[] = {
	    {96, {32, 32, 16, 16}, {0, 2}, 64, {{0, 32}}, "free (0, 32) and (64, 16): the exact fit wins"},
	    {112, {16, 80, 16}, {0, 2}, 96, {{0, 16}}, "free (0, 16) and (96, 16): the later of two exact fits"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedTexPool scope(c.poolSize);
		ITexMemPool& pool = *ITexMemPool::texMemPool;
		std::vector<std::uint64_t> handles = Carve(pool, c.sizes, c.release);
		const std::uint64_t got = pool.AllocIdx(16);
		EXPECT_EQ(got, c.expected);
		EXPECT_EQ(BlockPool().GetFreeList(), c.remaining);

		std::scoped_lock lock(pool.poolMutex);
		pool.FreeIdxRaw(got, 16);
		for (std::size_t i = 0; i < c.sizes.size(); ++i) {
			// Blocks that Carve already returned are skipped, as freeing them again would be a
			// double free.
			if (std::find(c.release.begin(), c.release.end(), i) == c.release.end())
				pool.FreeIdxRaw(handles[i], c.sizes[i]);
		}
	}
}

TEST(TexMemPool, DefragMergesTouchingEntries)
{
	// a large pool so that releases do not defragment by themselves
	ScopedTexPool scope(std::size_t(1) << 20);
	TexMemPool& pool = BlockPool();
	const std::uint64_t a = pool.AllocIdx(64);
	const std::uint64_t b = pool.AllocIdx(64);
	const std::uint64_t c = pool.AllocIdx(64);
	{
		std::scoped_lock lock(pool.poolMutex);
		pool.FreeIdxRaw(b, 64);
		// Blocks a and c on either side are still in use, so there is nothing to merge and the
		// call reports false.
		EXPECT_FALSE(pool.DefragRaw()) << "nothing touches the middle block yet";
		pool.FreeIdxRaw(a, 64);
	}
	EXPECT_TRUE(pool.Defrag());
	// Blocks a and b join into 128 bytes at 0. Block c occupies 128 to 191, so the untouched tail
	// starts at 192 and stays separate.
	EXPECT_EQ(pool.GetFreeList(), (Entries{{0, 128}, {192, (std::size_t(1) << 20) - 192}}));
	// freedSize covers the tail that was never handed out as well as the released blocks; only the
	// 64 bytes of c are missing.
	EXPECT_EQ(pool.freedSize, (std::size_t(1) << 20) - 64);

	std::scoped_lock lock(pool.poolMutex);
	pool.FreeIdxRaw(c, 64);
}

TEST(TexMemPool, SixtyFourthFreeEntryDefragmentsAtOnce)
{
	ScopedTexPool scope(std::size_t(1) << 20);
	TexMemPool& pool = BlockPool();
	std::vector<std::uint64_t> handles;
	for (int i = 0; i < 128; ++i)
		handles.push_back(pool.AllocIdx(8));
	std::scoped_lock lock(pool.poolMutex);
	// every other block: no two released blocks touch, so the list only grows
	for (int i = 0; i < 126; i += 2)
		pool.FreeIdxRaw(handles[std::size_t(i)], 8);
	EXPECT_EQ(pool.GetFreeList().size(), 64u) << "63 releases and the tail";
	// Block 1 lies between the free blocks 0 and 2. It would be entry 65, and joining the three
	// into 24 bytes at 0 brings the list below the limit.
	pool.FreeIdxRaw(handles[1], 8);
	EXPECT_LT(pool.GetFreeList().size(), 64u) << "the 65th entry merged blocks 0 to 2";
	for (int i = 3; i < 128; i += 2)
		pool.FreeIdxRaw(handles[std::size_t(i)], 8);
	// The first loop stopped at block 124, so this one is still in use and would split the final
	// entry.
	pool.FreeIdxRaw(handles[126], 8);
	// The last releases may leave the list short enough that no automatic merge happens, so the
	// merge is asked for.
	pool.DefragRaw();
	EXPECT_EQ(pool.GetFreeList(), (Entries{{0, std::size_t(1) << 20}}));
}

TEST(TexMemPool, ReleasedMemoryIsZeroAndResizeGrowsZeroed)
{
	ScopedTexPool scope(std::size_t(1) << 20);
	TexMemPool& pool = BlockPool();
	const std::uint64_t h = pool.AllocIdx(16);
	// Filled with a non-zero value first, so the zeros found later must come from the release. The
	// block is the first of a new pool and therefore sits at offset 0.
	std::fill_n(pool.GetRawMem(h), 16, std::uint8_t(0xAB));
	{
		std::scoped_lock lock(pool.poolMutex);
		pool.FreeIdxRaw(h, 16);
	}
	EXPECT_TRUE(std::all_of(pool.GetRawMem(0), pool.GetRawMem(0) + 16, [](std::uint8_t v) { return v == 0; }));

	CLogCapture log;
	pool.Resize(1000);
	EXPECT_EQ(pool.Size(), std::size_t(1) << 20) << "the pool never shrinks";
	EXPECT_TRUE(log.Texts().empty());

	pool.Resize(std::size_t(2) << 20);
	EXPECT_EQ(pool.Size(), std::size_t(2) << 20);
	// The added half stays an entry of its own at 1048576, even though it touches the old memory.
	const Entries& free = pool.GetFreeList();
	EXPECT_NE(std::find(free.begin(), free.end(), std::make_pair(std::size_t(1048576), std::size_t(1048576))),
	          free.end());
	const std::uint64_t tail = pool.AllocIdx(1048576);
	EXPECT_EQ(tail, 1048576u) << "of two exact fits the appended tail comes last";
	const std::uint8_t* mem = pool.GetRawMem(tail);
	EXPECT_TRUE(std::all_of(mem, mem + 1048576, [](std::uint8_t v) { return v == 0; }));
	std::scoped_lock lock(pool.poolMutex);
	pool.FreeIdxRaw(tail, 1048576);
}

TEST(TexMemPool, ZeroByteRequestsHoldNothing)
{
	// Size 64 installs the block pool and size 0 the plain one; both must treat empty requests
	// alike.
	for (std::size_t size : {std::size_t(64), std::size_t(0)}) {
		SCOPED_TRACE(size == 0 ? "plain allocations" : "block pool");
		ScopedTexPool scope(size);
		ITexMemPool& pool = *ITexMemPool::texMemPool;
		EXPECT_EQ(pool.AllocIdx(0), ITexMemPool::NoHandle);
		EXPECT_EQ(pool.allocCount, 0u);
		EXPECT_EQ(pool.GetRawMem(ITexMemPool::NoHandle), nullptr);
		std::scoped_lock lock(pool.poolMutex);
		// Freeing null must change no counter, even with a non-zero size.
		pool.FreeRaw(nullptr, 16);
		EXPECT_EQ(pool.freeCount, 0u);
	}
}

TEST(TexMemPool, PlainAllocationsWithoutPool)
{
	ScopedTexPool scope(0);
	ITexMemPool& pool = *ITexMemPool::texMemPool;
	EXPECT_EQ(pool.Size(), 0u);
	EXPECT_NE(dynamic_cast<TexNoMemPool*>(&pool), nullptr);
	const std::uint64_t h = pool.AllocIdx(13);
	// The plain kind counts the 13 bytes as requested, where the block pool would round them up to
	// 16.
	EXPECT_EQ(pool.allocSize, 13u);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.GetRawMem(h)) % 8, 0u);
	EXPECT_TRUE(pool.Defrag());
	std::scoped_lock lock(pool.poolMutex);
	pool.FreeIdxRaw(h, 13);
	EXPECT_EQ(pool.allocSize, 0u);
}

TEST(TexMemPool, ReplacingOrKillingRefusedWhileBlocksLive)
{
	ScopedTexPool scope(1024);
	// The raw pointer is kept to show afterwards that the very same pool object is still
	// installed.
	ITexMemPool* pool = ITexMemPool::texMemPool.get();
	const std::uint64_t h = pool->AllocIdx(32);
	CLogCapture log;
	// With one block live, all three calls must do nothing but log, because its handle refers to
	// memory of the current pool.
	ITexMemPool::Init(0);
	ITexMemPool::Kill();
	pool->Resize(4096);
	EXPECT_EQ(ITexMemPool::texMemPool.get(), pool);
	EXPECT_EQ(pool->Size(), 1024u);
	EXPECT_TRUE(LoggedText(log, "[TexMemPool::Init] refused"));
	EXPECT_TRUE(LoggedText(log, "[TexMemPool::Kill] refused"));
	EXPECT_TRUE(LoggedText(log, "[TexMemPool::Resize] refused"));
	std::scoped_lock lock(pool->poolMutex);
	pool->FreeIdxRaw(h, 32);
}

TEST(TexMemPool, InitSwitchesBetweenKinds)
{
	// No blocks are live here, so each Init may act: 0 to 256 changes the kind, 256 to 512 grows
	// the pool, and 0 returns to plain allocations. The pool is fetched anew each time because a
	// change of kind replaces the object.
	ScopedTexPool scope(0);
	ITexMemPool::Init(256);
	EXPECT_NE(dynamic_cast<TexMemPool*>(ITexMemPool::texMemPool.get()), nullptr);
	EXPECT_EQ(ITexMemPool::texMemPool->Size(), 256u);
	ITexMemPool::Init(512);
	EXPECT_EQ(ITexMemPool::texMemPool->Size(), 512u) << "a block pool is grown, not replaced";
	ITexMemPool::Init(0);
	EXPECT_NE(dynamic_cast<TexNoMemPool*>(ITexMemPool::texMemPool.get()), nullptr);
}
