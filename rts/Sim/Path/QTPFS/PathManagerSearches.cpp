// The quad-tree manager's per-frame update: map changes and the paths they
// touched, the spread re-search of dirty paths, and the queued searches (raw
// checks in parallel while the frame waits, node searches in the background).
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Misc/TarnelTime.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace QTPFS {
namespace {
	// Registers the timer name before handing back its hash. Callers in this file keep the result
	// in a function-local static, so registration happens once per timer, not once per frame.
	std::uint32_t TimerHash(const char* name)
	{
		CTimeProfiler::RegisterTimer(name);
		return TimerNameHash(name);
	}

	/// The calling thread's processor time, for the profiling figures only.
	std::int64_t ThreadCpuNs()
	{
		timespec t{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return std::int64_t(t.tv_sec) * 1000000000 + std::int64_t(t.tv_nsec);
	}

	// True only for a live entity of the synced registry. Null ids and ids tagged as unsynced are
	// rejected before the registry is asked.
	bool ValidSynced(ecs::Entity e)
	{
		return !IsNullEntity(e) && !IsUnsyncedId(e) && registry.Valid(e);
	}

	// Appends p to the circular list of paths that share one hash and path type, creating the list
	// if the key is new. The head's prev is the tail, so no walk is needed. Example: A alone is
	// {A,A}; adding B gives B{A,A} and A{B,B}; adding C gives C{B,A}, then B.next = C and A.prev =
	// C.
	template <typename Chain>
	void JoinChain(ecs::Entity p, const PathHashType& hash, std::map<std::pair<uint64_t, int64_t>, ecs::Entity>& heads,
	               ecs::Entity& outHead)
	{
		// A path without a hash joins nothing, and outHead keeps its old value.
		if (hash.IsNone())
			return;
		const auto key = std::make_pair(hash.key, hash.pathType);
		const auto it = heads.find(key);
		if (it == heads.end()) {
			registry.EmplaceOrReplace<Chain>(p, Chain{p, p});
			heads.emplace(key, p);
			outHead = p;
			return;
		}
		const ecs::Entity head = it->second;
		outHead = head;
		// A path that already carries this chain component must not be linked twice, as that would
		// break the ring. outHead is already set by now, so the caller still learns the head.
		if (head == p || registry.Has<Chain>(p))
			return;
		Chain* h = registry.TryGet<Chain>(head);
		if (h == nullptr)
			return;
		const ecs::Entity oldPrev = h->prev;
		registry.Emplace<Chain>(p, Chain{oldPrev, head});
		// the emplace may not move h (paged storage), but look it up again all the same
		h = registry.TryGet<Chain>(head);
		if (Chain* op = registry.TryGet<Chain>(oldPrev))
			op->next = p;
		h->prev = p;
	}
} // namespace

// Packs both counters into one value, the rate in the low 32 bits and the remainder in the high
// 32. A rate of 2 with remainder 5 gives 5 * 2^32 + 2 = 21474836482.
std::int64_t PathManager::GetNumQueuedUpdates() const
{
	return std::int64_t(uint32_t(updateDirtyPathRate)) | (std::int64_t(uint32_t(updateDirtyPathRemainder)) << 32);
}

// Blocks until the background searches started by ExecuteQueuedSearches are done. Returns at once
// if that call left no task group, as when the searches ran inline.
void PathManager::WaitForPendingSearches()
{
	SyncUpdatedPathsComponent* comp = systemGlobals.GetSystemComponent<SyncUpdatedPathsComponent>();
	if (comp == nullptr || !comp->searchTaskGroup)
		return;
	// The section flag is put back to its former value rather than cleared, so a caller already
	// inside a multithreaded section stays in it.
	const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
	ThreadPool::SetInMultiThreadedSection(true);
	ThreadPool::WaitForFinished(std::move(comp->searchTaskGroup));
	ThreadPool::SetInMultiThreadedSection(wasInSection);
	comp->searchTaskGroup.reset();
}

void PathManager::Update()
{
	static const std::uint32_t pathTimer = TimerHash("Sim::Path");
	static const std::uint32_t mapTimer = TimerHash("Sim::Path::MapUpdates");
	const ScopedTimer t(pathTimer);
	if (!layersReady)
		return;
	const tarnel_time t0 = tarnel_time::GetTime();
	lastFrameTimes = {};
	systemUtils.RunHooks(SystemUtils::SystemUtils::General);
	{
		const ScopedTimer tm(mapTimer);
		if (PathSpeedModInfoSystemComponent* c = systemGlobals.GetSystemComponent<PathSpeedModInfoSystemComponent>()) {
			// INT_MAX stands for "no scan scheduled"; the first update that sees it sets the scan
			// scanDelay frames ahead.
			if (c->nextScanFrame == INT_MAX)
				c->nextScanFrame = gs->frameNum + c->scanDelay;
		}
		ProcessMapChanges();
		ApplyDirtyPathRecords();
	}
	ThreadUpdate();
	lastFrameTimes.totalNs = (tarnel_time::GetTime() - t0).ToNanoSecsi();
}

void PathManager::ThreadUpdate()
{
	QueueDeadPathSearches();
	ExecuteQueuedSearches();
}

// Drains the dirty lists into the paths themselves. Several records may name the same path, so
// their indices are merged rather than overwritten.
void PathManager::ApplyDirtyPathRecords()
{
	int newlyDirty = 0;
	for (std::vector<PathCache::DirtyPathDetail>& list : pathCache.dirtyPaths) {
		for (const PathCache::DirtyPathDetail& d : list) {
			const ecs::Entity p = ecs::Entity(d.pathId);
			if (!ValidSynced(p))
				continue;
			// A path already waiting for deletion is deleted here instead of being marked for a
			// new search.
			if (registry.Has<PathDelayedDelete>(p)) {
				DeletePathEntity(p);
				continue;
			}
			// The path leaves its sharing chains even when the record does not ask for it to be
			// marked dirty, so no other path picks up its points through them.
			if (!registry.Has<PathIsDirty>(p)) {
				if (d.markDirty) {
					registry.Emplace<PathIsDirty>(p);
					++newlyDirty;
				}
				RemovePathFromShared(p);
				RemovePathFromPartialShared(p);
			}
			IPath* path = registry.TryGet<IPath>(p);
			if (path == nullptr)
				continue;
			// Keeps the lowest trigger index of at least 1, with 0 on the path meaning unset.
			// Records of 0, 7 and 4 on a fresh path leave 4. The repair index below goes the other
			// way and keeps the highest.
			if (d.repathTriggerIndex >= 1 &&
			    (path->repathTriggerIndex == 0 || d.repathTriggerIndex < path->repathTriggerIndex))
				path->repathTriggerIndex = d.repathTriggerIndex;
			path->repairPointIndex = std::max(path->repairPointIndex, d.repairPointIndex);
			BoxOverWaypoints(*path);
		}
		list.clear();
	}
	// Starts the countdown only if none is running, so paths dirtied later cannot keep pushing the
	// refresh back.
	if (newlyDirty > 0 && refreshDirtyPathRateFrame == INT_MAX)
		refreshDirtyPathRateFrame = gs->frameNum + DirtyPathSpread;
}

// Works in batches. Dirty paths gather until the refresh frame, then all of them become waiting
// paths, and each following call requeues a share of them. A new batch is taken only when no
// waiting path is left.
void PathManager::QueueDeadPathSearches()
{
	ecs::Storage<IPath>& paths = registry.Assure<IPath>();
	ecs::Storage<PathIsToBeUpdated>& waiting = registry.Assure<PathIsToBeUpdated>();
	const auto countCandidates = [&] {
		std::size_t n = 0;
		for (ecs::Entity e : waiting.Packed())
			n += paths.Contains(e) ? 1 : 0;
		return n;
	};
	std::size_t candidates = countCandidates();
	if (candidates == 0) {
		if (gs->frameNum < refreshDirtyPathRateFrame)
			return;
		ecs::Storage<PathIsDirty>& dirty = registry.Assure<PathIsDirty>();
		const std::vector<ecs::Entity> marked = dirty.Packed();
		for (std::size_t pos = marked.size(); pos-- > 0;)
			registry.EmplaceOrReplace<PathIsToBeUpdated>(marked[pos]);
		const int n = int(marked.size());
		if (n > 0) {
			// Splits the batch over DirtyPathSpread frames. If the spread were 30, 70 paths would
			// give rate 2 and remainder 10: ten frames of 3, then twenty of 2.
			updateDirtyPathRate = n / DirtyPathSpread;
			updateDirtyPathRemainder = n % DirtyPathSpread;
		}
		// Disarms the countdown, so that ApplyDirtyPathRecords can start the next one.
		refreshDirtyPathRateFrame = INT_MAX;
		candidates = countCandidates();
		if (candidates == 0)
			return;
	}
	// One extra path is taken per frame while the remainder lasts.
	std::size_t count = std::size_t(updateDirtyPathRate) + (updateDirtyPathRemainder > 0 ? 1 : 0);
	updateDirtyPathRemainder = std::max(updateDirtyPathRemainder - 1, 0);
	count = std::min(count, candidates);

	// the smaller storage, last to first, skipping entities without the other component
	std::vector<ecs::Entity> picked;
	const bool walkWaiting = waiting.Size() <= paths.Size();
	const std::vector<ecs::Entity>& walk = walkWaiting ? waiting.Packed() : paths.Packed();
	// Entities are collected first and changed afterwards, because removing PathIsToBeUpdated
	// alters the storage that may be being walked here.
	for (std::size_t pos = walk.size(); pos-- > 0 && picked.size() < count;) {
		const ecs::Entity e = walk[pos];
		if (walkWaiting ? paths.Contains(e) : waiting.Contains(e))
			picked.push_back(e);
	}
	for (ecs::Entity e : picked) {
		registry.Remove<PathIsToBeUpdated>(e);
		registry.EmplaceOrReplace<PathUpdatedCounterIncrease>(e);
		// Requeued as a raw check with sharing off and repair on. RequeueSearch leaves a path
		// alone if it already has a search.
		if (IPath* path = registry.TryGet<IPath>(e))
			RequeueSearch(*path, true, false, true);
	}
}

// Initialises new searches and tags them with ProcessPath, which puts them in the group that
// ExecuteQueuedSearches runs. The second pass drops those that could not be initialised.
void PathManager::ReadyQueuedSearches()
{
	ecs::Storage<PathSearch>& searches = registry.Assure<PathSearch>();
	// Initialising joins the group, which reorders the storage: go by a copy of the order.
	const std::vector<ecs::Entity> order = searches.Packed();
	for (ecs::Entity s : order) {
		if (registry.Valid(s) && registry.Has<PathSearch>(s) && !registry.Has<ProcessPath>(s) && InitializeSearch(s))
			registry.Emplace<ProcessPath>(s);
	}
	const std::vector<ecs::Entity> after = searches.Packed();
	for (std::size_t pos = after.size(); pos-- > 0;) {
		const ecs::Entity s = after[pos];
		// After the first pass, a search without ProcessPath is one that InitializeSearch refused.
		if (!registry.Valid(s) || registry.Has<ProcessPath>(s))
			continue;
		const PathSearch* search = registry.TryGet<PathSearch>(s);
		if (search != nullptr)
			RemovePathSearch(unsigned(search->pathId));
		// Validity is checked again because the entity may be gone after RemovePathSearch.
		if (registry.Valid(s))
			registry.Destroy(s);
	}
}

// Prepares a search once; later calls return true without redoing the work. On false nothing has
// been set up, and the caller decides what happens to the search.
bool PathManager::InitializeSearch(ecs::Entity s)
{
	PathSearch* search = GetSearch(s);
	if (search == nullptr)
		return false;
	if (search->initialised)
		return true;
	const unsigned int pid = unsigned(search->pathId);
	ecs::Registry& reg = RegistryOf(pid);
	const ecs::Entity pe = UntagId(pid);
	if (IsNullEntity(pid) || !reg.Valid(pe) || reg.Has<PathDelayedDelete>(pe))
		return false;
	IPath* path = GetPath(pid);
	// The first point is used as the start and pathType indexes layers, so both are checked before
	// Initialize.
	if (path == nullptr || path->points.empty() || search->pathType < 0 ||
	    std::size_t(search->pathType) >= layers.size())
		return false;
	search->Initialize(&layers[std::size_t(search->pathType)], path->points.front(), path->goalPosition, path->owner);
	path->hash = search->hash;
	path->virtualHash = search->virtualHash;
	// Only owned, synced paths take part in sharing. The heads stored on the search here are what
	// ResolveTask and ExecuteSearch later go by.
	if (path->owner != nullptr && !IsUnsyncedId(pid)) {
		JoinChain<SharedPathChain>(pe, search->hash, sharedPaths, search->sharedChainHead);
		JoinChain<PartialSharedPathChain>(pe, search->virtualHash, partialSharedPaths, search->partialChainHead);
	}
	// When the search works on a separate path object, that object is brought level with the live
	// path, including the hashes just set.
	IPath* work = GetSearchPath(pid);
	if (work != nullptr && work != path)
		*work = *path;
	search->initialised = true;
	return true;
}

// Does the registry lookups for one search on the calling thread, so ExecuteSearch can run on a
// worker with plain pointers and flags. The pointers hold only as long as the entities and
// components behind them.
PathManager::SearchTask PathManager::ResolveTask(ecs::Entity s)
{
	SearchTask task;
	task.search = registry.TryGet<PathSearch>(s);
	if (task.search == nullptr)
		return task;
	const ecs::Entity p = ecs::Entity(task.search->pathId);
	task.pathValid = ValidSynced(p);
	if (!task.pathValid)
		return task;
	task.path = GetSearchPath(p);
	const IPath* own = registry.TryGet<IPath>(p);
	// An ownerless path gets no chain heads and so searches on its own.
	if (own == nullptr || own->owner == nullptr)
		return task;
	const ecs::Entity ph = task.search->partialChainHead;
	if (ValidSynced(ph)) {
		task.partialHead = registry.TryGet<IPath>(ph);
		// A head that still has a PathSearchRef has no finished result to borrow. The flag is a
		// snapshot: a head that finishes within the same batch still counts as pending.
		task.partialHeadPending = registry.Has<PathSearchRef>(ph);
	}
	const ecs::Entity sh = task.search->sharedChainHead;
	if (ValidSynced(sh)) {
		task.sharedHead = registry.TryGet<IPath>(sh);
		task.sharedHeadPending = registry.Has<PathSearchRef>(sh);
	}
	return task;
}

// Settles one search in one of three ways: copy a finished shared path, set retrySearch and leave
// because a head is still pending, or run the search, possibly from a partial or repair path.
void PathManager::ExecuteSearch(const SearchTask& task, NodeLayer& layer, int threadNum)
{
	PathSearch& search = *task.search;
	const tarnel_time t0 = tarnel_time::GetTime();
	if (!task.pathValid || task.path == nullptr)
		return;
	IPath& path = *task.path;
	const ecs::Entity p = ecs::Entity(search.pathId);

	// the search's own copy of the owner: the frame may clear the path's while this runs
	if (search.owner != nullptr) {
		search.usePartialSharedPath = false;
		const IPath* c = nullptr;
		const ecs::Entity ph = search.partialChainHead;
		const bool partialValid = task.partialHead != nullptr;
		if (search.allowPathSharing && partialValid) {
			// The path is itself the head of its partial chain, so there is nobody to borrow from.
			if (ph == p) {
				c = nullptr;
			} else if (task.partialHeadPending) {
				search.retrySearch = true;
				return;
			} else {
				search.retrySearch = false;
				search.usePartialSharedPath = true;
				c = task.partialHead;
			}
		}
		const ecs::Entity sh = search.sharedChainHead;
		// A finished path with the same hash replaces the search altogether. If it is still
		// pending, this search normally waits for it.
		if (task.sharedHead != nullptr && sh != p) {
			if (!task.sharedHeadPending) {
				search.SharedFinalize(*task.sharedHead, path);
				search.retrySearch = false;
				path.searchTime = tarnel_time::GetTime() - t0;
				return;
			}
			// Breaks a circular wait. The shared head can be waiting for this path as its partial
			// head, and if this path waited in turn, neither would ever run. So the partial head
			// goes first.
			if (partialValid && ph == p && task.sharedHead->virtualHash == path.virtualHash) {
				search.retrySearch = false;
			} else {
				search.retrySearch = true;
				return;
			}
		}
		// A borrowed partial path and a repair are alternative starting points, and the borrowed
		// one wins.
		search.doPathRepair = search.doPathRepair && !search.usePartialSharedPath;
		// Each thread works in its own searchThreads entry, so the number must be a valid slot
		// before it is used as an index.
		if (!ThreadPool::CheckThreadSlot(threadNum) || std::size_t(threadNum) >= searchThreads.size())
			return;
		search.InitializeThread(&searchThreads[std::size_t(threadNum)], &path);
		if (search.usePartialSharedPath && c != nullptr)
			search.LoadPartialPath(*c);
		else if (search.repairActive)
			search.LoadRepairPath(path);
	} else {
		search.doPathRepair = search.doPathRepair && !search.usePartialSharedPath;
		if (!ThreadPool::CheckThreadSlot(threadNum) || std::size_t(threadNum) >= searchThreads.size())
			return;
		search.InitializeThread(&searchThreads[std::size_t(threadNum)], &path);
		if (search.repairActive)
			search.LoadRepairPath(path);
	}
	(void)layer;
	if (search.Execute())
		search.Finalize(path);
	path.searchTime = tarnel_time::GetTime() - t0;
}

// Both phases run over the same task list, and each skips the searches belonging to the other. The
// list is taken from the back: with 5 tasks, i = 0 handles entry 4.
void PathManager::ProcessPathSearch(int i, bool rawPhase)
{
	const int n = int(searchTasks.size());
	const int pos = n - 1 - i;
	if (pos < 0 || pos >= n)
		return;
	const SearchTask& task = searchTasks[std::size_t(pos)];
	if (task.search == nullptr || task.search->rawPathCheck != rawPhase)
		return;
	const int pathType = task.search->pathType;
	if (pathType < 0 || std::size_t(pathType) >= layers.size())
		return;
	ExecuteSearch(task, layers[std::size_t(pathType)], ThreadPool::GetThreadNum());
}

void PathManager::ApplyRawResults()
{
	auto& group = registry.Group<PathSearch, ProcessPath>();
	bool handled = false;
	for (std::size_t i = group.Size(); i-- > 0;) {
		// Finishing one search may remove more than one entry from the group, so the index is
		// checked against the current size each time.
		if (i >= group.Size())
			continue;
		PathSearch& search = group.Get<PathSearch>(i);
		if (!search.rawPathCheck)
			continue;
		// The entity is read before FinishPathSearch, since this slot may hold something else
		// afterwards.
		const ecs::Entity s = group.At(i);
		handled = true;
		FinishPathSearch(*this, search);
		if (registry.Valid(s))
			registry.Destroy(s);
	}
	// Searches queued while the raw results were applied are made ready now, in time for this
	// frame's background phase.
	if (handled)
		ReadyQueuedSearches();
}

void PathManager::ExecuteQueuedSearches()
{
	static const std::uint32_t requestsTimer = TimerHash("Sim::Path::Requests");
	EnsureSearchThreads();
	ReadyQueuedSearches();
	auto& group = registry.Group<PathSearch, ProcessPath>();

	// Rebuilds the task list from the group. It has to run again after ApplyRawResults, which
	// destroys searches that the old tasks point to.
	const auto resolveAll = [&] {
		searchTasks.clear();
		searchTasks.reserve(group.Size());
		for (std::size_t pos = 0; pos < group.Size(); ++pos)
			searchTasks.push_back(ResolveTask(group.At(pos)));
	};

	// raw phase: the frame waits
	resolveAll();
	const tarnel_time rawStart = tarnel_time::GetTime();
	const std::int64_t rawCpuStart = ThreadCpuNs();
	{
		const int n = int(searchTasks.size());
		const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
		ThreadPool::SetInMultiThreadedSection(true);
		if (ThreadPool::HasThreads() && n > 0) {
			for_mt(0, n, [this](int i) { ProcessPathSearch(i, true); });
		} else {
			for (int i = 0; i < n; ++i)
				ProcessPathSearch(i, true);
		}
		ThreadPool::SetInMultiThreadedSection(wasInSection);
	}
	lastFrameTimes.rawPhaseNs += (tarnel_time::GetTime() - rawStart).ToNanoSecsi();
	// Counts the calling thread's processor time only; work done by the pool's other threads is
	// not in it.
	lastFrameTimes.rawPhaseOwnCpuNs += ThreadCpuNs() - rawCpuStart;
	ApplyRawResults();

	// regular phase: in the background, applied by the sync system at the next update
	resolveAll();
	SyncUpdatedPathsComponent* comp = systemGlobals.GetSystemComponent<SyncUpdatedPathsComponent>();
	const int n = int(searchTasks.size());
	std::shared_ptr<ITaskGroup> handle;
	if (ThreadPool::HasThreads() && n > 0) {
		// The background tasks read searchTasks through this, so the list must not be rebuilt
		// until the group has finished.
		handle = for_mt_background(0, n, 1, [this](int i) {
			const ScopedMtTimer t(requestsTimer);
			ProcessPathSearch(i, false);
		});
	} else {
		for (int i = 0; i < n; ++i)
			ProcessPathSearch(i, false);
	}
	// Stores the handle for WaitForPendingSearches; it is null if the searches ran inline. With no
	// component to hold it, the wait happens here.
	if (comp != nullptr)
		comp->searchTaskGroup = std::move(handle);
	else if (handle)
		ThreadPool::WaitForFinished(std::move(handle));
}

// Runs a path's queued search at once on the calling thread. Returns the id if there was no
// search, the path is gone or a full or partial path was found; otherwise deletes the path and
// returns 0.
unsigned int PathManager::ExecuteImmediateSearch(unsigned int id)
{
	ecs::Registry& reg = RegistryOf(id);
	const ecs::Entity pe = UntagId(id);
	const PathSearchRef* ref = reg.TryGet<PathSearchRef>(pe);
	if (ref == nullptr)
		return id;
	const unsigned int s = ref->value;
	InitializeSearch(s);
	PathSearch* search = GetSearch(s);
	if (search != nullptr && search->pathType >= 0 && std::size_t(search->pathType) < layers.size()) {
		// The chain heads stay null, so this search never waits for or borrows from another path.
		// GetPath makes it write straight to the live path instead of the working one.
		SearchTask task;
		task.search = search;
		task.pathValid = reg.Valid(pe);
		task.path = GetPath(id);
		ExecuteSearch(task, layers[std::size_t(search->pathType)], ThreadPool::GetThreadNum());
	}
	if (!reg.Valid(pe) || GetPath(id) == nullptr) {
		RemovePathSearch(id);
		return id;
	}
	if (search != nullptr && (search->haveFullPath || search->havePartialPath)) {
		reg.Remove<PathIsTemp>(pe);
		reg.Remove<PathIsDirty>(pe);
		RemovePathSearch(id);
		return id;
	}
	DeletePathEntity(id);
	return 0;
}

// Gives the path a fresh search entity, to be picked up by the next ReadyQueuedSearches. The
// path's id is returned whether or not a search was added.
ecs::Entity PathManager::RequeueSearch(IPath& path, bool rawCheck, bool allowSharing, bool repair)
{
	const ecs::Entity id = ecs::Entity(path.pathId);
	if (registry.Has<PathDelayedDelete>(id)) {
		RemovePathFromShared(id);
		RemovePathFromPartialShared(id);
		return id;
	}
	// A path has at most one search at a time; the options of the later request are dropped.
	if (registry.Has<PathSearchRef>(id))
		return id;
	// may not move `path`: the IPath storage is paged and gains nothing here
	const ecs::Entity s = registry.Create();
	PathSearch& search = registry.Emplace<PathSearch>(s);
	search.searchType = 0;
	// The hash is about to be reset, so the path leaves its old chains first. InitializeSearch
	// joins it to new ones once the new hashes are known.
	RemovePathFromShared(id);
	RemovePathFromPartialShared(id);
	path.hash = PathHashType::None();
	if (path.owner != nullptr) {
		// The owner may have moved since the last search, so the start point is brought up to
		// date.
		if (!path.points.empty())
			path.points.front() = path.owner->pos;
		search.team = path.owner->team;
	} else {
		search.team = teamHandler.TeamCount();
	}
	search.pathId = int(id);
	search.pathType = path.pathType;
	search.goalDistance = path.radius;
	search.rawPathCheck = rawCheck;
	search.allowPathSharing = allowSharing;
	search.initialised = false;
	search.synced = path.synced;
	search.doPathRepair = repair;
	// Links the path to its search and also marks it as pending for paths that would borrow from
	// it.
	registry.Emplace<PathSearchRef>(id, PathSearchRef{s});
	return id;
}
} // namespace QTPFS
