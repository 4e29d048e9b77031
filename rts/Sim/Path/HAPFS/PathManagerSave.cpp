// The hierarchical finder's synced state in a saved game. A loaded game must find the
// paths the saving one would have found: the units' paths by id, the caches that
// answer repeated searches, the block costs with the updates still queued, the heat
// and the requests waiting for the next update all go into the save, in this order.
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/HAPFS/PathCache.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "System/Exceptions.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace HAPFS {
namespace {
	template <typename T> void Item(creg::ISerializer* s, T& value)
	{
		static const std::unique_ptr<creg::IType> type = creg::DeduceType<T>::Get();
		type->Serialize(s, &value);
	}

	/// Reading: the stored size must be the size this game built, or the loaded
	/// state would be indexed with another map's layout.
	template <typename C> void SameSize(creg::ISerializer* s, C& container, const char* what)
	{
		std::uint64_t size = container.size();
		s->SerializeInt(&size, sizeof(size));
		if (!s->IsWriting() && size != container.size())
			throw content_error(std::string("the saved path ") + what + " hold " + std::to_string(size) +
			                    " entries where this map has " + std::to_string(container.size()));
	}
	template <typename C> void SameSizeItem(creg::ISerializer* s, C& container, const char* what)
	{
		SameSize(s, container, what);
		const std::size_t size = container.size();
		Item(s, container);
		if (!s->IsWriting() && container.size() != size)
			throw content_error(std::string("the saved path ") + what + " changed their size");
	}

	void SerializePath(creg::ISerializer* s, IPath::Path& path)
	{
		Item(s, path.points);
		Item(s, path.squares);
		Item(s, path.requestedGoal);
		Item(s, path.reachedGoal);
		Item(s, path.goalRadius);
		Item(s, path.cost);
	}

	template <typename E> void SerializeEnum(creg::ISerializer* s, E& value, int last)
	{
		std::int32_t v = static_cast<std::int32_t>(value);
		s->SerializeInt(&v, sizeof(v));
		if (!s->IsWriting() && (v < 0 || v > last))
			throw content_error("a saved path has the search result " + std::to_string(v));
		value = static_cast<E>(v);
	}

	void SerializeSearchDef(creg::ISerializer* s, CCircularSearchConstraint& d)
	{
		Item(s, d.startPos);
		Item(s, d.goalPos);
		Item(s, d.goalRadiusSq);
		for (bool* flag :
		     {&d.startInsideGoal, &d.ignoreConstraint, &d.noSubSearches, &d.considerMobiles, &d.buildPath,
		      &d.exactGoalOnly, &d.tryRawPath, &d.tryDefaultSearch, &d.synced, &d.verifyStartBlock, &d.foundPathOnly})
			Item(s, *flag);
		for (type2<unsigned>* square : {&d.startSquare, &d.goalSquare, &d.centerSquare}) {
			Item(s, square->x);
			Item(s, square->y);
		}
		Item(s, d.radiusSq);
	}

	void SerializeMultiPath(creg::ISerializer* s, CPathManager::MultiPath& path)
	{
		SerializePath(s, path.lowResPath);
		SerializePath(s, path.medResPath);
		SerializePath(s, path.maxResPath);
		SerializeEnum(s, path.searchResult, CPathManager::QueuedResult);
		Item(s, path.startPos);
		Item(s, path.goalPos);
		SerializeSearchDef(s, path.searchDef);
		Item(s, path.moveDef);
		Item(s, path.owner);
	}

	void SerializeSearch(creg::ISerializer* s, PathSearch& search)
	{
		Item(s, search.owner);
		Item(s, search.moveDef);
		Item(s, search.startPos);
		Item(s, search.goalPos);
		Item(s, search.goalRadius);
		Item(s, search.pathId);
	}
} // namespace

void CPathCache::Serialize(creg::ISerializer* s)
{
	std::uint32_t count = static_cast<std::uint32_t>(expiryQueue.size());
	s->SerializeInt(&count, sizeof(count));
	if (!s->IsWriting()) {
		s->CheckElementCount(count);
		expiryQueue.clear();
		cachedPaths.clear();
		expiryQueue.resize(count);
	}
	// Every cached path has its place in the expiry queue; written in that order, a
	// loaded cache expires its entries as the saved one would have.
	for (CacheQueItem& q : expiryQueue) {
		Item(s, q.expireFrame);
		Item(s, q.hash);
		CacheItem* item = nullptr;
		CacheItem loaded;
		if (s->IsWriting()) {
			const auto it = cachedPaths.find(q.hash);
			if (it == cachedPaths.end())
				throw content_error("a path cache entry is queued for expiry but not cached");
			item = &it->second;
		} else {
			item = &loaded;
		}
		SerializeEnum(s, item->result, IPath::Failed);
		SerializePath(s, item->path);
		Item(s, item->startBlock);
		Item(s, item->goalBlock);
		Item(s, item->goalRadius);
		Item(s, item->pathType);
		if (!s->IsWriting() && !cachedPaths.emplace(q.hash, std::move(loaded)).second)
			throw content_error("a saved path cache holds one entry twice");
	}
	Item(s, maxCacheSize);
	Item(s, cacheHits);
	Item(s, cacheMisses);
	Item(s, numHashColls);
}

