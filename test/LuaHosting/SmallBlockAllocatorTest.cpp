/*
 * Exercises an allocator that serves small requests from buckets of fixed block sizes, 16 bytes
 * apart, and larger ones from the heap. Init must succeed before the first allocation; its
 * arguments are the number of buckets and the bytes held by each. FindBucket tells where a block
 * came from, with -1 for the heap, and most tests judge the allocator by that. The others look at
 * block reuse and at the contents of blocks while several threads allocate.
 */
#include "LuaHosting/SmallBlockAllocator.h"

#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
// As the size of one bucket this gives 262144 blocks of 16 bytes, far more than the tests that use
// it hold at once.
constexpr size_t FourMiB = size_t(4) << 20;

// An address is a multiple of 16 when its low four bits are zero.
bool IsAligned16(const void* p)
{
	return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}
} // namespace

TEST(SmallBlockAllocator, RequestsUpTo512BytesLandInTheirSizeClass)
{
	sm::Allocator allocator;
	ASSERT_TRUE(allocator.Init(32, FourMiB));
	// The bucket is (bytes - 1) / 16: 16 gives 0, 17 gives 1 and 512 gives 31, the last of 32
	// buckets. A request of 513 fits none and goes to the heap.
	const struct {
		size_t bytes;
		int bucket;
	} cases[] = {{1, 0}, {16, 0}, {17, 1}, {24, 1}, {32, 1}, {33, 2}, {500, 31}, {512, 31}, {513, -1}, {4096, -1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.bytes);
		void* p = allocator.Allocate(c.bytes, 16);
		ASSERT_NE(p, nullptr);
		EXPECT_TRUE(IsAligned16(p));
		EXPECT_EQ(allocator.FindBucket(p), c.bucket);
		std::memset(p, 0x5A, c.bytes);
		allocator.Free(p);
	}
	// A request for nothing gets a fixed marker instead of a block, so Free has to accept the
	// marker, as it does null.
	EXPECT_EQ(allocator.Allocate(0, 16), sm::Allocator::ZeroSizePlaceholder);
	allocator.Free(sm::Allocator::ZeroSizePlaceholder);
	allocator.Free(nullptr);
}

TEST(SmallBlockAllocator, FreedBlockIsHandedOutAgainFirst)
{
	sm::Allocator allocator;
	ASSERT_TRUE(allocator.Init(32, FourMiB));
	void* p = allocator.Allocate(40, 16);
	allocator.Free(p);
	// Requests of 40 and 48 bytes share the 48-byte bucket, so the block just freed fits the
	// second request.
	EXPECT_EQ(allocator.Allocate(48, 16), p);
}

TEST(SmallBlockAllocator, ExhaustedBucketOverflowsToLargerBucketsThenTheHeap)
{
	sm::Allocator allocator;
	// two buckets of eight and four blocks of their sizes
	ASSERT_TRUE(allocator.Init(2, 128));
	std::vector<void*> blocks;
	std::vector<int> buckets;
	// Eight blocks of 16 bytes and four of 32 use up both buckets of 128 bytes, so the last two of
	// the 14 requests come from the heap.
	for (int i = 0; i < 14; ++i) {
		blocks.push_back(allocator.Allocate(16, 16));
		buckets.push_back(allocator.FindBucket(blocks.back()));
	}
	const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, -1, -1};
	EXPECT_EQ(buckets, expected);
	for (void* p : blocks)
		allocator.Free(p);
}

TEST(SmallBlockAllocator, BlocksCachedByAnEndedThreadGoBackToTheBuckets)
{
	sm::Allocator allocator;
	// One bucket of exactly 32 blocks, with none to spare: if the worker's cache kept even one, a
	// later request here would fall through to the heap and report -1.
	ASSERT_TRUE(allocator.Init(1, 32 * 16));
	std::thread worker = Threading::CreateNewThread([&] {
		std::vector<void*> blocks;
		for (int i = 0; i < 32; ++i)
			blocks.push_back(allocator.Allocate(16, 16));
		for (void* p : blocks)
			allocator.Free(p);
	});
	// The join also waits for the worker's thread-local data to be destroyed, so whatever it
	// cached must be back by now.
	worker.join();
	std::vector<void*> blocks;
	for (int i = 0; i < 32; ++i) {
		blocks.push_back(allocator.Allocate(16, 16));
		EXPECT_EQ(allocator.FindBucket(blocks.back()), 0) << i;
	}
	for (void* p : blocks)
		allocator.Free(p);
}

