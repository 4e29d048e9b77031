/*
 * Builds the node layers at load time, keeps them in step with terrain changes and tears them down
 * again. Finalize runs Load on a separate thread and relays its messages until it ends. Afterwards
 * TerrainChange only queues blocks for each layer, and ProcessMapChanges or PostFinalizeRefresh
 * takes them off the queues through UpdateNodeLayer, where a block is re-tessellated, touched
 * paths are recorded and neighbour links are rebuilt. Work is split by layer, so a layer and its
 * queue belong to one thread at a time, and each thread uses its own entry of updateThreads.
 */
#include "Sim/Path/QTPFS/PathManager.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Path/QTPFS/PathSpeedModInfoSystem.h"
#include "Sim/Path/QTPFS/PathSystems.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

CONFIG(int, PathingThreadCount)
    .defaultValue(0)
    .minimumValue(0)
    .safemodeValue(1)
    .description("Number of threads of the quad-tree path finder (not read: searches run on the shared thread "
                 "pool).");

namespace QTPFS {
// updateThreads is indexed by this number, so a loader sharing a slot with a pool worker would
// overwrite that worker's update record.
static_assert(LoaderThreadSlot > ThreadPool::AsyncThreadNum(ThreadPool::POOL_THREAD_LIMIT - 1),
              "the loaders' slot must be one the pool never hands out");

// Shared between the loader thread, which adds messages and clears `loading`, and the thread in
// Finalize, which polls and relays.
PMLoadScreen pmLoadScreen;

namespace {
	/// Widens [lo, hi) to at least `size` within [0, limit): the footprint of a square near
	/// the edge is moved inside the map and must still lie within the blocking area.
	void WidenToFootprint(int& lo, int& hi, int size, int limit)
	{
		// A short range that does not start at 0 is taken to have been cut at the far edge. With
		// size 4 and limit 64, [62, 64) becomes [60, 64) and [0, 2) becomes [0, 4). The clamps
		// cover a map smaller than the footprint, where limit - size is negative.
		if (hi - lo < size) {
			if (lo > 0)
				lo = limit - size;
			else
				hi = size;
		}
		lo = std::clamp(lo, 0, limit);
		hi = std::clamp(hi, lo, limit);
	}

	std::int64_t ElapsedMs(std::chrono::steady_clock::time_point t0)
	{
		return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
	}

	/// The slot of the calling thread for layer work while the game loads.
	int LoaderSlotOf(int poolThread)
	{
		// Number 0 is moved to the loaders' slot, so work done while loading stays out of record
		// 0, which ProcessMapChanges uses for thread 0.
		return (poolThread == 0) ? LoaderThreadSlot : poolThread;
	}

	template <typename T> void LogIfNotEmpty(const char* line)
	{
		const ecs::Storage<T>* s = registry.FindStorage<T>();
		if (s != nullptr && s->Size() != 0)
			LOG_L(L_NOTICE, line, "InitStatic");
	}

