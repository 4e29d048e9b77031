#include "LuaHosting/SmallBlockAllocator.h"

#include "System/MemoryOverride.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <unordered_set>

namespace sm {
namespace detail {
	/// Allocators a thread caches blocks of at the same time.
	constexpr int NumSlots = 4;

	// Thread caches may still name allocators that are gone. Destroying an allocator
	// removes its id from the live set and raises the generation; a cache that sees a
	// new generation drops its slots of dead allocators without touching them.
	std::atomic<uint64_t> gGeneration{1};
	thread_local constinit SThreadCache* tlsCache = nullptr;
	thread_local constinit SLastSlot tlsLastSlot;

	struct SThreadCache {
		uint64_t generation = 0;
		int nextVictim = 0;
		SThreadSlot slots[NumSlots];

		/// Drops the slots of allocators destroyed since the last look.
		void Revalidate();
	};

	/// Free blocks of one bucket moved between a thread cache and the depot as a unit. The
	/// pointers live here rather than in the blocks, so moving a batch touches no block memory
	/// (which may sit in another core's cache).
	struct SBatch {
		SBatch* next = nullptr;
		uint32_t count = 0;
		void* items[BatchSize];
	};
} // namespace detail
// A bucket's member, so not file-local.
using detail::SBatch;

namespace {
	void DeleteBatches(SBatch* batch)
	{
		while (batch != nullptr) {
			SBatch* next = batch->next;
			delete batch;
			batch = next;
		}
	}

	std::atomic<uint64_t> gNextId{1};
	std::mutex gLiveMutex;
	std::unordered_set<uint64_t>& LiveIds()
	{
		// never destroyed: threads may end after static destruction began
		static auto* const ids = new std::unordered_set<uint64_t>();
		return *ids;
	}

	/// Returns the thread's cached blocks when the thread ends.
	struct SThreadCacheOwner {
		void Touch() {}
		~SThreadCacheOwner()
		{
			detail::SThreadCache* cache = detail::tlsCache;
			if (cache == nullptr)
				return;
			cache->Revalidate();
			for (detail::SThreadSlot& slot : cache->slots) {
				if (slot.owner != nullptr)
					slot.FlushToOwner();
			}
			detail::tlsLastSlot = {};
			detail::tlsCache = nullptr;
			delete cache;
		}
	};
	thread_local SThreadCacheOwner tlsCacheOwner;
} // namespace

// one cache line each: threads refilling from different buckets do not share lines
struct alignas(64) Allocator::SBucket {
	std::atomic<size_t> bumpOffsetBytes{0};
	std::mutex depotMutex;
	/// Batches of free blocks, and emptied batch records kept for reuse.
	SBatch* full = nullptr;
	SBatch* spare = nullptr;

