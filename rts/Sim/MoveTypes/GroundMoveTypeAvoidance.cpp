// The ground move type's obstacle avoidance: before following its path, a unit
// bends its steering direction away from the units ahead that it can neither
// crush nor expect to make way. Runs in phase 1 on worker threads; it reads other
// units and writes only this move type's avoidance members.
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Threading/ThreadPool.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

namespace {
/// Avoidees further than 120 degrees off the unit's front are ignored.
float Cos120()
{
	static const float c = math::cos(2.0943952f);
	return c;
}

/// Whether an object counts as mobile for avoidance: a unit that can be pushed.
bool IsMobile(const CSolidObject* o)
{
	const CUnit* u = o->AsUnit();
	return u != nullptr && u->moveType != nullptr && !u->moveType->IsPushResistant();
}
} // namespace

float3 CGroundMoveType::UpdateObstacleAvoidance()
{
	if (owner->stunned || owner->beingBuilt || owner->fpsControlPlayer != nullptr)
		return ZeroVector;
	const float s = (canReverse && WantReverse(waypointDir, flatFrontDir)) ? -1.0f : 1.0f;
	return GetObstacleAvoidanceDir(atGoal ? flatFrontDir : waypointDir * s);
}

bool CGroundMoveType::IsAvoidanceFrame(int frameNum, int unitId, int updateRate)
{
	// A rate below 1 from the game's rules would be a modulo by zero; it means every frame.
	const int rate = std::max(1, updateRate);
	return (frameNum + unitId) % rate == 0;
}

float3 CGroundMoveType::GetObstacleAvoidanceDir(const float3& desiredDir)
{
	if (pathID == 0 && !(useRawMovement && !atEndOfPath)) {
		lastAvoidanceDir = flatFrontDir;
		return lastAvoidanceDir;
	}
	if (!IsAvoidanceFrame(gs->frameNum, owner->id, modInfo.groundUnitCollisionAvoidanceUpdateRate)) {
		if (!avoidingUnits)
			lastAvoidanceDir = desiredDir;
		return lastAvoidanceDir;
	}
	avoidingUnits = false;
	lastAvoidanceDir = desiredDir;
	if (desiredDir.dot(owner->frontdir) < 0.0f)
		return desiredDir;

	const float3 avoidance = AvoidanceVector();
	const float3 d = (desiredDir + (avoidance - desiredDir) * 0.5f).SafeNormalize();
	const float3 result = (d + (lastAvoidanceDir - d) * 0.7f).SafeNormalize();

	if (GroundMoveDebug::PathDrawingVisible(owner)) {
		const float3 base = owner->pos + UpVector * 20.0f;
		GroundMoveDebug::AddLine(owner, base, base + avoidance * 40.0f, 8.0f, true);
		GroundMoveDebug::AddLine(owner, base, base + result * 40.0f, 8.0f, true);
	}
	lastAvoidanceDir = result;
	return result;
}

float3 CGroundMoveType::AvoidanceVector()
{
	const MoveDef* md = owner->moveDef;
	const int thread = ThreadPool::GetThreadNum();
	if (md == nullptr || !ThreadPool::CheckThreadSlot(thread))
		return ZeroVector;

	const float searchRadius = owner->radius * 2.0f * std::max(currentSpeed, 1.0f);
	QuadFieldQuery qfq(thread);
	quadField.GetSolidsExact(qfq, owner->pos, searchRadius, 0xFFFFFFFF, CSolidObject::COLL_SOLID_OBJECTS);
	if (qfq.solids == nullptr)
		return ZeroVector;

	MoveTypes::CheckCollisionQuery query(owner);
	const float ownRadius = md->CalcFootPrintMinExteriorRadius();
	const float3 ownNext = owner->pos + owner->speed;
	const float goalSqDist = (owner->pos - goalPos).SqLength2D();
	const float reachFrames = std::max(currentSpeed, 1.0f) * 30.0f;
	const bool drawing = GroundMoveDebug::PathDrawingVisible(owner);
	constexpr uint32_t airborne = CSolidObject::PHYS_FLYING | CSolidObject::PHYS_IN_AIR;

	float3 avoidance;
	for (const CSolidObject* o : *qfq.solids) {
		const MoveDef* omd = o->moveDef;
		if (omd == nullptr || o == owner || (o->physicalState & airborne) != 0)
			continue;
		if (CMoveMath::IsNonBlocking(o, &query) || !CMoveMath::CrushResistant(*md, o))
			continue;
		// Units that make way need no avoiding, unless the class avoids those on the move
		// or of other ally teams.
		const bool movingOrForeign =
		    (o->physicalState & CSolidObject::PHYS_MOVING) != 0 || o->allyteam != owner->allyteam;
		if (IsMobile(o) && !(md->avoidMobilesOnPath && movingOrForeign))
			continue;

		const float3 v = ownNext - (o->pos + o->speed);
		const float sq = v.SqLength();
		const float d = math::sqrt(sq) + 0.01f;
		if ((-v / d).dot(owner->frontdir) < Cos120())
			continue;
		const float otherRadius = omd->CalcFootPrintMinExteriorRadius();
		const float reach = reachFrames + ownRadius + otherRadius;
		if (sq >= reach * reach || sq >= goalSqDist)
			continue;

		const float massScale = o->mass / (owner->mass + o->mass);
		const float distScale = 1.0f - std::min(1.0f, d / ((ownRadius + otherRadius) * 5.0f));
		const float c = std::clamp(float3(owner->frontdir).dot(o->frontdir), -1.0f, 1.0f);
		const float dirScale = 1.0f - c + 0.1f;
		const bool onRight = o->pos.dot(owner->rightdir) - owner->pos.dot(owner->rightdir) > 0.0f;
		const bool ownerOnTheirRight = owner->pos.dot(o->rightdir) - o->pos.dot(o->rightdir) > 0.0f;
		float turn = onRight ? -1.0f : 1.0f;
		if (c < 0.0f && onRight && !ownerOnTheirRight)
			turn = 1.0f;
		const float3 step = float3(owner->rightdir) * (turn * dirScale * distScale * massScale);
		if (!std::isfinite(step.x) || !std::isfinite(step.y) || !std::isfinite(step.z))
			continue;
		avoidance += step;
		avoidingUnits = true;
		if (drawing)
			GroundMoveDebug::AddLine(owner, owner->pos + UpVector * 20.0f, o->pos + UpVector * 20.0f, 3.0f, false);
	}
	return avoidance;
}
