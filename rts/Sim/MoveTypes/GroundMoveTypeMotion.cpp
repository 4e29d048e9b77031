// The ground move type's speed, heading and position: the speed target and its
// change per frame, the turn towards a wanted heading, the velocity of the
// frame and the test that keeps a step off blocked squares.
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/GroundMoveDepth.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/MoveTypes/Systems/UnitTrapCheckSystem.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponTarget.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Threading/ThreadPool.h"
#include "System/Threading/ThreadSlots.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

namespace {

float3 Flattened(const float3& v)
{
	return {v.x, 0.0f, v.z};
}

int2 SquareOf(const float3& p)
{
	// Rounds down rather than towards zero, so a position just off the low edge of the map gets
	// square -1, which SquareOnMap rejects. A plain cast would put it in square 0.
	return {static_cast<int>(std::floor(p.x / SQUARE_SIZE)), static_cast<int>(std::floor(p.z / SQUARE_SIZE))};
}

bool SameSquare(const int2& a, const int2& b)
{
	return a.x == b.x && a.y == b.y;
}

bool SquareOnMap(const int2& s)
{
	return s.x >= 0 && s.y >= 0 && s.x < mapDims.mapx && s.y < mapDims.mapy;
}

using SpeedVectorFunc = float3 (*)(const CUnit*, const CGroundMoveType*, float, float);

// Scales the facing by one signed speed, so the unit moves exactly along frontdir. The last
// parameter is unused and is there only to fit SpeedVectorFunc.
float3 CalcSpeedVectorExclGravity(const CUnit* owner, const CGroundMoveType* mt, float deltaSpeed, float)
{
	if (mt->wantedSpeed == 0.0f && owner->speed.w - deltaSpeed <= 0.01f)
		return ZeroVector;

	float s = owner->speed.w;
	if (s > mt->maxSpeed) {
		const UnitDef* ud = owner->unitDef;
		// A world without map information (tools, tests) has no fluids to drag through.
		const float air = (mapInfo != nullptr) ? mapInfo->atmosphere.fluidDensity : 0.0f;
		const float water = (mapInfo != nullptr) ? mapInfo->water.fluidDensity : 0.0f;
		const float3 drag = owner->GetDragAccelerationVec(air, water, ud->atmosphericDragCoefficient,
		                                                  ud->rollingResistanceCoefficient);
		// Drag acts only on speed above maxSpeed, for instance after a push, and never takes it
		// below maxSpeed in the same frame.
		s = std::max(mt->maxSpeed, (float3(owner->speed) + drag).Length());
	}
	// The owner's speed is a length without direction, so reversing gives it its sign before the
	// change is added: 2 in reverse with a deltaSpeed of -0.5 becomes -2.5, which is faster
	// backwards.
	s = deltaSpeed + (mt->reversing ? -s : s);
	return float3(owner->frontdir) * s;
}

float3 CalcSpeedVectorInclGravity(const CUnit* owner, const CGroundMoveType* mt, float deltaSpeed, float gravity)
{
	const float3 n = mt->GetGroundNormal(owner->pos);
	// The cross product with rightdir gives the front direction as it lies on the ground, so that
	// thrust follows the slope.
	const float3 f = n.cross(owner->rightdir);
	const float3 vel = owner->speed;

	const float sigma = (vel.dot(mt->flatFrontDir) > 0.0f) ? 1.0f : -1.0f;
	const float rho = mt->reversing ? -1.0f : 1.0f;
	// Turns the horizontal velocity to the side the unit wants to drive to. Moving backwards while
	// reversing gives -1 * -1 and is kept; moving forwards while reversing gives 1 * -1 and is
	// flipped. The vertical part is left out here because it is added back below together with
	// gravity.
	const float3 u = Flattened(vel * (sigma * rho));
	const bool inAir = (owner->physicalState & CSolidObject::PHYS_IN_AIR) != 0;
	const float m = inAir ? 0.9999f : 0.99f;

	float3 v;
	if (modInfo.allowHoverUnitStrafing && owner->moveDef != nullptr && owner->moveDef->speedModClass == 2) {
		const float s = f.dot(vel);
		const float l = inAir ? 0.9999f : 0.95f;
		const float a = std::max(0.0f, deltaSpeed + s);
		// Keeps the sideways part of the velocity and lets it fade by the factor l, where the
		// other branch loses it by projecting onto flatFrontDir. The forward part is clamped at
		// zero, so braking cannot push it below a standstill.
		v = (u - f * s) * l + f * (a * m) + float3(0.0f, gravity + vel.y, 0.0f);
	} else {
		const float3 w = u + f * deltaSpeed + float3(0.0f, gravity + vel.y, 0.0f);
		const float along = mt->flatFrontDir.dot(w);
		v = mt->flatFrontDir * (along * m) + float3(0.0f, w.y, 0.0f);
	}

	// Keep the step on the ground, never lifting by more than the terrain rises.
	const float h0 = mt->GetGroundHeightUnderOwner();
	const float h1 = mt->GetGroundHeight(owner->pos + v);
	// Example: a unit sunk to 5 on ground of height 10 that steps to ground of height 12 would
	// need a lift of 7, but rises only by 2. On ground falling from 10 to 8, a unit at 10 with a
	// v.y of -3 gets -2 and lands on the surface.
	if (h1 >= owner->pos.y + v.y)
		v.y = std::min(h1 - owner->pos.y, std::fabs(h1 - h0));
	return v;
}

// Indexed by modInfo.allowGroundUnitGravity in UpdateUnitPosition, so the order of the two entries
// matters.
constexpr SpeedVectorFunc SpeedVectorFuncs[2] = {CalcSpeedVectorExclGravity, CalcSpeedVectorInclGravity};
} // namespace