void PathHeatMap::Serialize(creg::ISerializer* s)
{
	SameSize(s, heatCells, "heat cells");
	for (HeatCell& cell : heatCells) {
		Item(s, cell.value);
		Item(s, cell.ownerId);
	}
	Item(s, heatTick);
	Item(s, hottest);
}

void PathingState::SerializeSyncedState(creg::ISerializer* s)
{
	SameSizeItem(s, vertexCosts, "block costs");
	SameSizeItem(s, nodeStates.nodeMask, "block flags");
	SameSizeItem(s, nodeStates.obsoleteDirs, "block directions");
	SameSize(s, nodeStates.nodeOffsets, "offset tables");
	for (auto& offsets : nodeStates.nodeOffsets)
		SameSizeItem(s, offsets, "block offsets");
	Item(s, nodeStates.extraCosts[1]);
	Item(s, updatedBlocks);
	for (const int2& b : updatedBlocks) {
		if (!s->IsWriting() && (b.x < 0 || b.y < 0 || b.x >= blockGrid.x || b.y >= blockGrid.y))
			throw content_error("a queued block update lies outside the map");
	}
	std::uint8_t haveCache = (pathCaches[1] != nullptr) ? 1 : 0;
	s->SerializeInt(&haveCache, sizeof(haveCache));
	if (!s->IsWriting() && (haveCache != 0) != (pathCaches[1] != nullptr))
		throw content_error("the saved path cache does not match this game's");
	if (haveCache != 0)
		pathCaches[1]->Serialize(s);
}

bool CPathManager::HasPath(unsigned int pathID) const
{
	std::lock_guard<std::mutex> lock(pathMutex);
	return pathID != 0 && (pathID & UnsyncedIdBit) == 0 && pathMap.find(pathID) != pathMap.end();
}

namespace {
	struct SQueued {
		PathSearch search;
		bool extension = false;
		/// The entry the owner's next request replaces.
		bool ownersEntry = false;
	};
	/// What a package read for the manager: its pointers are mended only once the whole
	/// package is read, so the records wait here, at fixed addresses, until then.
	struct SPendingLoad {
		CPathManager* manager = nullptr;
		std::deque<std::pair<unsigned, CPathManager::MultiPath>> paths;
		std::deque<SQueued> queued;
	};
	/// A load that failed part way leaves its records here for the next one to drop.
	std::unique_ptr<SPendingLoad> pendingLoad;
} // namespace

