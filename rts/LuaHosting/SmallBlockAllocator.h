// The small-block allocator behind the Lua memory pools: fixed-size buckets in
// 16-byte steps (bucket i holds blocks of (i + 1) * 16 bytes) in one reserved
// address range that the kernel commits page by page as it is touched, and the
// process heap for everything else. Any thread may allocate and free; each
// thread keeps a small cache of free blocks per allocator, refilled from and
// flushed to per-bucket depots under a lock, and counts its requests there. An
// allocator must outlive every use of it: destroy it only when no thread
// allocates from it any more.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sm {
/// The general heap: 16-byte aligned blocks from the process allocator.
struct GenericAllocator {
	/// Null on exhaustion.
	static void* Alloc(size_t bytes, size_t alignment);
	/// Null is ignored.
	static void Free(void* block);
	/// Null on exhaustion, the old block kept.
	static void* Realloc(void* block, size_t bytes, size_t alignment);
	static size_t GetUsableSpace(void* block);
};

class Allocator;

namespace detail {
	/// Free blocks a thread keeps per bucket and allocator, and how many move to or from a
	/// depot at once: one lock per BatchSize allocations or releases.
	constexpr uint32_t CacheCapacity = 64;
	constexpr uint32_t BatchSize = 32;
	constexpr size_t MaxBuckets = 32;

	/// Request classes of the statistics: served by a bucket, small but served by the heap
	/// (buckets exhausted), larger than any bucket.
	enum RequestClass { BucketHit, BucketMiss, External, NumRequestClasses };

	/// One thread's cached free blocks of one allocator and its requests to it.
	struct SThreadSlot {
		Allocator* owner = nullptr;
		uint64_t ownerId = 0;
		uint32_t counts[MaxBuckets] = {};
		/// Written by the owning thread only (a relaxed load and store), read by any.
		std::array<std::atomic<uint64_t>, NumRequestClasses> requests{};
		std::array<std::atomic<uint64_t>, NumRequestClasses> requestedBytes{};
		void* items[MaxBuckets][CacheCapacity];

		void Count(RequestClass cls, size_t bytes)
		{
			const uint64_t counted = (bytes != 0) ? 1 : 0;
			requests[cls].store(requests[cls].load(std::memory_order_relaxed) + counted, std::memory_order_relaxed);
			requestedBytes[cls].store(requestedBytes[cls].load(std::memory_order_relaxed) + bytes,
			                          std::memory_order_relaxed);
		}
		void Clear();
		/// Gives every cached block and the counts back to the owner.
		void FlushToOwner();
	};

	struct SThreadCache;
	// In a program the linker turns the accesses into direct reads of the thread's block;
	// the initial-exec model would save nothing there and keeps the lobby library, whose
	// thread-local data is larger than what a loaded library may place statically, from
	// being loaded at all.
	/// The calling thread's cache; null until the thread first allocates.
	extern thread_local constinit SThreadCache* tlsCache;
	/// The slot the thread used last and its owner's id. Ids are never reused, so a matching
	/// id alone proves the slot is the allocator's.
	struct SLastSlot {
		SThreadSlot* slot = nullptr;
		uint64_t ownerId = 0;
	};
	extern thread_local constinit SLastSlot tlsLastSlot;
} // namespace detail

class Allocator {
public:
	/// Blocks at most this large may come from buckets.
	static constexpr size_t MaxBucketBlockBytes = 512;
	static constexpr size_t BucketStepBytes = 16;
	static constexpr size_t MaxBuckets = detail::MaxBuckets;
	/// What Allocate returns for a request of 0 bytes; Free ignores addresses up to PlaceholderLimit.
	static inline void* const ZeroSizePlaceholder = reinterpret_cast<void*>(16);
	static constexpr uintptr_t PlaceholderLimit = 16384;

	/// Request counts and requested bytes per class, over every thread.
	struct SStats {
		std::array<uint64_t, detail::NumRequestClasses> requests{};
		std::array<uint64_t, detail::NumRequestClasses> requestedBytes{};
	};

	Allocator();
	~Allocator();
	Allocator(const Allocator&) = delete;
	Allocator& operator=(const Allocator&) = delete;

	/// Reserves the bucket range (bucketCount at most MaxBuckets, the bucket size a power of
	/// two and a multiple of 16); false when it cannot, and the allocator then serves
	/// everything from the general heap.
	bool Init(size_t bucketCount, size_t bucketSizeBytes);

