/*
 * Brings background search results into the synced paths. Update first waits for the task group,
 * then walks the group of PathSearch and ProcessPath entities, hands each search to
 * FinishPathSearch and destroys its entity. FinishPathSearch either queues another search with
 * other settings or moves the result into the path and clears its search marks.
 */
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSystems.h"
#include "System/Misc/TarnelTime.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

namespace QTPFS {
namespace {
	void SyncUpdateHook(void*)
	{
		SyncUpdatedPathsSystem::Update();
	}
	constexpr SystemUtils::SystemUtils::Hook SyncHook{&SyncUpdateHook, nullptr};


	// Waits for the group and leaves it empty, so a second call returns at once. The section flag
	// is raised for the wait only, then gets the caller's value back. Without pool threads the
	// group is dropped with no wait.
	void WaitForTasks(SyncUpdatedPathsComponent& comp)
	{
		if (!comp.searchTaskGroup)
			return;
		const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
		ThreadPool::SetInMultiThreadedSection(true);
		if (ThreadPool::HasThreads())
			ThreadPool::WaitForFinished(std::move(comp.searchTaskGroup));
		ThreadPool::SetInMultiThreadedSection(wasInSection);
		comp.searchTaskGroup.reset();
	}
} // namespace

void SyncUpdatedPathsSystem::Init()
{
	SyncUpdatedPathsComponent& comp = systemGlobals.CreateSystemComponent<SyncUpdatedPathsComponent>();
	comp.searchTaskGroup.reset();
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, SyncHook);
	systemUtils.AddHook(SystemUtils::SystemUtils::General, SyncHook);
}

void SyncUpdatedPathsSystem::Update()
{
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("ECS::SyncUpdatedPathsSystem::Update");
		return TimerNameHash("ECS::SyncUpdatedPathsSystem::Update");
	}();
	const ScopedTimer t(timer);
	const tarnel_time waitStart = tarnel_time::GetTime();
	if (SyncUpdatedPathsComponent* comp = systemGlobals.GetSystemComponent<SyncUpdatedPathsComponent>())
		WaitForTasks(*comp);
	PathManager* manager = GetQuadTreeManager();
	if (manager == nullptr)
		return;
	manager->lastFrameTimes.waitNs += (tarnel_time::GetTime() - waitStart).ToNanoSecsi();
	// Cleared only after the wait, when the background searches have finished.
	manager->searchTasks.clear();
	auto& group = registry.Group<PathSearch, ProcessPath>();
	for (std::size_t i = group.Size(); i-- > 0;) {
		const ecs::Entity e = group.At(i);
		PathSearch& search = group.Get<PathSearch>(i);
		// The time is read before finishing, which may move the search's working copy into the
		// path.
		if (const IPath* work = GetSearchPath(unsigned(search.pathId)))
			manager->lastFrameTimes.appliedSearchNs += work->searchTime.ToNanoSecsi();
		FinishPathSearch(*manager, search);
		// finishing may requeue searches, which never join the group, so i stays this one
		registry.Destroy(e);
	}
}

void SyncUpdatedPathsSystem::Shutdown()
{
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, SyncHook);
	if (SyncUpdatedPathsComponent* comp = systemGlobals.GetSystemComponent<SyncUpdatedPathsComponent>())
		WaitForTasks(*comp);
}

// Fits the box's x and z to the waypoints from two before nextPointIndex onwards, keeping its y
// range. With nextPointIndex 5 it starts at point 3; with 0, 1 or 2 it starts at point 0.
void BoxOverWaypoints(IPath& path)
{
	float3 mins(1000000.0f, path.boundingBoxMins.y, 1000000.0f);
	float3 maxs(-1000000.0f, path.boundingBoxMaxs.y, -1000000.0f);
	const std::size_t from = std::size_t(std::max(path.nextPointIndex, 2u) - 2u);
	for (std::size_t i = from; i < path.points.size(); ++i) {
		const float3& p = path.points[i];
		mins.x = std::min(mins.x, p.x);
		mins.z = std::min(mins.z, p.z);
		maxs.x = std::max(maxs.x, p.x);
		maxs.z = std::max(maxs.z, p.z);
	}
	path.boundingBoxMins = mins;
	path.boundingBoxMaxs = maxs;
	// Tells FinishPathSearch that this box does not come from nodes, which takes the path out of
	// the sharing tables.
	path.boundingBoxFromNodes = false;
}

// Applies one finished search to its path; a search whose path is gone is ignored. Without a
// result the fallbacks are tried in order: raw check, retry, rejected partial path. Each returns
// early, so a PathUpdatedCounterIncrease mark stays for the search that finally settles the path.
void FinishPathSearch(PathManager& manager, PathSearch& search)
{
	const ecs::Entity p = ecs::Entity(search.pathId);
	if (IsUnsyncedId(p) || !registry.Valid(p) || !registry.Has<IPath>(p))
		return;
	IPath& path = *registry.TryGet<IPath>(p);
	const bool noResult = !search.haveFullPath && !search.havePartialPath;
	if (noResult) {
		if (search.rawPathCheck) {
			registry.Remove<PathSearchRef>(p);
			registry.Remove<PathIsDirty>(p);
			manager.RequeueSearch(path, false, true, search.doPathRepair);
			return;
		}
		if (search.retrySearch) {
			registry.Remove<PathSearchRef>(p);
			manager.RequeueSearch(path, false, search.allowPathSharing, false);
			return;
		}
		if (search.partialPathRejected) {
			registry.Remove<PathSearchRef>(p);
			manager.RequeueSearch(path, false, false, false);
			return;
		}
	}
	if (IPath* copy = registry.TryGet<SearchModeIPath>(p))
		path = std::move(static_cast<IPath&>(*copy));
	// Must follow the move above, which would otherwise bring back the copy's owner.
	if (registry.Has<PathDelayedDelete>(p))
		path.owner = nullptr;
	// Runs before nextPointIndex can be set to 0 below, so the box leaves out waypoints already
	// passed.
	if (noResult)
		BoxOverWaypoints(path);
	if (registry.Has<PathUpdatedCounterIncrease>(p)) {
		path.nextPointIndex = 0;
		++path.numPathUpdates;
		registry.Remove<PathUpdatedCounterIncrease>(p);
	}
	registry.Remove<PathIsTemp>(p);
	registry.Remove<PathIsDirty>(p);
	registry.Remove<PathSearchRef>(p);
	// Only a path with nodes and a box made from them stays available for sharing.
	if (!path.boundingBoxFromNodes || path.nodes.empty()) {
		manager.RemovePathFromShared(p);
		manager.RemovePathFromPartialShared(p);
	}
}
} // namespace QTPFS