void CPathManager::SerializeSyncedState(creg::ISerializer* s)
{
	std::lock_guard<std::mutex> lock(pathMutex);
	std::uint8_t wasFinalized = finalized ? 1 : 0;
	s->SerializeInt(&wasFinalized, sizeof(wasFinalized));
	if (!s->IsWriting() && (wasFinalized != 0) != finalized)
		throw content_error("the saved path finder was not prepared as this game's is");
	if (!s->IsWriting()) {
		pendingLoad = std::make_unique<SPendingLoad>();
		pendingLoad->manager = this;
	}

	// Only the synced paths: the unsynced ones belong to the saving machine's own code.
	std::vector<unsigned> ids;
	if (s->IsWriting()) {
		for (const auto& [id, path] : pathMap) {
			if ((id & UnsyncedIdBit) == 0)
				ids.push_back(id);
		}
		std::sort(ids.begin(), ids.end());
	}
	Item(s, ids);
	if (!s->IsWriting())
		pendingLoad->paths.resize(ids.size());
	for (std::size_t i = 0; i < ids.size(); ++i) {
		const unsigned id = ids[i];
		if (s->IsWriting()) {
			SerializeMultiPath(s, pathMap.find(id)->second);
			continue;
		}
		if (id == 0 || (id & UnsyncedIdBit) != 0 || (i > 0 && id <= ids[i - 1]))
			throw content_error("a saved path has the id " + std::to_string(id));
		pendingLoad->paths[i].first = id;
		SerializeMultiPath(s, pendingLoad->paths[i].second);
	}
	Item(s, nextPathId);
	if (!s->IsWriting() && !ids.empty() && ids.back() > nextPathId)
		throw content_error("a saved path has an id the finder has not handed out yet");
	Item(s, nextBalanceFrame);
	Item(s, balanceInterval);
	std::int8_t primary = (primaryState == nullptr) ? -1 : static_cast<std::int8_t>(primaryState - &GetPathingState(0));
	s->SerializeInt(&primary, sizeof(primary));
	if (!s->IsWriting()) {
		if (primary < -1 || primary > 1 || (primary >= 0 && balanceInterval <= 0))
			throw content_error("the saved path finder balances its updates as no game does");
		primaryState = (primary < 0) ? nullptr : &GetPathingState(primary);
		secondaryState = (primary < 0) ? nullptr : &GetPathingState(1 - primary);
	}

	if (pathHeatMap != nullptr)
		pathHeatMap->Serialize(s);
	if (finalized) {
		GetPathingState(1).SerializeSyncedState(s);
		GetPathingState(0).SerializeSyncedState(s);
		// Every searcher holds the same synced extra costs; the first one's stand for all.
		std::vector<float>& costs = maxResPFs.front()->GetNodeStateBuffer().extraCosts[1];
		Item(s, costs);
		for (auto& pf : maxResPFs)
			pf->GetNodeStateBuffer().extraCosts[1] = costs;
	}

	// The requests and refinements queued for the next update, in the queue's own order.
	std::deque<SQueued> written;
	if (s->IsWriting()) {
		if (const ecs::Storage<PathSearch>* storage = requestRegistry.FindStorage<PathSearch>()) {
			for (const ecs::Entity e : storage->Packed()) {
				const PathSearch& search = *requestRegistry.TryGet<PathSearch>(e);
				const auto owned = queuedByOwner.find(search.owner);
				written.push_back({search, requestRegistry.Has<PathExtension>(e),
				                   owned != queuedByOwner.end() && owned->second == e});
			}
		}
	}
	std::deque<SQueued>& queued = s->IsWriting() ? written : pendingLoad->queued;
	std::uint32_t count = static_cast<std::uint32_t>(queued.size());
	s->SerializeInt(&count, sizeof(count));
	if (!s->IsWriting()) {
		s->CheckElementCount(count);
		queued.resize(count);
	}
	for (SQueued& q : queued) {
		SerializeSearch(s, q.search);
		Item(s, q.extension);
		Item(s, q.ownersEntry);
	}
	if (!s->IsWriting()) {
		s->AddLoadCheck([](void*) { CPathManager::CheckPendingLoad(); }, nullptr);
		s->AddPostLoadCallback([](void*) { CPathManager::TakePendingLoad(); }, nullptr);
	}
}

// Before the finder gives up anything it has: a refused package leaves it as it was.
void CPathManager::CheckPendingLoad()
{
	if (pendingLoad == nullptr)
		return;
	std::set<unsigned> pathIds;
	for (const auto& [id, path] : pendingLoad->paths)
		pathIds.insert(id);
	std::set<std::pair<const CSolidObject*, unsigned>> extensions;
	for (const SQueued& q : pendingLoad->queued) {
		if (pathIds.count(q.search.pathId) == 0 || q.search.moveDef == nullptr)
			throw content_error("a queued path search names no saved path");
		if (q.extension && !extensions.emplace(q.search.owner, q.search.pathId).second)
			throw content_error("a path refinement is queued twice");
	}
}

void CPathManager::TakePendingLoad()
{
	const std::unique_ptr<SPendingLoad> load = std::move(pendingLoad);
	if (load == nullptr)
		return;
	CPathManager& m = *load->manager;
	std::lock_guard<std::mutex> lock(m.pathMutex);
	m.pathMap.clear();
	m.pathMap.reserve(std::max<std::size_t>(1024, load->paths.size()));
	for (auto& [id, path] : load->paths)
		m.pathMap[id] = std::move(path);
	requestRegistry.Clear();
	m.queuedByOwner.clear();
	m.queuedExtensions.clear();
	for (const SQueued& q : load->queued) {
		const ecs::Entity e = requestRegistry.Create();
		requestRegistry.Emplace<PathSearch>(e, q.search);
		if (q.extension) {
			m.queuedExtensions.emplace(std::make_pair(q.search.owner, q.search.pathId), e);
			requestRegistry.Emplace<PathExtension>(e);
		}
		if (q.ownersEntry && q.search.owner != nullptr)
			m.queuedByOwner[q.search.owner] = e;
	}
}
} // namespace HAPFS