// Builds the state that the probes of one step share. An empty result means that nothing could be
// tested, and the callers treat it as a blocked step.
std::optional<CGroundMoveType::StepQuery> CGroundMoveType::MakeStepQuery(int thread) const
{
	// Another thread's slot would turn the caller's bug into a race on that thread's stamps.
	if (!ThreadPool::CheckThreadSlot(thread))
		return std::nullopt;
	StepQuery sq{MoveTypes::CheckCollisionQuery(owner), {}, 0, thread, false};
	// Taken as every other object query takes its stamp, so that the next blocking query on
	// this thread gets a stamp of its own and does not skip the objects this step marked.
	sq.stamp = gs->NextMtTempNum(sq.thread);
	const MoveDef* md = owner->moveDef;
	// Only these classes have their query brought up to date square by square in IsPosOpen. For
	// the others the height is set to infinity once and stays so for the whole step.
	sq.refresh = md != nullptr && md->isSubmersible && md->overrideUnitWaterline;
	if (!sq.refresh)
		sq.query.pos.y = std::numeric_limits<float>::infinity();
	return sq;
}

// Tests the terrain first and the objects after it. A position off the map is closed, while a unit
// without a moveDef finds any square of the map open. The query may be changed on the way, so one
// StepQuery must not be shared between threads.
bool CGroundMoveType::IsPosOpen(const float3& pos, const float3& moveDir, StepQuery& sq) const
{
	const int2 sqr = SquareOf(pos);
	if (!SquareOnMap(sqr))
		return false;
	const MoveDef* md = owner->moveDef;
	if (md == nullptr)
		return true;
	if (sq.refresh) {
		const MoveTypes::CheckCollisionQuery before = sq.query;
		md->UpdateCheckCollisionQuery(sq.query, sq.track, sqr);
		// A different height or physical state can change the answer for an object already marked
		// under the old stamp, so a new stamp makes the object test look at it again.
		if (sq.query.pos.y != before.pos.y || sq.query.physicalState != before.physicalState)
			sq.stamp = gs->NextMtTempNum(sq.thread);
	}
	if (!pathController.IgnoreTerrain(*md, pos) &&
	    !md->TestMoveSquareRange(sq.query, pos, pos, moveDir, true, false, true, nullptr, nullptr, sq.thread))
		return false;
	return md->TestMovePositionForObjects(&sq.query, pos, sq.stamp, sq.thread);
}

// For a single probe: it takes a stamp of its own and answers closed if the thread slot is
// refused.
bool CGroundMoveType::IsPosOpen(const float3& pos, const float3& moveDir, int thread) const
{
	std::optional<StepQuery> sq = MakeStepQuery(thread);
	return sq.has_value() && IsPosOpen(pos, moveDir, *sq);
}

bool CGroundMoveType::IsStructureSquare(const float3& pos) const
{
	const int2 sqr = SquareOf(pos);
	if (owner->moveDef == nullptr || !SquareOnMap(sqr))
		return false;
	MoveTypes::CheckCollisionQuery query(owner);
	return CMoveMath::SquareHasStructure(sqr.x, sqr.y, &query);
}