	template <typename T> bool LogIfActive(ecs::Entity e, const char* line)
	{
		// The result tells the destructor whether the entity still has to be destroyed.
		if (!registry.Has<T>(e))
			return false;
		LOG_L(L_NOTICE, line, "operator()", unsigned(e));
		return true;
	}
} // namespace

void PMLoadScreen::AddMessage(const std::string& text)
{
	const std::scoped_lock lock(mutex);
	messages.push_back(text);
}

void PMLoadScreen::Relay(IPathManager::LoadTextSink sink)
{
	// The messages are swapped out under the lock and delivered after it is released, so a slow
	// sink does not hold up the loader. Text the sink is missing for or refuses goes to the log
	// instead.
	std::vector<std::string> taken;
	{
		const std::scoped_lock lock(mutex);
		taken.swap(messages);
	}
	for (const std::string& m : taken) {
		if (sink == nullptr || !sink(m, false))
			LOG_L(L_NOTICE, "%s", m.c_str());
	}
}

// The pending flag keeps a block from being queued twice, however often it changes before its
// turn. Flag and queue must change together; NextQueuedBlock does the reverse step.
void PathManager::MapChangeTrack::QueueBlock(int blockIndex)
{
	if (blockIndex < 0 || std::size_t(blockIndex) >= blockPending.size() || blockPending[std::size_t(blockIndex)])
		return;
	blockPending[std::size_t(blockIndex)] = true;
	blockQueue.push_back(blockIndex);
}

// No layer is built here; that is left to Load, which Finalize starts.
PathManager::PathManager(LoadTextSink loadTexts) : loadTexts(loadTexts)
{
	INode::InitStatic();
	NodeLayer::InitStatic();
	PathManager::InitStatic();
	PathSearch::InitStatic();
	managerEntity = registry.Create();
	CTimeProfiler::RegisterTimer("Sim::Path::Requests");
}

// Reports components left in the registry from before this manager. It only logs and removes
// nothing.
void PathManager::InitStatic()
{
	LogIfNotEmpty<SharedPathChain>("%s: SharedPathChain is unexpectedly greater than 0.");
	LogIfNotEmpty<PartialSharedPathChain>("%s: PartialSharedPathChain is unexpectedly greater than 0.");
	LogIfNotEmpty<IPath>("%s: IPath is unexpectedly greater than 0.");
	LogIfNotEmpty<UnsyncedIPath>("%s: UnsyncedIPath is unexpectedly greater than 0.");
	LogIfNotEmpty<ExternallyManagedSyncedIPath>("%s: ExternallyManagedSyncedIPath is unexpectedly greater than 0.");
	LogIfNotEmpty<PathSearch>("%s: PathSearch is unexpectedly greater than 0.");
	LogIfNotEmpty<UnsyncedPathSearch>("%s: UnsyncedPathSearch is unexpectedly greater than 0.");
	LogIfNotEmpty<ExternallyManagedPathSearch>("%s: ExternallyManagedPathSearch is unexpectedly greater than 0.");
	LogIfNotEmpty<PathIsTemp>("%s: PathIsTemp is unexpectedly greater than 0.");
	LogIfNotEmpty<PathIsDirty>("%s: PathIsDirty is unexpectedly greater than 0.");
	LogIfNotEmpty<PathSpeedModInfoSystemComponent>(
	    "%s: PathSpeedModInfoSystemComponent is unexpectedly greater than 0.");
	LogIfNotEmpty<PathSearchRef>("%s: PathSearchRef is unexpectedly greater than 0.");
}

PathManager::~PathManager()
{
	// From here on TerrainChange and UpdateNodeLayer return at once, so no new layer work begins
	// during teardown.
	layersReady = false;
	// Background searches still use layers, records and working copies: they finish first.
	WaitForPendingSearches();
	RequeuePathsSystem::Shutdown();
	PathSpeedModInfoSystem::Shutdown();
	RemoveDeadPathsSystem::Shutdown();
	SyncUpdatedPathsSystem::Shutdown();
	// A std::thread that is still joinable when destroyed or assigned to ends the program, and
	// this one lives in a global.
	if (pmLoadScreen.thread.joinable())
		pmLoadScreen.thread.join();

	const std::vector<ecs::Entity>& slots = registry.Slots();
	for (std::size_t i = slots.size(); i-- > 0;) {
		const ecs::Entity e = registry.Slots()[i];
		// A slot whose entity index differs from its position holds no live entity.
		if (ecs::entity::Index(e) != i)
			continue;
		// The |= form evaluates each call, so an entity holding several of these components is
		// logged for each before it is destroyed.
		bool held = false;
		held |= LogIfActive<IPath>(e, "%s: IPath %x still active!");
		held |= LogIfActive<UnsyncedIPath>(e, "%s: UnsyncedIPath %x still active!");
		held |= LogIfActive<ExternallyManagedSyncedIPath>(e, "%s: ExternallyManagedSyncedIPath %x still active!");
		held |= LogIfActive<PathSearch>(e, "%s: PathSearch %x still active!");
		held |= LogIfActive<UnsyncedPathSearch>(e, "%s: UnsyncedPathSearch %x still active!");
		held |= LogIfActive<ExternallyManagedPathSearch>(e, "%s: ExternallyManagedPathSearch %x still active!");
		if (held)
			registry.Destroy(e);
	}
	// unsynced paths callers forgot: nothing synced depends on them
	unsyncedRegistry.Clear();

	layerUpdateOrder.clear();
	for (NodeLayer& layer : layers) {
		// Roots are merged while the layer's pool still exists; Clear has to come afterwards. A
		// root may lack a page if the pool ran out in InitNodeLayer.
		for (int r = 0; r < layer.GetRootCount(); ++r) {
			if (layer.HasPage(uint32_t(r)))
				layer.GetRootNode(r).Merge(layer);
		}
		layer.Clear();
	}
	sharedPaths.clear();
	partialSharedPaths.clear();
	mapChangeTracks.clear();
	searchThreads.clear();
	updateThreads.clear();
	searchTasks.clear();

	if (registry.Valid(systemGlobals.systemEntity))
		registry.Destroy(systemGlobals.systemEntity);
	systemGlobals.systemEntity = NullEntity;
	if (registry.Valid(managerEntity))
		registry.Destroy(managerEntity);

	// Counted after the manager's own two entities are gone, so the number shows what others left
	// behind.
	int alive = 0;
	for (std::size_t i = 0; i < registry.Slots().size(); ++i)
		alive += (ecs::entity::Index(registry.Slots()[i]) == i) ? 1 : 0;
	LOG_L(L_NOTICE, "%s: %d entities still active!", "~PathManager", alive);
	registry.Clear();
}

std::int64_t PathManager::Finalize()
{
	const auto t0 = std::chrono::steady_clock::now();
	// Set before the thread starts; otherwise the loop below could see false and stop before
	// loading had begun.
	pmLoadScreen.loading = true;
	pmLoadScreen.thread = std::thread([this] { Load(); });
	while (pmLoadScreen.loading.load()) {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		pmLoadScreen.Relay(loadTexts);
	}
	// Load adds its last message before it clears the flag, so this second pass picks up what
	// arrived after the last poll.
	pmLoadScreen.Relay(loadTexts);
	pmLoadScreen.thread.join();
	// Folded in here, on the thread that owns the checksum, once the loader has joined.
	CSyncChecker::Sync(pfsCheckSum);
	return ElapsedMs(t0);
}

// Runs on the loader thread. The root size must be known before the change blocks are counted, and
// the tracks, update order and update records must exist before the layers are tessellated.
void PathManager::Load()
{
	const std::size_t n = moveDefHandler.GetNumMoveDefs();
	pathCache.Init(n);
	layers.clear();
	layers.resize(n);
	const SRectangle mapRect(0, 0, mapDims.mapx, mapDims.mapy);
	InitRootSize(mapRect);

	changeBlockSize = 16;
	// By the root grid: a side that is not a multiple of 16 still has its last strip.
	const int roundedX = (mapDims.mapx + rootNodeSize - 1) / rootNodeSize * rootNodeSize;
	// With 32-square roots, a side of 100 rounds up to 128 and gives 8 blocks of 16, where 100 /
	// 16 would give 6.
	const int roundedZ = (mapDims.mapy + rootNodeSize - 1) / rootNodeSize * rootNodeSize;
	changeBlocksX = roundedX / changeBlockSize;
	changeBlocksZ = roundedZ / changeBlockSize;
	mapChangeTracks.assign(n, {});
	for (MapChangeTrack& t : mapChangeTracks)
		t.blockPending.assign(std::size_t(changeBlocksX) * std::size_t(changeBlocksZ), false);
	layerUpdateOrder.resize(n);
	std::iota(layerUpdateOrder.begin(), layerUpdateOrder.end(), uint8_t(0));
	// Largest footprint first. The stable sort keeps layers of equal size in layer order, so the
	// result depends only on the move definitions.
	std::stable_sort(layerUpdateOrder.begin(), layerUpdateOrder.end(), [](uint8_t a, uint8_t b) {
		return moveDefHandler.moveDefs[a].xsize > moveDefHandler.moveDefs[b].xsize;
	});

	// Must precede the tessellation below, because UpdateNodeLayer does nothing while this is
	// false.
	layersReady = true;
	// every thread number the pool may hand out, and the loaders' slot
	updateThreads.assign(std::size_t(ThreadPool::MaxThreadSlots), {});
	InitNodeLayersThreaded(mapRect);

	SyncUpdatedPathsSystem::Init();
	RemoveDeadPathsSystem::Init();
	PathSpeedModInfoSystem::Init();
	RequeuePathsSystem::Init();

	// XOR makes the sum independent of the order of layers and roots. It is taken once
	// tessellation has finished, and Finalize passes it to the sync checker.
	pfsCheckSum = 0;
	for (const NodeLayer& layer : layers) {
		for (int i = 0; i < layer.GetRootCount(); ++i) {
			if (layer.HasPage(uint32_t(i)))
				pfsCheckSum ^= uint32_t(layer.GetRootNode(i).GetCheckSum(layer));
		}
	}
	searchThreads.clear();
	EnsureSearchThreads();

	LOG_L(L_NOTICE, "[QTPFS] pfs-checksum: %08x", pfsCheckSum);
	LOG_L(L_NOTICE, "[QTPFS] mem-footprint: %dMB", GetMemFootPrint());
	char text[512];
	std::snprintf(text, sizeof(text), "[PathManager::%s] Complete. Used %u threads for %u node-layers", "Load",
	              unsigned(ThreadPool::GetNumThreads()), unsigned(layers.size()));
	pmLoadScreen.AddMessage(text);
	// Has to stay last: once it is false, Finalize stops polling and joins.
	pmLoadScreen.loading = false;
}

void PathManager::EnsureSearchThreads()
{
	// Only adds missing records, numbered by their position; when the pool shrinks, the surplus
	// ones stay.
	const int n = ThreadPool::GetNumThreads();
	while (searchThreads.size() < std::size_t(n))
		searchThreads.emplace_back(int(searchThreads.size()));
}

void PathManager::InitRootSize(const SRectangle& r)
{
	const int w = r.x2 - r.x1;
	const int h = r.y2 - r.y1;
	LOG_L(L_NOTICE, "%s: map root size is (%d, %d)", "InitRootSize", w, h);
	// 128 by 192 gets 64-square roots; 96 by 128 gets 32, since 96 is not a multiple of 64.
	rootNodeSize = (std::min(w, h) >= 64 && w % 64 == 0 && h % 64 == 0) ? 64 : 32;
	LOG_L(L_NOTICE, "%s: root node size is set to: %d", "InitRootSize", rootNodeSize);
	if (rootNodeSize == 32)
		LOG_L(L_NOTICE, "%s: Warning! Map width and height highest common factor is smaller than QTPFS is designed to handle.",
		      "InitRootSize");
}

void PathManager::InitNodeLayersThreaded(const SRectangle& r)
{
	char text[512];
	std::snprintf(text, sizeof(text), "[PathManager::%s] using %u threads for %u node-layers",
	              "InitNodeLayersThreaded", unsigned(ThreadPool::GetNumThreads()), unsigned(layers.size()));
	pmLoadScreen.AddMessage(text);

	// The previous state is put back after the loop, so a caller already inside such a section
	// stays in it.
	const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
	ThreadPool::SetInMultiThreadedSection(true);
	const auto body = [&](int i) {
		const int t = LoaderSlotOf(ThreadPool::GetThreadNum());
		InitNodeLayer(unsigned(i), r);
		// A layer without a root size is skipped, since a step of 0 would never end the loops
		// below.
		const int s = layers[std::size_t(i)].GetRootNodeSize();
		if (s <= 0)
			return;
		for (int z = r.y1; z < r.y2; z += s)
			for (int x = r.x1; x < r.x2; x += s)
				UpdateNodeLayer(unsigned(i), SRectangle(x, z, x + s, z + s), t);
	};
	const int n = int(layers.size());
	if (ThreadPool::HasThreads() && n > 0) {
		for_mt(0, n, body);
	} else {
		for (int i = 0; i < n; ++i)
			body(i);
	}
	ThreadPool::SetInMultiThreadedSection(wasInSection);
	// Swapping with an empty vector gives the memory back, which clear() would not.
	// PrepareUpdateRecord reserves the buffers again when the record is next used.
	for (UpdateThreadData& ud : updateThreads) {
		std::vector<uint8_t>().swap(ud.blockBits);
		std::vector<INode*>().swap(ud.relinkGrid);
		ud.moveDef = nullptr;
		ud.updateArea = ud.relinkArea = ud.blockBitsArea = SRectangle();
	}
}

// Works off the blocks queued by terrain changes made since the layers were built, without the
// per-call limit of ProcessMapChanges. Returns the elapsed milliseconds.
std::int64_t PathManager::PostFinalizeRefresh()
{
	const auto t0 = std::chrono::steady_clock::now();
	bool any = false;
	for (const MapChangeTrack& t : mapChangeTracks)
		any |= !t.blockQueue.empty();
	if (!any)
		return ElapsedMs(t0);
	const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
	ThreadPool::SetInMultiThreadedSection(true);
	const auto body = [&](int p) {
		const unsigned layer = layerUpdateOrder[std::size_t(p)];
		const int t = LoaderSlotOf(ThreadPool::GetThreadNum());
		// Read once, because each call below takes a block off the queue. With 10 blocks, testing
		// the live size would stop after 5.
		const std::size_t count = mapChangeTracks[layer].blockQueue.size();
		for (std::size_t k = 0; k < count; ++k)
			UpdateNodeLayer(layer, SRectangle(), t);
	};
	const int n = int(layerUpdateOrder.size());
	if (ThreadPool::HasThreads() && n > 0) {
		for_mt(0, n, body);
	} else {
		for (int p = 0; p < n; ++p)
			body(p);
	}
	ThreadPool::SetInMultiThreadedSection(wasInSection);
	PathSpeedModInfoSystem::Init();
	return ElapsedMs(t0);
}

void PathManager::TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned)
{
	if (!layersReady)
		return;
	// Capping at 2^30 keeps the conversion to int from turning negative and leaves room to add
	// half a footprint without overflow.
	MapChanged(int(std::min(x1, 1u << 30)), int(std::min(z1, 1u << 30)), int(std::min(x2, 1u << 30)),
	           int(std::min(z2, 1u << 30)));
}

