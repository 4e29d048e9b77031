// The quad-tree finder's synced state in a saved game. A loaded game must find the
// paths the saving one would have found, so everything that history made goes into
// the save: each layer's node pool as its splits and merges left it (the indices,
// the link order and the free list decide the searches' ties, and the bin cache
// which blocks a later change re-tessellates), the blocks still queued, the
// finder's registry with its entity slots and every storage in its packed order,
// the sharing chains, the dirty-path records and the refresh counters. A fresh
// build from the saved map would differ in all of these, and in the layers of
// blocks whose change is still queued. A save is read into records of its own and
// checked whole before the finder takes it, so a damaged one changes nothing.
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Path/QTPFS/PathSpeedModInfoSystem.h"
#include "System/Exceptions.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace QTPFS {
namespace {
	[[noreturn]] void Damaged(const std::string& what)
	{
		throw content_error("the saved quad-tree path finder " + what);
	}

	template <typename T> void Int(creg::ISerializer* s, T& value)
	{
		static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
		s->SerializeInt(&value, sizeof(T));
	}
	void Bool(creg::ISerializer* s, bool& value)
	{
		std::uint8_t v = value ? 1 : 0;
		s->SerializeInt(&v, sizeof(v));
		if (!s->IsWriting() && v > 1)
			Damaged("holds a flag of " + std::to_string(v));
		value = (v != 0);
	}
	void Float(creg::ISerializer* s, float& value)
	{
		static const std::unique_ptr<creg::IType> type = creg::DeduceType<float>::Get();
		type->Serialize(s, &value);
	}
	void Point(creg::ISerializer* s, float3& p)
	{
		Float(s, p.x);
		Float(s, p.y);
		Float(s, p.z);
	}
	void Point(creg::ISerializer* s, float2& p)
	{
		Float(s, p.x);
		Float(s, p.y);
	}
	/// A count of elements that follow, each at least a byte: reading checks it against
	/// what is left and against `limit`.
	template <typename T> void Count(creg::ISerializer* s, T& count, std::uint64_t limit, const char* what)
	{
		std::uint64_t n = count;
		s->SerializeInt(&n, sizeof(n));
		if (s->IsWriting())
			return;
		if (n > limit)
			Damaged(std::string("holds ") + std::to_string(n) + " " + what);
		s->CheckElementCount(n);
		count = T(n);
	}
	/// Reading: the stored value must be this game's own.
	template <typename T> void Same(creg::ISerializer* s, T value, const T& ours, const char* what)
	{
		Int(s, value);
		if (!s->IsWriting() && value != ours)
			Damaged(std::string("has another ") + what + " (" + std::to_string(value) + ", this game has " +
			        std::to_string(ours) + ")");
	}

	void Hash(creg::ISerializer* s, PathHashType& h)
	{
		Int(s, h.key);
		Int(s, h.pathType);
	}

	/// An owner: a unit of the same package. Reading fills the record's own field, which
	/// stays where it is until the package's pointers are mended.
	void Owner(creg::ISerializer* s, const CSolidObject*& owner, bool dropped)
	{
		CSolidObject* written = dropped ? nullptr : const_cast<CSolidObject*>(owner);
		CSolidObject*& slot = s->IsWriting() ? written : *const_cast<CSolidObject**>(&owner);
		static const std::unique_ptr<creg::IType> type = creg::DeduceType<CSolidObject*>::Get();
		type->Serialize(s, &slot);
	}