// Sets only wantedSpeed and deltaSpeed. The velocity changes later, when UpdateUnitPosition passes
// deltaSpeed to the speed vector function. A wanted speed of zero or NaN leaves the target at 0,
// so a moving unit slows down at the rate the path controller gives.
void CGroundMoveType::ChangeSpeed(float newWantedSpeed, bool wantReverse, bool fpsMode)
{
	wantedSpeed = newWantedSpeed;

	float targetSpeed = 0.0f;
	if (wantedSpeed <= 0.0f && currentSpeed < 0.01f) {
		// Already (almost) at rest: stop in this frame.
		deltaSpeed = -currentSpeed;
		return;
	}
	if (wantedSpeed > 0.0f && !std::isnan(wantedSpeed))
		targetSpeed = SpeedTarget(wantReverse, fpsMode);

	deltaSpeed =
	    pathController.GetDeltaSpeed(pathID, targetSpeed, currentSpeed, accRate, decRate, wantReverse, reversing);
}

// Returns the lowest of the wanted speed, the speed that ground, turning and goal allow, and the
// limit for reaching the waypoint's heading in time. It also rescales wantedSpeed, so it must run
// once for each value ChangeSpeed stores.
float CGroundMoveType::SpeedTarget(bool wantReverse, bool fpsMode)
{
	const MoveDef* md = owner->moveDef;
	float groundMod = 1.0f;
	if (md != nullptr) {
		const int2 sq = SquareOf(owner->pos);
		groundMod = SquareOnMap(sq) ? CMoveMath::GetPosSpeedMod(*md, sq.x, sq.y, flatFrontDir) : 0.0f;
		if (groundMod == 0.0f) {
			// Standing on an impassable square must not lock the unit in place.
			const int2 ahead = SquareOf(owner->pos + flatFrontDir * static_cast<float>(SQUARE_SIZE));
			groundMod = SquareOnMap(ahead) ? CMoveMath::GetPosSpeedMod(*md, ahead.x, ahead.y, flatFrontDir) : 0.0f;
		}
	}

	float target = wantReverse ? maxReverseSpeed : maxSpeed;
	bool brake = false;
	if (!fpsMode) {
		const CCommandAI* cai = owner->commandAI;
		const size_t numCmds = (cai != nullptr) ? cai->commandQue.size() : 0;
		const float brakeDist = BrakingDistance(currentSpeed, decRate);
		// Brakes for the goal only when no further command is queued behind the current one, so
		// that a unit with more orders does not stop in between. Both sides are squared to spare a
		// root.
		brake = numCmds <= 1 && (goalPos - owner->pos).SqLength2D() <= brakeDist * brakeDist;
		target = TurnLimitedSpeed(target);
	}

	float turnLimit = std::numeric_limits<float>::infinity();
	if (limitSpeedForTurning > 0) {
		// The cast to short wraps the difference to the shorter way round.
		const short toTurn = static_cast<short>(GetHeadingFromVector(waypointDir.x, waypointDir.z) - owner->heading);
		const float turnFrames = std::fabs(toTurn / std::max(std::fabs(turnRate), 1e-4f));
		// Example: 8192 heading units to turn at a turnRate of 512 take 16 frames, so with the
		// waypoint 32 away the limit is 0.95 * 32 / 16 = 1.9 per frame. The lower bound of 0.01
		// keeps the unit creeping even when it is on the waypoint.
		turnLimit = std::max(0.01f, 0.95f * currWayPointDist / std::max(1e-4f, turnFrames));
	}

	// Fast ground must raise the wanted speed as well, or it would cap the target: at a groundMod
	// of 1.2 a wanted 2 becomes 2.4. Slow ground lowers only the target, since applying it to both
	// would gain nothing.
	wantedSpeed *= std::max(groundMod, 1.0f);
	target *= groundMod * (brake ? 0.0f : 1.0f);
	// Without a path the unit may drive only under direct control, or in raw movement that has not
	// reached its end.
	if (pathID == 0 && !((useRawMovement && !atEndOfPath) || fpsMode))
		target = 0.0f;
	return std::min({wantedSpeed, target, turnLimit});
}