// Queues, for each layer, the blocks whose squares a unit could stand on while covering the
// changed area, hence the widening by half a footprint. With xsizeh 2, a change from x 33 to 40
// gives 31 / 16 = 1 and 42 / 16 = 2, so block 1 is queued although the change lies outside it.
void PathManager::MapChanged(int x1, int z1, int x2, int z2)
{
	if (changeBlocksX <= 0 || changeBlocksZ <= 0)
		return;
	for (std::size_t l = 0; l < layers.size() && l < mapChangeTracks.size(); ++l) {
		const MoveDef& md = moveDefHandler.moveDefs[l];
		// signed: a change near the origin must not wrap to the far side
		const int bx1 = std::max(0, (x1 - md.xsizeh) / changeBlockSize);
		const int bx2 = std::min(changeBlocksX - 1, (x2 + md.xsizeh) / changeBlockSize);
		const int bz1 = std::max(0, (z1 - md.zsizeh) / changeBlockSize);
		const int bz2 = std::min(changeBlocksZ - 1, (z2 + md.zsizeh) / changeBlockSize);
		for (int bz = bz1; bz <= bz2; ++bz)
			for (int bx = bx1; bx <= bx2; ++bx)
				mapChangeTracks[l].QueueBlock(bx + bz * changeBlocksX);
	}
}