	void SerializePath(creg::ISerializer* s, IPath& p, bool ownerDropped)
	{
		Int(s, p.pathId);
		Int(s, p.pathType);
		Int(s, p.nextPointIndex);
		Int(s, p.repathTriggerIndex);
		Int(s, p.numPathUpdates);
		Int(s, p.repairPointIndex);
		Hash(s, p.hash);
		Hash(s, p.virtualHash);
		Float(s, p.radius);
		for (bool* flag :
		     {&p.synced, &p.haveFullPath, &p.havePath, &p.boundingBoxFromNodes, &p.isRawPath, &p.repathRequested})
			Bool(s, *flag);
		std::size_t numPoints = p.points.size();
		Count(s, numPoints, MaxRegistryIndex, "waypoints in a path");
		if (!s->IsWriting())
			p.points.resize(numPoints);
		for (float3& q : p.points)
			Point(s, q);
		std::size_t numNodes = p.nodes.size();
		Count(s, numNodes, MaxRegistryIndex, "nodes in a path");
		if (!s->IsWriting())
			p.nodes.resize(numNodes);
		for (IPath::PathNodeData& n : p.nodes) {
			Int(s, n.nodeIndex);
			Int(s, n.nodeNumber);
			Point(s, n.netPoint);
			Int(s, n.pathPointIndex);
			Int(s, n.xmin);
			Int(s, n.zmin);
			Int(s, n.xmax);
			Int(s, n.zmax);
			Bool(s, n.offPathNode);
		}
		Point(s, p.boundingBoxMins);
		Point(s, p.boundingBoxMaxs);
		Point(s, p.goalPosition);
		Owner(s, p.owner, ownerDropped);
		// the time a search took is a measurement of this machine's, not game state
		if (!s->IsWriting())
			p.searchTime = tarnel_time();
	}

	void SerializeSearch(creg::ISerializer* s, PathSearch& q, bool ownerDropped)
	{
		Int(s, q.pathId);
		Int(s, q.team);
		Int(s, q.searchType);
		Hash(s, q.hash);
		Hash(s, q.virtualHash);
		Owner(s, q.owner, ownerDropped);
		Int(s, q.pathType);
		for (PathSearch::DirectionalSearchData& d : q.directionalData) {
			Point(s, d.srcPoint);
			Point(s, d.tgtPoint);
		}
		Point(s, q.netPoint);
		for (float* f : {&q.gDist, &q.hDist, &q.gCost, &q.hCost})
			Float(s, *f);
		Point(s, q.goalPosition);
		Point(s, q.repairBoxMins);
		Point(s, q.repairBoxMaxs);
		for (float* f : {&q.hCostMult, &q.goalDistance, &q.hCostThreshold})
			Float(s, *f);
		Int(s, q.fwdMeetStep);
		Int(s, q.bwdMeetStep);
		Int(s, q.searchLimit);
		Int(s, q.fwdNodesSearched);
		Int(s, q.bwdNodesSearched);
		for (bool* flag : {&q.haveFullPath, &q.havePartialPath, &q.goalSubstituted, &q.rawPathCheck, &q.synced,
		                   &q.retrySearch, &q.usePartialSharedPath, &q.doPathRepair, &q.partialPathRejected,
		                   &q.allowPathSharing, &q.forwardConnectionSuffices, &q.meetOnOffPathNode, &q.initialised,
		                   &q.repairActive, &q.fwdPathConnected, &q.bwdPathConnected, &q.useNearestEndPoint})
			Bool(s, *flag);
		Int(s, q.sharedChainHead);
		Int(s, q.partialChainHead);
	}

	template <typename Chain> void SerializeChain(creg::ISerializer* s, Chain& c)
	{
		Int(s, c.prev);
		Int(s, c.next);
	}

	/// The saved components of one storage, in its packed order, at fixed addresses.
	template <typename T> struct SLoadedStorage {
		std::deque<std::pair<ecs::Entity, T>> entries;
	};

	/// Every synced storage of the finder's registry, in the order of the file.
	using SavedStorages =
	    std::tuple<SLoadedStorage<IPath>, SLoadedStorage<SearchModeIPath>, SLoadedStorage<ExternallyManagedSyncedIPath>,
	               SLoadedStorage<PathSearch>, SLoadedStorage<ExternallyManagedPathSearch>, SLoadedStorage<PathIsTemp>,
	               SLoadedStorage<PathIsDirty>, SLoadedStorage<PathIsToBeUpdated>,
	               SLoadedStorage<PathUpdatedCounterIncrease>, SLoadedStorage<ProcessPath>,
	               SLoadedStorage<PathSearchRef>, SLoadedStorage<PathRequeueSearch>, SLoadedStorage<PathDelayedDelete>,
	               SLoadedStorage<SharedPathChain>, SLoadedStorage<PartialSharedPathChain>,
	               SLoadedStorage<SyncUpdatedPathsComponent>, SLoadedStorage<RemoveDeadPathsComponent>,
	               SLoadedStorage<PathSpeedModInfoSystemComponent>, SLoadedStorage<NodeLayerSpeedInfoSweep>>;

