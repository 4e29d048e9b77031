/*
 * Keeps finished paths in a hash map and their hashes in a queue, in the order they were added. A
 * path enters both together and leaves both together, which keeps the queue's length equal to the
 * number of stored paths. A lookup compares the stored blocks and path type after the hash
 * matches, and answers with one shared miss item otherwise. Expiry is measured against the synced
 * frame counter.
 */
#include "Sim/Path/HAPFS/PathCache.h"

#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <algorithm>

namespace HAPFS {
CPathCache::CacheItem CPathCache::MakeMissItem()
{
	CacheItem item;
	item.result = IPath::Failed;
	item.path = IPath::Path{};
	item.startBlock = int2(-1, -1);
	item.goalBlock = int2(-1, -1);
	item.goalRadius = -1.0f;
	item.pathType = -1;
	return item;
}

CPathCache::CPathCache(int blocksX, int blocksZ)
    : missItem(MakeMissItem()), blockGrid(blocksX, blocksZ),
      numBlocks(static_cast<std::uint64_t>(blocksX) * static_cast<std::uint64_t>(blocksZ))
{
	// At most 201 entries live at once: the reserve means play never rehashes.
	cachedPaths.reserve(4096);
	LOG_L(L_NOTICE, "Path cache (%d, %d) initialized.", blocksX, blocksZ);
}

CPathCache::~CPathCache()
{
	// With no lookups the division is skipped; 30 hits and 10 misses print as 75%.
	const unsigned lookups = cacheHits + cacheMisses;
	const float hitPercentage =
	    (lookups == 0) ? 0.0f : (static_cast<float>(cacheHits) / static_cast<float>(lookups)) * 100.0f;
	LOG_L(L_NOTICE, "[%s(%ux%u)] cacheHits=%u hitPercentage=%.0f%% numHashColls=%u maxCacheSize=%lu", "~CPathCache",
	      static_cast<unsigned>(blockGrid.x), static_cast<unsigned>(blockGrid.y), cacheHits,
	      static_cast<double>(hitPercentage), numHashColls, static_cast<unsigned long>(maxCacheSize));
}

// Packs the key as digits in base numBlocks. On a 10 by 10 grid, radius 1, type 2, goal (3, 4) and
// start (1, 2) give ((1 * 100 + 2) * 100 + 43) * 100 + 21 = 1024321. Radius 0 counts as 1.
std::uint64_t CPathCache::GetHash(int2 startBlock, int2 goalBlock, unsigned goalRadius, int pathType) const
{
	const std::uint64_t n = numBlocks;
	const std::uint64_t r = (goalRadius == 0) ? 1u : goalRadius;
	const std::uint32_t goalIdx = static_cast<std::uint32_t>(goalBlock.y) * static_cast<std::uint32_t>(blockGrid.x) +
	                              static_cast<std::uint32_t>(goalBlock.x);
	const std::uint32_t startIdx = static_cast<std::uint32_t>(startBlock.y) * static_cast<std::uint32_t>(blockGrid.x) +
	                               static_cast<std::uint32_t>(startBlock.x);
	// Wrap-around in 64 bits is part of the key; a negative path type is sign-extended.
	const std::uint64_t type = static_cast<std::uint64_t>(static_cast<std::int64_t>(pathType));
	return ((r * n + type) * n + goalIdx) * n + startIdx;
}

bool CPathCache::HashCollision(const CacheItem& item, int2 startBlock, int2 goalBlock, float goalRadius,
                               int pathType) const
{
	return item.startBlock != startBlock || item.goalBlock != goalBlock || item.pathType != pathType ||
	       item.goalRadius != goalRadius;
}

// The result refers to an item inside the cache, so copy what is needed before AddPath or Update
// can remove it.
const CPathCache::CacheItem& CPathCache::GetCachedPath(int2 startBlock, int2 goalBlock, float goalRadius, int pathType)
{
	if (cachedPaths.empty()) {
		++cacheMisses;
		return missItem;
	}
	const auto it = cachedPaths.find(GetHash(startBlock, goalBlock, static_cast<unsigned>(goalRadius), pathType));
	if (it != cachedPaths.end()) {
		const CacheItem& item = it->second;
		if (item.startBlock == startBlock && item.goalBlock == goalBlock && item.pathType == pathType) {
			++cacheHits;
			return item;
		}
	}
	++cacheMisses;
	return missItem;
}

bool CPathCache::AddPath(const IPath::Path* path, IPath::SearchResult result, int2 startBlock, int2 goalBlock,
                         float goalRadius, int pathType)
{
	// Trimming comes first, even if the key turns out to be present: with 201 queued, one leaves
	// and the new one makes 201 again.
	if (expiryQueue.size() > MaxQueuedBeforeAdd)
		RemoveFrontQueItem();

	const std::uint64_t hash = GetHash(startBlock, goalBlock, static_cast<unsigned>(goalRadius), pathType);
	const auto it = cachedPaths.find(hash);
	// The first entry wins: neither a repeat of the same key nor a collision replaces its path or
	// extends its lifetime.
	if (it != cachedPaths.end()) {
		const bool collision = HashCollision(it->second, startBlock, goalBlock, goalRadius, pathType);
		numHashColls += collision ? 1u : 0u;
		return collision;
	}

	CacheItem item;
	item.result = result;
	item.path = *path;
	item.startBlock = startBlock;
	item.goalBlock = goalBlock;
	item.goalRadius = goalRadius;
	item.pathType = pathType;
	cachedPaths.emplace(hash, std::move(item));

	const int lifetime = (result == IPath::Found) ? FoundLifetimeFrames : OtherLifetimeFrames;
	expiryQueue.push_back({gs->frameNum + lifetime, hash});
	maxCacheSize = std::max<std::uint64_t>(maxCacheSize, expiryQueue.size());
	return false;
}

void CPathCache::Update()
{
	// An entry stored at frame 100 with lifetime 90 is still valid at frame 190 and goes at 191.
	// Only the front is examined, so an entry behind a longer-lived one waits for it.
	while (!expiryQueue.empty() && expiryQueue.front().expireFrame < gs->frameNum)
		RemoveFrontQueItem();
}

void CPathCache::RemoveFrontQueItem()
{
	if (expiryQueue.empty())
		return;
	// A hash is queued only when its path is newly stored, so this cannot erase a later entry's
	// path.
	cachedPaths.erase(expiryQueue.front().hash);
	expiryQueue.pop_front();
}
} // namespace HAPFS