float CGroundMoveType::TurnLimitedSpeed(float target) const
{
	const float rs = reversing ? -1.0f : 1.0f;
	// When reversing, it is the rear that must point at the waypoint, so the direction is flipped
	// before it is compared with the heading.
	const short wpHeading = GetHeadingFromVector(waypointDir.x * rs, waypointDir.z * rs);
	if (wpHeading == owner->heading)
		return target;

	const float angle = std::abs(static_cast<short>(owner->heading - wantedHeading)) * 180.0f / 32768.0f;
	const float maxSpd = reversing ? maxReverseSpeed : maxSpeed;
	// The share of full speed is one frame's turn divided by the angle still to turn. With a
	// turnRate of 910, about 5 degrees a frame, an angle of 20 gives a quarter of maxSpd; an angle
	// of 90 would give 0.06 and is raised to 0.1.
	const float turnSpeed =
	    (angle == 0.0f) ? maxSpd : maxSpd * std::clamp(turnRate * 360.0f / 65536.0f / angle, 0.1f, 1.0f);

	if (waypointDir.SqLength() > 0.1f) {
		const UnitDef* ud = owner->unitDef;
		// A unit that turns in place keeps its target until the angle passes its limit and then
		// drops to turnSpeed. Another unit never goes below its turnInPlaceSpeedLimit, capped at
		// maxSpd, as it has to roll to turn.
		if (ud->turnInPlace) {
			if (angle > ud->turnInPlaceAngleLimit)
				target = turnSpeed;
		} else {
			target = std::min(maxSpd, std::max(turnSpeed, std::min(maxSpd, ud->turnInPlaceSpeedLimit)));
		}
	}
	// Near the end the unit must not circle its last waypoint. The limit is the speed at which a
	// full turn, 65536 / turnRate frames, describes a circle with the waypoint distance as its
	// diameter: at distance 100 and 100 frames a turn, 3.14 per frame.
	if (atEndOfPath)
		target = std::min(target, currWayPointDist * math::PI * turnRate / 65536.0f);
	return target;
}

// Turns by at most what the path controller allows this frame, so reaching newHeading can take
// many calls. The direction vectors are derived after the heading is set, and flatFrontDir after
// them; in another order the speed code would use last frame's front.
void CGroundMoveType::ChangeHeading(short newHeading)
{
	if ((owner->physicalState & CSolidObject::PHYS_FLYING) != 0 || owner->transporter != nullptr)
		return;

	wantedHeading = newHeading;
	const bool onGround = (owner->physicalState & CSolidObject::PHYS_ON_GROUND) != 0;
	const bool inAir = (owner->physicalState & CSolidObject::PHYS_IN_AIR) != 0;
	const float smoothing = owner->unitDef->upDirSmoothing;
	if (owner->heading == newHeading) {
		// Even without a turn the vectors are refreshed, because the ground under the unit may
		// tilt differently now. SetMainHeading relies on this when it passes the current heading.
		owner->UpdateDirVectors(onGround && !owner->upright, inAir, smoothing, dirVectorsMemo);
		return;
	}

	const short delta = pathController.GetDeltaHeading(pathID, newHeading, owner->heading, turnRate, turnAccel,
	                                                   BrakingDistance(turnSpeed, turnAccel), &turnSpeed);
	if (std::abs(delta) >= minScriptChangeHeading) {
		NoteCallOut();
		owner->script->ChangeHeading(delta);
	}

	// The cast wraps past the half turn: 32000 + 1000 becomes -32536.
	owner->SetHeading(static_cast<short>(owner->heading + delta));
	owner->UpdateDirVectors(onGround && !owner->upright, inAir, smoothing, dirVectorsMemo);
	owner->UpdateMidAndAimPos();
	flatFrontDir = Flattened(owner->frontdir).SafeNormalize();
}

// Tells beforehand whether ChangeHeading would reach the script, without changing the unit. Its
// early returns, arguments and threshold must stay equal to those of ChangeHeading.
bool CGroundMoveType::ChangeHeadingCallsOut(short newHeading) const
{
	// ChangeHeading's way to its script call, on a copy of the turn speed.
	if ((owner->physicalState & CSolidObject::PHYS_FLYING) != 0 || owner->transporter != nullptr ||
	    owner->heading == newHeading)
		return false;
	float speed = turnSpeed;
	const short delta = pathController.GetDeltaHeading(pathID, newHeading, owner->heading, turnRate, turnAccel,
	                                                   BrakingDistance(turnSpeed, turnAccel), &speed);
	return std::abs(delta) >= minScriptChangeHeading;
}

