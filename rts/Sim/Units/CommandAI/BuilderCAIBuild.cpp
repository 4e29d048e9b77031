// The builder command AI carrying out its front order: the slow update's
// dispatch, the reach of the work, the test of a build site, build orders from
// the first step to the finished unit, restoring terrain and stopping.
#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace {
/// Restore orders work on at most this radius.
constexpr float MaxRestoreRadius = 200.0f;
/// Failed moves and failed starts after which a build order is given up or forced.
constexpr int MaxMoveRetries = 5;
constexpr int MaxStartRetries = 30;

bool IsOwnWreck(const UnitDef* def, const CFeature* feature)
{
	// The feature on the site is the very one this def names as its wreck. Callers then give the
	// build up instead of reclaiming the feature to make room.
	return def->isFeature && def->wreckName == feature->def->name;
}

bool IsFiniteBuildPos(const float3& p)
{
	// NaN and infinity would otherwise reach the conversion from position to map square, where
	// they have no meaningful result.
	return math::isfinite(p.x) && math::isfinite(p.y) && math::isfinite(p.z);
}
} // namespace

float CBuilderCAI::GetBuildRange(float targetRadius) const
{
	return targetRadius + ownerBuilder->buildDistance;
}

bool CBuilderCAI::IsInBuildRange(const float3& objPos, float objRadius) const
{
	const float range = GetBuildRange(objRadius);
	// Compares squares to avoid a root: with target radius 20 and build distance 100 the range is
	// 120, and a squared distance up to 14400 is in range.
	return OwnerSqDist(objPos) <= range * range;
}

bool CBuilderCAI::IsInBuildRange(const CWorldObject* obj) const
{
	return IsInBuildRange(obj->pos, obj->buildeeRadius);
}

bool CBuilderCAI::MoveInBuildRange(const CWorldObject* obj, bool checkMoveFailed)
{
	return MoveInBuildRange(obj->pos, obj->buildeeRadius, checkMoveFailed);
}

bool CBuilderCAI::MoveInBuildRange(const float3& objPos, float objRadius, bool checkMoveFailed)
{
	// Aims at nine tenths of the range, 108 for a range of 120, so that a unit halting at the edge
	// of its goal still passes IsInBuildRange.
	const float goalRadius = (objRadius + ownerBuilder->buildDistance) * 0.9f;
	const UnitDef* ud = owner->unitDef;
	const bool aircraft = ud->pathType == -1 && ud->canFly;
	AMoveType* mt = owner->moveType;

	if (IsInBuildRange(objPos, objRadius)) {
		// an aircraft keeps facing the work, a ground unit its goal; a copy, as stopping may
		// move the goal to where the unit halts
		const float3 facing = (aircraft || mt == nullptr) ? objPos : mt->GetGoalPos();
		StopMoveAndKeepPointing(facing, goalRadius, false);
		return true;
	}
	if (checkMoveFailed && !aircraft && mt != nullptr && mt->GetProgressState() == AMoveType::Failed) {
		// A goal within one unit of the target counts as the same place. Setting it again would
		// only restart the move that failed; returning false lets StartBuilding count the failure.
		// A goal further off belongs to another move, so a new one is set.
		const float3 d = mt->GetGoalPos() - objPos;
		if ((range3D ? d.SqLength() : d.SqLength2D()) > 1.0f)
			return false;
	}
	SetGoal(objPos, owner->pos, goalRadius);
	return false;
}

float CBuilderCAI::GetBuildOptionRadius(const UnitDef* def, int cmdID)
{
	// One entry suffices while the same build order is asked about repeatedly. The command id is
	// the key, so def must be the one that id stands for.
	if (cmdID == cachedRadiusId)
		return cachedRadius;
	cachedRadiusId = cmdID;
	cachedRadius = def->GetModelRadius();
	return cachedRadius;
}

