#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"

#include "Lua/EventHandler.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/QuadField.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <vector>

namespace {
/// Units per pool step of the parallel phases.
constexpr int ParallelChunk = 32;

struct Entry {
	ecs::Entity entity;
	int unitId;
};

/// What the serial loops walk: taken once per loop, so a move type connecting or
/// disconnecting during the loop (notifications, Lua) cannot make a unit update twice.
std::vector<Entry> serialSnapshot;
/// The parallel loops' move types, in packed order.
std::vector<CGroundMoveType*> parallelMoveTypes;

uint32_t Timer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

/// The ground move type of a live unit, or null when its component is gone or it died.
CGroundMoveType* LiveMoveType(const Entry& e, CUnit** outUnit)
{
	if (!Sim::registry.Has<MoveTypes::GroundMoveType>(e.entity))
		return nullptr;
	CUnit* u = unitHandler->GetUnit(e.unitId);
	if (u == nullptr || u->isDead || u->entityReference != e.entity)
		return nullptr;
	*outUnit = u;
	return static_cast<CGroundMoveType*>(u->moveType);
}

/// Serially, last packed entry first, over a snapshot of (entity, unit id).
void EachGroundSerial(void (*f)(CUnit*, CGroundMoveType*))
{
	serialSnapshot.clear();
	Sim::registry.Each<MoveTypes::GroundMoveType>([](ecs::Entity e, const MoveTypes::GroundMoveType& c) {
		serialSnapshot.push_back({e, c.value});
	});
	for (const Entry& e : serialSnapshot) {
		CUnit* u = nullptr;
		if (CGroundMoveType* mt = LiveMoveType(e, &u))
			f(u, mt);
	}
}

/// Runs body(i) for every ground move type, on the pool when it has workers.
template <typename F> void EachParallel(F&& body)
{
	parallelMoveTypes.clear();
	Sim::registry.Each<MoveTypes::GroundMoveType>([](ecs::Entity, const MoveTypes::GroundMoveType& c) {
		CUnit* u = unitHandler->GetUnit(c.value);
		parallelMoveTypes.push_back((u != nullptr) ? static_cast<CGroundMoveType*>(u->moveType) : nullptr);
	});
	// Each walks the array backwards; the loops index it in packed order.
	std::reverse(parallelMoveTypes.begin(), parallelMoveTypes.end());
	const int n = static_cast<int>(parallelMoveTypes.size());

	ThreadPool::SetInMultiThreadedSection(true);
	const auto run = [&body](int i) {
		if (CGroundMoveType* mt = parallelMoveTypes[i])
			body(i, mt);
	};
	if (n > 0 && ThreadPool::HasThreads()) {
		// One pool step per unit costs more than most units' work: hand out runs of them.
		const int numChunks = (n + ParallelChunk - 1) / ParallelChunk;
		for_mt(0, numChunks, [&run, n](int c) {
			const int end = std::min(n, (c + 1) * ParallelChunk);
			for (int i = c * ParallelChunk; i < end; ++i)
				run(i);
		});
	} else {
		for (int i = 0; i < n; ++i)
			run(i);
	}
	ThreadPool::SetInMultiThreadedSection(false);
}

void ApplyHeadingEvents()
{
	// Only pending events are taken: every ground unit holds both events, and looking up
	// the units of the idle ones cost more than the rest of the phase.
	serialSnapshot.clear();
	Sim::registry.Each<MoveTypes::ChangeHeadingEvent>([](ecs::Entity e, const MoveTypes::ChangeHeadingEvent& c) {
		if (c.pending)
			serialSnapshot.push_back({e, c.unitId});
	});
	for (const Entry& e : serialSnapshot) {
		CUnit* u = nullptr;
		CGroundMoveType* mt = LiveMoveType(e, &u);
		auto* ev = Sim::registry.TryGet<MoveTypes::ChangeHeadingEvent>(e.entity);
		if (mt == nullptr || ev == nullptr || !ev->pending)
			continue;
		ev->pending = false;
		mt->ChangeHeading(ev->heading);
	}

	serialSnapshot.clear();
	Sim::registry.Each<MoveTypes::ChangeMainHeadingEvent>(
	    [](ecs::Entity e, const MoveTypes::ChangeMainHeadingEvent& c) {
		    if (c.pending)
			    serialSnapshot.push_back({e, c.unitId});
	    });
	for (const Entry& e : serialSnapshot) {
		CUnit* u = nullptr;
		CGroundMoveType* mt = LiveMoveType(e, &u);
		auto* ev = Sim::registry.TryGet<MoveTypes::ChangeMainHeadingEvent>(e.entity);
		if (mt == nullptr || ev == nullptr || !ev->pending)
			continue;
		ev->pending = false;
		mt->SetMainHeading();
	}
}

/// Applies and empties every list of T (capacity kept), last packed entry first.
template <typename T, typename F> void DrainEvents(F&& apply)
{
	Sim::registry.Each<T>([&apply](ecs::Entity, T& list) {
		for (auto& ev : list.value)
			apply(ev);
		list.value.clear();
	});
}

void ProcessCollisionEvents()
{
	DrainEvents<MoveTypes::UnitCrushEvents>(
	    [](MoveTypes::UnitCrushEvent& ev) { ev.crushed->Kill(ev.crusher, ev.impulse, true); });
	DrainEvents<MoveTypes::FeatureCrushEvents>(
	    [](MoveTypes::FeatureCrushEvent& ev) { ev.crushed->Kill(ev.crusher, ev.impulse, true); });
	DrainEvents<MoveTypes::UnitCollisionEvents>(
	    [](MoveTypes::UnitCollisionEvent& ev) { eventHandler.UnitUnitCollision(ev.collider, ev.collidee); });
	DrainEvents<MoveTypes::FeatureCollisionEvents>(
	    [](MoveTypes::FeatureCollisionEvent& ev) { eventHandler.UnitFeatureCollision(ev.collider, ev.collidee); });
	DrainEvents<MoveTypes::FeatureMoveEvents>([](MoveTypes::FeatureMoveEvent& ev) {
		quadField.RemoveFeature(ev.feature);
		ev.feature->Move(ev.move, true);
		quadField.AddFeature(ev.feature);
	});
}
} // namespace