void CGroundMoveType::SetMainHeading()
{
	if (!useMainHeading || owner->weapons.empty()) {
		ChangeHeading(owner->heading);
		return;
	}
	const CWeapon* w = owner->weapons.front();
	const std::optional<short> h = MainHeading(w);
	if (!h)
		return;
	// While Active, the unit turns a little per call and becomes Done once the heading matches.
	// After that it stays put until the heading is off and the weapon cannot reach the position.
	if (progressState == Active) {
		if (*h != owner->heading)
			ChangeHeading(*h);
		else
			progressState = Done;
	} else if (*h != owner->heading && !w->TestRange(mainHeadingPos, SWeaponTarget(mainHeadingPos, true))) {
		// The target moved out of reach: turn towards it again.
		progressState = Active;
	}
}

bool CGroundMoveType::MainHeadingCallsOut() const
{
	// SetMainHeading's way to a turn: a turn onto the heading the unit has calls nothing.
	if (!useMainHeading || owner->weapons.empty() || progressState != Active)
		return false;
	const std::optional<short> h = MainHeading(owner->weapons.front());
	return h && *h != owner->heading && ChangeHeadingCallsOut(*h);
}

// Turns this frame's heading order into a speed change, then into a velocity and an allowed step.
// The step is cleared first, so a skidding or carried unit keeps none from the last frame. The
// order in setHeading is used up, even for a carried unit.
void CGroundMoveType::UpdateUnitPosition()
{
	resultantForces = ZeroVector;
	if ((owner->physicalState & CSolidObject::PHYS_SKIDDING) != 0)
		return;

	switch (setHeading) {
	case HeadingDrive:
		ChangeSpeed(maxWantedSpeed, canReverse && WantReverse(waypointDir, flatFrontDir), false);
		break;
	case HeadingStopNoPath:
	case HeadingStopStunned:
		ChangeSpeed(0.0f, false, false);
		break;
	default:
		break;
	}
	setHeading = HeadingNone;

	if (owner->transporter != nullptr)
		return;
	// Runs after the switch so that the player's input replaces the speed change set there.
	if (owner->fpsControlPlayer != nullptr)
		UpdateDirectControl();

	const float3 v = SpeedVectorFuncs[modInfo.allowGroundUnitGravity ? 1 : 0](owner, this, deltaSpeed, myGravity);
	UpdateOwnerPos(owner->speed, v);
}

// Sets the velocity and stores the permitted step in resultantForces, without moving the unit
// itself. A blocked unit keeps its new velocity although its step is shortened or zero.
void CGroundMoveType::UpdateOwnerPos(const float3& oldSpeedVector, const float3& newSpeedVector)
{
	oldSpeed = flatFrontDir.dot(oldSpeedVector);
	newSpeed = flatFrontDir.dot(newSpeedVector);
	if (owner->beingBuilt)
		return;

	if (!newSpeedVector.binarySame(oldSpeedVector))
		owner->SetVelocityAndSpeed(newSpeedVector);
	if (newSpeedVector.binarySame(ZeroVector))
		return;

	float3 allowed;
	UpdatePos(owner, newSpeedVector, allowed, ThreadPool::GetThreadNum());
	// An earlier request is left alone, so wantRepathFrame keeps the frame of the first blocked
	// step.
	if (!allowed.binarySame(newSpeedVector) && !wantRepath) {
		// A blocked step asks for a new path.
		wantRepath = true;
		wantRepathFrame = gs->frameNum;
		bestLastWaypointDist = std::numeric_limits<float>::infinity();
	}
	if (!allowed.binarySame(ZeroVector)) {
		resultantForces = allowed;
		positionStuck = false;
	} else if (positionStuck && !GroundMoveDepth::Sinks(owner->moveDef, owner->pos, owner->pos + newSpeedVector)) {
		// A stuck unit may cross blocked squares to get free, but not sink deeper into water.
		resultantForces = newSpeedVector;
	}
}