TEST(SmallBlockAllocator, CachesOfADestroyedAllocatorAreNotReused)
{
	auto first = std::make_unique<sm::Allocator>();
	ASSERT_TRUE(first->Init(32, FourMiB));
	// Freed blocks may stay in this thread's cache, which outlives the allocator. If the second
	// allocator were served from there, FindBucket would not know the block.
	for (int i = 0; i < 8; ++i)
		first->Free(first->Allocate(64, 16));
	first.reset();
	sm::Allocator second;
	ASSERT_TRUE(second.Init(32, FourMiB));
	for (int i = 0; i < 8; ++i) {
		void* p = second.Allocate(64, 16);
		EXPECT_GE(second.FindBucket(p), 0);
		second.Free(p);
	}
}

// Threads allocate, fill, hand half of their blocks to each other and free what they get;
// a block shared by two live owners would show a foreign pattern.
TEST(SmallBlockAllocator, ThreadsNeverShareALiveBlock)
{
	sm::Allocator allocator;
	ASSERT_TRUE(allocator.Init(32, FourMiB));
	constexpr int NumThreads = 4;
	constexpr int Rounds = 20000;
	struct SBlock {
		uint8_t* data;
		size_t size;
		uint8_t tag;
	};
	std::mutex handoffMutex;
	std::vector<SBlock> handoff;
	std::latch start(NumThreads);
	// One slot per thread, written by that thread alone and read after the joins, so it needs no
	// lock.
	std::vector<int> faults(NumThreads, 0);
	const auto check = [](const SBlock& b) {
		for (size_t i = 0; i < b.size; ++i) {
			if (b.data[i] != b.tag)
				return false;
		}
		return true;
	};

	std::vector<std::thread> threads;
	for (int t = 0; t < NumThreads; ++t) {
		threads.push_back(Threading::CreateNewThread([&, t] {
			std::mt19937 rng(static_cast<unsigned>(t));
			std::vector<SBlock> live;
			start.arrive_and_wait();
			for (int r = 0; r < Rounds; ++r) {
				// Sizes run from 1 to 600, so the buckets and the heap path above 512 bytes are
				// both used.
				const size_t size = 1 + rng() % 600;
				// Each thread has its own 64 values: thread 0 uses 0 to 63, thread 3 uses 192 to
				// 255. More than four threads would wrap the byte and make their patterns overlap.
				const uint8_t tag = static_cast<uint8_t>(t * 64 + r % 64);
				SBlock b{static_cast<uint8_t*>(allocator.Allocate(size, 16)), size, tag};
				std::memset(b.data, tag, size);
				live.push_back(b);
				if (live.size() < 64)
					continue;
				// Held to the end of the round, because it guards the shared list through both
				// loops below.
				const std::scoped_lock lock(handoffMutex);
				for (size_t i = 0; i < live.size(); ++i) {
					if (i % 2 == 0) {
						handoff.push_back(live[i]);
						continue;
					}
					faults[t] += check(live[i]) ? 0 : 1;
					allocator.Free(live[i].data);
				}
				live.clear();
				while (handoff.size() > 32) {
					faults[t] += check(handoff.back()) ? 0 : 1;
					allocator.Free(handoff.back().data);
					handoff.pop_back();
				}
			}
			// The 20000 rounds empty the list 312 times at 64 blocks each, which leaves 32 to free
			// here.
			for (const SBlock& b : live)
				allocator.Free(b.data);
		}));
	}
	for (std::thread& thread : threads)
		thread.join();
	// The joins above make it fine to read the list without the lock.
	for (const SBlock& b : handoff)
		allocator.Free(b.data);
	for (int t = 0; t < NumThreads; ++t)
		EXPECT_EQ(faults[t], 0) << "thread " << t;
}