void GroundMoveSystem::Update()
{
	static const uint32_t timer1 = Timer("Sim::Unit::MoveType::1::UpdateTraversalPlan");
	static const uint32_t timer2 = Timer("Sim::Unit::MoveType::2::UpdatePreCollisions");
	static const uint32_t timer3 = Timer("Sim::Unit::MoveType::3::CollisionDetection");
	static const uint32_t timer4 = Timer("Sim::Unit::MoveType::4::ProcessCollisionEvents");
	static const uint32_t timer5 = Timer("Sim::Unit::MoveType::5::Update");

	{
		const ScopedTimer t(timer1);
		EachParallel([](int, CGroundMoveType* mt) { mt->UpdateTraversalPlan(); });
	}
	{
		const ScopedTimer t(timer2);
		ApplyHeadingEvents();
		EachParallel([](int, CGroundMoveType* mt) { mt->UpdateUnitPosition(); });
		EachGroundSerial([](CUnit* u, CGroundMoveType* mt) {
			mt->UpdatePreCollisions();
			if (!u->pos.IsInBounds() && u->speed.w > GeneralMoveSystem::MaxOutOfMapSpeed)
				u->ForcedKillUnit(nullptr, false, true, GeneralMoveSystem::OutOfBoundsDamageCause);
		});
	}
	{
		const ScopedTimer t(timer3);
		EachParallel([](int i, CGroundMoveType* mt) {
			mt->jobId = i;
			mt->UpdateCollisionDetections();
		});
	}
	{
		const ScopedTimer t(timer4);
		ProcessCollisionEvents();
	}
	{
		const ScopedTimer t(timer5);
		EachGroundSerial([](CUnit* u, CGroundMoveType* mt) {
			if (mt->Update())
				eventHandler.UnitMoved(u);
		});
	}
}
