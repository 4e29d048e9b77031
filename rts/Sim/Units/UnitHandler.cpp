#include "Sim/Units/UnitHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/Ecs/Registry.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/MoveTypes/Systems/UnitTrapCheckSystem.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitMemPool.h"
#include "Sim/Weapons/WeaponLoopPrefetch.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/ProfilerClock.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <typeinfo>

CR_BIND(CUnitHandler)
CR_REG_METADATA(CUnitHandler, (CR_MEMBER(idPool), CR_IGNORED_ADDED(places), CR_MEMBER(units), CR_MEMBER(unitsByDefs), CR_MEMBER(activeUnits),
                               CR_MEMBER(unitsToBeRemoved), CR_IGNORED(heldUnits), CR_IGNORED(holdDeletedUnits),
                               CR_MEMBER(builderCAIs), CR_MEMBER(activeSlowUpdateUnit),
                               CR_MEMBER(activeUpdateUnit), CR_MEMBER(maxUnits), CR_MEMBER(maxUnitRadius),
                               CR_MEMBER(inUpdateCall), CR_IGNORED(numWeaponThreads), CR_IGNORED_ADDED(weaponRunClaims), CR_IGNORED_ADDED(updateNsPerUnit),
                               CR_IGNORED(snapshot), CR_IGNORED(deletedInLoop), CR_IGNORED(inSnapshotLoop),
                               CR_IGNORED_ADDED(awakePasses), CR_IGNORED_ADDED(activeIds), CR_IGNORED_ADDED(activeIdsStale),
                               CR_IGNORED_ADDED(snapshotIds), CR_IGNORED_ADDED(awakeTurns),
                               CR_IGNORED_ADDED(skippedUpdates), CR_IGNORED_ADDED(unitUpdateRests),
                               CR_IGNORED_ADDED(unitRestRevision), CR_IGNORED_ADDED(weaponVectorsRevision),
                               CR_IGNORED_ADDED(filedPosOffset), CR_IGNORED_ADDED(preparingSearches),
                               CR_IGNORED_ADDED(losChanges), CR_IGNORED_ADDED(losChangeTurns),
                               CR_IGNORED_ADDED(unitUpdateReads), CR_IGNORED_ADDED(readsMade), CR_IGNORED_ADDED(lastFullTurns),
                               CR_IGNORED_ADDED(readTerrainRevision), CR_IGNORED_ADDED(readCoversStamp),
                               CR_IGNORED_ADDED(turnRead)))

CONFIG(bool, UpdateWeaponVectorsMT)
    .defaultValue(true)
    .description("Whether the units' weapon positions are updated on the thread pool.");
CONFIG(bool, UpdateBoundingVolumeMT)
    .defaultValue(true)
    .description("Whether the units' model bounding volumes are recomputed on the thread pool.");

UnitMemPool unitMemPool;