// Writes the permitted part of moveDir to outMoveDir. True means that there is a step to take,
// perhaps a slide that differs from the one asked for; every false comes with a zero step.
bool CGroundMoveType::UpdatePos(const CUnit* unit, const float3& moveDir, float3& outMoveDir, int thread) const
{
	std::optional<StepQuery> step = MakeStepQuery(thread);
	if (!step) {
		outMoveDir = ZeroVector;
		return false;
	}
	StepQuery& sq = *step;
	outMoveDir = moveDir;
	const float3 p = unit->pos;
	const float3 q = p + moveDir;
	const int2 ps = SquareOf(p);
	const int2 qs = SquareOf(q);

	// A step within one square needs no test, except for a stuck unit, whose own square may be the
	// blocked one.
	if (!positionStuck && SameSquare(ps, qs))
		return true;
	// Not even a unit a little above the ground (which the terrain test lets by) steps
	// deeper into water its class may not stand in.
	if (GroundMoveDepth::Sinks(unit->moveDef, p, q)) {
		outMoveDir = ZeroVector;
		return false;
	}

	if (IsPosOpen(q, q - p, sq)) {
		if (ps.x == qs.x || ps.y == qs.y)
			return true;
		// A diagonal step needs one of the two squares beside it open, else it cuts a corner.
		const float3 sideA(ps.x * SQUARE_SIZE + 1.0f, 0.0f, qs.y * SQUARE_SIZE + 1.0f);
		const float3 sideB(qs.x * SQUARE_SIZE + 1.0f, 0.0f, ps.y * SQUARE_SIZE + 1.0f);
		if (IsPosOpen(sideA, sideA - p, sq) || IsPosOpen(sideB, sideB - p, sq))
			return true;
		outMoveDir = ZeroVector;
		return false;
	}

	outMoveDir = SlideStep(p, q, moveDir, sq);
	// SlideStep checks for blocked squares but not for depth, so its result must pass the water
	// test that the straight step passed.
	if (GroundMoveDepth::Sinks(unit->moveDef, p, p + outMoveDir))
		outMoveDir = ZeroVector;
	return !outMoveDir.binarySame(ZeroVector);
}

// Looks for an open place beside the blocked target, from 1 to 8 units out, right before left at
// each distance, so the smallest detour wins. The result is never longer on the ground than the
// step asked for, and zero if nothing fits.
float3 CGroundMoveType::SlideStep(const float3& p, const float3& q, const float3& step, StepQuery& sq) const
{
	const int2 ps = SquareOf(p);
	const int2 qs = SquareOf(q);
	const float3 right = owner->rightdir;

	bool found = false;
	float3 c;
	for (int j = 1; j <= 8 && !found; ++j) {
		for (const float sign : {1.0f, -1.0f}) {
			const float3 cand = q + right * (sign * static_cast<float>(j));
			// A candidate still in the target's square would only repeat the test that has failed.
			if (SameSquare(SquareOf(cand), qs) || !IsPosOpen(cand, cand - p, sq))
				continue;
			c = cand;
			found = true;
			break;
		}
	}
	if (!found)
		return ZeroVector;

	float3 r = c - p;
	const float len = step.Length2D();
	const int2 cs = SquareOf(c);
	if (cs.x == ps.x || cs.y == ps.y) {
		if (r.Length2D() <= len)
			return r;
		// Example: with len 3 an offset of (4, 0, 3) has length 5 and shrinks to (2.4, 0, 1.8).
		// The shorter step can end in a different square from the one tested, even in the blocked
		// one, so it is tested again.
		r = Flattened(r).SafeNormalize() * len;
		const float3 shortened = p + r;
		if (!SameSquare(SquareOf(shortened), qs) && IsPosOpen(shortened, r, sq))
			return r;
		return ZeroVector;
	}

	// Diagonal to the owner's square: move along one axis only, the one across the unit's facing.
	const short h = owner->heading;
	// With 65536 units to a turn, these are the quarters around 16384 and -16384. Example: at
	// heading 16384 with len 2 and r.z of -1.5, the step is -1.5 along z and nothing along x.
	const bool alongZ = (h > 8192 && h < 24576) || (h > -24576 && h < -8192);
	float3 axisStep;
	if (alongZ)
		axisStep.z = std::min(len, std::fabs(r.z)) * ((r.z < 0.0f) ? -1.0f : 1.0f);
	else
		axisStep.x = std::min(len, std::fabs(r.x)) * ((r.x < 0.0f) ? -1.0f : 1.0f);
	return IsPosOpen(p + axisStep, axisStep, sq) ? axisStep : ZeroVector;
}

