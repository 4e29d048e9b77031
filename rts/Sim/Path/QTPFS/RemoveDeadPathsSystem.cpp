/*
 * Deletes paths marked with PathDelayedDelete once their frame has passed. The hook runs Update
 * each time the General list runs, but it acts only on its own frames, and Shutdown forces one
 * last pass before unhooking.
 */
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSystems.h"
#include "Sim/World/GlobalSynced.h"
#include "System/TimeProfiler.h"

#include <vector>

namespace QTPFS {
namespace {
	void RemoveDeadUpdateHook(void*)
	{
		RemoveDeadPathsSystem::Update();
	}
	constexpr SystemUtils::SystemUtils::Hook RemoveHook{&RemoveDeadUpdateHook, nullptr};

} // namespace

void RemoveDeadPathsSystem::Init()
{
	systemGlobals.CreateSystemComponent<RemoveDeadPathsComponent>(15, 1, false);
	// Removing first keeps a repeated Init from registering the hook twice.
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, RemoveHook);
	systemUtils.AddHook(SystemUtils::SystemUtils::General, RemoveHook);
}

void RemoveDeadPathsSystem::Update()
{
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("ECS::RemoveDeadPathsSystem::Update");
		return TimerNameHash("ECS::RemoveDeadPathsSystem::Update");
	}();
	const ScopedTimer t(timer);
	RemoveDeadPathsComponent* comp = systemGlobals.GetSystemComponent<RemoveDeadPathsComponent>();
	PathManager* manager = GetQuadTreeManager();
	if (comp == nullptr || manager == nullptr)
		return;
	const int f = gs->frameNum;
	// With rate 15 and offset 1 this passes on frames 1, 16, 31. The comparison below is strict,
	// so a mark for frame 16 survives that pass and goes at 31.
	if (!comp->forceUpdate && (comp->refreshRate <= 0 || f % comp->refreshRate != comp->refreshOffset))
		return;
	ecs::Storage<PathDelayedDelete>* marks = registry.FindStorage<PathDelayedDelete>();
	if (marks == nullptr)
		return;
	// Deleting removes the mark (swap-and-pop), so the walk goes last to first.
	for (std::size_t pos = marks->Size(); pos-- > 0;) {
		// One deletion may shrink the storage by more than one mark, so the position is checked
		// again.
		if (pos >= marks->Size())
			continue;
		const ecs::Entity e = marks->Packed()[pos];
		if (comp->forceUpdate || marks->Get(uint32_t(pos))->deleteFrame < f)
			manager->DeletePathEntity(e);
	}
}

void RemoveDeadPathsSystem::Shutdown()
{
	if (RemoveDeadPathsComponent* comp = systemGlobals.GetSystemComponent<RemoveDeadPathsComponent>()) {
		// Makes Update ignore both the frame and each mark's deleteFrame.
		comp->forceUpdate = true;
		Update();
	}
	systemUtils.RemoveHook(SystemUtils::SystemUtils::General, RemoveHook);
}
} // namespace QTPFS