void PathManager::ProcessMapChanges()
{
	const float scale = modInfo.pathFinderUpdateRateScale;
	const auto body = [&](int p) {
		const unsigned layer = layerUpdateOrder[std::size_t(p)];
		const int t = ThreadPool::GetThreadNum();
		// A call handles about 1/128 of the queue, scaled, rounded up and capped at 16. At scale
		// 1, one queued block gives 1, 300 give ceil(2.34) = 3 and 5000 give 16. Comparing before
		// the conversion keeps large values out of the int cast and turns negative or NaN results
		// into 0.
		const float blocks = float(mapChangeTracks[layer].blockQueue.size()) / 128.0f;
		const float wanted = std::ceil(blocks * scale);
		const int count = (wanted >= 16.0f) ? 16 : (wanted > 0.0f ? int(wanted) : 0);
		for (int k = 0; k < count; ++k)
			UpdateNodeLayer(layer, SRectangle(), t);
	};
	const int n = int(layerUpdateOrder.size());
	if (ThreadPool::HasThreads() && n > 0) {
		const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
		ThreadPool::SetInMultiThreadedSection(true);
		for_mt(0, n, body);
		ThreadPool::SetInMultiThreadedSection(wasInSection);
	} else {
		for (int p = 0; p < n; ++p)
			body(p);
	}
}