// Acts on the change between rest and motion, with 0.01 as the border, so the script and the
// blocking map hear of a start or stop once and not every frame. Returns whether the unit moves
// backwards, since currentSpeed keeps only the size.
bool CGroundMoveType::UpdateOwnerSpeed(float oldSpeedAbs, float newSpeedAbs, float newSpeedRaw)
{
	const bool moving = newSpeedAbs > 0.01f;
	const bool wasMoving = oldSpeedAbs > 0.01f;
	if (moving)
		owner->SetPhysicalStateBits(CSolidObject::PHYS_MOVING);
	else
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_MOVING);

	const bool started = moving && !wasMoving;
	const bool stopped = !moving && wasMoving;
	if (started || stopped)
		NoteCallOut();
	if (started)
		owner->script->StartMoving(newSpeedRaw < 0.0f);
	else if (stopped)
		owner->script->StopMoving();

	if (pushResistant && (started || stopped)) {
		// A stopped push-resistant unit is an obstacle the path finder must route around.
		if (started) {
			owner->UnBlock();
			pushResistanceBlockActive = false;
		} else {
			owner->Block();
			pushResistanceBlockActive = true;
			// Units standing where it now blocks learn so in their next collision detection.
			MoveTypes::RegisterUnitForUnitTrapCheck(owner);
		}
		// Both blocking and unblocking change the footprint's squares for the path finder, so each
		// must be reported, after the change is made.
		if (pathManager != nullptr)
			pathManager->TerrainChange(owner->mapPos.x, owner->mapPos.y, owner->mapPos.x + owner->xsize,
			                           owner->mapPos.y + owner->zsize, 3);
	}

	// The change is now part of currentSpeed; left standing, it would be applied again next frame.
	deltaSpeed = 0.0f;
	currentSpeed = newSpeedAbs;
	return newSpeedRaw < 0.0f;
}

void CGroundMoveType::AdjustPosToWaterLine()
{
	const float dy = WaterLineStep();
	if (dy != 0.0f)
		owner->Move(float3(0.0f, dy, 0.0f), true);
}

// Returns the height correction without moving the unit. Units that fly or fall get none, as it
// would pull them to the ground in one step.
float CGroundMoveType::WaterLineStep() const
{
	if ((owner->physicalState & (CSolidObject::PHYS_FLYING | CSolidObject::PHYS_FALLING)) != 0)
		return 0.0f;
	const float3 p = owner->pos;
	float dy = 0.0f;
	if (modInfo.allowGroundUnitGravity) {
		if (owner->FloatOnWater()) {
			const float wl = (owner->moveDef != nullptr) ? owner->moveDef->waterline : 0.0f;
			// Floating units are corrected both ways: with a waterline of 5 over ground at -20, a
			// unit at -3 gets -2.
			dy = std::max(-wl, GetGroundHeightUnderOwner()) - p.y;
		} else {
			// Only lifts a unit out of the ground; going down is left to gravity.
			dy = std::max(0.0f, GetGroundHeightUnderOwner() - p.y);
		}
	} else {
		dy = GetGroundHeightUnderOwner() - p.y;
	}
	return dy;
}

float CGroundMoveType::GetGroundHeight(const float3& p) const
{
	return WaterlineHeight(CGround::GetHeightReal(p.x, p.z));
}

float CGroundMoveType::GetGroundHeightUnderOwner() const
{
	return WaterlineHeight(owner->groundSample.HeightReal(owner->pos.x, owner->pos.z));
}

// Lets a floating unit treat the water as ground: with a waterline of 5, a bottom at -20 counts as
// -5, while one at -2 stays -2 because the unit touches it. Heights above 0 pass unchanged.
float CGroundMoveType::WaterlineHeight(float h) const
{
	if (owner->FloatOnWater() && h <= 0.0f) {
		const MoveDef* md = owner->moveDef;
		const float w = (md != nullptr && md->overrideUnitWaterline) ? md->waterline : owner->unitDef->waterline;
		h = std::max(h, -w);
	}
	return h;
}

float3 CGroundMoveType::GetGroundNormal(const float3& p) const
{
	const uint32_t ps = owner->physicalState;
	// A unit in water that does not touch the bottom must not tilt with the slope below it.
	if ((ps & CSolidObject::PHYS_IN_WATER) != 0 && (ps & CSolidObject::PHYS_ON_GROUND) == 0)
		return UpVector;
	return owner->groundSample.Normal(p.x, p.z);
}