	~SBucket()
	{
		DeleteBatches(full);
		DeleteBatches(spare);
	}
};

void detail::SThreadSlot::Clear()
{
	owner = nullptr;
	ownerId = 0;
	std::fill(std::begin(counts), std::end(counts), 0u);
	for (size_t c = 0; c < NumRequestClasses; ++c) {
		requests[c].store(0, std::memory_order_relaxed);
		requestedBytes[c].store(0, std::memory_order_relaxed);
	}
}

void detail::SThreadSlot::FlushToOwner()
{
	for (size_t b = 0; b < MaxBuckets; ++b) {
		for (uint32_t first = 0; first < counts[b]; first += BatchSize)
			owner->ReturnBlocks(b, &items[b][first], std::min(BatchSize, counts[b] - first));
	}
	owner->RetireSlot(this);
	Clear();
}

void detail::SThreadCache::Revalidate()
{
	if (generation == gGeneration.load())
		return;
	const std::scoped_lock lock(gLiveMutex);
	for (SThreadSlot& slot : slots) {
		if (slot.owner != nullptr && !LiveIds().contains(slot.ownerId))
			slot.Clear();
	}
	generation = gGeneration.load();
}

void* GenericAllocator::Alloc(size_t bytes, size_t alignment)
{
	return quenor::aligned_alloc(alignment, bytes);
}

void GenericAllocator::Free(void* block)
{
	quenor::aligned_free(block);
}

void* GenericAllocator::Realloc(void* block, size_t bytes, size_t alignment)
{
	return quenor::aligned_realloc(block, 0, bytes, alignment);
}

size_t GenericAllocator::GetUsableSpace(void* block)
{
	return quenor::usable_size(block);
}

Allocator::Allocator() : id(gNextId.fetch_add(1))
{
	const std::scoped_lock lock(gLiveMutex);
	LiveIds().insert(id);
}

Allocator::~Allocator()
{
	{
		const std::scoped_lock lock(gLiveMutex);
		LiveIds().erase(id);
		detail::gGeneration.fetch_add(1);
	}
	if (bucketsBegin != 0)
		munmap(reinterpret_cast<void*>(bucketsBegin), bucketsSpan);
}

bool Allocator::Init(size_t count, size_t sizeBytes)
{
	if (bucketsBegin != 0 || count == 0 || count > MaxBuckets || sizeBytes < BucketStepBytes ||
	    !std::has_single_bit(sizeBytes))
		return false;
	// Reserved, not committed: a bucket costs memory only for the pages its blocks touch.
	void* range =
	    mmap(nullptr, count * sizeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (range == MAP_FAILED)
		return false;
	buckets = std::make_unique<SBucket[]>(count);
	bucketCount = count;
	bucketShift = static_cast<unsigned>(std::countr_zero(sizeBytes));
	bucketsBegin = reinterpret_cast<uintptr_t>(range);
	bucketsSpan = count * sizeBytes;
	return true;
}

void* Allocator::AllocateOther(size_t bytes, size_t alignment)
{
	if (bytes == 0) {
		ThreadSlot()->Count(detail::BucketMiss, 0);
		return ZeroSizePlaceholder;
	}
	void* block = GenericAllocator::Alloc(bytes, std::max(alignment, BucketStepBytes));
	ThreadSlot()->Count((bytes > MaxBucketBlockBytes) ? detail::External : detail::BucketMiss, bytes);
	return block;
}

void Allocator::AddSlot(detail::SThreadSlot* slot)
{
	const std::scoped_lock lock(slotsMutex);
	slots.push_back(slot);
}

void Allocator::RetireSlot(detail::SThreadSlot* slot)
{
	const std::scoped_lock lock(slotsMutex);
	for (size_t c = 0; c < detail::NumRequestClasses; ++c) {
		retired.requests[c] += slot->requests[c].load(std::memory_order_relaxed);
		retired.requestedBytes[c] += slot->requestedBytes[c].load(std::memory_order_relaxed);
	}
	slots.erase(std::find(slots.begin(), slots.end(), slot));
}

Allocator::SStats Allocator::GetStats()
{
	const std::scoped_lock lock(slotsMutex);
	SStats sum = retired;
	for (const detail::SThreadSlot* slot : slots) {
		for (size_t c = 0; c < detail::NumRequestClasses; ++c) {
			sum.requests[c] += slot->requests[c].load(std::memory_order_relaxed);
			sum.requestedBytes[c] += slot->requestedBytes[c].load(std::memory_order_relaxed);
		}
	}
	return sum;
}

void Allocator::FreeOther(void* block)
{
	if (reinterpret_cast<uintptr_t>(block) <= PlaceholderLimit)
		return;
	GenericAllocator::Free(block);
}

void Allocator::FlushHalf(detail::SThreadSlot* slot, size_t bucket)
{
	constexpr uint32_t Keep = detail::CacheCapacity - detail::BatchSize;
	ReturnBlocks(bucket, &slot->items[bucket][Keep], detail::BatchSize);
	slot->counts[bucket] = Keep;
}

detail::SThreadSlot* Allocator::ThreadSlotSlow()
{
	if (detail::tlsCache == nullptr) {
		detail::tlsCache = new detail::SThreadCache();
		tlsCacheOwner.Touch();
	}
	detail::SThreadCache& cache = *detail::tlsCache;
	cache.Revalidate();
	detail::SThreadSlot* chosen = nullptr;
	for (detail::SThreadSlot& slot : cache.slots) {
		if (slot.owner == this && slot.ownerId == id)
			chosen = &slot;
	}
	for (detail::SThreadSlot& slot : cache.slots) {
		if (chosen == nullptr && slot.owner == nullptr)
			chosen = &slot;
	}
	if (chosen == nullptr) {
		chosen = &cache.slots[cache.nextVictim];
		cache.nextVictim = (cache.nextVictim + 1) % detail::NumSlots;
		chosen->FlushToOwner();
	}
	if (chosen->owner != this) {
		chosen->owner = this;
		chosen->ownerId = id;
		AddSlot(chosen);
	}
	detail::tlsLastSlot = {chosen, id};
	return chosen;
}

void* Allocator::AllocateSlow(detail::SThreadSlot* slot, size_t bucket)
{
	// the request's own bucket, else a larger one when it is exhausted
	for (size_t b = bucket; b < bucketCount; ++b) {
		uint32_t& n = slot->counts[b];
		if (n > 0 || Refill(slot, b))
			return slot->items[b][--n];
	}
	return nullptr;
}

bool Allocator::Refill(detail::SThreadSlot* slot, size_t bucket)
{
	SBucket& bk = buckets[bucket];
	uint32_t& n = slot->counts[bucket];
	{
		const std::scoped_lock lock(bk.depotMutex);
		if (SBatch* batch = bk.full; batch != nullptr) {
			bk.full = batch->next;
			std::copy_n(batch->items, batch->count, &slot->items[bucket][n]);
			n += batch->count;
			batch->next = bk.spare;
			bk.spare = batch;
			return true;
		}
	}

	const size_t elementBytes = GetBucketElementSize(bucket);
	const size_t bucketBytes = GetBucketSizeInBytes();
	const size_t offset = bk.bumpOffsetBytes.fetch_add(detail::BatchSize * elementBytes);
	if (offset >= bucketBytes)
		return false;
	const size_t fresh = std::min<size_t>(detail::BatchSize, (bucketBytes - offset) / elementBytes);
	if (fresh == 0)
		return false;
	const uintptr_t base = bucketsBegin + bucket * bucketBytes + offset;
	// highest address first, so the thread hands out the batch in address order
	for (size_t i = fresh; i-- > 0;)
		slot->items[bucket][n++] = reinterpret_cast<void*>(base + i * elementBytes);
	return true;
}

void Allocator::ReturnBlocks(size_t bucket, void* const* blocks, uint32_t count)
{
	if (count == 0)
		return;
	SBucket& bk = buckets[bucket];
	const std::scoped_lock lock(bk.depotMutex);
	SBatch* batch = bk.spare;
	if (batch != nullptr)
		bk.spare = batch->next;
	else
		batch = new SBatch();
	batch->count = count;
	std::copy_n(blocks, count, batch->items);
	batch->next = bk.full;
	bk.full = batch;
}
} // namespace sm