namespace {
/// How many units ahead the handler's loops fetch the lines a unit's update reads.
constexpr std::size_t PrefetchAhead = 8;
/// The same for a resting unit's turn of the unit update, which reads a few lines only.
constexpr std::size_t RestPrefetchAhead = 16;
/// The same for the pre-frame store's test whether a unit keeps its last store: a kept unit
/// takes a few nanoseconds, so its two lines are asked for long before.
constexpr std::size_t KeptPrefetchAhead = 48;
/// The pre-frame store's units a pool thread takes at a time (a kept unit's store takes a few
/// nanoseconds, a moving unit's with pieces a few hundred), and the fewest units worth waking
/// the pool for.
constexpr std::size_t PreFrameRunUnits = 128;
constexpr std::size_t MinPoolPreFrameUnits = 512;
/// The sight test's runs a pool thread: a few each, so that a late thread's share splits.
constexpr std::size_t LosRunsPerThread = 4;
/// The weapon-vector pass's helpers are woken this long before the unit update loop ends (by
/// the last frame's time a unit), a sleeping worker here taking tens of microseconds to wake
/// and half of them woken only by the other half, and then wait for the pass awake for at most
/// the window.
constexpr std::int64_t HelpersWakeLeadNs = 120000;
constexpr std::int64_t HelpersAwakeWindowNs = 250000;
/// The fewest units of a weapon-vector chunk worth waking its helpers ahead for: shorter
/// chunks end before a wake-up would, and the helpers' wait would cost more than it saves.
constexpr std::size_t MinChunkToWakeAhead = 256;
/// The units a thread of the weapon-vector pass claims at a time: a few microseconds of work,
/// so that one claim costs little beside it and a late thread's leftovers split finely.
constexpr int WeaponRunUnits = 64;
const std::vector<CUnit*> noUnits;

void EraseSwap(std::vector<CUnit*>& list, CUnit* unit)
{
	const auto it = std::find(list.begin(), list.end(), unit);
	if (it == list.end())
		return;
	*it = list.back();
	list.pop_back();
}

/// The units whose bounding volume the current slow-update slice recomputes.
std::vector<CUnit*> updateBoundingVolumeList;

/// Asks for the lines of a unit that its per-frame update and collision map step read
/// (hints from the address alone: nothing is read).
void PrefetchUnitUpdate(const CUnit* u)
{
	__builtin_prefetch(u);
	__builtin_prefetch(&u->radius);
	__builtin_prefetch(&u->pos);
	__builtin_prefetch(&u->physicalState);
	__builtin_prefetch(&u->midPos);
	__builtin_prefetch(&u->moveType);
	// The values the update steps share a line; the flags lie on the move type pointer's.
	u->PrefetchUpdateValues();
	// The move type's base: the collision map step compares the position it last listed.
	const char* mt = reinterpret_cast<const char*>(u->amtMemBuffer.data());
	for (std::size_t b = 0; b < sizeof(AMoveType); b += 64)
		__builtin_prefetch(mt + b);
}

/// Asks for the lines a resting unit's turn of the unit update reads: the flags beside the move
/// type pointer and the solid object's place.
void PrefetchUnitUpdateRest(const CUnit* u, std::ptrdiff_t filedPosOffset)
{
	__builtin_prefetch(&u->moveType);
	__builtin_prefetch(&u->midPos);
	// Where the move type's filed position lies when the move type is the unit's own.
	if (filedPosOffset >= 0)
		__builtin_prefetch(reinterpret_cast<const char*>(u->amtMemBuffer.data()) + filedPosOffset);
}

/// Whether the unit's Update is the plain unit update, which a resting unit may skip: the
/// classes that add to it (builders, factories, any later one) never rest in it.
bool UpdateIsUnitUpdate(const CUnit* u)
{
	const std::type_info& type = typeid(*u);
	return type == typeid(CUnit) || type == typeid(CBuilding) || type == typeid(CExtractorBuilding);
}

/// The tolerance within which the move type leaves a unit filed where it is
/// (AMoveType::UpdateCollisionMap).
const float3 CollisionMapEps(1e-4f, 1e-4f, 1e-4f);

/// The hash of a profiling timer, registering it.
uint32_t RegisteredTimer(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

} // namespace

template <typename F, typename P> void CUnitHandler::ForEachInSnapshot(size_t begin, size_t end, F&& f, P&& prefetch)
{
	// Walk a copy taken at loop start and skip units deleted meanwhile, so a call-in that
	// changes the lists can make no unit update twice or be skipped. A deleted unit's slot
	// may already hold a new unit: the deletion record names the slot, so that unit (not
	// in the copy as itself) is skipped too. The loops do not nest, so one buffer serves.
	snapshot.assign(activeUnits.begin() + begin, activeUnits.begin() + end);
	deletedInLoop.clear();
	inSnapshotLoop = true;
	for (std::size_t i = 0; i < snapshot.size(); ++i) {
		if (i + PrefetchAhead < snapshot.size())
			prefetch(snapshot[i + PrefetchAhead]);
		CUnit* u = snapshot[i];
		if (deletedInLoop.empty() || std::find(deletedInLoop.begin(), deletedInLoop.end(), u) == deletedInLoop.end())
			f(u);
	}
	inSnapshotLoop = false;
}

template <typename R, typename S, typename P>
void CUnitHandler::ForEachAwakeInSnapshot(RestingPass pass, const char* name, R&& run, S&& rests, P&& prefetch)
{
	RefreshActiveIds();
	snapshot.assign(activeUnits.begin(), activeUnits.end());
	snapshotIds.assign(activeIds.begin(), activeIds.end());
	const std::size_t n = snapshot.size();
	// The hints go to the units awake now; one woken later in the walk goes without.
	awakeTurns.clear();
	for (std::size_t i = 0; i < n; ++i) {
		if ((awakePasses[static_cast<std::size_t>(snapshotIds[i])] & pass) != 0)
			awakeTurns.push_back(static_cast<std::uint32_t>(i));
	}
	deletedInLoop.clear();
	inSnapshotLoop = true;
	const auto deleted = [this](const CUnit* u) {
		return !deletedInLoop.empty() &&
		       std::find(deletedInLoop.begin(), deletedInLoop.end(), u) != deletedInLoop.end();
	};
	std::size_t turn = 0;
	for (std::size_t i = 0; i < n; ++i) {
		if (turn < awakeTurns.size() && awakeTurns[turn] == i) {
			if (turn + PrefetchAhead < awakeTurns.size())
				prefetch(snapshot[awakeTurns[turn + PrefetchAhead]]);
			++turn;
		}
		CUnit* u = snapshot[i];
		if (deleted(u))
			continue;
		// Read at the unit's turn, not at the walk's start: an earlier unit's turn may wake it.
		const std::size_t id = static_cast<std::size_t>(snapshotIds[i]);
		if ((awakePasses[id] & pass) == 0) {
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
			if (!rests(u)) {
				LOG_L(L_FATAL,
				      "[UnitHandler] unit %d rests in the %s pass, which would change it: a write did not wake it",
				      u->id, name);
				std::abort();
			}
#else
			(void)name;
#endif
			continue;
		}
		run(u);
		// A unit deleted in its own turn may be gone, its id another unit's (awake, being new).
		if (!deleted(u) && rests(u))
			awakePasses[id] &= static_cast<std::uint8_t>(~pass);
	}
	inSnapshotLoop = false;
}

void CUnitHandler::RefreshActiveIds()
{
	if (!activeIdsStale && activeIds.size() == activeUnits.size()) {
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
		for (std::size_t i = 0; i < activeUnits.size(); ++i) {
			if (activeUnits[i]->id != activeIds[i]) {
				LOG_L(L_FATAL, "[UnitHandler] the active list's entry %zu is unit %d, its id list says %d", i,
				      activeUnits[i]->id, activeIds[i]);
				std::abort();
			}
		}
#endif
		return;
	}
	activeIds.clear();
	for (const CUnit* u : activeUnits)
		activeIds.push_back(u->id);
	if (awakePasses.size() < units.size())
		awakePasses.resize(units.size(), AllRestingPasses);
	if (skippedUpdates.size() < units.size()) {
		skippedUpdates.resize(units.size(), 0);
		unitUpdateRests.resize(units.size());
	}
	// A loaded unit's values are stored (the save stored them first).
	for (const int id : activeIds) {
		awakePasses[static_cast<std::size_t>(id)] = AllRestingPasses;
		skippedUpdates[static_cast<std::size_t>(id)] = 0;
	}
	activeIdsStale = false;
}

void CUnitHandler::WakeUnit(const CUnit* unit, std::uint8_t passes)
{
	// A unit not yet listed has no id: it is awake everywhere once it is.
	if (unit->id >= 0 && static_cast<std::size_t>(unit->id) < awakePasses.size())
		awakePasses[static_cast<std::size_t>(unit->id)] |= passes;
}

bool CUnitHandler::IsAwake(const CUnit* unit, RestingPass pass) const
{
	if (activeIdsStale || unit->id < 0 || static_cast<std::size_t>(unit->id) >= awakePasses.size())
		return true;
	return (awakePasses[static_cast<std::size_t>(unit->id)] & pass) != 0;
}

std::size_t CUnitHandler::UnitIdOf(const CUnit* unit)
{
	return (unit->id < 0) ? static_cast<std::size_t>(MaxUnitIDs) : static_cast<std::size_t>(unit->id);
}

std::uint32_t CUnitHandler::TakeSkippedUnitUpdates(const CUnit* unit)
{
	const std::size_t id = UnitIdOf(unit);
	if (id >= skippedUpdates.size())
		return 0;
	const std::uint32_t turns = skippedUpdates[id];
	skippedUpdates[id] = 0;
	return turns;
}

void CUnitHandler::ApplySkippedUnitUpdates()
{
	for (CUnit* u : activeUnits) {
		if (u != nullptr)
			u->ApplySkippedUpdates();
	}
}

CUnitHandler::UnitUpdateRest CUnitHandler::UnitUpdateRestOf(const CUnit* unit) const
{
	UnitUpdateRest r;
	// A unit without a slot (none is active so) gets a record that no proof accepts.
	if (unit->PlaceSlot() >= places.Size()) {
		r.slot = static_cast<std::uint32_t>(-1);
		return r;
	}
	r.slot = static_cast<std::uint32_t>(unit->PlaceSlot());
	r.place = {std::bit_cast<std::uint32_t>(places.posX[r.slot]), std::bit_cast<std::uint32_t>(places.posY[r.slot]),
	           std::bit_cast<std::uint32_t>(places.posZ[r.slot]), std::bit_cast<std::uint32_t>(places.radius[r.slot]),
	           std::bit_cast<std::uint32_t>(static_cast<float3>(unit->midPos).y)};
	r.physicalState = places.physicalState[r.slot];
	return r;
}

bool CUnitHandler::UnitUpdateRestsInSlot(const CUnit* unit, const UnitUpdateRest& last, std::size_t s) const
{
	// The physical state comes out of the position, the mid point's height, the radius and the
	// ground's height there, the last from the terrain. A removal may have moved the unit to
	// another slot.
	if (s >= places.Size() || places.objects[s] != unit || CReadMap::GetSyncedTerrainRevision() != unitRestRevision)
		return false;
	const float3 pos(places.posX[s], places.posY[s], places.posZ[s]);
	// Word by word, a moving unit's first word mostly differing (a library compare of four
	// words would be a call).
	if (std::bit_cast<std::uint32_t>(pos.x) != last.place[0] || std::bit_cast<std::uint32_t>(pos.z) != last.place[2] ||
	    std::bit_cast<std::uint32_t>(pos.y) != last.place[1] ||
	    std::bit_cast<std::uint32_t>(places.radius[s]) != last.place[3] ||
	    places.physicalState[s] != last.physicalState)
		return false;
	// Being built, dead or stunned, the update steps fewer of the accumulators than a replay
	// would. A new move type wakes the unit (it is filed anew).
	if (unit->beingBuilt || unit->isDead || unit->stunned || unit->moveType == nullptr)
		return false;
	if (std::bit_cast<std::uint32_t>(static_cast<float3>(unit->midPos).y) != last.place[4])
		return false;
	// The move type re-files the unit in the quad field once it is farther from where it was
	// filed than the tolerance.
	return pos.equals(unit->moveType->oldCollisionUpdatePos, CollisionMapEps);
}

bool CUnitHandler::RestingTurnHolds(const CUnit* unit, std::size_t id) const
{
	if (!unit->UnitUpdateKept())
		return UnitUpdateRests(unit, unitUpdateRests[id]);
	// Only the terrain, which no setter of the unit's tells, is asked: a change of it during
	// the walk (a call-in) is seen here.
	if (CReadMap::GetSyncedTerrainRevision() != unitRestRevision)
		return false;
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	// The places at the unit's slot now: a removal may have moved it since its record.
	if (!UnitUpdateRestsInSlot(unit, unitUpdateRests[id], unit->PlaceSlot())) {
		LOG_L(L_FATAL,
		      "[UnitHandler] unit %d is kept in the unit update, but what the update reads changed: a write did not wake it",
		      unit->id);
		std::abort();
	}
#endif
	return true;
}

void CUnitHandler::CheckRestingUnitUpdate(CUnit* unit) const
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	const UnitUpdateRest before = UnitUpdateRestOf(unit);
	const float3 filed = unit->moveType->oldCollisionUpdatePos;
	unit->UpdatePhysicalState(0.1f);
	unit->moveType->UpdateCollisionMap(true);
	const float3 refiled = unit->moveType->oldCollisionUpdatePos;
	const bool sameFiling = std::bit_cast<std::uint32_t>(filed.x) == std::bit_cast<std::uint32_t>(refiled.x) &&
	                        std::bit_cast<std::uint32_t>(filed.y) == std::bit_cast<std::uint32_t>(refiled.y) &&
	                        std::bit_cast<std::uint32_t>(filed.z) == std::bit_cast<std::uint32_t>(refiled.z);
	if (UnitUpdateRestOf(unit) != before || !sameFiling) {
		LOG_L(L_FATAL, "[UnitHandler] unit %d rests in the unit update, which would change its %s", unit->id,
		      sameFiling ? "physical state" : "place in the quad field");
		std::abort();
	}
#else
	(void)unit;
#endif
}

