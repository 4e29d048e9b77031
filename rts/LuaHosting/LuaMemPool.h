// The allocator pools behind every engine Lua state. One static shared pool
// serves the Lua handles; private pools, kept in a process-wide list, serve the
// intro and menu handles and every game-data parser state, and are recycled
// rather than destroyed. Blocks of up to 512 bytes come from a small-block
// allocator's buckets, larger ones from its general heap; with pooling off, a
// pool passes everything to the ordinary heap. Any thread may allocate from a
// pool (the allocator has per-thread caches and counts per thread, race-free);
// the pool list is guarded by its own mutex.
#pragma once

#include "LuaHosting/SmallBlockAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class CEventClient;

class LuaMemPool {
public:
	/// The index of the shared pool.
	static constexpr uint64_t SharedPoolIndex = UINT64_MAX;
	/// Blocks up to this size are bucket candidates.
	static constexpr size_t MaxBucketBlockBytes = 512;

	/// The counters of one pool, summed over the threads that used it.
	struct SStats {
		uint64_t numAllocsIntHit = 0;
		uint64_t numAllocsIntMiss = 0;
		uint64_t numAllocsExt = 0;
		uint64_t allocedSizeIntHit = 0;
		uint64_t allocedSizeIntMiss = 0;
		uint64_t allocedSizeExt = 0;
	};

	explicit LuaMemPool(uint64_t index);
	virtual ~LuaMemPool();
	LuaMemPool(const LuaMemPool&) = delete;
	LuaMemPool& operator=(const LuaMemPool&) = delete;

	/// Sets the pooling switch and creates the shared pool. Before any Lua state exists;
	/// may run again after KillStatic.
	static void InitStatic(bool enabled);
	/// Destroys every pool. Only after every Lua state is gone and no thread allocates.
	static void KillStatic();
	/// The shared pool (with shared), else a free private pool or a new one; count adds one to
	/// GetPoolCount. The shared pool exists only between InitStatic and KillStatic.
	static LuaMemPool* AcquirePtr(bool shared, bool count);
	/// Gives the pool back; a private pool keeps its memory for its next user. A non-null
	/// owner undoes the count of AcquirePtr.
	static void ReleasePtr(LuaMemPool* pool, const CEventClient* owner);
	/// Pool users that asked to be counted (the Lua handles).
	static uint64_t GetPoolCount() { return gCount.load(); }
	static bool IsEnabled() { return enabled.load(); }

	/// Null when no memory can be had; a size of 0 gives a non-null placeholder when pooling is on.
	void* Alloc(size_t size)
	{
		if (allocator == nullptr)
			return AllocUnpooled(size);
		return allocator->Allocate(size, BlockAlignment);
	}
	/// The size is not used; null and placeholders are ignored.
	void Free(void* block, size_t)
	{
		if (allocator == nullptr)
			FreeUnpooled(block);
		else
			allocator->Free(block);
	}
	/// Keeps the first min(oldSize, newSize) bytes (a bucket block keeps its whole capacity
	/// when it moves); null when no memory can be had, the old block then kept.
	virtual void* Realloc(void* block, size_t newSize, size_t oldSize);

	/// Logs the counters at Notice and resets them.
	void LogStats(const char* handleName, const char* kindText);
	/// The counters since the last LogStats.
	SStats GetStats();
	uint64_t GetIndex() const { return index; }
	uint64_t GetShareCount() const { return shareCount; }
	/// Whether this pool serves from buckets (pooling on and its allocator set up).
	bool IsPooled() const { return allocator != nullptr; }

private:
	static constexpr size_t BlockAlignment = 16;

	void* AllocUnpooled(size_t size);
	void FreeUnpooled(void* block);
	void* ReallocPooled(void* block, size_t newSize);
	/// Everything counted since the pool was made.
	SStats GetTotals();

	/// The small-block allocator counts pooled requests per thread; the pool counts only the
	/// unpooled ones (for moved blocks the size alone).
	std::unique_ptr<sm::Allocator> allocator;
	std::atomic<uint64_t> unpooledRequests{0};
	std::atomic<uint64_t> unpooledBytes{0};
	/// The totals at the last LogStats, which the statistics are reported relative to.
	std::mutex baselineMutex;
	SStats baseline;
	uint64_t index;
	uint64_t shareCount = 0;

	static inline std::atomic<bool> enabled{false};
	static inline std::atomic<uint64_t> gCount{0};
};