	/// The owner of a deleted path's records goes unsaved: the unit may be gone already,
	/// and the finder never looks at it again (applying the search drops it).
	bool OwnerDropped(ecs::Entity e, int pathId)
	{
		return registry.Has<PathDelayedDelete>(e) ||
		       (!IsNullEntity(ecs::Entity(pathId)) && registry.Has<PathDelayedDelete>(ecs::Entity(pathId)));
	}

	template <typename T> void SerializeComponent(creg::ISerializer* s, ecs::Entity e, T& c)
	{
		if constexpr (std::is_base_of_v<IPath, T>) {
			SerializePath(s, c, s->IsWriting() && OwnerDropped(e, NullEntity));
		} else if constexpr (std::is_base_of_v<PathSearch, T>) {
			SerializeSearch(s, c, s->IsWriting() && OwnerDropped(e, c.pathId));
		} else if constexpr (std::is_same_v<T, PathSearchRef>) {
			Int(s, c.value);
		} else if constexpr (std::is_same_v<T, PathRequeueSearch>) {
			Bool(s, c.value);
		} else if constexpr (std::is_same_v<T, PathDelayedDelete>) {
			Int(s, c.deleteFrame);
		} else if constexpr (std::is_same_v<T, SharedPathChain> || std::is_same_v<T, PartialSharedPathChain>) {
			SerializeChain(s, c);
		} else if constexpr (std::is_same_v<T, RemoveDeadPathsComponent>) {
			Int(s, c.refreshRate);
			Int(s, c.refreshOffset);
			Bool(s, c.forceUpdate);
		} else if constexpr (std::is_same_v<T, PathSpeedModInfoSystemComponent>) {
			for (LayerSpeedInfo& info : c.layerSpeedInfo) {
				Float(s, info.meanRelSpeed);
				Float(s, info.maxRelSpeed);
			}
			Int(s, c.scanFrames);
			Int(s, c.nextScanFrame);
			Int(s, c.scanDelay);
			Int(s, c.scanState);
		} else if constexpr (std::is_same_v<T, NodeLayerSpeedInfoSweep>) {
			Int(s, c.indexLimit);
			Float(s, c.maxRelSpeed);
			Float(s, c.relSpeedSum);
			Float(s, c.leafTally);
			Int(s, c.layerNumber);
			Bool(s, c.inProgress);
		} else {
			// a marker: its place in the storage is all it has
			static_assert(std::is_empty_v<T> || std::is_same_v<T, SyncUpdatedPathsComponent>);
			(void)s, (void)e, (void)c;
		}
	}

	template <typename T> void SerializeStorage(creg::ISerializer* s, SLoadedStorage<T>& loaded)
	{
		if (s->IsWriting()) {
			ecs::Storage<T>* storage = registry.FindStorage<T>();
			std::uint64_t n = (storage == nullptr) ? 0 : storage->Size();
			s->SerializeInt(&n, sizeof(n));
			for (std::uint32_t pos = 0; pos < n; ++pos) {
				ecs::Entity e = storage->Packed()[pos];
				Int(s, e);
				SerializeComponent(s, e, *storage->Get(pos));
			}
			return;
		}
		std::size_t n = 0;
		Count(s, n, MaxRegistryIndex, "components of one kind");
		// one by one, so that what is made never outgrows what was read
		loaded.entries.clear();
		for (std::size_t i = 0; i < n; ++i) {
			auto& [e, c] = loaded.entries.emplace_back();
			Int(s, e);
			SerializeComponent(s, e, c);
		}
	}

	using ChainHeads = std::map<std::pair<uint64_t, int64_t>, ecs::Entity>;
	void SerializeHeads(creg::ISerializer* s, ChainHeads& heads)
	{
		std::size_t n = heads.size();
		Count(s, n, MaxRegistryIndex, "chain heads");
		if (s->IsWriting()) {
			for (const auto& [key, entity] : heads) {
				std::pair<uint64_t, int64_t> k = key;
				ecs::Entity head = entity;
				Int(s, k.first);
				Int(s, k.second);
				Int(s, head);
			}
			return;
		}
		heads.clear();
		for (std::size_t i = 0; i < n; ++i) {
			std::pair<uint64_t, int64_t> key;
			ecs::Entity head = NullEntity;
			Int(s, key.first);
			Int(s, key.second);
			Int(s, head);
			if (!heads.emplace(key, head).second)
				Damaged("names one sharing chain twice");
		}
	}