void CUnitHandler::Init()
{
	GroundMoveSystem::Init();
	GeneralMoveSystem::Init();
	UnitTrapCheckSystem::Init();

	maxUnits = static_cast<int>(CalcMaxUnits());
	maxUnitRadius = 0.0f;
	places.Clear();
	activeIds.clear();
	awakePasses.clear();
	skippedUpdates.clear();
	unitUpdateRests.clear();
	activeIdsStale = false;
	weaponVectorsRevision = ~std::uint64_t{0};
	activeSlowUpdateUnit = 0;
	activeUpdateUnit = 0;
	numWeaponThreads = std::max(1, ThreadPool::GetNumThreads());

	// The pool hands out only ids below the sum of the team limits: a feature's blocking id
	// starts at that sum, so a larger unit id would name a feature too. A world built
	// without teams (tools and tests that place units by hand) keeps the whole range.
	const int numIDs = (maxUnits > 0) ? std::min(maxUnits, MaxUnitIDs) : MaxUnitIDs;
	units.assign(std::max(maxUnits, numIDs), nullptr);
	activeUnits.reserve(maxUnits);

	idPool.Clear();
	idPool.Expand(0, static_cast<unsigned>(numIDs));

	const size_t numDefEntries = unitDefHandler->NumUnitDefs() + 1;
	for (int t = 0; t < MAX_TEAMS; ++t) {
		unitsByDefs[t].clear();
		if (t < teamHandler.TeamCount())
			unitsByDefs[t].resize(numDefEntries);
	}
}

void CUnitHandler::Kill()
{
	UnitTrapCheckSystem::Shutdown();
	DestroyHeldUnits();
	places.Clear();
	for (CUnit* u : activeUnits) {
		// a saved game refused part-way leaves null entries where its units were
		if (u == nullptr)
			continue;
		u->deathScriptFinished = true;
		u->delayedWreckLevel = -1;
		unitMemPool.Delete(u);
	}
	unitMemPool.Reset();

	units.clear();
	for (auto& byDef : unitsByDefs) {
		for (auto& list : byDef)
			list.clear();
	}
	activeUnits.clear();
	activeIds.clear();
	awakePasses.clear();
	skippedUpdates.clear();
	unitUpdateRests.clear();
	activeIdsStale = false;
	unitsToBeRemoved.clear();
	builderCAIs.clear();
	maxUnits = 0;
	maxUnitRadius = 0.0f;
	activeSlowUpdateUnit = 0;
	activeUpdateUnit = 0;
	inUpdateCall = false;
}

CUnit* CUnitHandler::NewUnit(const UnitDef* ud)
{
	if (ud->IsFactoryUnit())
		return unitMemPool.New<CFactory>();
	if (ud->IsBuilderUnit())
		return unitMemPool.New<CBuilder>();
	if (ud->IsBuildingUnit()) {
		if (ud->IsExtractorUnit())
			return unitMemPool.New<CExtractorBuilding>();
		return unitMemPool.New<CBuilding>();
	}
	return unitMemPool.New<CUnit>();
}

std::vector<CUnit*>& CUnitHandler::UnitsByTeamAndDef(int team, int defId)
{
	std::vector<std::vector<CUnit*>>& byDef = unitsByDefs[team];
	if (byDef.size() <= static_cast<size_t>(defId))
		byDef.resize(defId + 1);
	return byDef[defId];
}

const std::vector<CUnit*>& CUnitHandler::GetUnitsByTeamAndDef(int team, int defId) const
{
	if (team < 0 || team >= MAX_TEAMS || defId < 0 || static_cast<size_t>(defId) >= unitsByDefs[team].size())
		return noUnits;
	return unitsByDefs[team][defId];
}