// An estimate in whole megabytes, rounded down. Links are counted by number in use, not by the
// capacity of their arrays.
int PathManager::GetMemFootPrint() const
{
	std::size_t bytes = sizeof(PathManager);
	for (const NodeLayer& layer : layers) {
		bytes += sizeof(NodeLayer);
		for (uint32_t i = 0; i < layer.GetNodeIndexLimit(); ++i) {
			if (!layer.HasPage(i))
				continue;
			bytes += sizeof(INode) + layer.GetPoolNode(i).GetNumNeighbours() * sizeof(NeighbourLink);
		}
	}
	for (std::size_t i = 0; i < searchThreads.size(); ++i)
		bytes += sizeof(SearchThreadData) + 2u * (SparseData::NumIndices * sizeof(uint32_t));
	for (const UpdateThreadData& u : updateThreads)
		bytes += sizeof(UpdateThreadData) + u.blockBits.capacity() + u.relinkGrid.capacity() * sizeof(INode*);
	for (const MapChangeTrack& t : mapChangeTracks)
		bytes += sizeof(MapChangeTrack) + t.blockPending.size() / 8 + t.blockQueue.size() * sizeof(int);
	bytes += layerUpdateOrder.capacity();
	for (const auto& l : pathCache.dirtyPaths)
		bytes += l.capacity() * sizeof(PathCache::DirtyPathDetail);
	bytes += (sharedPaths.size() + partialSharedPaths.size()) * (sizeof(PathHashType) + sizeof(ecs::Entity) + 32);
	return int(bytes >> 20);
}