	/// What a package read for the finder, taken over once the package's pointers are
	/// mended (the owners of the paths and searches are units of the package).
	struct SPendingLoad {
		PathManager* manager = nullptr;
		std::vector<NodeLayer> layers;
		std::vector<std::deque<int>> blockQueues;
		std::vector<std::vector<PathCache::DirtyPathDetail>> dirtyPaths;
		ChainHeads sharedPaths;
		ChainHeads partialSharedPaths;
		std::vector<ecs::Entity> slots;
		ecs::Entity freeListHead = NullEntity;
		ecs::Entity managerEntity = NullEntity;
		ecs::Entity systemEntity = NullEntity;
		std::uint32_t pfsCheckSum = 0;
		int refreshDirtyPathRateFrame = 0;
		int updateDirtyPathRate = 0;
		int updateDirtyPathRemainder = 0;
		SavedStorages storages;
	};
	/// A load that failed part way leaves its records here for the next one to drop.
	std::unique_ptr<SPendingLoad> pendingLoad;

	bool LiveIn(const std::vector<ecs::Entity>& slots, ecs::Entity e)
	{
		const uint32_t i = ecs::entity::Index(e);
		return i < slots.size() && slots[i] == e;
	}
	bool NullOrLive(const std::vector<ecs::Entity>& slots, ecs::Entity e)
	{
		return IsNullEntity(e) || LiveIn(slots, e);
	}

	/// Everything the finder's code relies on once it holds the records: an entity holds
	/// a component of a kind at most once and only while it lives, and the numbers the
	/// code uses as indices are in range.
	template <typename T>
	void CheckStorage(const SLoadedStorage<T>& loaded, const SPendingLoad& load, std::size_t numLayers)
	{
		std::vector<bool> seen(load.slots.size(), false);
		for (const auto& [e, c] : loaded.entries) {
			if (!LiveIn(load.slots, e) || seen[ecs::entity::Index(e)])
				Damaged("gives a component to an entity that is gone or has one already");
			seen[ecs::entity::Index(e)] = true;
			if constexpr (std::is_base_of_v<IPath, T>) {
				if (c.pathType < 0 || std::size_t(c.pathType) >= numLayers)
					Damaged("has a path of the path type " + std::to_string(c.pathType));
				if (c.points.empty() && !c.nodes.empty())
					Damaged("has a path of nodes without waypoints");
			} else if constexpr (std::is_base_of_v<PathSearch, T>) {
				if (c.pathType < 0 || std::size_t(c.pathType) >= numLayers)
					Damaged("has a search of the path type " + std::to_string(c.pathType));
			} else if constexpr (std::is_same_v<T, PathSpeedModInfoSystemComponent>) {
				if (c.scanFrames < 0 || c.scanFrames > PathSpeedModInfoSystem::ScanFrames)
					Damaged("scans its layers over " + std::to_string(c.scanFrames) + " frames");
			} else if constexpr (std::is_same_v<T, NodeLayerSpeedInfoSweep>) {
				if (c.indexLimit < 0 || uint32_t(c.indexLimit) > NodeLayer::MaxNodes)
					Damaged("sweeps a layer up to the node " + std::to_string(c.indexLimit));
			}
		}
	}

	template <typename T> void Restore(SLoadedStorage<T>& loaded, PathManager& m)
	{
		for (auto& [e, c] : loaded.entries) {
			T& restored = registry.Emplace<T>(e, std::move(c));
			if constexpr (std::is_base_of_v<PathSearch, T>) {
				// set when a search is initialised; the rest of its working state is scratch
				if (restored.initialised)
					restored.nodeLayer = &m.GetNodeLayer(unsigned(restored.pathType));
			}
		}
	}

	/// Checks the whole of what was read, before the finder gives up anything it has: a
	/// refused package leaves it as it was.
	void CheckPendingLoad()
	{
		if (pendingLoad == nullptr)
			return;
		const std::size_t numLayers = pendingLoad->manager->GetNumNodeLayers();
		std::apply([&](const auto&... storage) { (CheckStorage(storage, *pendingLoad, numLayers), ...); },
		           pendingLoad->storages);
	}

