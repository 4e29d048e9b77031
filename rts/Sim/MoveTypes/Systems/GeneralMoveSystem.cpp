#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"

#include "Lua/Core/EventHandler.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/TimeProfiler.h"

#include <vector>

namespace {
uint32_t GeneralMoveTimer()
{
	static constexpr const char* Name = "Sim::Unit::MoveType::5::Update";
	CTimeProfiler::RegisterTimer(Name);
	return TimerNameHash(Name);
}

void InitRangeIsBlockedHashesHook(void*)
{
	CMoveMath::InitRangeIsBlockedHashes();
}

/// One entry of the frame's loop, fixed when the loop starts.
struct GeneralMoveEntry {
	ecs::Entity entity;
	int unitId;
	bool wasDead;
};

std::vector<GeneralMoveEntry> generalMoveSnapshot;

/// The unit the entry still names, or null when its component is gone, names
/// another unit, or its unit was deleted or died during this loop.
CUnit* LiveEntryUnit(const GeneralMoveEntry& e)
{
	const MoveTypes::GeneralMoveType* c = Sim::registry.TryGet<MoveTypes::GeneralMoveType>(e.entity);
	if (c == nullptr || c->value != e.unitId)
		return nullptr;
	CUnit* unit = unitHandler->GetUnit(e.unitId);
	if (unit == nullptr || unit->entityReference != e.entity)
		return nullptr;
	if (unit->isDead && !e.wasDead)
		return nullptr;
	return unit;
}
} // namespace

void GeneralMoveSystem::Init()
{
	CMoveMath::InitRangeIsBlockedHashes();
	const SystemUtils::SystemUtils::Hook hook = {&InitRangeIsBlockedHashesHook, nullptr};
	Sim::systemUtils.RemoveHook(SystemUtils::SystemUtils::PostLoad, hook);
	Sim::systemUtils.AddHook(SystemUtils::SystemUtils::PostLoad, hook);
}

void GeneralMoveSystem::Shutdown()
{
	Sim::systemUtils.RemoveHook(SystemUtils::SystemUtils::PostLoad, {&InitRangeIsBlockedHashesHook, nullptr});
}

void GeneralMoveSystem::Update()
{
	static const uint32_t timerHash = GeneralMoveTimer();
	const ScopedTimer timer(timerHash);

	// A move type's update (and the Lua it calls) may add or remove components: walk
	// the entries as they were at the start, so that no unit is updated twice and
	// none that left the system meanwhile is updated at all.
	generalMoveSnapshot.clear();
	Sim::registry.Each<MoveTypes::GeneralMoveType>([](ecs::Entity entity, const MoveTypes::GeneralMoveType& c) {
		const CUnit* unit = unitHandler->GetUnit(c.value);
		generalMoveSnapshot.push_back({entity, c.value, unit != nullptr && unit->isDead});
	});

	for (const GeneralMoveEntry& entry : generalMoveSnapshot) {
		CUnit* unit = LiveEntryUnit(entry);
		if (unit == nullptr)
			continue;

		if (unit->moveType->Update())
			eventHandler.UnitMoved(unit);

		if (!unit->pos.IsInBounds() && unit->speed.w > MaxOutOfMapSpeed)
			unit->ForcedKillUnit(nullptr, false, true, OutOfBoundsDamageCause);
	}
}
