/*
 * Hands memory pools to Lua states and serves their blocks, either from a small-block allocator or
 * from malloc. A pool settles which of the two it uses when it is constructed, and later calls
 * branch on that, so a block goes back the way it came. AcquirePtr and ReleasePtr pass private
 * pools from user to user through gPools and the free list gIndcs, both under gMutex. InitStatic
 * has to run before the shared pool is asked for, and KillStatic after the last use of any pool.
 * Counters only grow; reports subtract a baseline that LogStats moves forward.
 */
#include "LuaHosting/LuaMemPool.h"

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
// 4 << 20 is 4194304 bytes.
constexpr size_t PoolBucketBytes = size_t(4) << 20;
// Guards gPools, gIndcs, gSharedPool and the changes to a pool's shareCount.
std::mutex gMutex;
/// Every private pool made so far; the list owns them.
std::vector<std::unique_ptr<LuaMemPool>> gPools;
/// Positions in gPools of the free private pools; the last freed is reused first.
std::vector<size_t> gIndcs;
// Kept outside gPools; its index is no list position, so ReleasePtr must not put it on the free
// list.
std::unique_ptr<LuaMemPool> gSharedPool;

bool IsPlaceholder(const void* block)
{
	// Such an address stands for an empty block and has no memory behind it, so it must not be
	// read or copied from. Null counts as one too.
	return reinterpret_cast<uintptr_t>(block) <= sm::Allocator::PlaceholderLimit;
}
} // namespace

LuaMemPool::LuaMemPool(uint64_t index) : index(index)
{
	// The switch is read only here: a later change does not affect pools that already exist.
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
	// Must come before the shared pool is made, because its constructor reads the switch.
	enabled = enable;
	gSharedPool = std::make_unique<LuaMemPool>(SharedPoolIndex);
}

void LuaMemPool::KillStatic()
{
	const std::scoped_lock lock(gMutex);
	gPools.clear();
	// The positions go together with the pools; a leftover one would index into an empty list.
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
			// The pool comes back with its allocator and counters as its last user left them.
			pool = gPools[gIndcs.back()].get();
			gIndcs.pop_back();
		} else {
			// The size is read before the push, so the index equals the pool's position: the first
			// pool gets 0. Growth of the list moves only the owning pointers, so pools already
			// handed out stay where they are.
			gPools.push_back(std::make_unique<LuaMemPool>(gPools.size()));
			pool = gPools.back().get();
		}
	}
	if (count)
		gCount.fetch_add(1);
	return pool;
}

void LuaMemPool::ReleasePtr(LuaMemPool* pool, const CEventClient* owner)
{
	// The owner serves only as a flag here and must match the count given to AcquirePtr, or the
	// total drifts.
	if (owner != nullptr)
		gCount.fetch_sub(1);
	const std::scoped_lock lock(gMutex);
	// A private pool must be released once per acquire: a second release would list its position
	// twice and give two users the same pool.
	if (pool->index == SharedPoolIndex)
		pool->shareCount -= 1;
	else
		gIndcs.push_back(pool->index);
}

void* LuaMemPool::AllocUnpooled(size_t size)
{
	// A request for 0 bytes is not counted. Relaxed order is enough, as no other data depends on
	// these counters.
	unpooledRequests.fetch_add((size > 0) ? 1 : 0, std::memory_order_relaxed);
	unpooledBytes.fetch_add(size, std::memory_order_relaxed);
	return std::malloc(size);
}

void LuaMemPool::FreeUnpooled(void* block)
{
	std::free(block);
}

void* LuaMemPool::Realloc(void* block, size_t newSize, size_t oldSize)
{
	if (block == nullptr || oldSize == 0)
		return Alloc(newSize);
	if (allocator != nullptr)
		return ReallocPooled(block, newSize);

	// The new block is made first, so a failure leaves the old one untouched. std::realloc could
	// release the old bytes before they are wiped.
	void* moved = std::malloc(newSize);
	if (moved == nullptr)
		return nullptr;
	// When a block shrinks, the unsigned difference wraps and the sum still comes out right: going
	// from 100 to 40 bytes lowers the counter by 60.
	unpooledBytes.fetch_add(newSize - oldSize, std::memory_order_relaxed);
	std::memcpy(moved, block, std::min(newSize, oldSize));
	// Released bytes go back wiped, so no later allocation shows a closed state's data; a plain
	// memset before free would be dropped by the compiler as a dead store.
	explicit_bzero(block, oldSize);
	std::free(block);
	return moved;
}

