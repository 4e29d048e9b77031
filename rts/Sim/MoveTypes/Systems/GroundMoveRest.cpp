#include "Sim/MoveTypes/Systems/GroundMoveRest.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"

#include <bit>
#include <cmath>

namespace {
constexpr std::size_t DirWords = 7;
constexpr std::size_t NumDirWords = 9;

std::uint32_t Bits(float f)
{
	return std::bit_cast<std::uint32_t>(f);
}

bool IsZero(float f)
{
	return Bits(f) == 0;
}

bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Packs words in order; the count must come out at the array's size.
template <std::size_t N> struct Packer {
	std::array<std::uint32_t, N>& out;
	std::size_t at = 0;

	void Word(std::uint32_t w) { out[at++] = w; }
	void Float(float f) { Word(Bits(f)); }
	void Vector(const float3& v)
	{
		Float(v.x);
		Float(v.y);
		Float(v.z);
	}
	void Pointer(const void* ptr)
	{
		const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ptr));
		Word(static_cast<std::uint32_t>(v));
		Word(static_cast<std::uint32_t>(v >> 32));
	}
};
} // namespace

SGroundRestWorld SGroundRestWorld::Now()
{
	return {CReadMap::GetSyncedTerrainRevision(), ::pathManager, ::mapInfo, modInfo.allowGroundUnitGravity,
	        modInfo.allowHoverUnitStrafing};
}