// Creates the roots row by row, so root i stands for column i % rootsPerRow and row i /
// rootsPerRow. PathCache relies on the same numbering when it finds a root from an area's origin.
void PathManager::InitNodeLayer(unsigned layerNum, const SRectangle& mapRect)
{
	NodeLayer& layer = layers[layerNum];
	layer.Init(layerNum);
	const int r = rootNodeSize;
	int roots = 0;
	int rows = 0;
	for (int z = mapRect.y1; z < mapRect.y2; z += r, ++rows) {
		for (int x = mapRect.x1; x < mapRect.x2; x += r, ++roots) {
			uint32_t index = 0;
			if (layer.AllocPoolIndex(index))
				layer.GetPoolNode(index).Init(nullptr, 0xFFFFFFFF, x, z, x + r, z + r, index);
			// counted even when the pool ran out, as the layer's totals expect every root
			++layer.openLeafCount;
		}
	}
	layer.leafCount = roots;
	layer.rootCount = roots;
	layer.rootsPerRow = (rows > 0) ? roots / rows : 0;
	layer.rootNodeSize = r;
	layer.InitBinCache(layer.rootsPerRow, rows, r);

	// The top bits of a node number name the root, and each level below takes three bits. Up to 4
	// roots leave 30 bits and 10 levels. For 64 roots the loop runs twice, giving shift 26 and
	// depth 8, so root 5 gets 5 << 26 = 0x14000000.
	uint32_t shift = 30;
	if (roots < 5) {
		INode::MAX_DEPTH = 10;
	} else {
		for (int c = 4; c < roots; c *= 4)
			shift -= 2;
		INode::MAX_DEPTH = shift / 3;
	}
	for (int i = 0; i < roots && layer.HasPage(uint32_t(i)); ++i)
		layer.GetRootNode(i).nodeNumber = uint32_t(i) << shift;
}