void* LuaMemPool::ReallocPooled(void* block, size_t newSize)
{
	// Allocate counts the requests it serves; the other paths count theirs here.
	if (IsPlaceholder(block))
		return allocator->Allocate(newSize, BlockAlignment);
	// Comes after the placeholder test, so only a real block is freed here.
	if (newSize == 0) {
		allocator->Free(block);
		return nullptr;
	}
	if (const int bucket = allocator->FindBucket(block); bucket >= 0) {
		const size_t capacity = sm::Allocator::GetBucketElementSize(static_cast<size_t>(bucket));
		// A block that still fits stays in place, so shrinking inside a bucket never moves or
		// copies.
		if (newSize <= capacity) {
			allocator->CountRequest(newSize, block);
			return block;
		}
		void* moved = allocator->Allocate(newSize, BlockAlignment);
		if (moved == nullptr)
			return nullptr;
		// The old size is not passed in, so the whole element is copied; the new block is larger
		// than that capacity, so it has room.
		std::memcpy(moved, block, capacity);
		allocator->Free(block);
		return moved;
	}
	// The block lies in the general heap but its new size fits a bucket, so it moves there. With
	// 32 buckets in steps of 16 bytes, 512 gives 31 and moves, while 513 gives 32 and stays.
	if ((std::max<size_t>(newSize, 16) - 1) / sm::Allocator::BucketStepBytes < allocator->GetBucketsCount()) {
		void* moved = allocator->Allocate(newSize, BlockAlignment);
		if (moved == nullptr)
			return nullptr;
		// Bounded on both sides: by the new size when shrinking, and by what the old block really
		// holds.
		std::memcpy(moved, block, std::min(newSize, sm::GenericAllocator::GetUsableSpace(block)));
		sm::GenericAllocator::Free(block);
		return moved;
	}
	void* grown = sm::GenericAllocator::Realloc(block, newSize, BlockAlignment);
	allocator->CountRequest(newSize, grown);
	return grown;
}

LuaMemPool::SStats LuaMemPool::GetTotals()
{
	SStats s;
	// Requests served without the allocator count as external, and the allocator's own external
	// ones are added to them below.
	s.numAllocsExt = unpooledRequests.load();
	s.allocedSizeExt = unpooledBytes.load();
	if (allocator == nullptr)
		return s;
	const sm::Allocator::SStats a = allocator->GetStats();
	s.numAllocsIntHit = a.requests[sm::detail::BucketHit];
	s.numAllocsIntMiss = a.requests[sm::detail::BucketMiss];
	s.numAllocsExt += a.requests[sm::detail::External];
	s.allocedSizeIntHit = a.requestedBytes[sm::detail::BucketHit];
	s.allocedSizeIntMiss = a.requestedBytes[sm::detail::BucketMiss];
	s.allocedSizeExt += a.requestedBytes[sm::detail::External];
	return s;
}

LuaMemPool::SStats LuaMemPool::GetStats()
{
	const SStats total = GetTotals();
	const std::scoped_lock lock(baselineMutex);
	return {total.numAllocsIntHit - baseline.numAllocsIntHit,
	        total.numAllocsIntMiss - baseline.numAllocsIntMiss,
	        total.numAllocsExt - baseline.numAllocsExt,
	        total.allocedSizeIntHit - baseline.allocedSizeIntHit,
	        total.allocedSizeIntMiss - baseline.allocedSizeIntMiss,
	        total.allocedSizeExt - baseline.allocedSizeExt};
}

void LuaMemPool::LogStats(const char* handleName, const char* kindText)
{
	const SStats s = GetStats();
	const uint64_t total = s.numAllocsIntHit + s.numAllocsIntMiss + s.numAllocsExt;
	// The floor of 1 avoids 0/0 when nothing was requested. 90 hits out of 100 requests print as
	// 90.0.
	const float intP =
	    100.0f * static_cast<float>(s.numAllocsIntHit) / static_cast<float>(std::max<uint64_t>(total, 1));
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
	// reset: later reports start from the totals of now
	const std::scoped_lock lock(baselineMutex);
	// Adds the figures just logged instead of reading the totals again, so requests counted while
	// the line was written appear in the next report.
	baseline.numAllocsIntHit += s.numAllocsIntHit;
	baseline.numAllocsIntMiss += s.numAllocsIntMiss;
	baseline.numAllocsExt += s.numAllocsExt;
	baseline.allocedSizeIntHit += s.allocedSizeIntHit;
	baseline.allocedSizeIntMiss += s.allocedSizeIntMiss;
	baseline.allocedSizeExt += s.allocedSizeExt;
}