namespace GroundRest {
SGroundRestOwner OwnerState(const CUnit* u)
{
	SGroundRestOwner o{};
	Packer<std::tuple_size_v<SGroundRestOwner>> p{o};
	p.Vector(u->pos);
	p.Float(u->speed.x);
	p.Float(u->speed.y);
	p.Float(u->speed.z);
	p.Float(u->speed.w);
	// the direction words, fed to the checksum in this order by FeedDirections
	TARNEL_ASSERT(p.at == DirWords);
	p.Vector(u->frontdir);
	p.Vector(u->rightdir);
	p.Vector(u->updir);
	p.Word(static_cast<std::uint16_t>(u->heading));
	p.Word(u->physicalState);
	p.Word((u->stunned ? 1u : 0u) | (u->beingBuilt ? 2u : 0u) | (u->upright ? 4u : 0u) | (u->isDead ? 8u : 0u) |
	       (u->requestRemoveUnloadTransportId ? 16u : 0u) | (u->weapons.empty() ? 32u : 0u));
	p.Word(static_cast<std::uint32_t>(u->unloadingTransportId));
	for (const void* ptr : {static_cast<const void*>(u->transporter), static_cast<const void*>(u->fpsControlPlayer),
	                        static_cast<const void*>(u->unitDef), static_cast<const void*>(u->moveDef),
	                        static_cast<const void*>(u->moveType)})
		p.Pointer(ptr);
	TARNEL_ASSERT(p.at == o.size());
	return o;
}

SGroundRestMove MoveState(const CGroundMoveType* mt)
{
	SGroundRestMove m{};
	Packer<std::tuple_size_v<SGroundRestMove>> p{m};
	for (const float3& v : {mt->goalPos, mt->oldPos, float3(mt->currWayPoint), float3(mt->nextWayPoint),
	                        mt->earlyCurrWayPoint, mt->earlyNextWayPoint, mt->waypointDir, mt->flatFrontDir,
	                        mt->lastAvoidanceDir, mt->mainHeadingPos, mt->resultantForces})
		p.Vector(v);
	for (const float f : {mt->maxSpeed, mt->maxWantedSpeed, mt->turnRate, mt->turnSpeed, mt->turnAccel, mt->accRate,
	                      mt->decRate, mt->myGravity, mt->maxReverseDist, mt->minReverseAngle, mt->maxReverseSpeed,
	                      mt->wantedSpeed, mt->currentSpeed, mt->deltaSpeed, mt->currWayPointDist,
	                      mt->prevWayPointDist, mt->oldSpeed, mt->newSpeed, mt->bestLastWaypointDist,
	                      mt->goalRadius, mt->extraRadius})
		p.Float(f);
	for (const unsigned w : {mt->pathID, mt->nextPathId, mt->deletePathId, mt->numIdlingUpdates,
	                         mt->numIdlingSlowUpdates})
		p.Word(w);
	p.Word(static_cast<std::uint32_t>(mt->wantRepathFrame));
	p.Word(static_cast<std::uint32_t>(mt->setHeading));
	p.Word(static_cast<std::uint32_t>(mt->progressState));
	p.Word(static_cast<std::uint16_t>(mt->wantedHeading) |
	       (static_cast<std::uint32_t>(static_cast<std::uint16_t>(mt->minScriptChangeHeading)) << 16));
	p.Word(static_cast<std::uint16_t>(mt->limitSpeedForTurning));
	std::uint32_t flags = 0;
	for (const bool b : {mt->atGoal, mt->atEndOfPath, mt->wantRepath, mt->lastWaypoint, mt->reversing, mt->idling,
	                     mt->pushResistant, mt->pushResistanceBlockActive, mt->canReverse, mt->useMainHeading,
	                     mt->useRawMovement, mt->pathingFailed, mt->pathingArrived, mt->positionStuck,
	                     mt->forceStaticObjectCheck, mt->avoidingUnits})
		flags = (flags << 1) | (b ? 1u : 0u);
	p.Word(flags);
	// The owner it moves, as the unit's words hold the move type it moves with.
	p.Pointer(mt->owner);
	TARNEL_ASSERT(p.at == m.size());
	return m;
}

void PrefetchOwner(const CUnit* u)
{
	// Units lie kilobytes apart and these fields on several of a unit's lines.
	for (const void* p : {static_cast<const void*>(&u->pos), static_cast<const void*>(&u->speed),
	                      static_cast<const void*>(&u->frontdir), static_cast<const void*>(&u->updir),
	                      static_cast<const void*>(&u->heading), static_cast<const void*>(&u->physicalState),
	                      static_cast<const void*>(&u->stunned), static_cast<const void*>(&u->upright),
	                      static_cast<const void*>(&u->isDead), static_cast<const void*>(&u->weapons),
	                      static_cast<const void*>(&u->unloadingTransportId),
	                      static_cast<const void*>(&u->transporter), static_cast<const void*>(&u->fpsControlPlayer),
	                      static_cast<const void*>(&u->unitDef), static_cast<const void*>(&u->moveDef),
	                      static_cast<const void*>(&u->moveType)})
		__builtin_prefetch(p);
}

bool Holds(const SGroundRest& r, const CUnit* u, const CGroundMoveType* mt)
{
	return MoveState(mt) == r.move && OwnerState(u) == r.owner;
}

bool OnRestPath(const CUnit* u, const CGroundMoveType* mt)
{
	constexpr std::uint32_t busy = CSolidObject::PHYS_FLYING | CSolidObject::PHYS_FALLING |
	                               CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_MOVING;
	const bool idleMoveType = mt->pathID == 0 && mt->nextPathId == 0 && mt->deletePathId == 0 &&
	                          !(mt->useRawMovement && !mt->atEndOfPath) && !mt->pathingArrived &&
	                          !mt->pathingFailed && (!mt->useMainHeading || u->weapons.empty()) &&
	                          IsZero(mt->currentSpeed) && IsZero(mt->wantedSpeed) &&
	                          float3(mt->resultantForces).binarySame(ZeroVector) && IsFinite(mt->oldPos);
	const bool idleOwner = u->transporter == nullptr && u->fpsControlPlayer == nullptr && !u->stunned &&
	                       !u->beingBuilt && !u->isDead && !u->requestRemoveUnloadTransportId &&
	                       (u->physicalState & busy) == 0 && IsZero(u->speed.x) && IsZero(u->speed.y) &&
	                       IsZero(u->speed.z) && IsZero(u->speed.w) && IsFinite(u->pos);
	return idleMoveType && idleOwner;
}

bool Take(SGroundRest& r, const CUnit* u, const CGroundMoveType* mt, std::uint64_t world, bool valid, bool watched)
{
	const SGroundRestOwner owner = OwnerState(u);
	const SGroundRestMove move = MoveState(mt);
	const bool same = valid && r.world == world && owner == r.owner && move == r.move;
	if (same)
		return watched;
	r.move = move;
	r.owner = owner;
	r.world = world;
	return false;
}

void FeedDirections(const SGroundRest& r)
{
	// frontdir, rightdir and updir, x, y and z each: the stores of a turn onto the same vectors.
	for (std::size_t i = 0; i < NumDirWords; ++i)
		CSyncChecker::Sync(&r.owner[DirWords + i], sizeof(std::uint32_t));
}
} // namespace GroundRest