bool CBuilderCAI::IsBuildPosBlocked(const BuildInfo& bi, const CUnit** outNanoFrame) const
{
	CFeature* feature = nullptr;
	// Mobile units and reclaimable features may still clear the site, so anything but
	// SQUARE_BLOCKED is not a lasting obstacle, except the def's own wreck tested next.
	const CGameHelper::BuildSquareStatus status =
	    CGameHelper::TestUnitBuildSquare(bi, feature, owner->allyteam, true);
	if (feature != nullptr && IsOwnWreck(bi.def, feature))
		return true;
	if (status != CGameHelper::SQUARE_BLOCKED)
		return false;

	// Blocked now: by what stands there for good, or by what moves away or may be assisted?
	const int xsize = bi.GetXSize();
	const int zsize = bi.GetZSize();
	// Walks the footprint square by square from its corner, with sizes already swapped for the
	// facing.
	const int2 mp = CSolidObject::GetMapPosStatic(bi.pos, xsize, zsize);
	const CUnit* lastUnit = nullptr;
	for (int z = mp.y; z < mp.y + zsize; ++z) {
		for (int x = mp.x; x < mp.x + xsize; ++x) {
			const float3 at(static_cast<float>(x * SQUARE_SIZE), 0.0f, static_cast<float>(z * SQUARE_SIZE));
			const CSolidObject* s = groundBlockingObjectMap.GroundBlocked(at);
			// The builder's own body does not count, since it can step off the site.
			if (s == nullptr || s == owner)
				continue;
			lastUnit = dynamic_cast<const CUnit*>(s);
			if (lastUnit == nullptr || !ownerBuilder->CanAssistUnit(lastUnit, bi.def))
				continue;
			// Only a frame of an allied side is reported, yet the site counts as open for every
			// unit the owner can assist.
			if (outNanoFrame != nullptr && teamHandler.IsAlly(owner->allyteam, lastUnit->allyteam))
				*outNanoFrame = lastUnit;
			return false;
		}
	}
	// With nothing to assist, the last blocker met decides: an immobile unit blocks for good, a
	// mobile one may leave.
	if (lastUnit != nullptr)
		return lastUnit->immobile;
	// A reclaimable feature is no lasting obstacle, because the build order clears it first
	// through ReclaimFeature.
	return feature == nullptr || !feature->def->reclaimable;
}

void CBuilderCAI::SlowUpdate()
{
	if (gs->paused)
		return;
	if (commandQue.empty()) {
		CMobileCAI::SlowUpdate();
		return;
	}
	if (owner->beingBuilt || owner->stunned)
		return;

	// A reference into the queue. FinishCommand may remove this order, so c must not be used after
	// it; hence the return right behind the call.
	Command& c = commandQue.front();
	if (DropsUnreachableWork(c)) {
		FinishCommand();
		return;
	}
	switch (c.GetID()) {
	case CMD_STOP:
		ExecuteStop(c);
		return;
	case CMD_PATROL:
		ExecutePatrol(c);
		return;
	case CMD_FIGHT:
		ExecuteFight(c);
		return;
	case CMD_GUARD:
		ExecuteGuard(c);
		return;
	case CMD_REPAIR:
		ExecuteRepair(c);
		return;
	case CMD_RECLAIM:
		ExecuteReclaim(c);
		return;
	case CMD_RESTORE:
		ExecuteRestore(c);
		return;
	case CMD_RESURRECT:
		ExecuteResurrect(c);
		return;
	case CMD_CAPTURE:
		ExecuteCapture(c);
		return;
	default:
		break;
	}
	if (c.GetID() < 0)
		ExecuteBuildCmd(c);
	else
		CMobileCAI::SlowUpdate();
}

bool CBuilderCAI::DropsUnreachableWork(const Command& c) const
{
	// Concerns only work the unit found for itself: a static builder cannot follow a target that
	// has left its range. Orders from the player and area orders, which have more than one
	// parameter, are kept.
	if (owner->unitDef->canMove || (c.GetOpts() & INTERNAL_ORDER) == 0 || c.GetNumParams() != 1)
		return false;
	switch (c.GetID()) {
	case CMD_REPAIR:
	case CMD_RECLAIM:
	case CMD_RESURRECT:
	case CMD_CAPTURE:
		break;
	default:
		return false;
	}
	const CSolidObject* object = ObjectFromParam(c.GetParam(0));
	// A target that no longer exists is not dropped here but left to the order's own execution.
	return object != nullptr && !IsInBuildRange(object);
}

void CBuilderCAI::ExecuteStop(Command& c)
{
	// The builder lets go of its work before the base class handles the stop, so no construction
	// goes on without an order.
	building = false;
	ownerBuilder->StopBuild(true);
	CMobileCAI::ExecuteStop(c);
}

void CBuilderCAI::ExecuteBuildCmd(Command& c)
{
	if (buildOptions.count(c.GetID()) == 0)
		return;
	// Zero means the order has not been decoded yet. This step runs once, and again whenever a
	// feature had to be cleared first.
	if (inCommand == 0) {
		BuildInfo bi;
		// what Lua or a save put into the queue is checked here too
		if (!bi.Parse(c) || bi.def == nullptr || !IsFiniteBuildPos(bi.pos)) {
			GiveUp();
			return;
		}
		// Rounds down to the corner of a map square: with squares of 8 units, 1003 becomes 1000.
		bi.pos.x = math::floor(c.GetParam(0) / SQUARE_SIZE) * SQUARE_SIZE;
		bi.pos.z = math::floor(c.GetParam(2) / SQUARE_SIZE) * SQUARE_SIZE;
		CFeature* feature = nullptr;
		// Only the feature matters here; the status is judged by IsBuildPosBlocked once the site
		// is free of features.
		CGameHelper::TestUnitBuildSquare(bi, feature, owner->allyteam, true);
		if (feature != nullptr) {
			if (IsOwnWreck(bi.def, feature))
				GiveUp();
			else
				ReclaimFeature(feature);
			return;
		}
		build = bi;
		// Stores the negative build id, which marks the order as decoded so that later updates go
		// on with the build member.
		inCommand = c.GetID();
		if (IsBuildPosBlocked(build)) {
			GiveUp();
			return;
		}
	}
	// Build ids are negative, so a positive value belongs to another kind of order.
	if (inCommand > 0)
		return;

	const UnitDef* def = build.def;
	// A negative buildeeBuildRadius means none was set, and the model radius, at least 0, takes
	// its place.
	const float radius = (def->buildeeBuildRadius >= 0.0f) ? def->buildeeBuildRadius
	                                                         : std::max(0.0f, def->GetModelRadius());
	// While building, the unit is kept in range. The order ends once the builder has neither a
	// unit under construction nor terrain to level.
	if (building) {
		MoveInBuildRange(build.pos, radius, false);
		if (ownerBuilder->curBuild != nullptr || ownerBuilder->terraforming)
			return;
		// finished, destroyed or taken over
		building = false;
		GiveUp();
		return;
	}
	StartBuilding(radius);
}

