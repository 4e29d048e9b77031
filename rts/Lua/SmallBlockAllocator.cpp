#include "Lua/SmallBlockAllocator.h"

#include "System/MemoryOverride.h"

#include <sys/mman.h>

#include <algorithm>
#include <unordered_set>

namespace sm {
namespace {
/// Free blocks a thread keeps per bucket and allocator, and how many move to or
/// from a depot at once: one lock per BatchSize allocations or releases.
constexpr uint32_t CacheCapacity = 32;
constexpr uint32_t BatchSize = 16;
/// Allocators a thread caches blocks of at the same time.
constexpr int NumSlots = 4;

/// A free block in a depot; blocks are at least 16 bytes, so both links fit.
struct SBlockLink {
	void* nextInBatch;
	void* nextBatch;
};
SBlockLink* Link(void* block)
{
	return static_cast<SBlockLink*>(block);
}

// Thread caches may still name allocators that are gone. Destroying an allocator
// removes its id from the live set and raises the generation; a cache that sees a
// new generation drops its slots of dead allocators without touching them.
std::atomic<uint64_t> gGeneration{1};
std::atomic<uint64_t> gNextId{1};
std::mutex gLiveMutex;
std::unordered_set<uint64_t>& LiveIds()
{
	// never destroyed: threads may end after static destruction began
	static auto* const ids = new std::unordered_set<uint64_t>();
	return *ids;
}
} // namespace

struct Allocator::SBucket {
	std::atomic<size_t> bumpOffsetBytes{0};
	std::mutex depotMutex;
	/// Heads of batches of free blocks, linked through SBlockLink::nextBatch.
	void* depotTop = nullptr;
};

struct Allocator::SThreadSlot {
	Allocator* owner = nullptr;
	uint64_t ownerId = 0;
	uint32_t counts[MaxBuckets] = {};
	void* items[MaxBuckets][CacheCapacity];

	void Clear()
	{
		owner = nullptr;
		ownerId = 0;
		std::fill(std::begin(counts), std::end(counts), 0u);
	}
	/// Gives every cached block back to the owner's depots.
	void FlushToOwner()
	{
		for (size_t b = 0; b < MaxBuckets; ++b) {
			for (uint32_t first = 0; first < counts[b]; first += BatchSize)
				owner->ReturnBlocks(b, &items[b][first], std::min(BatchSize, counts[b] - first));
		}
		Clear();
	}
};

struct SThreadCache {
	uint64_t generation = 0;
	int last = 0;
	int nextVictim = 0;
	Allocator::SThreadSlot slots[NumSlots];

	/// Drops the slots of destroyed allocators when any allocator was destroyed since the last look.
	void Revalidate()
	{
		if (generation == gGeneration.load())
			return;
		const std::scoped_lock lock(gLiveMutex);
		for (Allocator::SThreadSlot& slot : slots) {
			if (slot.owner != nullptr && !LiveIds().contains(slot.ownerId))
				slot.Clear();
		}
		generation = gGeneration.load();
	}
};

namespace {
thread_local constinit SThreadCache* tlsCache = nullptr;

/// Returns the thread's cached blocks when the thread ends.
struct SThreadCacheOwner {
	void Touch() {}
	~SThreadCacheOwner()
	{
		if (tlsCache == nullptr)
			return;
		tlsCache->Revalidate();
		for (Allocator::SThreadSlot& slot : tlsCache->slots) {
			if (slot.owner != nullptr)
				slot.FlushToOwner();
		}
		delete tlsCache;
		tlsCache = nullptr;
	}
};
thread_local SThreadCacheOwner tlsCacheOwner;
} // namespace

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
		gGeneration.fetch_add(1);
	}
	if (bucketsBegin != 0)
		munmap(reinterpret_cast<void*>(bucketsBegin), bucketsEnd - bucketsBegin);
}

bool Allocator::Init(size_t count, size_t sizeBytes)
{
	if (bucketsBegin != 0 || count == 0 || count > MaxBuckets || sizeBytes % BucketStepBytes != 0)
		return false;
	// Reserved, not committed: a bucket costs memory only for the pages its blocks touch.
	void* range = mmap(nullptr, count * sizeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
	                   -1, 0);
	if (range == MAP_FAILED)
		return false;
	buckets = std::make_unique<SBucket[]>(count);
	bucketCount = count;
	bucketSizeBytes = sizeBytes;
	bucketsBegin = reinterpret_cast<uintptr_t>(range);
	bucketsEnd = bucketsBegin + count * sizeBytes;
	return true;
}

void* Allocator::Allocate(size_t bytes, size_t alignment)
{
	if (bytes == 0)
		return ZeroSizePlaceholder;
	if (bytes <= MaxBucketBlockBytes && alignment <= BucketStepBytes) {
		const size_t bucket = (bytes - 1) / BucketStepBytes;
		if (bucket < bucketCount) {
			SThreadSlot* slot = ThreadSlot();
			uint32_t& n = slot->counts[bucket];
			if (n > 0)
				return slot->items[bucket][--n];
			if (void* block = AllocateSlow(slot, bucket))
				return block;
		}
	}
	return GenericAllocator::Alloc(bytes, std::max(alignment, BucketStepBytes));
}