bool CUnitHandler::InsertActiveUnit(CUnit* unit)
{
	// The loader checks for a free id first, so this fails only for a caller that did not.
	if (!idPool.AssignID(unit) || unit->id < 0)
		return false;
	if (units.size() <= static_cast<size_t>(unit->id))
		units.resize(unit->id + 1, nullptr);
	activeUnits.push_back(unit);
	activeIds.push_back(unit->id);
	if (awakePasses.size() < units.size())
		awakePasses.resize(units.size(), AllRestingPasses);
	awakePasses[static_cast<std::size_t>(unit->id)] = AllRestingPasses;
	if (skippedUpdates.size() < units.size()) {
		skippedUpdates.resize(units.size(), 0);
		unitUpdateRests.resize(units.size());
	}
	skippedUpdates[static_cast<std::size_t>(unit->id)] = 0;
	units[unit->id] = unit;
	places.Add(unit);
	return true;
}

bool CUnitHandler::AddUnit(CUnit* unit)
{
	if (!InsertActiveUnit(unit))
		return false;

	if (teamHandler.ValidTeam(unit->team))
		teamHandler.Team(unit->team)->AddUnit(unit, CTeam::AddBuilt);
	if (unit->team >= 0 && unit->team < MAX_TEAMS) {
		UnitsByTeamAndDef(unit->team, 0).push_back(unit);
		if (unit->unitDef != nullptr)
			UnitsByTeamAndDef(unit->team, unit->unitDef->id).push_back(unit);
	}
	maxUnitRadius = std::max(maxUnitRadius, unit->radius);
	return true;
}

bool CUnitHandler::QueueDeleteUnit(CUnit* unit)
{
	if (!unit->deathScriptFinished)
		return false;
	// Already queued (by the frame's scan or an immediate delete): queuing it again
	// would delete it twice.
	if (std::find(unitsToBeRemoved.begin(), unitsToBeRemoved.end(), unit) != unitsToBeRemoved.end())
		return true;

	unit->SetDead();
	unitsToBeRemoved.push_back(unit);
	return true;
}

void CUnitHandler::QueueDeleteUnits()
{
	for (activeUpdateUnit = 0; activeUpdateUnit < activeUnits.size(); ++activeUpdateUnit) {
		CUnit* u = activeUnits[activeUpdateUnit];
		if (u->deathScriptFinished)
			QueueDeleteUnit(u);
	}
}

void CUnitHandler::DeleteUnits()
{
	while (!unitsToBeRemoved.empty()) {
		DeleteUnit(unitsToBeRemoved.back());
		unitsToBeRemoved.pop_back();
	}
}

void CUnitHandler::DeleteUnit(CUnit* unit)
{
	eventHandler.RenderUnitDestroyed(unit);

	const auto it = std::find(activeUnits.begin(), activeUnits.end(), unit);
	if (it == activeUnits.end())
		return;

	if (teamHandler.ValidTeam(unit->team))
		teamHandler.Team(unit->team)->RemoveUnit(unit, CTeam::RemoveDied);

	const size_t index = static_cast<size_t>(it - activeUnits.begin());
	if (index < activeSlowUpdateUnit)
		--activeSlowUpdateUnit;
	activeUnits.erase(it);
	if (!activeIdsStale && index < activeIds.size())
		activeIds.erase(activeIds.begin() + static_cast<std::ptrdiff_t>(index));
	places.Remove(unit);

	if (unit->team >= 0 && unit->team < MAX_TEAMS) {
		EraseSwap(UnitsByTeamAndDef(unit->team, 0), unit);
		if (unit->unitDef != nullptr)
			EraseSwap(UnitsByTeamAndDef(unit->team, unit->unitDef->id), unit);
	}

	// The id may go to a new unit at once: its count starts empty. (A deleted unit's values
	// are read no more.)
	unit->ApplySkippedUpdates();
	idPool.FreeID(static_cast<uint32_t>(unit->id), true);
	units[unit->id] = nullptr;
	if (inSnapshotLoop)
		deletedInLoop.push_back(unit);
	if (holdDeletedUnits) {
		// Out of the world now, so that no query or collision finds the dead unit under
		// an id that a new unit may take at once.
		if (!unit->quads.empty())
			quadField.RemoveUnit(unit);
		unit->UnBlock();
		heldUnits.push_back(unit);
	} else
		DestroyUnit(unit);
}

void CUnitHandler::DestroyUnit(CUnit* unit)
{
	const ecs::Entity entity = unit->entityReference;
	CSolidObject::deletingRefID = unit->GetBlockingMapID();
	unitMemPool.Delete(unit);
	CSolidObject::deletingRefID = -1;
	if (Sim::registry.Valid(entity))
		Sim::registry.Destroy(entity);
}

bool CUnitHandler::GarbageCollectUnit(unsigned int id)
{
	if (inUpdateCall)
		return false;
	CUnit* unit = GetUnit(static_cast<int>(id));
	if (unit == nullptr || !QueueDeleteUnit(unit))
		return false;

	DeleteUnits();
	return idPool.RecycleID(id);
}

bool CUnitHandler::RecycleUnitID(unsigned int id)
{
	holdDeletedUnits = true;
	const bool recycled = GarbageCollectUnit(id);
	holdDeletedUnits = false;
	return recycled;
}

void CUnitHandler::DestroyHeldUnits()
{
	for (CUnit* unit : heldUnits)
		DestroyUnit(unit);
	heldUnits.clear();
}

void CUnitHandler::Update()
{
	inUpdateCall = true;

	DestroyHeldUnits();
	DeleteUnits();
	CheckPlaces("deletion");
	UpdateUnitMoveTypes();
	CheckPlaces("movement");
	QueueDeleteUnits();
	UpdateUnitLosStates();
	CheckPlaces("sight states");
	SlowUpdateUnits();
	CheckPlaces("slow update");
	UpdateUnits();
	CheckPlaces("unit update");
	UpdateUnitWeapons();
	CheckPlaces("weapons");

	inUpdateCall = false;
}

void CUnitHandler::AddLoadedPlace(CUnit* unit)
{
	places.Add(unit);
	activeIdsStale = true;
}

void CUnitHandler::CheckPlaces(const char* pass) const
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	if (places.Size() != activeUnits.size()) {
		LOG_L(L_FATAL, "[UnitHandler] after the %s pass the packed record holds %zu places for %zu units", pass,
		      places.Size(), activeUnits.size());
		std::abort();
	}
	const std::vector<int> stale = places.StaleSlots();
	if (!stale.empty()) {
		const CSolidObject* o = places.objects[static_cast<std::size_t>(stale.front())];
		LOG_L(L_FATAL, "[UnitHandler] after the %s pass %zu packed places differ from their units, the first unit %d's",
		      pass, stale.size(), o->id);
		std::abort();
	}
	// The ray trace's first look reads the quad field's packed places instead of the objects.
	bool unit = false;
	if (const int qi = quadField.StaleRayPlace(unit); qi >= 0) {
		LOG_L(L_FATAL, "[UnitHandler] after the %s pass quad %d holds a ray place that differs from its %s's", pass, qi,
		      unit ? "unit" : "feature");
		std::abort();
	}
#else
	(void)pass;
#endif
}