void CBuilderCAI::StartBuilding(float radius)
{
	build.pos = CGameHelper::Pos2BuildPos(build, true);
	if (!MoveInBuildRange(build.pos, radius, true)) {
		const AMoveType* mt = owner->moveType;
		// The failed state is tested before the increment, so updates spent walking normally cost
		// no retry. The sixth failure gives the order up.
		if (mt != nullptr && mt->GetProgressState() == AMoveType::Failed && ++buildRetries > MaxMoveRetries) {
			GiveUp();
			return;
		}
		// a site that became blocked for good is noticed on the way, now and then
		if ((++randomCounter % 5) == 0 && IsBuildPosBlocked(build))
			GiveUp();
		return;
	}
	if (IsBuildPosBlocked(build)) {
		GiveUp();
		return;
	}
	// A script may refuse the unit. It also says whether the order is dropped or stays in front to
	// be tried again on the next update.
	const auto [allowed, dropRefused] = eventHandler.AllowUnitCreation(build.def, owner, &build);
	if (!allowed) {
		if (dropRefused)
			GiveUp();
		return;
	}
	const CTeam* team = teamHandler.Team(owner->team);
	// At the team's unit cap the order waits in range and starts once a place is free.
	if (team->numUnits >= team->maxUnits)
		return;

	// StartBuild fills these three to tell why it failed, and the branches below react to them.
	CFeature* feature = nullptr;
	bool waitStance = false;
	bool limitReached = false;
	if (ownerBuilder->StartBuild(build, feature, waitStance, limitReached)) {
		building = true;
		return;
	}
	// the next update finds no build target and ends the order
	if (++buildRetries > MaxStartRetries) {
		building = true;
		return;
	}
	if (limitReached) {
		CancelRestrictedUnit();
		StopMove();
		return;
	}
	if (feature != nullptr && !IsOwnWreck(build.def, feature)) {
		// Back to undecoded: the reclaim goes in front, and when it is done the build order tests
		// its site afresh.
		inCommand = 0;
		ReclaimFeature(feature);
		return;
	}
	if (!waitStance)
		ClearBuildSite();
}

void CBuilderCAI::ClearBuildSite()
{
	// Footprint squares times 4 is half the width in world units, as a square measures 8: 6
	// squares reach 24 to each side of the centre.
	const float3 half(static_cast<float>(build.GetXSize() * 4), 0.0f, static_cast<float>(build.GetZSize() * 4));
	CGameHelper::BuggerOffRectangle(build.pos - half, build.pos + half, true, owner->team, nullptr);
	NonMoving();
}

void CBuilderCAI::ExecuteRestore(Command& c)
{
	if (!owner->unitDef->canRestore)
		return;
	// Second phase: the order stays in front until the builder stops terraforming.
	if (inCommand == CMD_RESTORE) {
		if (!ownerBuilder->terraforming)
			GiveUp();
		return;
	}
	// The radius test below is written as a negated comparison because NaN fails every comparison
	// and so is refused along with negative values.
	const float x = c.GetParam(0);
	const float z = c.GetParam(2);
	// a radius that is no distance restores nothing: the order ends
	if (!(c.GetParam(3) >= 0.0f) || !math::isfinite(c.GetParam(3)) || !math::isfinite(x) || !math::isfinite(z)) {
		GiveUp();
		return;
	}
	// An order for radius 500 restores only 200.
	const float radius = std::min(c.GetParam(3), MaxRestoreRadius);
	const float3 pos(x, CGround::GetHeightReal(x, z, true), z);
	// Walks closer than the edge of the area: for radius 200 the target radius is 140, to which
	// the build distance is added.
	if (MoveInBuildRange(pos, radius * 0.7f, false)) {
		ownerBuilder->StartRestore(pos, radius);
		// Set only after the restore has started; before that, every update repeats the approach.
		inCommand = CMD_RESTORE;
	}
}