	/// Gives what was read and checked to the finder, replacing all it had.
	void TakePendingLoad()
	{
		const std::unique_ptr<SPendingLoad> load = std::move(pendingLoad);
		if (load == nullptr)
			return;
		PathManager& m = *load->manager;
		const std::size_t numLayers = m.GetNumNodeLayers();

		m.WaitForPendingSearches();
		m.searchTasks.clear();
		const std::size_t numBlocks = std::size_t(m.changeBlocksX) * std::size_t(m.changeBlocksZ);
		for (std::size_t l = 0; l < numLayers; ++l) {
			m.GetNodeLayer(unsigned(l)).TakeLoadedState(load->layers[l]);
			PathManager::MapChangeTrack& track = m.mapChangeTracks[l];
			track.blockQueue = std::move(load->blockQueues[l]);
			track.blockPending.assign(numBlocks, false);
			for (const int b : track.blockQueue)
				track.blockPending[std::size_t(b)] = true;
		}
		m.pathCache.dirtyPaths = std::move(load->dirtyPaths);
		m.pathCache.dirtyPaths.resize(numLayers);
		m.sharedPaths = std::move(load->sharedPaths);
		m.partialSharedPaths = std::move(load->partialSharedPaths);
		m.pfsCheckSum = load->pfsCheckSum;
		m.refreshDirtyPathRateFrame = load->refreshDirtyPathRateFrame;
		m.updateDirtyPathRate = load->updateDirtyPathRate;
		m.updateDirtyPathRemainder = load->updateDirtyPathRemainder;

		// Drops every component this game made, then makes the saved ones in their
		// storages' order (the searches before their marks, so that the group of the
		// two is made in the saved order too).
		registry.SetEntityState(std::move(load->slots), load->freeListHead);
		std::apply([&](auto&... storage) { (Restore(storage, m), ...); }, load->storages);
		m.managerEntity = load->managerEntity;
		systemGlobals.systemEntity = load->systemEntity;
	}
} // namespace

void INode::SerializeState(creg::ISerializer* s)
{
	Int(s, nodeNumber);
	Int(s, nodeInfo);
	Int(s, x1);
	Int(s, x2);
	Int(s, z1);
	Int(s, z2);
	Float(s, moveCost);
	Int(s, firstChild);
	uint32_t n = numNeighbours;
	Count(s, n, NodeLayer::MaxNodes, "links of a node");
	if (!s->IsWriting()) {
		neighbours.reset(n == 0 ? nullptr : new NeighbourLink[n]);
		numNeighbours = n;
		neighbourCapacity = n;
	}
	for (uint32_t i = 0; i < n; ++i) {
		Int(s, neighbours[i].nodeId);
		Float(s, neighbours[i].x);
		Float(s, neighbours[i].z);
	}
}

