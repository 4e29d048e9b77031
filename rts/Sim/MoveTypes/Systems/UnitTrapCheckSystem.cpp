#include "Sim/MoveTypes/Systems/UnitTrapCheckSystem.h"

#include "Sim/Ecs/Registry.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

namespace {
enum TrapCheckType : int32_t { UnitObject = 0, FeatureObject = 1 };

int lastExamined = 0;

void SystemInitHook(void*)
{
	MoveTypes::SystemInit();
}

void Register(ecs::Entity e, int32_t type, int id)
{
	if (gs->frameNum < 0 || !Sim::registry.Valid(e))
		return;
	Sim::registry.EmplaceOrReplace<MoveTypes::UnitTrapCheck>(e, MoveTypes::UnitTrapCheck{type, id});
}

const CSolidObject* ObjectOf(const MoveTypes::UnitTrapCheck& c)
{
	if (c.type == UnitObject)
		return unitHandler->GetUnit(c.id);
	if (c.type == FeatureObject)
		return featureHandler->GetFeature(c.id);
	return nullptr;
}

/// The ground move type of a unit the trap check looks after, or null.
CGroundMoveType* TrappableMoveType(CUnit* u)
{
	if (u->moveDef == nullptr || u->moveType == nullptr)
		return nullptr;
	// Other move types live in the same storage (a test's, a game's own): ask the type.
	return dynamic_cast<CGroundMoveType*>(u->moveType);
}
} // namespace

namespace MoveTypes {
void RegisterUnitForUnitTrapCheck(CUnit* unit)
{
	Register(unit->entityReference, UnitObject, unit->id);
}

void RegisterFeatureForUnitTrapCheck(CFeature* feature)
{
	Register(feature->entityReference, FeatureObject, feature->id);
}

void SystemInit()
{
	Sim::systemGlobals.CreateSystemComponent<YardmapTrapCheckSystemComponent>();
}

void TagUnitsThatMayBeStuck(std::vector<CUnit*>& outUnits, const CSolidObject* object, int thread)
{
	// Units are filed in the quad field only every few frames: the margin covers how far
	// one may have driven since, besides the largest footprint.
	const int margin = moveDefHandler.GetLargestFootPrintSizeH() + 16 * modInfo.unitQuadPositionUpdateRate + 2;
	const int x1 = object->mapPos.x;
	const int z1 = object->mapPos.y;
	const int x2 = x1 + object->xsize;
	const int z2 = z1 + object->zsize;

	float3 mins((x1 - margin) * SQUARE_SIZE, 0.0f, (z1 - margin) * SQUARE_SIZE);
	float3 maxs((x2 + margin) * SQUARE_SIZE, 0.0f, (z2 + margin) * SQUARE_SIZE);
	mins.ClampInMap();
	maxs.ClampInMap();

	QuadFieldQuery qfq(thread);
	quadField.GetUnitsExact(qfq, mins, maxs);
	if (qfq.units == nullptr)
		return;
	for (CUnit* u : *qfq.units) {
		if (TrappableMoveType(u) == nullptr)
			continue;
		const int ux = static_cast<int>(u->pos.x) / SQUARE_SIZE;
		const int uz = static_cast<int>(u->pos.z) / SQUARE_SIZE;
		const int hx = u->moveDef->xsizeh;
		const int hz = u->moveDef->zsizeh;
		// Inclusive of x2 and z2: the square just beyond the footprint counts as touching.
		if (ux - hx > x2 || uz - hz > z2 || ux + hx < x1 || uz + hz < z1)
			continue;
		outUnits.push_back(u);
	}
}
} // namespace MoveTypes

void UnitTrapCheckSystem::Init()
{
	MoveTypes::SystemInit();
	const SystemUtils::SystemUtils::Hook hook = {&SystemInitHook, nullptr};
	Sim::systemUtils.RemoveHook(SystemUtils::SystemUtils::PostLoad, hook);
	Sim::systemUtils.AddHook(SystemUtils::SystemUtils::PostLoad, hook);
}

void UnitTrapCheckSystem::Shutdown()
{
	Sim::systemUtils.RemoveHook(SystemUtils::SystemUtils::PostLoad, {&SystemInitHook, nullptr});
}

int UnitTrapCheckSystem::LastExamined()
{
	return lastExamined;
}

void UnitTrapCheckSystem::Update()
{
	static const uint32_t timer = [] {
		static constexpr const char* Name = "ECS::UnitTrapCheckSystem::Update";
		CTimeProfiler::RegisterTimer(Name);
		return TimerNameHash(Name);
	}();
	const ScopedTimer scoped(timer);

	auto* system = Sim::systemGlobals.GetSystemComponent<MoveTypes::YardmapTrapCheckSystemComponent>();
	if (system == nullptr)
		system = &Sim::systemGlobals.CreateSystemComponent<MoveTypes::YardmapTrapCheckSystemComponent>();
	ecs::Storage<MoveTypes::UnitTrapCheck>* checks = Sim::registry.FindStorage<MoveTypes::UnitTrapCheck>();
	const int n = (checks != nullptr) ? static_cast<int>(checks->Size()) : 0;
	lastExamined = 0;

	// Each body lists what it would tag in its own thread's list: another body may find
	// the same unit, and setting its flag from two threads at once would be a race.
	ThreadPool::SetInMultiThreadedSection(true);
	const auto body = [system, checks, n](int i) {
		const int thread = ThreadPool::GetThreadNum();
		if (!ThreadPool::CheckThreadSlot(thread))
			return;
		const MoveTypes::UnitTrapCheck& c = *checks->Get(static_cast<uint32_t>(n - 1 - i));
		if (const CSolidObject* o = ObjectOf(c))
			MoveTypes::TagUnitsThatMayBeStuck(system->lists[thread], o, thread);
	};
	if (n > 0 && ThreadPool::HasThreads())
		for_mt(0, n, body);
	else
		for (int i = 0; i < n; ++i)
			body(i);
	ThreadPool::SetInMultiThreadedSection(false);

	for (std::vector<CUnit*>& list : system->lists) {
		for (CUnit* u : list)
			TrappableMoveType(u)->ForceStaticObjectCheck();
		list.clear();
	}
	lastExamined = n;
	while (checks != nullptr && checks->Size() > 0)
		checks->Remove(checks->Packed().back());
}