void CUnitHandler::UpdateUnitMoveTypes()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::MoveType");
	const ScopedTimer timer(timerHash);
	GroundMoveSystem::Update();
	GeneralMoveSystem::Update();
	UnitTrapCheckSystem::Update();
}

void CUnitHandler::UpdateUnitLosStates()
{
	const int numAllyTeams = teamHandler.AllyTeamCount();
	const auto update = [numAllyTeams](CUnit* u) { u->UpdateLosStatuses(numAllyTeams); };
	const auto prefetch = [](const CUnit* u) { __builtin_prefetch(u->losStatus.data()); };
	if (!ThreadPool::HasThreads()) {
		ForEachInSnapshot(0, activeUnits.size(), update, prefetch);
		return;
	}
	if (eventHandler.IsSightChangeListenedSynced()) {
		// Until the first entry changes, nothing is stored and no call-in runs, so the units
		// before the first one whose entries change find what the pool found. A synced call-in
		// may change what a later unit's entries are made from: the walk goes on from there.
		ForEachInSnapshot(FirstLosStatusChange(numAllyTeams), activeUnits.size(), update, prefetch);
		return;
	}
	// Without a synced listener a unit's turn writes only its own entries, and its call-ins
	// write nothing synced: every other unit finds at its turn what the pool found at the start.
	// The walk visits the units whose entries change, in list order.
	FindLosStatusChanges(numAllyTeams);
	// The walk's copy holds only the units it visits: in a quiet frame none.
	snapshot.clear();
	for (const std::uint32_t i : losChangeTurns)
		snapshot.push_back(activeUnits[i]);
	deletedInLoop.clear();
	inSnapshotLoop = true;
	const std::size_t turns = snapshot.size();
	for (std::size_t t = 0; t < turns; ++t) {
		if (t + PrefetchAhead < turns)
			prefetch(snapshot[t + PrefetchAhead]);
		CUnit* u = snapshot[t];
		if (deletedInLoop.empty() || std::find(deletedInLoop.begin(), deletedInLoop.end(), u) == deletedInLoop.end())
			update(u);
	}
	inSnapshotLoop = false;
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	// No call-in of the walk can change the list without a synced listener.
	for (std::size_t i = 0; i < activeUnits.size(); ++i) {
		if (losChanges[i] == 0 && activeUnits[i]->LosStatusesChange(numAllyTeams)) {
			LOG_L(L_FATAL, "[UnitHandler] unit %d's sight entries change, but the pool found them unchanged",
			      activeUnits[i]->id);
			std::abort();
		}
	}
#endif
}

void CUnitHandler::FindLosStatusChanges(int numAllyTeams)
{
	const std::size_t n = activeUnits.size();
	// Every entry is written below.
	losChanges.resize(n);
	losChangeTurns.clear();
	if (n == 0)
		return;
	CUnit* const* list = activeUnits.data();
	std::uint8_t* const changes = losChanges.data();
	const std::size_t split = LosRunsPerThread * static_cast<std::size_t>(std::max(1, numWeaponThreads));
	const std::size_t run = (n + split - 1) / split;
	const int runs = static_cast<int>((n + run - 1) / run);
	for_mt(0, runs, [list, changes, n, run, numAllyTeams](int r) {
		const std::size_t first = static_cast<std::size_t>(r) * run;
		const std::size_t last = std::min(n, first + run);
		for (std::size_t i = first; i < last; ++i) {
			if (i + PrefetchAhead < last)
				__builtin_prefetch(list[i + PrefetchAhead]->losStatus.data());
			changes[i] = list[i]->LosStatusesChange(numAllyTeams) ? 1 : 0;
		}
	});
	for (std::size_t i = 0; i < n; ++i) {
		if (changes[i] != 0)
			losChangeTurns.push_back(static_cast<std::uint32_t>(i));
	}
}

std::size_t CUnitHandler::FirstLosStatusChange(int numAllyTeams) const
{
	const std::size_t n = activeUnits.size();
	if (n == 0)
		return 0;
	const std::size_t chunks = static_cast<std::size_t>(std::max(1, numWeaponThreads));
	const std::size_t chunk = (n + chunks - 1) / chunks;
	// Each chunk's first change (or its end); the least of them is the answer on any thread count.
	std::vector<std::size_t> firsts(chunks, n);
	CUnit* const* list = activeUnits.data();
	ThreadPool::SetInMultiThreadedSection(true);
	for_mt(0, static_cast<int>(chunks), [&](int k) {
		const std::size_t last = std::min(n, (static_cast<std::size_t>(k) + 1) * chunk);
		for (std::size_t i = static_cast<std::size_t>(k) * chunk; i < last; ++i) {
			if (i + PrefetchAhead < last)
				__builtin_prefetch(list[i + PrefetchAhead]->losStatus.data());
			if (list[i]->LosStatusesChange(numAllyTeams)) {
				firsts[static_cast<std::size_t>(k)] = i;
				return;
			}
		}
	});
	ThreadPool::SetInMultiThreadedSection(false);
	return *std::min_element(firsts.begin(), firsts.end());
}

void CUnitHandler::PrepareSlowUpdateSearches(std::size_t begin, std::size_t end, unsigned writes)
{
	// Made ahead on one thread too: whether a turn takes a prepared search then never
	// depends on the worker count, so a write the count missed could change what a unit
	// does, but never make two machines with different processors disagree.
	if (begin >= end)
		return;
	preparingSearches.clear();
	for (std::size_t i = begin; i < end; ++i) {
		CCommandAI* cai = activeUnits[i]->commandAI;
		// Only this class's validity test and fight are known to be what the search assumes.
		if (cai != nullptr && typeid(*cai) == typeid(CMobileCAI) &&
		    static_cast<CMobileCAI*>(cai)->HasFightSearchToPrepare())
			preparingSearches.push_back(static_cast<CMobileCAI*>(cai));
	}
	// A few searches cost less than waking the pool for them.
	if (preparingSearches.size() < MinPreparedSearches)
		return;
	for_mt_chunk(0, static_cast<int>(preparingSearches.size()), [this, writes](int i) {
		preparingSearches[static_cast<std::size_t>(i)]->PrepareFightSearch(ThreadPool::GetThreadNum(), writes);
	}, PreparedSearchesPerRun);
}

