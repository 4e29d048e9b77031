// A short-lived cache of finished block-level paths, keyed by start block, goal
// block, goal radius and path type, so units moving together share one search.
// Entries expire after 180 frames (found paths) or 90 (others), and at most 201
// are held. Each pathing state owns one per sync side; the square finder has
// none. Changed only on the simulation thread outside parallel sections, or
// under the owning pathing state's lock. Synced: its content shapes paths.
#pragma once

#include "Sim/Path/HAPFS/IPath.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/type2.h"

#include <cstdint>
#include <deque>

namespace creg {
class ISerializer;
}

namespace HAPFS {
class CPathCache {
public:
	struct CacheItem {
		IPath::SearchResult result = IPath::Failed;
		IPath::Path path;
		int2 startBlock{-1, -1};
		int2 goalBlock{-1, -1};
		float goalRadius = -1.0f;
		/// -1 marks a miss.
		int pathType = -1;
	};
	struct CacheQueItem {
		int expireFrame = 0;
		std::uint64_t hash = 0;
	};

	/// Entries beyond this many queued make the next addition drop the oldest one.
	static constexpr std::size_t MaxQueuedBeforeAdd = 200;
	static constexpr int FoundLifetimeFrames = 180;
	static constexpr int OtherLifetimeFrames = 90;

	CPathCache(int blocksX, int blocksZ);
	~CPathCache();
	CPathCache(const CPathCache&) = delete;
	CPathCache& operator=(const CPathCache&) = delete;

	/// The cached item, or the miss item (path type -1).
	const CacheItem& GetCachedPath(int2 startBlock, int2 goalBlock, float goalRadius, int pathType);
	/// Stores a copy; true only when it was refused because another key had the same hash.
	bool AddPath(const IPath::Path* path, IPath::SearchResult result, int2 startBlock, int2 goalBlock, float goalRadius,
	             int pathType);
	/// Drops the entries whose frame has passed.
	void Update();
	void RemoveFrontQueItem();

	std::uint64_t GetHash(int2 startBlock, int2 goalBlock, unsigned goalRadius, int pathType) const;
	bool HashCollision(const CacheItem& item, int2 startBlock, int2 goalBlock, float goalRadius, int pathType) const;

	const CacheItem& GetMissItem() const { return missItem; }
	std::size_t GetNumQueued() const { return expiryQueue.size(); }
	unsigned GetCacheHits() const { return cacheHits; }
	unsigned GetCacheMisses() const { return cacheMisses; }
	unsigned GetNumHashCollisions() const { return numHashColls; }
	std::uint64_t GetMaxCacheSize() const { return maxCacheSize; }

	/// The item every miss answers with.
	static CacheItem MakeMissItem();

	/// The cached paths with their expiry order and the counters, in a saved game.
	void Serialize(creg::ISerializer* s);

private:
	CacheItem missItem;
	std::deque<CacheQueItem> expiryQueue;
	emilib::HashMap<std::uint64_t, CacheItem, tarnel::synced_hash<std::uint64_t>> cachedPaths;

	int2 blockGrid;
	std::uint64_t numBlocks = 0;
	std::uint64_t maxCacheSize = 0;
	unsigned cacheHits = 0;
	unsigned cacheMisses = 0;
	unsigned numHashColls = 0;
};
} // namespace HAPFS