void Allocator::Free(void* block)
{
	if (reinterpret_cast<uintptr_t>(block) <= PlaceholderLimit)
		return;
	const int bucket = FindBucket(block);
	if (bucket < 0) {
		GenericAllocator::Free(block);
		return;
	}
	SThreadSlot* slot = ThreadSlot();
	uint32_t& n = slot->counts[bucket];
	if (n == CacheCapacity) {
		ReturnBlocks(bucket, &slot->items[bucket][CacheCapacity - BatchSize], BatchSize);
		n -= BatchSize;
	}
	slot->items[bucket][n++] = block;
}

Allocator::SThreadSlot* Allocator::ThreadSlot()
{
	SThreadCache* cache = tlsCache;
	// A relaxed load suffices: whatever handed this allocator to the thread ordered
	// any earlier destruction (and the generation raise) before this point.
	if (cache != nullptr && cache->generation == gGeneration.load(std::memory_order_relaxed)) {
		SThreadSlot& slot = cache->slots[cache->last];
		if (slot.owner == this && slot.ownerId == id)
			return &slot;
	}
	return ThreadSlotSlow();
}

Allocator::SThreadSlot* Allocator::ThreadSlotSlow()
{
	if (tlsCache == nullptr) {
		tlsCache = new SThreadCache();
		tlsCacheOwner.Touch();
	}
	SThreadCache& cache = *tlsCache;
	cache.Revalidate();
	for (int i = 0; i < NumSlots; ++i) {
		if (cache.slots[i].owner == this && cache.slots[i].ownerId == id) {
			cache.last = i;
			return &cache.slots[i];
		}
	}
	int chosen = -1;
	for (int i = 0; i < NumSlots && chosen < 0; ++i) {
		if (cache.slots[i].owner == nullptr)
			chosen = i;
	}
	if (chosen < 0) {
		chosen = cache.nextVictim;
		cache.nextVictim = (cache.nextVictim + 1) % NumSlots;
		cache.slots[chosen].FlushToOwner();
	}
	SThreadSlot& slot = cache.slots[chosen];
	slot.owner = this;
	slot.ownerId = id;
	cache.last = chosen;
	return &slot;
}

void* Allocator::AllocateSlow(SThreadSlot* slot, size_t bucket)
{
	if (Refill(slot, bucket))
		return slot->items[bucket][--slot->counts[bucket]];
	return TakeFromLargerBucket(slot, bucket);
}

void* Allocator::TakeFromLargerBucket(SThreadSlot* slot, size_t bucket)
{
	for (size_t larger = bucket + 1; larger < bucketCount; ++larger) {
		uint32_t& n = slot->counts[larger];
		if (n > 0 || Refill(slot, larger))
			return slot->items[larger][--n];
	}
	return nullptr;
}

bool Allocator::Refill(SThreadSlot* slot, size_t bucket)
{
	SBucket& bk = buckets[bucket];
	uint32_t& n = slot->counts[bucket];
	void* batch = nullptr;
	{
		const std::scoped_lock lock(bk.depotMutex);
		batch = bk.depotTop;
		if (batch != nullptr)
			bk.depotTop = Link(batch)->nextBatch;
	}
	if (batch != nullptr) {
		for (void* block = batch; block != nullptr && n < CacheCapacity; block = Link(block)->nextInBatch)
			slot->items[bucket][n++] = block;
		return true;
	}

	const size_t elementBytes = GetBucketElementSize(bucket);
	const size_t offset = bk.bumpOffsetBytes.fetch_add(BatchSize * elementBytes);
	if (offset >= bucketSizeBytes)
		return false;
	const size_t fresh = std::min<size_t>(BatchSize, (bucketSizeBytes - offset) / elementBytes);
	if (fresh == 0)
		return false;
	const uintptr_t base = bucketsBegin + bucket * bucketSizeBytes + offset;
	// highest address first, so the thread hands out the batch in address order
	for (size_t i = fresh; i-- > 0;)
		slot->items[bucket][n++] = reinterpret_cast<void*>(base + i * elementBytes);
	return true;
}

void Allocator::ReturnBlocks(size_t bucket, void* const* blocks, uint32_t count)
{
	if (count == 0)
		return;
	for (uint32_t i = 0; i + 1 < count; ++i)
		Link(blocks[i])->nextInBatch = blocks[i + 1];
	Link(blocks[count - 1])->nextInBatch = nullptr;
	SBucket& bk = buckets[bucket];
	const std::scoped_lock lock(bk.depotMutex);
	Link(blocks[0])->nextBatch = bk.depotTop;
	bk.depotTop = blocks[0];
}
} // namespace sm