void CUnitHandler::SlowUpdateUnits()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::SlowUpdate");
	const ScopedTimer timer(timerHash);
	const size_t start = (gs->frameNum % 15 == 0) ? 0 : activeSlowUpdateUnit;
	const size_t n = activeUnits.size();
	const size_t count = std::min(n - std::min(start, n), n / 15 + 1);
	const size_t end = start + count;
	activeSlowUpdateUnit = end;

	updateBoundingVolumeList.clear();
	// The fight orders' enemy searches are made first, on the pool; each turn takes its own
	// while nothing a search read was written since (every such write counts from here on).
	const unsigned writes = gs->searchedWrites;
	PrepareSlowUpdateSearches(std::min(start, n), std::min(end, n), writes);
	gs->searchedWritesCounted = true;
	ForEachInSnapshot(std::min(start, n), std::min(end, n), [](CUnit* u) {
		u->SanityCheck();
		u->SlowUpdate();
		u->SlowUpdateWeapons();
		u->SanityCheck();
		if (!u->isDead && u->localModel.needsBoundariesRecalc)
			updateBoundingVolumeList.push_back(u);
	});
	gs->searchedWritesCounted = false;

	ThreadPool::SetInMultiThreadedSection(true);
	if (!updateBoundingVolumeList.empty() && ThreadPool::HasThreads()) {
		for_mt(0, static_cast<int>(updateBoundingVolumeList.size()),
		       [](int i) { updateBoundingVolumeList[i]->localModel.UpdateBoundingVolume(); });
	} else {
		for (CUnit* u : updateBoundingVolumeList)
			u->localModel.UpdateBoundingVolume();
	}
	ThreadPool::SetInMultiThreadedSection(false);
}

void CUnitHandler::UpdateUnits()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::Update");
	const ScopedTimer timer(timerHash);
	const std::size_t n = activeUnits.size();
	const std::size_t wakeAt = WeaponHelpersWakeIndex(n);
	const std::int64_t start = profiler_clock::NowNs();
	std::size_t visited = 0;
	const auto wakeHelpers = [this, n] {
		ThreadPool::WakeHelpersAhead(static_cast<int>(std::min(n, static_cast<std::size_t>(numWeaponThreads))),
		                             HelpersAwakeWindowNs);
	};
	// As ForEachInSnapshot, a resting unit's turn reading only the lines its rest proof needs.
	RefreshActiveIds();
	// Records made under another terrain hold nothing now.
	if (const std::uint64_t revision = CReadMap::GetSyncedTerrainRevision(); revision != unitRestRevision) {
		for (std::uint8_t& passes : awakePasses)
			passes |= UnitUpdatePass;
		unitRestRevision = revision;
	}
	snapshot.assign(activeUnits.begin(), activeUnits.end());
	snapshotIds.assign(activeIds.begin(), activeIds.end());
	ReadUnitUpdates(n);
	std::size_t fullTurns = 0;
	deletedInLoop.clear();
	inSnapshotLoop = true;
	const auto deleted = [this](const CUnit* u) {
		return !deletedInLoop.empty() &&
		       std::find(deletedInLoop.begin(), deletedInLoop.end(), u) != deletedInLoop.end();
	};
	for (std::size_t i = 0; i < n; ++i) {
		// A resting unit's turn is short: its lines are asked for farther ahead.
		if (i + PrefetchAhead < n) {
			const std::size_t aheadId = static_cast<std::size_t>(snapshotIds[i + PrefetchAhead]);
			if ((awakePasses[aheadId] & UnitUpdatePass) != 0)
				PrefetchUnitUpdate(snapshot[i + PrefetchAhead]);
		}
		// A resting unit's flag line is asked for first; by the turn the other lines would be
		// asked for, the flag says whether the turn needs them.
		if (i + KeptPrefetchAhead < n) {
			const std::size_t aheadId = static_cast<std::size_t>(snapshotIds[i + KeptPrefetchAhead]);
			if ((awakePasses[aheadId] & UnitUpdatePass) == 0)
				snapshot[i + KeptPrefetchAhead]->PrefetchRestFlag();
		}
		if (i + RestPrefetchAhead < n) {
			const std::size_t aheadId = static_cast<std::size_t>(snapshotIds[i + RestPrefetchAhead]);
			const CUnit* ahead = snapshot[i + RestPrefetchAhead];
			if ((awakePasses[aheadId] & UnitUpdatePass) == 0 && !ahead->UnitUpdateKept()) {
				PrefetchUnitUpdateRest(ahead, filedPosOffset);
				// Ids are handed out shuffled: the records by id lie anywhere.
				__builtin_prefetch(&unitUpdateRests[aheadId]);
			}
		}
		CUnit* u = snapshot[i];
		if (deleted(u))
			continue;
		if (visited++ == wakeAt)
			wakeHelpers();
		const std::size_t id = static_cast<std::size_t>(snapshotIds[i]);
		// A resting unit's full turn that only the count of its skipped turns calls for says
		// nothing of the next walk: such turns come all at once where units came to rest together.
		bool predicts = true;
		if ((awakePasses[id] & UnitUpdatePass) == 0) {
			const bool skippedEnough = skippedUpdates[id] >= MaxSkippedUnitUpdates;
			if (!skippedEnough && RestingTurnHolds(u, id)) {
				CheckRestingUnitUpdate(u);
				++skippedUpdates[id];
				continue;
			}
			awakePasses[id] |= UnitUpdatePass;
			predicts = !skippedEnough;
		}
		if (predicts)
			++fullTurns;
		// The steps of the turns skipped come first, in their order.
		u->ApplySkippedUpdates();
		const UnitUpdateRest before = UnitUpdateRestOf(u);
		u->SanityCheck();
		const UnitUpdateRead* read = readsMade ? &unitUpdateReads[i] : nullptr;
		turnRead = read;
		u->Update();
		UpdateTurnCollisionMap(u, read);
		turnRead = nullptr;
		u->SanityCheck();
		// It rests when this turn read and left everything the proof compares as it was: the
		// next turns would find the same physical state and filing again.
		if (!deleted(u) && UpdateIsUnitUpdate(u) && UnitUpdateRests(u, before)) {
			unitUpdateRests[id] = before;
			awakePasses[id] &= static_cast<std::uint8_t>(~UnitUpdatePass);
			// Asleep now, a unit keeps what the update read until a setter wakes it.
			u->KeepUnitUpdate();
			if (filedPosOffset < 0 && static_cast<const void*>(u->moveType) == u->amtMemBuffer.data()) {
				filedPosOffset = reinterpret_cast<const char*>(&u->moveType->oldCollisionUpdatePos) -
				                 reinterpret_cast<const char*>(u->amtMemBuffer.data());
			}
		}
	}
	inSnapshotLoop = false;
	lastFullTurns = fullTurns;
	// Units deleted during the loop were skipped before the wake-up's turn came.
	if (wakeAt < n && visited <= wakeAt)
		wakeHelpers();
	if (n > 0)
		updateNsPerUnit = std::max<std::int64_t>(1, (profiler_clock::NowNs() - start) / static_cast<std::int64_t>(n));
}

