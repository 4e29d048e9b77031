/*
 * Hands out Lua memory pools and serves their blocks, either from a bucketed small-block allocator
 * or, when pooling is off or the buckets could not be set up, from malloc. AcquirePtr gives the
 * one shared pool or a private one, and ReleasePtr puts a private pool back for reuse without
 * destroying it. InitStatic must run before the shared pool is acquired; KillStatic destroys all
 * pools, so pointers handed out earlier dangle. One mutex guards the pool lists, while blocks are
 * allocated without it. Usage figures gather in shards picked by thread, which GetStats sums and
 * LogStats prints and clears.
 */
#include "Lua/LuaMemPool.h"

#include "Lua/SmallBlockAllocator.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {
constexpr size_t PoolBuckets = 32;
constexpr size_t PoolBucketBytes = size_t(4) << 20;
constexpr size_t BlockAlignment = 16;

std::mutex gMutex;
/// Every private pool made so far; the list owns them.
std::vector<std::unique_ptr<LuaMemPool>> gPools;
/// Positions in gPools of the free private pools; the last freed is reused first.
std::vector<size_t> gIndcs;
std::unique_ptr<LuaMemPool> gSharedPool;

std::atomic<size_t> gNextShard{0};
// One shard number per thread, used in all pools; -1 until the thread first counts something.
thread_local constinit int tShard = -1;

bool IsPlaceholder(const void* block)
{
	return reinterpret_cast<uintptr_t>(block) <= sm::Allocator::PlaceholderLimit;
}
} // namespace

LuaMemPool::LuaMemPool(uint64_t index) : shards(std::make_unique<SShard[]>(NumShards)), index(index)
{
	if (!enabled.load())
		return;
	auto candidate = std::make_unique<sm::Allocator>();
	// Without its bucket range the pool serves from the ordinary heap, as with pooling off.
	if (candidate->Init(PoolBuckets, PoolBucketBytes))
		allocator = std::move(candidate);
}

LuaMemPool::~LuaMemPool() = default;

void LuaMemPool::InitStatic(bool enable)
{
	const std::scoped_lock lock(gMutex);
	// Set before the shared pool is built, because the constructor reads it; pools that already
	// exist keep the mode they were made with.
	enabled = enable;
	gSharedPool = std::make_unique<LuaMemPool>(SharedPoolIndex);
}

void LuaMemPool::KillStatic()
{
	const std::scoped_lock lock(gMutex);
	gPools.clear();
	gIndcs.clear();
	gSharedPool.reset();
}

LuaMemPool* LuaMemPool::AcquirePtr(bool shared, bool count)
{
	LuaMemPool* pool = nullptr;
	{
		const std::scoped_lock lock(gMutex);
		if (shared) {
			TARNEL_ASSERT_MSG(gSharedPool != nullptr, "the shared Lua pool exists only after InitStatic");
			pool = gSharedPool.get();
			pool->shareCount += 1;
		} else if (!gIndcs.empty()) {
			pool = gPools[gIndcs.back()].get();
			gIndcs.pop_back();
		} else {
			// The size is read before the push, so a pool's index is its own position: with three
			// pools in the list, the new one gets 3. ReleasePtr relies on this when it puts the
			// index on the free list.
			gPools.push_back(std::make_unique<LuaMemPool>(gPools.size()));
			pool = gPools.back().get();
		}
	}
	if (count)
		gCount.fetch_add(1);
	return pool;
}

void LuaMemPool::ReleasePtr(LuaMemPool* pool, const CLuaHandle* owner)
{
	// A null owner stands for an acquisition made with count false; the two must match, or the
	// count drifts.
	if (owner != nullptr)
		gCount.fetch_sub(1);
	const std::scoped_lock lock(gMutex);
	if (pool->index == SharedPoolIndex)
		pool->shareCount -= 1;
	else
		gIndcs.push_back(pool->index);
}

void* LuaMemPool::Alloc(size_t size)
{
	if (allocator == nullptr) {
		CountExternal(size, true);
		return std::malloc(size);
	}
	void* block = allocator->Allocate(size, BlockAlignment);
	Count(size, block, true);
	return block;
}

void LuaMemPool::Free(void* block, size_t)
{
	if (allocator == nullptr) {
		std::free(block);
		return;
	}
	allocator->Free(block);
}

void* LuaMemPool::Realloc(void* block, size_t newSize, size_t oldSize)
{
	if (block == nullptr || oldSize == 0)
		return Alloc(newSize);
	if (allocator != nullptr)
		return ReallocPooled(block, newSize);

	void* moved = std::malloc(newSize);
	// The old block is still intact here, so the caller keeps its data when memory runs out.
	if (moved == nullptr)
		return nullptr;
	// The difference may wrap, and the unsigned sum still comes out right: shrinking 100 bytes to
	// 40 lowers the total by 60. The number of allocations stays as it was.
	CountExternal(newSize - oldSize, false);
	std::memcpy(moved, block, std::min(newSize, oldSize));
	// Released bytes go back wiped, so no later allocation shows a closed state's data; a plain
	// memset before free would be dropped by the compiler as a dead store.
	explicit_bzero(block, oldSize);
	std::free(block);
	return moved;
}

