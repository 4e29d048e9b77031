/*
 * Turns raised PathRequeueSearch flags into new searches. Each flag is a component that stays on
 * its path and is only lowered here, so the same path can raise it again later. The counter mark
 * set beside the new search is consumed by FinishPathSearch when a result is applied.
 */
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSystems.h"
#include "System/TimeProfiler.h"

#include <vector>

namespace QTPFS {
namespace {
	void RequeueUpdateHook(void*)
	{
		RequeuePathsSystem::Update();
	}
	constexpr SystemUtils::SystemUtils::Hook RequeueHook{&RequeueUpdateHook, nullptr};

} // namespace

void RequeuePathsSystem::Init()
{
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, RequeueHook);
	systemUtils.AddHook(SystemUtils::SystemUtils::General, RequeueHook);
}

void RequeuePathsSystem::Update()
{
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("ECS::RequeuePathsSystem::Update");
		return TimerNameHash("ECS::RequeuePathsSystem::Update");
	}();
	const ScopedTimer t(timer);
	PathManager* manager = GetQuadTreeManager();
	ecs::Storage<PathRequeueSearch>* flags = registry.FindStorage<PathRequeueSearch>();
	if (manager == nullptr || flags == nullptr)
		return;
	// Requeueing creates search entities but never removes a flag, so positions stay put.
	for (std::size_t pos = flags->Size(); pos-- > 0;) {
		PathRequeueSearch& flag = *flags->Get(uint32_t(pos));
		if (!flag.value)
			continue;
		// Lowered before the checks below, so a request on a dirty or deleted path is dropped, not
		// kept for the next update.
		flag.value = false;
		const ecs::Entity e = flags->Packed()[pos];
		if (registry.Has<PathIsDirty>(e) || registry.Has<PathDelayedDelete>(e))
			continue;
		IPath* path = registry.TryGet<IPath>(e);
		if (path == nullptr)
			continue;
		manager->RequeueSearch(*path, true, false, true);
		// Makes FinishPathSearch restart the path at waypoint 0 and raise numPathUpdates.
		registry.EmplaceOrReplace<PathUpdatedCounterIncrease>(e);
	}
}

void RequeuePathsSystem::Shutdown()
{
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, RequeueHook);
}
} // namespace QTPFS