void CUnitHandler::ReadUnitUpdates(std::size_t n)
{
	// Whether the pass pays is judged by the last walk's full turns: finding out how many this
	// walk will make would read every unit.
	readsMade = ThreadPool::HasThreads() && lastFullTurns >= MinPoolReadUnits;
	if (!readsMade)
		return;
	readTerrainRevision = CReadMap::GetSyncedTerrainRevision();
	readCoversStamp = quadField.UnitCoversStamp();
	unitUpdateReads.resize(n);
	const int frame = gs->frameNum;
	const int rate = std::max(1, modInfo.unitQuadPositionUpdateRate);
	// A record is its unit's alone and reads nothing another thread writes: runs may go to
	// any thread in any order and find the same.
	const auto readRun = [this, frame, rate](std::size_t first, std::size_t last) {
		for (std::size_t i = first; i < last; ++i) {
			if (i + KeptPrefetchAhead < last)
				snapshot[i + KeptPrefetchAhead]->PrefetchRestFlag();
			if (i + PrefetchAhead < last)
				PrefetchUnitUpdate(snapshot[i + PrefetchAhead]);
			const CUnit* u = snapshot[i];
			UnitUpdateRead& r = unitUpdateReads[i];
			// A unit asleep since its last full turn skips this one unless a setter wakes it;
			// a resting one that is not is mostly moved on without a wake and updated in full.
			if ((awakePasses[static_cast<std::size_t>(snapshotIds[i])] & UnitUpdatePass) == 0 && u->UnitUpdateKept()) {
				r.unit = nullptr;
				continue;
			}
			const float3 pos = u->pos;
			r.unit = u;
			r.place = {std::bit_cast<std::uint32_t>(pos.x), std::bit_cast<std::uint32_t>(pos.y),
			           std::bit_cast<std::uint32_t>(pos.z), std::bit_cast<std::uint32_t>(u->radius),
			           std::bit_cast<std::uint32_t>(static_cast<float3>(u->midPos).y)};
			r.stateBits = u->PhysicalStateUpdateBitsNow(0.1f);
			// The filing step comes due at the same frames as AMoveType::UpdateCollisionMap's.
			r.coverListed = ((u->id + frame) % rate) == 0 && quadField.CoverIs(pos, u->radius, u->quads);
		}
	};
	const int runs = static_cast<int>((n + ReadRunUnits - 1) / ReadRunUnits);
	ThreadPool::SetInMultiThreadedSection(true);
	for_mt(0, runs, [&readRun, n](int r) {
		const std::size_t first = static_cast<std::size_t>(r) * ReadRunUnits;
		readRun(first, std::min(n, first + ReadRunUnits));
	});
	ThreadPool::SetInMultiThreadedSection(false);
}

bool CUnitHandler::ReadHolds(const CUnit* unit, const UnitUpdateRead& read) const
{
	const float3 pos = unit->pos;
	return read.unit == unit && std::bit_cast<std::uint32_t>(pos.x) == read.place[0] &&
	       std::bit_cast<std::uint32_t>(pos.z) == read.place[2] && std::bit_cast<std::uint32_t>(pos.y) == read.place[1] &&
	       std::bit_cast<std::uint32_t>(unit->radius) == read.place[3] &&
	       std::bit_cast<std::uint32_t>(static_cast<float3>(unit->midPos).y) == read.place[4] &&
	       CReadMap::GetSyncedTerrainRevision() == readTerrainRevision;
}

bool CUnitHandler::ReadPhysicalStateBits(const CUnit* unit, std::uint32_t& bits) const
{
	if (turnRead == nullptr || !ReadHolds(unit, *turnRead))
		return false;
	bits = turnRead->stateBits;
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	if (const std::uint32_t now = unit->PhysicalStateUpdateBitsNow(0.1f); now != bits) {
		LOG_L(L_FATAL, "[UnitHandler] unit %d's physical state read before the walk is %u, its update finds %u",
		      unit->id, bits, now);
		std::abort();
	}
#endif
	return true;
}

void CUnitHandler::UpdateTurnCollisionMap(CUnit* unit, const UnitUpdateRead* read) const
{
	// The list changes only where the cover differs from it: with the cover found listed and
	// neither the place nor the list changed since, a re-filing would change nothing.
	const bool listed = read != nullptr && read->coverListed && ReadHolds(unit, *read) &&
	                    quadField.UnitCoverStamp(unit) <= readCoversStamp;
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	if (listed) {
		QuadFieldQuery qfq;
		quadField.GetQuads(qfq, unit->pos, unit->radius);
		if (*qfq.quads != unit->quads) {
			LOG_L(L_FATAL, "[UnitHandler] unit %d's cover was found listed before the walk, but differs from its quads",
			      unit->id);
			std::abort();
		}
	}
#endif
	unit->moveType->UpdateCollisionMap(false, listed);
}

std::size_t CUnitHandler::WeaponHelpersWakeIndex(std::size_t n) const
{
	const std::size_t threads = static_cast<std::size_t>(numWeaponThreads);
	if (threads <= 1 || n < threads * MinChunkToWakeAhead || !ThreadPool::HasThreads())
		return n;
	const std::size_t ahead = static_cast<std::size_t>(HelpersWakeLeadNs / updateNsPerUnit);
	return (n > ahead) ? n - ahead : 0;
}

void CUnitHandler::UpdateUnitWeapons()
{
	UpdateWeaponVectors();

	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::Weapon");
	const ScopedTimer timer(timerHash);
	WeaponLoopPrefetch<EWeaponLoop::Update> prefetch;
	ForEachAwakeInSnapshot(
	    WeaponUpdatePass, "weapon update", [](CUnit* u) { u->UpdateWeapons(); },
	    [](const CUnit* u) { return u->WeaponsRest(); },
	    [&](const CUnit* u) {
		    // Once a call-in has deleted a unit, hints for units fed earlier would read its
		    // freed weapon list: the rest of the loop goes without.
		    if (deletedInLoop.empty())
			    prefetch.Feed(u);
		    else
			    prefetch.Clear();
	    });
}

bool CUnitHandler::SWeaponRunClaim::ClaimFront(int& run)
{
	const std::uint64_t was = word.fetch_add(1, std::memory_order_relaxed);
	const auto next = static_cast<std::uint32_t>(was);
	if (next >= static_cast<std::uint32_t>(was >> 32))
		return false;
	run = static_cast<int>(next) - RunBias;
	return true;
}

bool CUnitHandler::SWeaponRunClaim::ClaimBack(int& run)
{
	const std::uint64_t was = word.fetch_sub(std::uint64_t{1} << 32, std::memory_order_relaxed);
	const auto end = static_cast<std::uint32_t>(was >> 32);
	if (static_cast<std::uint32_t>(was) >= end)
		return false;
	run = static_cast<int>(end) - 1 - RunBias;
	return true;
}