void* LuaMemPool::ReallocPooled(void* block, size_t newSize)
{
	void* result = nullptr;
	// A placeholder has no bytes to copy or release, so this test must come before the block is
	// looked up or read.
	if (IsPlaceholder(block)) {
		result = allocator->Allocate(newSize, BlockAlignment);
	} else if (newSize == 0) {
		allocator->Free(block);
	} else if (const int bucket = allocator->FindBucket(block); bucket >= 0) {
		const size_t capacity = sm::Allocator::GetBucketElementSize(static_cast<size_t>(bucket));
		// The block stays where it is while its bucket element is large enough, so shrinking never
		// moves it.
		result = block;
		if (capacity < newSize) {
			result = allocator->Allocate(newSize, BlockAlignment);
			if (result == nullptr)
				return nullptr;
			// The old size is not passed in, so the whole element is copied; that fits, since
			// capacity is below newSize here.
			std::memcpy(result, block, capacity);
			allocator->Free(block);
		}
	} else if ((std::max<size_t>(newSize, 16) - 1) / sm::Allocator::BucketStepBytes < allocator->GetBucketsCount()) {
		// A heap block whose new size fits a bucket moves into the pool. With 32 buckets, a size
		// of exactly 32 steps gives 31 and moves; one byte more gives 32 and stays on the heap.
		result = allocator->Allocate(newSize, BlockAlignment);
		if (result == nullptr)
			return nullptr;
		std::memcpy(result, block, std::min(newSize, sm::GenericAllocator::GetUsableSpace(block)));
		sm::GenericAllocator::Free(block);
	} else {
		result = sm::GenericAllocator::Realloc(block, newSize, BlockAlignment);
	}
	// Unlike the malloc path, this adds the full new size on every call, even when the block did
	// not move.
	Count(newSize, result, true);
	return result;
}

LuaMemPool::SShard& LuaMemPool::ThreadShard()
{
	// Threads take shards in turn, and beyond NumShards threads they share them, so the counters
	// must be atomic.
	if (tShard < 0)
		tShard = static_cast<int>(gNextShard.fetch_add(1) % NumShards);
	return shards[static_cast<size_t>(tShard)];
}

void LuaMemPool::Count(size_t size, const void* block, bool counted)
{
	if (size > MaxBucketBlockBytes) {
		CountExternal(size, counted);
		return;
	}
	const int bucket = allocator->FindBucket(block);
	// A small block that lies in no bucket came from the heap instead and counts as a miss.
	const Class cls = (bucket >= 0 && static_cast<size_t>(bucket) < allocator->GetBucketsCount()) ? IntHit : IntMiss;
	SShard& shard = ThreadShard();
	shard.counts[cls].fetch_add((counted && size > 0) ? 1 : 0, std::memory_order_relaxed);
	shard.sizes[cls].fetch_add(size, std::memory_order_relaxed);
}

void LuaMemPool::CountExternal(size_t size, bool counted)
{
	SShard& shard = ThreadShard();
	shard.counts[Ext].fetch_add((counted && size > 0) ? 1 : 0, std::memory_order_relaxed);
	shard.sizes[Ext].fetch_add(size, std::memory_order_relaxed);
}

LuaMemPool::SStats LuaMemPool::GetStats() const
{
	SStats s;
	for (size_t i = 0; i < NumShards; ++i) {
		s.numAllocsIntHit += shards[i].counts[IntHit].load();
		s.numAllocsIntMiss += shards[i].counts[IntMiss].load();
		s.numAllocsExt += shards[i].counts[Ext].load();
		s.allocedSizeIntHit += shards[i].sizes[IntHit].load();
		s.allocedSizeIntMiss += shards[i].sizes[IntMiss].load();
		s.allocedSizeExt += shards[i].sizes[Ext].load();
	}
	return s;
}

void LuaMemPool::LogStats(const char* handleName, const char* kindText)
{
	const SStats s = GetStats();
	const uint64_t total = s.numAllocsIntHit + s.numAllocsIntMiss + s.numAllocsExt;
	// The divisor is at least 1, so a pool without allocations reports 0.0 rather than NaN; 3 hits
	// out of 4 give 75.0.
	const float intP = 100.0f * static_cast<float>(s.numAllocsIntHit) / static_cast<float>(std::max<uint64_t>(total, 1));
	// Nothing measures allocation time, so the time figures are always zero.
	const double avgTime = 0.0;
	const unsigned long long cumTime = 0;
	LOG_L(L_NOTICE,
	      "[LuaMemPool::%s][handle=%s (%s)] index=%llu numAllocs{int+, int-, ext, int_p}={%llu, %llu, %llu, %.1f} "
	      "allocedSize{int+, int-, ext}={%llu, %llu, %llu}, avgAllocTime{int+, int-, ext}={%.4f, %.4f, %.4f}, "
	      "cumAllocTime={int+, int-, ext}={%llu, %llu, %llu}",
	      "LogStats", handleName, kindText, static_cast<unsigned long long>(index),
	      static_cast<unsigned long long>(s.numAllocsIntHit), static_cast<unsigned long long>(s.numAllocsIntMiss),
	      static_cast<unsigned long long>(s.numAllocsExt), static_cast<double>(intP),
	      static_cast<unsigned long long>(s.allocedSizeIntHit), static_cast<unsigned long long>(s.allocedSizeIntMiss),
	      static_cast<unsigned long long>(s.allocedSizeExt), avgTime, avgTime, avgTime, cumTime, cumTime, cumTime);
	// Clearing the counters makes each report cover only the time since the one before.
	for (size_t i = 0; i < NumShards; ++i) {
		for (size_t c = 0; c < 3; ++c) {
			shards[i].counts[c].store(0);
			shards[i].sizes[c].store(0);
		}
	}
}
