// The small-block allocator behind the Lua memory pools: fixed-size buckets in
// 16-byte steps (bucket i holds blocks of (i + 1) * 16 bytes) in one reserved
// address range that the kernel commits page by page as it is touched, and the
// process heap for everything else. Any thread may allocate and free; each
// thread keeps a small cache of free blocks per allocator, refilled from and
// flushed to per-bucket depots under a lock. An allocator must outlive every
// use of it: destroy it only when no thread allocates from it any more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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

class Allocator {
public:
	/// Blocks at most this large may come from buckets.
	static constexpr size_t MaxBucketBlockBytes = 512;
	static constexpr size_t BucketStepBytes = 16;
	static constexpr size_t MaxBuckets = MaxBucketBlockBytes / BucketStepBytes;
	/// What Allocate returns for a request of 0 bytes; Free ignores addresses up to PlaceholderLimit.
	static inline void* const ZeroSizePlaceholder = reinterpret_cast<void*>(16);
	static constexpr uintptr_t PlaceholderLimit = 16384;

	Allocator();
	~Allocator();
	Allocator(const Allocator&) = delete;
	Allocator& operator=(const Allocator&) = delete;

	/// Reserves the bucket range (bucketCount at most MaxBuckets); false when it cannot
	/// be reserved, and the allocator then serves everything from the general heap.
	bool Init(size_t bucketCount, size_t bucketSizeBytes);

	/// A block of at least `bytes`, aligned to `alignment` (16 or less for buckets), from
	/// the request's bucket, a larger bucket when that one is exhausted, or the general heap.
	/// Null when even the general heap fails.
	void* Allocate(size_t bytes, size_t alignment);
	/// Returns a block to its bucket or to the general heap; null and placeholders are ignored.
	void Free(void* block);

	/// The bucket holding the block, or -1 for blocks outside the bucket range.
	int FindBucket(const void* block) const
	{
		const auto p = reinterpret_cast<uintptr_t>(block);
		if (p < bucketsBegin || p >= bucketsEnd)
			return -1;
		return static_cast<int>((p - bucketsBegin) / bucketSizeBytes);
	}
	static size_t GetBucketElementSize(size_t bucket) { return (bucket + 1) * BucketStepBytes; }
	size_t GetBucketsCount() const { return bucketCount; }
	size_t GetBucketSizeInBytes() const { return bucketSizeBytes; }
	const void* GetBucketsDataBegin() const { return reinterpret_cast<const void*>(bucketsBegin); }
	const void* GetBucketsDataEnd() const { return reinterpret_cast<const void*>(bucketsEnd); }

	struct SBucket;
	struct SThreadSlot;

private:
	SThreadSlot* ThreadSlot();
	SThreadSlot* ThreadSlotSlow();
	void* AllocateSlow(SThreadSlot* slot, size_t bucket);
	/// One block from a bucket other than the request's own, or null.
	void* TakeFromLargerBucket(SThreadSlot* slot, size_t bucket);
	/// Fills the slot's cache of the bucket from its depot or fresh memory; false when exhausted.
	bool Refill(SThreadSlot* slot, size_t bucket);

	/// Hands blocks of one bucket back to its depot as one batch.
	void ReturnBlocks(size_t bucket, void* const* blocks, uint32_t count);

	uint64_t id = 0;
	uintptr_t bucketsBegin = 0;
	uintptr_t bucketsEnd = 0;
	size_t bucketCount = 0;
	size_t bucketSizeBytes = 0;
	std::unique_ptr<SBucket[]> buckets;
};
} // namespace sm