void NodeLayer::SerializeState(creg::ISerializer* s, const NodeLayer& like)
{
	// the geometry follows from the map and the move definition alone
	Same(s, layerNumber, like.layerNumber, "layer number");
	Same(s, rootCount, like.rootCount, "root count");
	Same(s, rootsPerRow, like.rootsPerRow, "root row length");
	Same(s, rootNodeSize, like.rootNodeSize, "root size");
	Same(s, xsize, like.xsize, "layer width");
	Same(s, zsize, like.zsize, "layer height");
	Same(s, binCacheBlocksPerRow, like.binCacheBlocksPerRow, "bin cache row length");
	Same(s, std::uint64_t(binCache.size()), std::uint64_t(like.binCache.size()), "bin cache size");
	Same(s, std::uint8_t(preferShortestPath), std::uint8_t(like.preferShortestPath), "path preference");
	if (!s->IsWriting()) {
		layerNumber = like.layerNumber;
		rootCount = like.rootCount;
		rootsPerRow = like.rootsPerRow;
		rootNodeSize = like.rootNodeSize;
		xsize = like.xsize;
		zsize = like.zsize;
		binCacheBlocksPerRow = like.binCacheBlocksPerRow;
		preferShortestPath = like.preferShortestPath;
		binCache.resize(like.binCache.size());
	}
	Int(s, leafCount);
	Int(s, openLeafCount);
	Int(s, closedLeafCount);
	Bool(s, poolExhaustedLogged);
	Int(s, nodeIndexLimit);
	if (!s->IsWriting() && (nodeIndexLimit > MaxNodes || nodeIndexLimit < uint32_t(rootCount)))
		Damaged("has a layer of " + std::to_string(nodeIndexLimit) + " nodes");
	// The leaf tallies size the searches' memory. The open and closed ones count each root
	// once more than its leaves (when the layer is made and when the root is evaluated).
	const int64_t tallyLimit = int64_t(nodeIndexLimit) + rootCount;
	for (const int tally : {leafCount, openLeafCount, closedLeafCount}) {
		if (!s->IsWriting() && (tally < 0 || tally > tallyLimit))
			Damaged("counts " + std::to_string(tally) + " leaves in a layer of " + std::to_string(nodeIndexLimit) +
			        " nodes");
	}

	// Indices are taken from the back of the free list, the untouched ones in ascending
	// order below those given back: only the given-back part is history.
	const uint32_t untouched = MaxNodes - nodeIndexLimit;
	if (s->IsWriting()) {
		if (freeIndices.size() < untouched)
			Damaged("lost free node indices");
		for (uint32_t i = 0; i < untouched; ++i) {
			if (freeIndices[i] != MaxNodes - 1 - i)
				Damaged("has a free list out of order");
		}
	}
	std::size_t givenBack = freeIndices.size() - (s->IsWriting() ? untouched : freeIndices.size());
	Count(s, givenBack, nodeIndexLimit, "given-back node indices");
	if (!s->IsWriting()) {
		freeIndices.resize(untouched + givenBack);
		for (uint32_t i = 0; i < untouched; ++i)
			freeIndices[i] = MaxNodes - 1 - i;
	}
	for (std::size_t i = untouched; i < freeIndices.size(); ++i)
		Int(s, freeIndices[i]);

	std::uint16_t pages = 0;
	for (uint32_t p = 0; p < NumPages; ++p)
		pages |= std::uint16_t(nodePages[p].empty() ? 0 : (1u << p));
	Int(s, pages);
	if (!s->IsWriting()) {
		// A page exists once one of its indices was handed out.
		s->CheckElementCount(nodeIndexLimit);
		for (uint32_t p = 0; p < NumPages; ++p) {
			const bool used = p * NodesPerPage < nodeIndexLimit;
			if ((((pages >> p) & 1u) != 0) != used)
				Damaged("has other node pages than its nodes need");
			nodePages[p].clear();
			if (used)
				nodePages[p] = std::vector<INode>(NodesPerPage);
		}
	}
	for (uint32_t i = 0; i < nodeIndexLimit; ++i)
		GetPoolNode(i).SerializeState(s);
	for (NodeSpeedBinCache& block : binCache)
		s->Serialize(block.bytes.data(), int(block.bytes.size()));
	if (s->IsWriting())
		return;

	// The trees must be the quadrants of their roots, every index either in a tree or free,
	// and every link within the pool: the code walks them without further checks.
	// A split takes four indices from the back and makes the first its first child,
	// and a merge gives its four back last child first: the given-back part holds
	// whole runs of four in descending order, or a later split would make children
	// of nodes it does not own.
	if (givenBack % 4 != 0)
		Damaged("gives back node indices outside their groups of four");
	for (std::size_t i = untouched; i < freeIndices.size(); i += 4) {
		const uint32_t last = freeIndices[i + 3];
		if (freeIndices[i] != last + 3 || freeIndices[i + 1] != last + 2 || freeIndices[i + 2] != last + 1)
			Damaged("gives back node indices outside their groups of four");
	}
	std::vector<std::uint8_t> state(nodeIndexLimit, 0); // 1 in a tree, 2 free
	for (std::size_t i = untouched; i < freeIndices.size(); ++i) {
		const uint32_t f = freeIndices[i];
		if (f >= nodeIndexLimit || state[f] != 0)
			Damaged("gives back a node index twice or one it never handed out");
		state[f] = 2;
	}
	std::vector<uint32_t> stack;
	const int rootRows = (rootsPerRow > 0) ? rootCount / rootsPerRow : 0;
	for (int r = 0; r < rootCount; ++r) {
		const INode& root = GetPoolNode(uint32_t(r));
		const int x = (r % std::max(rootsPerRow, 1)) * rootNodeSize;
		const int z = (r / std::max(rootsPerRow, 1)) * rootNodeSize;
		if (r >= rootRows * rootsPerRow || root.xmin() != x || root.zmin() != z || root.xmax() != x + rootNodeSize ||
		    root.zmax() != z + rootNodeSize || root.GetDepth() != 0)
			Damaged("has a root out of place");
		stack.push_back(uint32_t(r));
	}
	while (!stack.empty()) {
		const uint32_t i = stack.back();
		stack.pop_back();
		if (state[i] != 0)
			Damaged("has a node in two places");
		state[i] = 1;
		const INode& n = GetPoolNode(i);
		if (n.GetIndex() != i || std::isnan(n.moveCost))
			Damaged("has a node that does not know its place");
		if (n.IsLeaf())
			continue;
		if (n.firstChild >= nodeIndexLimit || nodeIndexLimit - n.firstChild < 4 || n.xsize() < 2 || n.zsize() < 2)
			Damaged("has a node whose children lie outside the pool");
		const int mx = (n.xmin() + n.xmax()) >> 1;
		const int mz = (n.zmin() + n.zmax()) >> 1;
		for (uint32_t c = 0; c < 4; ++c) {
			const INode& child = GetPoolNode(n.firstChild + c);
			const bool right = (c & 1) != 0;
			const bool lower = (c & 2) != 0;
			if (child.xmin() != (right ? mx : n.xmin()) || child.xmax() != (right ? n.xmax() : mx) ||
			    child.zmin() != (lower ? mz : n.zmin()) || child.zmax() != (lower ? n.zmax() : mz) ||
			    child.GetDepth() != ((n.GetDepth() + 1) & INode::DepthMask))
				Damaged("has a child node that is not its parent's quadrant");
			stack.push_back(n.firstChild + c);
		}
	}
	for (uint32_t i = 0; i < nodeIndexLimit; ++i) {
		if (state[i] == 0)
			Damaged("has a node index that is neither in use nor free");
		const INode& n = GetPoolNode(i);
		for (uint32_t k = 0; k < n.GetNumNeighbours(); ++k) {
			if (n.GetNeighbours()[k].nodeId >= nodeIndexLimit)
				Damaged("links a node to one outside the pool");
		}
	}
}