// An empty rectangle means that nothing is queued.
SRectangle PathManager::NextQueuedBlock(unsigned layerNum)
{
	if (layerNum >= mapChangeTracks.size() || changeBlocksX <= 0)
		return {};
	MapChangeTrack& track = mapChangeTracks[layerNum];
	if (track.blockQueue.empty())
		return {};
	const int b = track.blockQueue.front();
	track.blockQueue.pop_front();
	// Cleared as the block leaves the queue, so a later change can queue it again.
	track.blockPending[std::size_t(b)] = false;
	// With 8 blocks per row, block 19 is column 3, row 2, and gives (48, 32, 64, 48).
	const int x = (b % changeBlocksX) * changeBlockSize;
	const int z = (b / changeBlocksX) * changeBlockSize;
	return {x, z, x + changeBlockSize, z + changeBlockSize};
}

// Derives the three areas of an update from the node, clipped to the map. For a node spanning x 64
// to 128 with xsizeh 2, the relink area spans 63 to 129, which brings in the bordering leaves, and
// the blocking area spans 62 to 130, which covers footprints centred near the node's edge.
void PathManager::PrepareUpdateRecord(UpdateThreadData& ud, unsigned layerNum, const INode& n, int threadIndex) const
{
	const MoveDef& md = moveDefHandler.moveDefs[layerNum];
	const int mapx = mapDims.mapx;
	const int mapy = mapDims.mapy;
	ud.moveDef = &md;
	ud.updateArea = SRectangle(n.xmin(), n.zmin(), n.xmax(), n.zmax());
	ud.relinkArea = SRectangle(std::max(n.xmin() - 1, 0), std::max(n.zmin() - 1, 0), std::min(n.xmax() + 1, mapx),
	                           std::min(n.zmax() + 1, mapy));
	SRectangle& bb = ud.blockBitsArea;
	bb = SRectangle(std::max(n.xmin() - md.xsizeh, 0), std::max(n.zmin() - md.zsizeh, 0),
	                std::min(n.xmax() + md.xsizeh, mapx), std::min(n.zmax() + md.zsizeh, mapy));
	WidenToFootprint(bb.x1, bb.x2, md.xsize, mapx);
	WidenToFootprint(bb.y1, bb.y2, md.zsize, mapy);
	ud.blockBits.reserve(std::size_t(bb.GetWidth()) * std::size_t(bb.GetHeight()));
	ud.relinkGrid.reserve(std::size_t(ud.relinkArea.GetWidth()) * std::size_t(ud.relinkArea.GetHeight()));
	ud.threadIndex = threadIndex;
}

// Has two modes: a given rectangle is an initial build of that area, and an empty one means the
// next queued block of the layer.
void PathManager::UpdateNodeLayer(unsigned layerNum, const SRectangle& r, int threadIndex)
{
	if (!layersReady || layerNum >= layers.size() || threadIndex < 0 ||
	    std::size_t(threadIndex) >= updateThreads.size())
		return;
	// Testing x2 as well makes the root at the origin count as initial: (0, 0, 64, 64) has x1 0
	// but x2 64.
	const bool initial = (r.x1 != 0 || r.x2 != 0);
	const SRectangle area = initial ? r : NextQueuedBlock(layerNum);
	if (area.x1 == 0 && area.x2 == 0)
		return;

	NodeLayer& layer = layers[layerNum];
	INode* n = layer.GetNodeThatEncasesPowerOfTwoArea(area);
	if (n == nullptr)
		return;
	UpdateThreadData& ud = updateThreads[std::size_t(threadIndex)];
	// The record takes the rectangle of the node found, which can be larger than the block asked
	// for; the steps below then work on that whole rectangle.
	PrepareUpdateRecord(ud, layerNum, *n, threadIndex);
	if (!layer.Update(ud, initial))
		return;

	const SRectangle nodeRect = ud.updateArea;
	SRectangle outArea = nodeRect;
	// The order matters: links are gathered from the leaves that the tessellation leaves behind,
	// so the neighbour update has to come after it.
	n->PreTesselate(layer, nodeRect, outArea, 0, ud);
	if (layerNum < pathCache.dirtyPaths.size()) {
		pathCache.dirtyPaths[layerNum].reserve(pathCache.dirtyPaths[layerNum].size() + 256);
		pathCache.MarkDeadPaths(nodeRect, layer);
	}
	layer.ExecNodeNeighborCacheUpdates(nodeRect, ud);
}
} // namespace QTPFS