void CUnitHandler::UpdateWeaponVectors()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::UpdateWeaponVectors");
	const ScopedTimer timer(timerHash);
	const int n = static_cast<int>(activeUnits.size());
	const std::uint64_t revision = CReadMap::GetSyncedTerrainRevision();
	const bool terrainSame = revision == weaponVectorsRevision;
	weaponVectorsRevision = revision;
	if (n > 0) {
		const int chunk = std::max(1, (n + numWeaponThreads - 1) / numWeaponThreads);
		const int chunks = (n + chunk - 1) / chunk;
		CUnit* const* list = activeUnits.data();
		// Units [first, last), hinted up to limit: an owner's next run is mostly its own.
		const auto runUnits = [list, terrainSame](int first, int last, int limit) {
			WeaponLoopPrefetch<EWeaponLoop::Vectors> prefetch;
			for (int i = first; i < last; ++i) {
				if (i + static_cast<int>(prefetch.Ahead) < limit)
					prefetch.Feed(list[i + prefetch.Ahead]);
				list[i]->UpdateWeaponVectors(terrainSame);
			}
		};
		ThreadPool::SetInMultiThreadedSection(true);
		if (chunks > 1 && ThreadPool::HasThreads()) {
			// Each chunk is a thread's own, the same every frame, claimed run by run from its
			// front; a thread done with its own takes the runs left in the others' from their
			// back. Where a unit is updated changes none of its results, and a helper that
			// wakes late no longer holds the whole pass up for a chunk it has not begun.
			for (int k = 0; k < chunks; ++k) {
				const int blockEnd = std::min(n, (k + 1) * chunk);
				const int blockRuns = (blockEnd - k * chunk + WeaponRunUnits - 1) / WeaponRunUnits;
				weaponRunClaims[k].word.store(
				    (static_cast<std::uint64_t>(blockRuns + SWeaponRunClaim::RunBias) << 32) |
				        static_cast<std::uint64_t>(SWeaponRunClaim::RunBias),
				    std::memory_order_relaxed);
			}
			const auto runChunks = [this, runUnits, n, chunk, chunks](int) {
				const int home = ThreadPool::GetThreadNum() % chunks;
				const int homeFirst = home * chunk;
				const int homeEnd = std::min(n, homeFirst + chunk);
				int run = 0;
				for (SWeaponRunClaim& own = weaponRunClaims[home]; own.ClaimFront(run);) {
					const int first = homeFirst + run * WeaponRunUnits;
					runUnits(first, std::min(homeEnd, first + WeaponRunUnits), homeEnd);
				}
				for (int k = 1; k < chunks; ++k) {
					const int other = (home + k) % chunks;
					const int otherFirst = other * chunk;
					const int otherEnd = std::min(n, otherFirst + chunk);
					for (SWeaponRunClaim& claim = weaponRunClaims[other]; claim.ClaimBack(run);) {
						const int first = otherFirst + run * WeaponRunUnits;
						const int last = std::min(otherEnd, first + WeaponRunUnits);
						runUnits(first, last, last);
					}
				}
			};
			// Where the unit update loop ran just before, its end woke the helpers. Elsewhere the
			// caller wakes them once the chunks are queued, beside the loop's tree, rather than
			// leaving them to wake one level of it after another.
			if (static_cast<std::size_t>(chunk) >= MinChunkToWakeAhead) {
				for_mt_meanwhile(0, chunks, runChunks,
				                 [chunks] { ThreadPool::WakeHelpersAhead(chunks, HelpersAwakeWindowNs); });
			} else {
				for_mt(0, chunks, runChunks);
			}
		} else {
			for (int k = 0; k < chunks; ++k) {
				const int last = std::min(n, (k + 1) * chunk);
				runUnits(k * chunk, last, last);
			}
		}
		ThreadPool::SetInMultiThreadedSection(false);
	}
}

void CUnitHandler::UpdatePreFrame()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::UpdatePreFrame");
	const ScopedTimer timer(timerHash);
	inUpdateCall = true;
	const std::size_t n = activeUnits.size();
	CUnit* const* list = activeUnits.data();
	// Units [first, last). The units lie kilobytes apart: fetch the lines a later one reads
	// while this one works. Most resting units keep their store and read only the two lines
	// that say so. A run reads no unit outside itself: another thread may be storing that one.
	const auto storeRun = [list](std::size_t first, std::size_t last) {
		for (std::size_t i = first; i < last; ++i) {
			if (i + KeptPrefetchAhead < last)
				list[i + KeptPrefetchAhead]->PrefetchPrevFrameKept();
			if (i + PrefetchAhead < last && !list[i + PrefetchAhead]->PrevFrameStoreKept()) {
				list[i + PrefetchAhead]->PrefetchPrevFrameTransform();
				__builtin_prefetch(&list[i + PrefetchAhead]->rotationMemo);
			}
			if (i + PrefetchAhead / 2 < last && !list[i + PrefetchAhead / 2]->PrevFrameStoreKept())
				list[i + PrefetchAhead / 2]->PrefetchRootPiece();
			list[i]->UpdatePrevFrameTransform();
		}
	};
	// A unit's store reads and writes only the unit's own place, directions, pieces, rotation
	// memo and flags, and feeds nothing to the checksum: runs of units may go to any thread in
	// any order and leave the same bits.
	if (n >= MinPoolPreFrameUnits && ThreadPool::HasThreads()) {
		const int runs = static_cast<int>((n + PreFrameRunUnits - 1) / PreFrameRunUnits);
		for_mt(0, runs, [&storeRun, n](int r) {
			const std::size_t first = static_cast<std::size_t>(r) * PreFrameRunUnits;
			storeRun(first, std::min(n, first + PreFrameRunUnits));
		});
	} else {
		storeRun(0, n);
	}
	inUpdateCall = false;
}

void CUnitHandler::UpdatePostAnimation()
{
	static const uint32_t timerHash = RegisteredTimer("Sim::Unit::UpdatePostAnimation");
	const ScopedTimer timer(timerHash);
	inUpdateCall = true;
	ForEachAwakeInSnapshot(
	    TransporteePass, "transportee", [](CUnit* u) { u->UpdateTransportees(); },
	    [](const CUnit* u) { return u->transportedUnits.empty(); }, [](const CUnit*) {});
	inUpdateCall = false;
}

void CUnitHandler::AddBuilderCAI(CBuilderCAI* cai)
{
	builderCAIs[static_cast<unsigned int>(cai->owner->id)] = cai;
}

void CUnitHandler::RemoveBuilderCAI(CBuilderCAI* cai)
{
	builderCAIs.erase(static_cast<unsigned int>(cai->owner->id));
}

void CUnitHandler::ChangeUnitTeam(CUnit* unit, int oldTeam, int newTeam)
{
	if (oldTeam < 0 || oldTeam >= MAX_TEAMS || newTeam < 0 || newTeam >= MAX_TEAMS)
		return;
	const int defId = (unit->unitDef != nullptr) ? unit->unitDef->id : -1;
	EraseSwap(UnitsByTeamAndDef(oldTeam, 0), unit);
	UnitsByTeamAndDef(newTeam, 0).push_back(unit);
	if (defId > 0) {
		EraseSwap(UnitsByTeamAndDef(oldTeam, defId), unit);
		UnitsByTeamAndDef(newTeam, defId).push_back(unit);
	}
}

bool CUnitHandler::CanBuildUnit(const UnitDef* unitDef, int team) const
{
	const CTeam* t = teamHandler.Team(team);
	if (t->numUnits >= t->maxUnits)
		return false;
	return GetUnitsByTeamAndDef(team, unitDef->id).size() < static_cast<size_t>(unitDef->maxThisUnit);
}

unsigned int CUnitHandler::CalcMaxUnits() const
{
	unsigned int n = 0;
	for (int t = 0; t < teamHandler.TeamCount(); ++t)
		n += teamHandler.Team(t)->maxUnits;
	return n;
}
