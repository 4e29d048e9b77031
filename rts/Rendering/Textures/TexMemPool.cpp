/*
 * Hands out pixel memory by handle and keeps the books on it. In the block pool a handle is a byte
 * offset from the start of the block, and a request is cut from a list of free ranges, which
 * releases refill and DefragRaw merges. In the plain pool the handle is the address itself. Both
 * count blocks taken and returned, and Init, Kill and Resize rely on the difference to refuse work
 * that would invalidate live handles or addresses. The Raw methods expect the caller to hold the
 * mutex.
 */
#include "Rendering/Textures/TexMemPool.h"

#include "System/Log/ILog.h"
#include "System/MemoryOverride.h"

#include <algorithm>
#include <cstring>
#include <new>

std::unique_ptr<ITexMemPool> ITexMemPool::texMemPool;

namespace {
constexpr std::size_t Round8(std::size_t size)
{
	// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16. Allocation and release both
	// round, so they agree on a block's extent.
	return (size + 7) & ~std::size_t(7);
}

/// Replacing or deleting a pool with live blocks would leave bitmaps holding
/// handles into freed memory.
bool RefuseWhileLive(const ITexMemPool* pool, const char* func)
{
	if (pool == nullptr || pool->LiveBlocks() == 0)
		return false;
	LOG_L(L_ERROR, "[TexMemPool::%s] refused: %llu bitmaps still hold memory of the pool", func,
	      static_cast<unsigned long long>(pool->LiveBlocks()));
	return true;
}
} // namespace

ITexMemPool& ITexMemPool::Get()
{
	if (texMemPool == nullptr) {
		static std::mutex creation;
		std::scoped_lock lock(creation);
		if (texMemPool == nullptr)
			texMemPool = std::make_unique<TexNoMemPool>();
	}
	return *texMemPool;
}

void ITexMemPool::Init(std::size_t size)
{
	if (RefuseWhileLive(texMemPool.get(), "Init"))
		return;
	if (size == 0) {
		if (dynamic_cast<TexNoMemPool*>(texMemPool.get()) == nullptr)
			texMemPool = std::make_unique<TexNoMemPool>();
		return;
	}
	// An existing block pool is kept and only grows, so a smaller size than the current one
	// changes nothing. The Defrag afterwards joins the range that Resize appended to the free
	// range before it: (0, 1024) and (1024, 1024) become (0, 2048).
	if (dynamic_cast<TexMemPool*>(texMemPool.get()) == nullptr)
		texMemPool = std::make_unique<TexMemPool>();
	texMemPool->Resize(size);
	texMemPool->Defrag();
}

void ITexMemPool::Kill()
{
	if (RefuseWhileLive(texMemPool.get(), "Kill"))
		return;
	// cleared before the pool goes, so nothing reaches a half-destroyed pool
	std::unique_ptr<ITexMemPool> pool = std::move(texMemPool);
}

TexMemPool::~TexMemPool()
{
	quenor::aligned_free(poolMemory);
	poolMemory = nullptr;
	poolSize = 0;
}

std::uint64_t TexMemPool::AllocIdx(std::size_t size)
{
	// The mutex is not recursive: code that already holds it has to call AllocIdxRaw instead.
	std::scoped_lock lock(poolMutex);
	return AllocIdxRaw(size);
}

std::uint64_t TexMemPool::AllocIdxRaw(std::size_t size)
{
	// Caught here because AllocRaw answers a zero request with null, and subtracting the block's
	// start from null gives no usable offset.
	if (size == 0)
		return NoHandle;
	return static_cast<std::uint64_t>(AllocRaw(size) - poolMemory);
}

std::ptrdiff_t TexMemPool::FindBestFit(std::size_t size) const
{
	std::ptrdiff_t best = -1;
	std::size_t bestSurplus = ~std::size_t(0);
	for (std::size_t i = 0; i < freeList.size(); ++i) {
		if (freeList[i].second < size)
			continue;
		// <= : among equal surpluses the last entry wins
		const std::size_t surplus = freeList[i].second - size;
		if (surplus <= bestSurplus) {
			bestSurplus = surplus;
			best = static_cast<std::ptrdiff_t>(i);
		}
	}
	return best;
}

std::uint8_t* TexMemPool::AllocRaw(std::size_t size)
{
	// a zero-byte block would share its address with the next request's
	if (size == 0)
		return nullptr;
	size = Round8(size);
	std::ptrdiff_t best = FindBestFit(size);
	// Free neighbours may add up to enough room although no single range does. A second search is
	// worth it only if DefragRaw merged something.
	if (best < 0 && DefragRaw())
		best = FindBestFit(size);
	if (best < 0) {
		LOG_L(L_ERROR, "[TexMemPool::%s] failed to allocate bitmap of size %lluu from pool of total size %lluu",
		      "AllocRaw", static_cast<unsigned long long>(size), static_cast<unsigned long long>(Size()));
		throw std::bad_alloc();
	}
	auto& entry = freeList[static_cast<std::size_t>(best)];
	std::uint8_t* mem = poolMemory + entry.first;
	// The block is cut from the front of the range: 16 bytes out of (0, 1024) leave (16, 1008). A
	// range used up exactly is overwritten by the last one, which avoids shifting the list but
	// breaks its offset order, so DefragRaw has to sort again.
	if (entry.second > size) {
		entry.first += size;
		entry.second -= size;
	} else {
		entry = freeList.back();
		freeList.pop_back();
	}
	allocCount += 1;
	allocSize += size;
	return mem;
}