bool CGroundMoveType::OnSlope(float minSlideTolerance) const
{
	return OnSlopeAt(minSlideTolerance, owner->pos);
}

bool CGroundMoveType::OnSlopeAt(float minSlideTolerance, const float3& pos) const
{
	const UnitDef* ud = owner->unitDef;
	const MoveDef* md = owner->moveDef;
	if (md == nullptr || ud->slideTolerance < minSlideTolerance)
		return false;
	if (owner->FloatOnWater() && (owner->physicalState & CSolidObject::PHYS_IN_WATER) != 0)
		return false;
	if (!pos.IsInBounds())
		return false;
	// At a minSlideTolerance of 0 or less the class's own limit counts; otherwise it is scaled.
	// With a maxSlope of 0.4 and a slideTolerance of 1.5, the limits are 0.4 and 0.6.
	const float limit = md->maxSlope * ((minSlideTolerance <= 0.0f) ? 1.0f : ud->slideTolerance);
	return owner->groundSample.Slope(pos.x, pos.z) > limit;
}

bool CGroundMoveType::WantReverse(const float3& wpDir, const float3& ffDir) const
{
	if (!canReverse || maxReverseSpeed <= 0.0f)
		return false;
	if (maxSpeed <= 0.0f)
		return true;
	// The estimates below divide by these rates.
	if (accRate <= 0.0f || decRate <= 0.0f || turnRate <= 0.0f)
		return false;
	if (wpDir.dot(ffDir) >= 0.0f)
		return false;

	// The waypoint lies behind by now, so the angle is between 90 and 180 degrees; the clamp also
	// keeps rounding from leaving the range of acos.
	const float angle = math::acos(std::clamp(wpDir.dot(owner->frontdir), -1.0f, 0.0f)) * (180.0f / math::PI);
	// A unit with both limits set is decided by them alone, without the time estimate.
	if (maxReverseDist > 0.0f && minReverseAngle > 0.0f)
		return currWayPointDist <= maxReverseDist && angle >= minReverseAngle;

	const float goalDist = (goalPos - owner->pos).Length2D();
	const float turnUnits = angle / 360.0f * 65536.0f;
	const float fwdTurnFrames = std::max(0.0f, turnUnits / turnRate - 5.0f);
	const float revTurnFrames = std::max(0.0f, (32768.0f - turnUnits) / turnRate - 5.0f);
	const float fwdLeft = std::max(0.0f, currentSpeed - fwdTurnFrames * decRate * 0.125f);
	const float revLeft = std::max(0.0f, currentSpeed - revTurnFrames * decRate * 0.125f);
	const float rev = reversing ? 1.0f : 0.0f;
	const float fwd = 1.0f - rev;

	// Speed in the right direction saves acceleration, and speed in the wrong one costs braking
	// time; fwd and rev switch these terms. Example: at rest, waypoint straight behind, maxSpeed
	// 3, maxReverseSpeed 1.5, accRate 0.1, turnRate 512. A goal 60 away takes 30 + 20 + 59 = 109
	// frames forwards and 40 + 15 = 55 in reverse, so it reverses. At 600 it is 289 against 415,
	// and it turns round.
	const float fwdTime =
	    (maxSpeed - fwdLeft * fwd) / accRate + goalDist / maxSpeed + fwdTurnFrames + fwdLeft * rev / decRate;
	const float revTime = revLeft * fwd / decRate + goalDist / maxReverseSpeed + revTurnFrames +
	                      (maxReverseSpeed - revLeft * rev) / accRate;
	return fwdTime > revTime;
}

bool CGroundMoveType::IsMovingTowards(const float3& pos, float radius, bool checkProgress) const
{
	const float3 flat = Flattened(pos);
	// The tolerance grows with the coordinate: 0.0001 near the origin, but 0.5 at 5000, where
	// floats are coarser. The radius must match exactly.
	const auto close = [](float a, float b) {
		return std::fabs(a - b) <= 1e-4f * std::max({1.0f, std::fabs(a), std::fabs(b)});
	};
	return close(goalPos.x, flat.x) && close(goalPos.y, flat.y) && close(goalPos.z, flat.z) && radius == goalRadius &&
	       (!checkProgress || progressState == Active);
}
