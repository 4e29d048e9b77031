#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <array>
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

/// What the loop gathered ahead for entry i: its aircraft move type (null when the entry's
/// unit has none) and the queries of its update.
std::vector<AAirMoveType*> aheadAircraft;
std::vector<AAirMoveType::AheadQueries> aheadQueries;
/// The gathered entries, one store per thread.
std::array<CQuadField::AheadStore, ThreadPool::MaxThreadSlots> aheadStores;
/// Per thread, the fastest aircraft's speed this frame; the next frame's watch allows for
/// it. Only how often a query is answered the exact way depends on it, never an answer.
std::array<ThreadPool::CacheLineSlot<float>, ThreadPool::MaxThreadSlots> aheadFastest;
float lastFastest = 16.0f;
GeneralMoveSystem::GatherMode gatherMode = GeneralMoveSystem::GatherMode::Never;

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

/// How many entries ahead the loop asks for a unit's lines, and for its move type's and
/// command queue's once the unit's are in.
constexpr int UnitAhead = 4;
constexpr int MoveTypeAhead = 2;
constexpr int CommandAhead = 1;

/// Asks for the lines of entry i's unit that its move type's update reads. Hints only.
void PrefetchEntryUnit(int i)
{
	if (i >= static_cast<int>(generalMoveSnapshot.size()))
		return;
	const CUnit* u = unitHandler->GetUnit(generalMoveSnapshot[i].unitId);
	if (u == nullptr)
		return;
	// A unit's fields lie on many of its lines, kilobytes from the next unit's.
	for (const void* p : {static_cast<const void*>(&u->id), static_cast<const void*>(&u->entityReference),
	                      static_cast<const void*>(&u->pos), static_cast<const void*>(&u->speed),
	                      static_cast<const void*>(&u->midPos), static_cast<const void*>(&u->frontdir),
	                      static_cast<const void*>(&u->updir), static_cast<const void*>(&u->rightdir),
	                      static_cast<const void*>(&u->heading), static_cast<const void*>(&u->physicalState),
	                      static_cast<const void*>(&u->radius), static_cast<const void*>(&u->isDead),
	                      static_cast<const void*>(&u->stunned), static_cast<const void*>(&u->beingBuilt),
	                      static_cast<const void*>(&u->moveType), static_cast<const void*>(&u->script),
	                      static_cast<const void*>(&u->fpsControlPlayer), static_cast<const void*>(&u->commandAI),
	                      static_cast<const void*>(&u->unloadingTransportId), static_cast<const void*>(&u->quads)})
		__builtin_prefetch(p);
}

/// The same for entry i's move type and command queue, read through the unit's lines
/// asked for UnitAhead - MoveTypeAhead entries ago.
void PrefetchEntryMoveType(int i)
{
	if (i >= static_cast<int>(generalMoveSnapshot.size()))
		return;
	const CUnit* u = unitHandler->GetUnit(generalMoveSnapshot[i].unitId);
	if (u == nullptr || u->moveType == nullptr)
		return;
	const char* mt = reinterpret_cast<const char*>(u->moveType);
	for (std::size_t b = 0; b < sizeof(AAirMoveType); b += 64)
		__builtin_prefetch(mt + b);
	if (u->commandAI != nullptr)
		__builtin_prefetch(&u->commandAI->commandQue);
}

/// The same for entry i's front command, which the aircraft's flight steps read several
/// times an update.
void PrefetchEntryCommand(int i)
{
	if (i >= static_cast<int>(generalMoveSnapshot.size()))
		return;
	const CUnit* u = unitHandler->GetUnit(generalMoveSnapshot[i].unitId);
	if (u == nullptr || u->commandAI == nullptr || u->commandAI->commandQue.empty())
		return;
	__builtin_prefetch(&u->commandAI->commandQue.front());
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

	const int count = static_cast<int>(generalMoveSnapshot.size());
	const bool gather = count > 0 && gatherMode == GatherMode::Always;
	if (gather)
		GatherAhead();

	for (int i = 0; i < UnitAhead && i < count; ++i)
		PrefetchEntryUnit(i);
	for (int i = 0; i < MoveTypeAhead && i < count; ++i)
		PrefetchEntryMoveType(i);
	for (int i = 0; i < CommandAhead && i < count; ++i)
		PrefetchEntryCommand(i);
	for (int i = 0; i < count; ++i) {
		PrefetchEntryUnit(i + UnitAhead);
		PrefetchEntryMoveType(i + MoveTypeAhead);
		PrefetchEntryCommand(i + CommandAhead);
		const GeneralMoveEntry& entry = generalMoveSnapshot[i];
		CUnit* unit = LiveEntryUnit(entry);
		if (unit == nullptr)
			continue;

		// The aircraft's storage outlives the loop (a unit is destroyed after it), and a
		// script move type taken meanwhile leaves it in place.
		AAirMoveType* air = gather ? aheadAircraft[i] : nullptr;
		if (air != nullptr && unit->moveType == air)
			air->ahead = &aheadQueries[i];
		else
			air = nullptr;
		const bool moved = unit->moveType->Update();
		if (air != nullptr)
			air->ahead = nullptr;
		if (moved)
			eventHandler.UnitMoved(unit);

		if (!unit->pos.IsInBounds() && unit->speed.w > MaxOutOfMapSpeed)
			unit->ForcedKillUnit(nullptr, false, true, OutOfBoundsDamageCause);
	}
	if (gather)
		quadField.EndMoveWatch();
}

void GeneralMoveSystem::SetGatherMode(GatherMode mode)
{
	gatherMode = mode;
}

void GeneralMoveSystem::GatherAhead()
{
	const int count = static_cast<int>(generalMoveSnapshot.size());
	aheadAircraft.assign(count, nullptr);
	aheadQueries.resize(count);
	for (CQuadField::AheadStore& store : aheadStores)
		store.Clear();
	for (auto& f : aheadFastest)
		f.value = 0.0f;
	// Every listed unit stays within this of where it stands now while the watch holds:
	// the loop moves aircraft by about their speed, and what they push by less.
	quadField.BeginMoveWatch(lastFastest * 1.25f + AAirMoveType::PushReach);
	// Reads only: no unit moves and no list changes until the loop below starts.
	for_mt_chunk(
	    0, count,
	    [](int i) {
		    const GeneralMoveEntry& e = generalMoveSnapshot[i];
		    const CUnit* unit = unitHandler->GetUnit(e.unitId);
		    if (unit == nullptr || unit->entityReference != e.entity || unit->moveType == nullptr)
			    return;
		    AAirMoveType* air = dynamic_cast<AAirMoveType*>(unit->moveType);
		    if (air == nullptr)
			    return;
		    const int t = ThreadPool::GetThreadNum();
		    float& fastest = aheadFastest[t].value;
		    if (unit->speed.w > fastest)
			    fastest = unit->speed.w;
		    air->GatherAhead(aheadQueries[i], aheadStores[t]);
		    aheadAircraft[i] = air;
	    },
	    GatherChunk);
	float fastest = 0.0f;
	for (const auto& f : aheadFastest)
		fastest = std::max(fastest, f.value);
	lastFastest = std::min(fastest, MaxWatchedSpeed);
}