	/// A block of at least `bytes`, aligned to `alignment` (16 or less for buckets), from
	/// the request's bucket, a larger bucket when that one is exhausted, or the general heap.
	/// Null when even the general heap fails.
	void* Allocate(size_t bytes, size_t alignment)
	{
		// bytes - 1 wraps for 0, which takes the slow path to the placeholder; the constant
		// bound lets the compiler see the index stay inside the arrays
		const size_t bucket = (bytes - 1) / BucketStepBytes;
		if (bucket < MaxBuckets && bucket < bucketCount && alignment <= BucketStepBytes) {
			detail::SThreadSlot* slot = ThreadSlot();
			uint32_t& n = slot->counts[bucket];
			if (n > 0) {
				slot->Count(detail::BucketHit, bytes);
				return slot->items[bucket][--n];
			}
			if (void* block = AllocateSlow(slot, bucket)) {
				slot->Count(detail::BucketHit, bytes);
				return block;
			}
		}
		return AllocateOther(bytes, alignment);
	}

	/// Counts a request the caller served without Allocate (a block kept or grown in place).
	void CountRequest(size_t bytes, const void* block)
	{
		const detail::RequestClass cls = (bytes > MaxBucketBlockBytes) ? detail::External
		                                 : (FindBucket(block) >= 0)    ? detail::BucketHit
		                                                               : detail::BucketMiss;
		ThreadSlot()->Count(cls, bytes);
	}
	/// The requests counted so far by every thread.
	SStats GetStats();

	/// Returns a block to its bucket or to the general heap; null and placeholders are ignored.
	void Free(void* block)
	{
		const int bucket = FindBucket(block);
		if (bucket < 0) {
			FreeOther(block);
			return;
		}
		detail::SThreadSlot* slot = ThreadSlot();
		uint32_t& n = slot->counts[bucket];
		if (n == detail::CacheCapacity)
			FlushHalf(slot, static_cast<size_t>(bucket));
		slot->items[bucket][n++] = block;
	}

	/// The bucket holding the block, or -1 for blocks outside the bucket range.
	int FindBucket(const void* block) const
	{
		const auto p = reinterpret_cast<uintptr_t>(block);
		if (p - bucketsBegin >= bucketsSpan)
			return -1;
		return static_cast<int>((p - bucketsBegin) >> bucketShift);
	}
	static size_t GetBucketElementSize(size_t bucket) { return (bucket + 1) * BucketStepBytes; }
	size_t GetBucketsCount() const { return bucketCount; }
	size_t GetBucketSizeInBytes() const { return size_t(1) << bucketShift; }
	const void* GetBucketsDataBegin() const { return reinterpret_cast<const void*>(bucketsBegin); }
	const void* GetBucketsDataEnd() const { return reinterpret_cast<const void*>(bucketsBegin + bucketsSpan); }

	struct SBucket;

private:
	friend struct detail::SThreadSlot;

	detail::SThreadSlot* ThreadSlot()
	{
		const detail::SLastSlot& last = detail::tlsLastSlot;
		if (last.ownerId == id)
			return last.slot;
		return ThreadSlotSlow();
	}
	detail::SThreadSlot* ThreadSlotSlow();
	void* AllocateSlow(detail::SThreadSlot* slot, size_t bucket);
	/// Placeholders for 0 bytes, everything too large or too aligned, and exhausted buckets.
	void* AllocateOther(size_t bytes, size_t alignment);
	void FreeOther(void* block);
	void FlushHalf(detail::SThreadSlot* slot, size_t bucket);
	/// Fills the slot's cache of the bucket from its depot or fresh memory; false when exhausted.
	bool Refill(detail::SThreadSlot* slot, size_t bucket);
	/// Hands blocks of one bucket back to its depot as one batch.
	void ReturnBlocks(size_t bucket, void* const* blocks, uint32_t count);
	void AddSlot(detail::SThreadSlot* slot);
	/// Takes the slot's counts into the retired totals and forgets the slot.
	void RetireSlot(detail::SThreadSlot* slot);

	uint64_t id = 0;
	uintptr_t bucketsBegin = 0;
	uintptr_t bucketsSpan = 0;
	size_t bucketCount = 0;
	unsigned bucketShift = 0;
	std::unique_ptr<SBucket[]> buckets;

	/// Guards slots and retired; never held while a depot lock is taken.
	std::mutex slotsMutex;
	/// The thread slots that cache blocks of this allocator now.
	std::vector<detail::SThreadSlot*> slots;
	SStats retired;
};
} // namespace sm