void TexMemPool::FreeRaw(std::uint8_t* mem, std::size_t size)
{
	if (mem == nullptr || size == 0)
		return;
	size = Round8(size);
	// Resize clears new memory and this clears returned memory, so ranges on the free list hold
	// zeros. The rounded size is used, which covers the padding too.
	std::memset(mem, 0, size);
	freeList.emplace_back(static_cast<std::size_t>(mem - poolMemory), size);
	freedSize += size;
	allocSize -= size;
	freeCount += 1;
	// Merging is tried once the list passes 63 ranges or freedSize reaches a sixteenth of the
	// pool, which is 64 KiB for a pool of 1 MiB.
	if (freeList.size() > 63 || freedSize >= (poolSize >> 4))
		DefragRaw();
}

void TexMemPool::Resize(std::size_t size)
{
	size = Round8(size);
	if (Size() >= size)
		return;
	std::scoped_lock lock(poolMutex);
	// the block may move: addresses handed out before would dangle
	if (RefuseWhileLive(this, "Resize"))
		return;
	// The new range is listed before the memory is obtained, so growing the list cannot fail after
	// the block has moved. Growing from 1024 to 4096 adds (1024, 3072); the failure path below
	// takes it off again.
	if (poolMemory != nullptr) {
		freeList.emplace_back(poolSize, size - poolSize);
	} else {
		freeList.reserve(std::max<std::size_t>(freeList.capacity(), 32));
		freeList.emplace_back(0, size);
	}
	std::uint8_t* mem = static_cast<std::uint8_t*>(quenor::aligned_realloc(poolMemory, poolSize, size, 64));
	if (mem == nullptr) {
		freeList.pop_back();
		LOG_L(L_ERROR, "[TexMemPool::%s] failed to grow the pool from %lluu to %lluu bytes", "Resize",
		      static_cast<unsigned long long>(poolSize), static_cast<unsigned long long>(size));
		throw std::bad_alloc();
	}
	// Needs the old poolSize, so it has to run before the members are updated.
	std::memset(mem + poolSize, 0, size - poolSize);
	poolMemory = mem;
	poolSize = size;
	LOG_L(L_INFO, "[TexMemPool::%s] poolSize=%lluu allocSize=%lluu texCount=%lluu", "Resize",
	      static_cast<unsigned long long>(size), static_cast<unsigned long long>(allocSize),
	      static_cast<unsigned long long>(allocCount - freeCount));
}

bool TexMemPool::Defrag()
{
	if (freeList.empty())
		return false;
	std::scoped_lock lock(poolMutex);
	return DefragRaw();
}

bool TexMemPool::DefragRaw()
{
	if (freeList.empty())
		return false;
	// Merging looks only at neighbours in the list, hence the sort by offset. An absorbed range
	// gets size 0 and cur stays put, so a whole run collapses into its first range: (0, 16), (16,
	// 8), (32, 8) become (0, 24), (32, 8).
	std::sort(freeList.begin(), freeList.end());
	std::size_t cur = 0;
	for (std::size_t i = 1; i < freeList.size(); ++i) {
		if (freeList[cur].first + freeList[cur].second == freeList[i].first) {
			freeList[cur].second += freeList[i].second;
			freeList[i].second = 0;
		} else {
			cur = i;
		}
	}
	const std::size_t before = freeList.size();
	std::erase_if(freeList, [](const auto& e) { return e.second == 0; });
	if (freeList.size() == before)
		return false;
	// From here freedSize is the total of the free ranges; it is left alone when nothing merged.
	freedSize = 0;
	for (const auto& e : freeList)
		freedSize += e.second;
	return true;
}

const std::uint8_t* TexMemPool::GetRawMem(std::uint64_t handle) const
{
	return (handle == NoHandle) ? nullptr : poolMemory + handle;
}

std::uint8_t* TexMemPool::GetRawMem(std::uint64_t handle)
{
	return (handle == NoHandle) ? nullptr : poolMemory + handle;
}

std::span<std::uint8_t> TexMemPool::GetSpan(std::uint64_t handle)
{
	return {GetRawMem(handle), std::size_t(0)};
}

std::uint64_t TexNoMemPool::AllocIdx(std::size_t size)
{
	std::scoped_lock lock(poolMutex);
	return AllocIdxRaw(size);
}

std::uint64_t TexNoMemPool::AllocIdxRaw(std::size_t size)
{
	std::uint8_t* mem = AllocRaw(size);
	// The address serves as the handle, so GetRawMem only has to cast it back.
	return (mem == nullptr) ? NoHandle : reinterpret_cast<std::uint64_t>(mem);
}

std::uint8_t* TexNoMemPool::AllocRaw(std::size_t size)
{
	if (size == 0)
		return nullptr;
	std::uint8_t* mem = static_cast<std::uint8_t*>(quenor::aligned_alloc(8, size));
	if (mem == nullptr)
		throw std::bad_alloc();
	allocCount += 1;
	allocSize += size;
	return mem;
}

void TexNoMemPool::FreeRaw(std::uint8_t* mem, std::size_t size)
{
	if (mem == nullptr || size == 0)
		return;
	// The size feeds the counters only, unrounded as in AllocRaw, so it must equal the requested
	// size for allocSize to balance.
	allocSize -= size;
	freeCount += 1;
	freedSize += size;
	quenor::aligned_free(mem);
}

const std::uint8_t* TexNoMemPool::GetRawMem(std::uint64_t handle) const
{
	return (handle == NoHandle) ? nullptr : reinterpret_cast<const std::uint8_t*>(handle);
}

std::uint8_t* TexNoMemPool::GetRawMem(std::uint64_t handle)
{
	return (handle == NoHandle) ? nullptr : reinterpret_cast<std::uint8_t*>(handle);
}

std::span<std::uint8_t> TexNoMemPool::GetSpan(std::uint64_t handle)
{
	return {GetRawMem(handle), std::size_t(0)};
}