void NodeLayer::TakeLoadedState(NodeLayer& loaded)
{
	nodePages = std::move(loaded.nodePages);
	freeIndices = std::move(loaded.freeIndices);
	binCache = std::move(loaded.binCache);
	leafCount = loaded.leafCount;
	openLeafCount = loaded.openLeafCount;
	closedLeafCount = loaded.closedLeafCount;
	nodeIndexLimit = loaded.nodeIndexLimit;
	poolExhaustedLogged = loaded.poolExhaustedLogged;
}

bool PathManager::HasPath(unsigned int pathID) const
{
	if (IsNullEntity(pathID) || IsUnsyncedId(pathID) || !registry.Valid(pathID))
		return false;
	return registry.Has<IPath>(pathID) || registry.Has<ExternallyManagedSyncedIPath>(pathID);
}

void PathManager::SerializeSyncedState(creg::ISerializer* s)
{
	// The searches of the last update run on: their results are part of the state.
	WaitForPendingSearches();
	const bool writing = s->IsWriting();
	Same(s, std::uint8_t(layersReady), std::uint8_t(layersReady), "readiness");
	Same(s, std::uint64_t(layers.size()), std::uint64_t(layers.size()), "number of layers");
	Same(s, changeBlocksX, changeBlocksX, "change block columns");
	Same(s, changeBlocksZ, changeBlocksZ, "change block rows");
	Same(s, changeBlockSize, changeBlockSize, "change block size");
	Same(s, rootNodeSize, rootNodeSize, "root size");
	Same(s, INode::MAX_DEPTH.load(), INode::MAX_DEPTH.load(), "node depth");
	if (!layersReady)
		return;
	if (!writing) {
		pendingLoad = std::make_unique<SPendingLoad>();
		pendingLoad->manager = this;
	}
	SPendingLoad* load = pendingLoad.get();

	if (!writing)
		load->layers.resize(layers.size());
	for (std::size_t l = 0; l < layers.size(); ++l)
		(writing ? layers[l] : load->layers[l]).SerializeState(s, layers[l]);

	// The changed blocks wait in their order; a block is pending exactly when queued.
	const std::size_t numBlocks = std::size_t(changeBlocksX) * std::size_t(changeBlocksZ);
	if (!writing)
		load->blockQueues.resize(layers.size());
	for (std::size_t l = 0; l < layers.size(); ++l) {
		std::deque<int>& queue = writing ? mapChangeTracks[l].blockQueue : load->blockQueues[l];
		std::size_t n = queue.size();
		Count(s, n, numBlocks, "queued blocks");
		queue.resize(n);
		std::vector<bool> queued(writing ? 0 : numBlocks, false);
		for (int& b : queue) {
			Int(s, b);
			if (writing)
				continue;
			if (b < 0 || std::size_t(b) >= numBlocks || queued[std::size_t(b)])
				Damaged("queues the block " + std::to_string(b) + " twice or outside the map");
			queued[std::size_t(b)] = true;
		}
	}

	std::vector<std::vector<PathCache::DirtyPathDetail>>& dirty = writing ? pathCache.dirtyPaths : load->dirtyPaths;
	std::size_t numLists = dirty.size();
	Count(s, numLists, layers.size(), "dirty-path lists");
	dirty.resize(numLists);
	for (std::vector<PathCache::DirtyPathDetail>& list : dirty) {
		std::size_t n = list.size();
		Count(s, n, MaxRegistryIndex, "dirty-path records");
		list.resize(n);
		for (PathCache::DirtyPathDetail& d : list) {
			Int(s, d.pathId);
			Int(s, d.repathTriggerIndex);
			Int(s, d.repairPointIndex);
			Bool(s, d.markDirty);
		}
	}
	SerializeHeads(s, writing ? sharedPaths : load->sharedPaths);
	SerializeHeads(s, writing ? partialSharedPaths : load->partialSharedPaths);

	// the registry: its slots and free list first, so that the next ids are the same
	std::vector<ecs::Entity> writtenSlots = writing ? registry.Slots() : std::vector<ecs::Entity>();
	std::vector<ecs::Entity>& slots = writing ? writtenSlots : load->slots;
	std::size_t numSlots = slots.size();
	Count(s, numSlots, MaxRegistryIndex, "entity slots");
	slots.resize(numSlots);
	for (ecs::Entity& e : slots)
		Int(s, e);
	ecs::Entity head = writing ? registry.FreeListHead() : NullEntity;
	Int(s, head);
	ecs::Entity manager = managerEntity;
	ecs::Entity system = systemGlobals.systemEntity;
	Int(s, manager);
	Int(s, system);
	std::uint32_t checksum = pfsCheckSum;
	Int(s, checksum);
	int refreshFrame = refreshDirtyPathRateFrame;
	int rate = updateDirtyPathRate;
	int remainder = updateDirtyPathRemainder;
	Int(s, refreshFrame);
	Int(s, rate);
	Int(s, remainder);
	if (!writing) {
		if (!ecs::Registry::CheckEntityState(load->slots, head))
			Damaged("has entity slots that do not form a free list");
		if (!NullOrLive(load->slots, manager) || !NullOrLive(load->slots, system))
			Damaged("names its own entities as gone");
		load->freeListHead = head;
		load->managerEntity = manager;
		load->systemEntity = system;
		load->pfsCheckSum = checksum;
		load->refreshDirtyPathRateFrame = refreshFrame;
		load->updateDirtyPathRate = rate;
		load->updateDirtyPathRemainder = remainder;
	}
	SavedStorages unused;
	std::apply([&](auto&... storage) { (SerializeStorage(s, storage), ...); }, writing ? unused : load->storages);
	if (!writing) {
		s->AddLoadCheck([](void*) { CheckPendingLoad(); }, nullptr);
		s->AddPostLoadCallback([](void*) { TakePendingLoad(); }, nullptr);
	}
}
} // namespace QTPFS
