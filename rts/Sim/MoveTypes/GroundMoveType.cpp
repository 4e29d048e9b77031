/*
 * Drives a ground unit to its goal: it requests paths, follows their waypoints, and decides when
 * the unit has arrived, is stuck or has failed. Planning in UpdateTraversalPlan puts waypoints
 * into the early copies and outcomes into flags such as pathingArrived and pathingFailed.
 * UpdatePreCollisions then moves the unit, makes the early waypoints current and turns the flags
 * into Arrived or Fail. UpdateCollisionDetections gathers this frame's pushes in resultantForces,
 * and Update applies them and judges whether the unit moved or idles. SlowUpdate uses that verdict
 * to search again or give up.
 */
#include "Sim/MoveTypes/GroundMoveType.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Ecs/Registry.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponTarget.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/InstalledHooks.h"
#include "System/Threading/ThreadPool.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

// The path controller is not saved but built again in PostLoad. A new member that carries state
// between frames needs an entry here, or its value is lost on loading.
CR_BIND_DERIVED(CGroundMoveType, AMoveType)
CR_REG_METADATA(CGroundMoveType,
                (CR_IGNORED(pathController), CR_IGNORED(jobId), CR_IGNORED(dirVectorsMemo), CR_MEMBER(currWayPoint), CR_MEMBER(nextWayPoint),
                 CR_MEMBER(earlyCurrWayPoint), CR_MEMBER(earlyNextWayPoint), CR_MEMBER(waypointDir),
                 CR_MEMBER(flatFrontDir), CR_MEMBER(lastAvoidanceDir), CR_MEMBER(mainHeadingPos),
                 CR_MEMBER(skidRotVector), CR_MEMBER(turnRate), CR_MEMBER(turnSpeed), CR_MEMBER(turnAccel),
                 CR_MEMBER(accRate), CR_MEMBER(decRate), CR_MEMBER(myGravity), CR_MEMBER(maxReverseDist),
                 CR_MEMBER(minReverseAngle), CR_MEMBER(maxReverseSpeed), CR_MEMBER(sqSkidSpeedMult),
                 CR_MEMBER(wantedSpeed), CR_MEMBER(currentSpeed), CR_MEMBER(deltaSpeed), CR_MEMBER(currWayPointDist),
                 CR_MEMBER(prevWayPointDist), CR_MEMBER(goalRadius), CR_MEMBER(ownerRadius), CR_MEMBER(extraRadius),
                 CR_MEMBER(skidRotSpeed), CR_MEMBER(skidRotAccel), CR_MEMBER(resultantForces),
                 CR_MEMBER(forceFromMovingCollidees), CR_MEMBER(forceFromStaticCollidees), CR_MEMBER(pathID),
                 CR_MEMBER(nextPathId), CR_MEMBER(deletePathId), CR_MEMBER(numIdlingUpdates),
                 CR_MEMBER(numIdlingSlowUpdates), CR_MEMBER(wantedHeading), CR_MEMBER(minScriptChangeHeading),
                 CR_MEMBER(wantRepathFrame), CR_MEMBER(lastRepathFrame), CR_MEMBER(bestLastWaypointDist),
                 CR_MEMBER(bestReattemptedLastWaypointDist), CR_MEMBER(setHeading), CR_MEMBER(setHeadingDir),
                 CR_MEMBER(limitSpeedForTurning), CR_MEMBER(oldSpeed), CR_MEMBER(newSpeed), CR_MEMBER(atGoal),
                 CR_MEMBER(atEndOfPath), CR_MEMBER(wantRepath), CR_MEMBER(lastWaypoint), CR_MEMBER(reversing),
                 CR_MEMBER(idling), CR_MEMBER(pushResistant), CR_MEMBER(pushResistanceBlockActive),
                 CR_MEMBER(canReverse), CR_MEMBER(useMainHeading), CR_MEMBER(useRawMovement), CR_MEMBER(pathingFailed),
                 CR_MEMBER(pathingArrived), CR_MEMBER(positionStuck), CR_MEMBER(forceStaticObjectCheck),
                 CR_MEMBER(avoidingUnits), CR_IGNORED(directControlKeys), CR_POSTLOAD(PostLoad), CR_CONTAINER(owner)))

namespace {
// Starting value for the best distances, so that the first one measured counts as an improvement.
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr int CmdMove = 10;
constexpr int CmdFight = 16;

float SqDistFlat(const float3& a, const float3& b)
{
	return (a - b).SqLength2D();
}

float3 Flat(const float3& v)
{
	return {v.x, 0.0f, v.z};
}

// Below 1 the tolerance is a fixed 0.0001; above it grows with the larger value, so at a map
// coordinate of 5000 two numbers up to 0.5 apart count as equal.
bool ApproxEqualRel(float a, float b)
{
	const float m = std::max(std::fabs(a), std::fabs(b));
	return std::fabs(a - b) <= ((m < 1.0f) ? 1e-4f : 1e-4f * m);
}

// A height of exactly -1 marks a waypoint as a placeholder. UpdateTraversalPlan stays on the old
// path while the new one yields such a point, and FollowPath writes this height itself when there
// is no path.
bool IsProvisional(const float3& wp)
{
	return wp.y == -1.0f;
}

// Tests x and z and leaves the height out, so a provisional waypoint with a real place is not
// taken for a missing path.
bool IsNoPath(const float3& wp)
{
	return wp.x == -1.0f && wp.z == -1.0f;
}

} // namespace

CGroundMoveType::CGroundMoveType(CUnit* owner) : AMoveType(owner), pathController(owner)
{
	if (owner == nullptr)
		return;

	const UnitDef* ud = owner->unitDef;
	const MoveDef* md = owner->moveDef;
	flatFrontDir = Flat(owner->frontdir).SafeNormalize();
	// A front that points straight up or down has no flat part; the forward vector stands in, so
	// that the later dot products have a direction to work with.
	if (flatFrontDir.SqLength() == 0.0f)
		flatFrontDir = FwdVector;
	if (md != nullptr) {
		owner->SetFootprintSize(md->xsize, md->zsize);
		ownerRadius = md->CalcFootPrintMinExteriorRadius();
	}
	if (ud != nullptr) {
		// The upper limit is the largest short, because the controller narrows the turn rate to
		// one.
		turnRate = std::clamp(ud->turnRate, 1.0f, 32767.0f);
		// With a turnRate of 600 the turn speed grows by about 200 a frame and is full after some
		// three frames; for speedModClass 3 it grows by about 20 and needs some thirty.
		turnAccel = turnRate * ((md != nullptr && md->speedModClass == 3) ? 0.033f : 0.333f);
		accRate = std::max(0.01f, ud->maxAcc);
		decRate = std::max(0.01f, ud->maxDec);
		// Zero in the unit definition means the map's gravity. Another value is made negative
		// whatever its sign: 0.5 and -0.5 both give -0.5.
		myGravity =
		    (ud->myGravity == 0.0f) ? ((mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f) : -std::fabs(ud->myGravity);
		maxReverseSpeed = ud->rSpeed / GAME_SPEED;
		pushResistant = ud->pushResistant;
		canReverse = ud->rSpeed > 0.0f;
	}
	forceStaticObjectCheck = true;
	maxWantedSpeed = maxSpeed;
	Connect();
}

CGroundMoveType::~CGroundMoveType()
{
	if (owner == nullptr)
		return;
	Disconnect();
	if (pathManager == nullptr)
		return;
	// Up to three paths can be held at once: the one followed, its replacement, and one that was
	// replaced but not yet deleted. A zero id means that the slot is empty.
	if (nextPathId != 0)
		pathManager->DeletePath(nextPathId, true);
	if (pathID != 0)
		pathManager->DeletePath(pathID, true);
	if (deletePathId != 0)
		pathManager->DeletePath(deletePathId, false);
}

// Restores what the save leaves out and checks the saved path ids against the path manager. The
// controller is rebuilt before the owner test, so it is bound to the loaded owner in either case.
void CGroundMoveType::PostLoad()
{
	WakeOwner();
	pathController = GMTDefaultPathController(owner);
	if (owner == nullptr)
		return;
	// A move type that is not the owner's current one is not connected and follows nothing, so it
	// just forgets its path id.
	if (owner->moveType != this) {
		pathID = 0;
		return;
	}
	Connect();
	if (pathManager == nullptr)
		return;
	// A finder that saved its paths still holds these ids; one that did not has
	// none of them, and the unit searches its path anew.
	if (nextPathId != 0 && !pathManager->HasPath(nextPathId))
		nextPathId = 0;
	// A replacement or a path due for deletion can simply be forgotten; only the path being
	// followed is worth a new request.
	if (deletePathId != 0 && !pathManager->HasPath(deletePathId))
		deletePathId = 0;
	// If this request gives 0, a unit that is still Active asks again in SlowUpdateRepath.
	if (pathID != 0 && !pathManager->HasPath(pathID))
		pathID =
		    pathManager->RequestPath(owner, owner->moveDef, owner->pos, goalPos, goalRadius + extraRadius, true, false);
}

// Gives null when the entity lacks the component, for instance after Disconnect, which is why
// callers test the result.
template <typename T> T* CGroundMoveType::OwnerComponent() const
{
	return Sim::registry.TryGet<T>(owner->entityReference);
}

// Gives the owner's entity the components through which the move phases pass their events. The
// constructor and PostLoad both call it, and EmplaceOrReplace lets a repeated call overwrite what
// is there.
void CGroundMoveType::Connect()
{
	WakeOwner();
	const ecs::Entity e = owner->entityReference;
	// The events start afresh, and a skip that stood for a listed event with them.
	GroundMoveSystem::DropRest(e);
	if (!Sim::registry.Valid(e))
		return;
	Sim::registry.EmplaceOrReplace<MoveTypes::GroundMoveType>(e, MoveTypes::GroundMoveType{owner->id});
	// Room for four events lets a list take its first few entries without allocating while the
	// unit is being updated.
	Sim::registry.EmplaceOrReplace<MoveTypes::FeatureCollisionEvents>(e).value.reserve(4);
	Sim::registry.EmplaceOrReplace<MoveTypes::UnitCollisionEvents>(e).value.reserve(4);
	Sim::registry.EmplaceOrReplace<MoveTypes::FeatureCrushEvents>(e).value.reserve(4);
	Sim::registry.EmplaceOrReplace<MoveTypes::UnitCrushEvents>(e).value.reserve(4);
	Sim::registry.EmplaceOrReplace<MoveTypes::FeatureMoveEvents>(e).value.reserve(4);
	Sim::registry.EmplaceOrReplace<MoveTypes::UnitMovedEvent>(e);
	Sim::registry.EmplaceOrReplace<MoveTypes::ChangeHeadingEvent>(e,
	                                                              MoveTypes::ChangeHeadingEvent{owner->id, 0, false});
	Sim::registry.EmplaceOrReplace<MoveTypes::ChangeMainHeadingEvent>(
	    e, MoveTypes::ChangeMainHeadingEvent{owner->id, false});
}

// Mirrors Connect: a component added there has to be removed here too, or the entity would still
// be found by it after this move type is gone.
void CGroundMoveType::Disconnect()
{
	WakeOwner();
	const ecs::Entity e = owner->entityReference;
	GroundMoveSystem::DropRest(e);
	if (!Sim::registry.Valid(e))
		return;
	Sim::registry.Remove<MoveTypes::GroundMoveType>(e);
	Sim::registry.Remove<MoveTypes::FeatureCollisionEvents>(e);
	Sim::registry.Remove<MoveTypes::UnitCollisionEvents>(e);
	Sim::registry.Remove<MoveTypes::FeatureCrushEvents>(e);
	Sim::registry.Remove<MoveTypes::UnitCrushEvents>(e);
	Sim::registry.Remove<MoveTypes::FeatureMoveEvents>(e);
	Sim::registry.Remove<MoveTypes::UnitMovedEvent>(e);
	Sim::registry.Remove<MoveTypes::ChangeHeadingEvent>(e);
	Sim::registry.Remove<MoveTypes::ChangeMainHeadingEvent>(e);
}

namespace {
struct BoolMember {
	const char* name;
	bool CGroundMoveType::*member;
};
struct FloatMember {
	const char* name;
	float CGroundMoveType::*member;
};
// GetMemberKind and SetMemberValue both read these two tables, so a name added here is reported
// and settable at once. The members that need a conversion, minScriptChangeHeading and
// maxReverseSpeed, are handled by hand in both methods.
const BoolMember groundBools[] = {
    {"atGoal", &CGroundMoveType::atGoal},
    {"atEndOfPath", &CGroundMoveType::atEndOfPath},
    {"pushResistant", &CGroundMoveType::pushResistant},
};
const FloatMember groundFloats[] = {
    {"turnRate", &CGroundMoveType::turnRate},
    {"turnAccel", &CGroundMoveType::turnAccel},
    {"accRate", &CGroundMoveType::accRate},
    {"decRate", &CGroundMoveType::decRate},
    {"myGravity", &CGroundMoveType::myGravity},
    {"maxReverseDist", &CGroundMoveType::maxReverseDist},
    {"minReverseAngle", &CGroundMoveType::minReverseAngle},
    {"sqSkidSpeedMult", &CGroundMoveType::sqSkidSpeedMult},
};
} // namespace

AMoveType::MemberKind CGroundMoveType::GetMemberKind(uint32_t key) const
{
	// The base class is asked first here and in SetMemberValue, so a name known to both means the
	// base's member.
	if (const MemberKind kind = AMoveType::GetMemberKind(key); kind != MemberKind::None)
		return kind;
	for (const BoolMember& m : groundBools) {
		if (key == MemberKey(m.name))
			return MemberKind::Flag;
	}
	for (const FloatMember& m : groundFloats) {
		if (key == MemberKey(m.name))
			return MemberKind::Number;
	}
	if (key == MemberKey("minScriptChangeHeading") || key == MemberKey("maxReverseSpeed"))
		return MemberKind::Number;
	return MemberKind::None;
}

// The pointer is read as a bool or a float depending on the key, so callers must pass the type
// that GetMemberKind reports. The range test is written as a negated <= because comparisons with
// NaN are false, which makes NaN fail it. False means an unknown key or a refused value.
bool CGroundMoveType::SetMemberValue(unsigned int memberHash, void* memberValue)
{
	WakeOwner();
	// A number that is none, or beyond any speed, rate or distance a unit may have, would
	// spread to the speeds, headings and positions: refused.
	if (GetMemberKind(memberHash) == MemberKind::Number &&
	    !(std::fabs(*static_cast<const float*>(memberValue)) <= MaxMemberMagnitude))
		return false;
	if (AMoveType::SetMemberValue(memberHash, memberValue))
		return true;

	for (const BoolMember& m : groundBools) {
		if (memberHash == MemberKey(m.name)) {
			this->*m.member = *static_cast<const bool*>(memberValue);
			return true;
		}
	}
	for (const FloatMember& m : groundFloats) {
		if (memberHash == MemberKey(m.name)) {
			this->*m.member = *static_cast<const float*>(memberValue);
			// Turns are taken in whole heading units per frame.
			turnRate = std::clamp(turnRate, 0.0f, 32767.0f);
			// Both clamps run after whichever float was set, and leave a rate that is already in
			// range as it is.
			turnAccel = std::clamp(turnAccel, 0.0f, 32767.0f);
			return true;
		}
	}
	if (memberHash == MemberKey("minScriptChangeHeading")) {
		// Truncated to an int, then wrapped into a heading; out-of-range floats saturate first.
		const float value = std::clamp(*static_cast<const float*>(memberValue), -2147483648.0f, 2147483520.0f);
		// The second cast wraps: 40000 becomes -25536.
		minScriptChangeHeading = static_cast<short>(static_cast<int>(value));
		return true;
	}
	if (memberHash == MemberKey("maxReverseSpeed")) {
		// Given per second, kept per frame.
		maxReverseSpeed = *static_cast<const float*>(memberValue) / GAME_SPEED;
		return true;
	}
	return false;
}

// Radius of the circle around the goal that counts as arrival. It grows while a unit is held up:
// with a radius of 8 and numIdlingSlowUpdates at 3 it is 32. When the front command is neither a
// move nor a fight order, the plain radius is kept.
float CGroundMoveType::ArrivalRadius() const
{
	float r = goalRadius + extraRadius;
	const CCommandAI* cai = owner->commandAI;
	const bool noFurtherOrders = cai == nullptr || cai->commandQue.empty() ||
	                             cai->commandQue.front().GetID() == CmdMove ||
	                             cai->commandQue.front().GetID() == CmdFight;
	if (noFurtherOrders)
		r *= static_cast<float>(numIdlingSlowUpdates + 1);
	return r;
}

bool CGroundMoveType::IsGoalSquareOpen() const
{
	const MoveDef* md = owner->moveDef;
	// Without a move class there is no footprint to test, so the goal counts as open.
	if (md == nullptr)
		return true;
	MoveTypes::CheckCollisionQuery query(md, goalPos);
	return md->TestMoveSquareRange(query, goalPos, goalPos, ZeroVector, true, true);
}

// Clears what the previous order left behind, so the idle counters and end flags of an old goal
// cannot end the new one.
void CGroundMoveType::BeginGoal(const float3& goal, float radius, bool raw)
{
	goalRadius = radius;
	// Must be set before IsGoalSquareOpen is called below, which tests this member.
	goalPos = goal;

	// A goal no footprint can stand on widens the arrival circle to the unit's own size.
	extraRadius = IsGoalSquareOpen() ? 0.0f : std::max(0.0f, ownerRadius - goalRadius);

	numIdlingUpdates = 0;
	numIdlingSlowUpdates = 0;
	atEndOfPath = false;
	lastWaypoint = false;
	currWayPointDist = 0.0f;
	prevWayPointDist = 0.0f;
	useMainHeading = false;
	useRawMovement = raw;
	pathingFailed = false;
	pathingArrived = false;
	progressState = Active;

	// With goalRadius 8 and ownerRadius 20 a blocked goal adds 12, so r is 20; an open goal leaves
	// it at 8.
	const float r = goalRadius + extraRadius;
	// The comparison is strict, so with a radius of zero even a unit standing exactly on the goal
	// is not at it yet.
	atGoal = r * r > SqDistFlat(owner->pos, goalPos);
}

void CGroundMoveType::StartMoving(float3 pos, float radius)
{
	WakeOwner();
	// A goal that is no number, or far beyond any map, is no place to go to: ignored.
	if (!IsSaneVec(pos) || !(std::fabs(radius) <= MaxMemberMagnitude))
		return;
	// The goal is pulled inside the map and its height dropped, since the distances to it are
	// measured flat.
	BeginGoal(float3(std::clamp(pos.x, 0.0f, static_cast<float>(mapDims.mapxm1 * SQUARE_SIZE)), 0.0f,
	                 std::clamp(pos.z, 0.0f, static_cast<float>(mapDims.mapym1 * SQUARE_SIZE))),
	          radius, false);
	if (atGoal)
		return;

	StartEngine(false);
	wantRepath = false;
	// Starts the rate limit of SlowUpdateRepath from this search, while the infinite best distance
	// below gives the new goal a fresh set of retries.
	lastRepathFrame = gs->frameNum;
	bestReattemptedLastWaypointDist = Inf;
	UnitSounds::Raise(EUnitSound::StartMoving, owner, owner->pos, ZeroVector);
}

// Heads straight for the point without a path. Unlike StartMoving it neither clamps the goal to
// the map nor starts the engine: FollowPath accepts a zero pathID as long as useRawMovement is set
// and atEndOfPath is not.
void CGroundMoveType::StartMovingRaw(float3 pos, float radius)
{
	WakeOwner();
	if (!IsSaneVec(pos) || !(std::fabs(radius) <= MaxMemberMagnitude))
		return;
	BeginGoal(Flat(pos), radius, true);
	currWayPoint = goalPos;
	nextWayPoint = goalPos;
	earlyCurrWayPoint = goalPos;
	earlyNextWayPoint = goalPos;
}

void CGroundMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRaw)
{
	WakeOwner();
	if (!atGoal) {
		// Later requests for the old goal must aim where the unit stops instead.
		const float3 here = Here();
		currWayPoint = here;
		goalPos = here;
		earlyCurrWayPoint = here;
	}
	StopEngine(callScript, hardStop);

	atGoal = true;
	// Has to come before useRawMovement is cleared below. It marks a raw move as ended, so that
	// FollowPath takes its branch for units without a path.
	atEndOfPath = atEndOfPath || useRawMovement;
	progressState = Done;
	useMainHeading = false;
	useRawMovement = useRawMovement && !cancelRaw;
}

// The flat point where the unit would come to rest if it braked now: with a braking distance of 12
// it lies 12 ahead of the unit, or 12 behind when reversing.
float3 CGroundMoveType::Here() const
{
	const float d = BrakingDistance(currentSpeed, decRate);
	return Flat(owner->pos) + flatFrontDir * (reversing ? -d : d);
}

// With no path yet, the new one is followed at once. Otherwise the old path stays in use and the
// new one waits in nextPathId until UpdateTraversalPlan finds its first waypoint ready, so the
// unit keeps moving during the search.
void CGroundMoveType::StartEngine(bool callScript)
{
	WakeOwner();
	if (pathID == 0) {
		pathID = GetNewPath();
		if (pathID == 0 || !callScript)
			return;
	} else {
		// An earlier replacement that was not taken up yet would be lost when its id is
		// overwritten, so it is released first.
		if (nextPathId != 0 && pathManager != nullptr)
			pathManager->DeletePath(nextPathId, false);
		// A failed search ends the old path as well, because GetNewPath calls Fail, which runs
		// StopEngine and clears both ids.
		nextPathId = GetNewPath();
		// If the same id came back, the hand-over would put the path in use up for deletion.
		if (nextPathId == pathID)
			nextPathId = 0;
		if (!callScript)
			return;
	}
	NoteCallOut();
	owner->script->StartMoving(reversing);
}

// Releases the path in use and its replacement. A path parked in deletePathId is left for
// UpdatePreCollisions to delete.
void CGroundMoveType::StopEngine(bool callScript, bool hardStop)
{
	WakeOwner();
	// Noted before the ids are cleared, because the script hears of a stop only if there was a
	// path to stop on.
	const bool hadPath = pathID != 0 || nextPathId != 0;
	if (pathManager != nullptr) {
		if (pathID != 0)
			pathManager->DeletePath(pathID, false);
		if (nextPathId != 0)
			pathManager->DeletePath(nextPathId, false);
	}
	pathID = 0;
	nextPathId = 0;
	if (callScript && hadPath) {
		NoteCallOut();
		owner->script->StopMoving();
	}

	// A soft stop keeps the present velocity and just sets the wanted speed to zero; a hard stop
	// removes the motion at once.
	owner->SetVelocityAndSpeed(float3(owner->speed) * (hardStop ? 0.0f : 1.0f));
	wantedSpeed = 0.0f;
	bestReattemptedLastWaypointDist = Inf;
	limitSpeedForTurning = 0;
	if (hardStop)
		currentSpeed = 0.0f;
}

// Returns 0 for a raw move, for a unit already within the goal circle, and when no path can be
// had. The last case also calls Fail, so a caller must expect the progress state and path ids to
// have changed.
unsigned int CGroundMoveType::GetNewPath()
{
	if (useRawMovement)
		return 0;
	const float r = goalRadius + extraRadius;
	if (r * r >= SqDistFlat(owner->pos, goalPos))
		return 0;
	if (pathManager == nullptr) {
		Fail(false);
		return 0;
	}

	const unsigned int id = pathManager->RequestPath(owner, owner->moveDef, owner->pos, goalPos, r, true, false);
	if (id == 0) {
		Fail(false);
		return 0;
	}
	atGoal = false;
	atEndOfPath = false;
	lastWaypoint = false;
	const float wpRadius = WaypointRadius();
	// The first waypoint is asked for from the unit's place and the second from the first, so the
	// two follow each other along the path.
	earlyCurrWayPoint = pathManager->NextWayPoint(owner, id, 0, owner->pos, wpRadius, true);
	currWayPoint = earlyCurrWayPoint;
	earlyNextWayPoint = pathManager->NextWayPoint(owner, id, 0, earlyCurrWayPoint, wpRadius, true);
	nextWayPoint = earlyNextWayPoint;
	pathController.SetRealGoalPosition(id, goalPos);
	pathController.SetTempGoalPosition(id, earlyCurrWayPoint);
	return id;
}

// A forced request searches at once. Otherwise the wish is just noted, and SlowUpdateRepath acts
// on it after the configured delay.
void CGroundMoveType::ReRequestPath(bool forceRequest)
{
	WakeOwner();
	if (forceRequest) {
		StartEngine(false);
		wantRepath = false;
		lastRepathFrame = gs->frameNum;
		return;
	}
	// A wish already pending keeps its frame; setting it again on repeated calls would push the
	// search back without end.
	if (wantRepath)
		return;
	wantRepath = true;
	wantRepathFrame = gs->frameNum;
	bestLastWaypointDist = Inf;
}

void CGroundMoveType::UpdateTraversalPlan()
{
	// Planning starts from the waypoints in force and changes the early copies; SyncWaypoints
	// makes them current later.
	earlyCurrWayPoint = currWayPoint;
	earlyNextWayPoint = nextWayPoint;

	if (nextPathId != 0 && pathManager != nullptr) {
		const float wpRadius = WaypointRadius();
		const float3 wp = pathManager->NextWayPoint(owner, nextPathId, 0, owner->pos, wpRadius, true);
		// While the new path has no real waypoint yet, the unit stays on the old one and this is
		// tried again at the next plan.
		if (!IsProvisional(wp)) {
			if (!useRawMovement) {
				earlyCurrWayPoint = wp;
				earlyNextWayPoint = pathManager->NextWayPoint(owner, nextPathId, 0, wp, wpRadius, true);
				atEndOfPath = false;
				wantRepath = false;
				lastWaypoint = false;
			}
			// The old path is parked here and not deleted on the spot; UpdatePreCollisions deletes
			// it. A raw move also swaps the ids but keeps its own waypoints.
			deletePathId = pathID;
			pathID = nextPathId;
			nextPathId = 0;
		}
	}

	constexpr uint32_t busyBits = CSolidObject::PHYS_FALLING | CSolidObject::PHYS_SKIDDING;
	// Tested after the hand-over, so a carried, falling or skidding unit still takes up its new
	// path but plans no steering.
	if (owner->transporter != nullptr || (owner->physicalState & busyBits) != 0)
		return;

	UpdateObstacleAvoidance();
	UpdateOwnerAccelAndHeading();
}

void CGroundMoveType::UpdateOwnerAccelAndHeading()
{
	if (owner->stunned || owner->beingBuilt) {
		setHeading = HeadingStopStunned;
		return;
	}
	if (owner->fpsControlPlayer != nullptr) {
		// The player steers: only the keys are read here, their turn and speed follow.
		PlanDirectControl();
		return;
	}
	FollowPath(ThreadPool::GetThreadNum());
}

// Plans one frame along the path: measures the distance to the waypoint, decides on arrival,
// advances the waypoints if not arrived, and leaves the wanted heading in the unit's event. The
// result tells whether the unit should drive backwards.
bool CGroundMoveType::FollowPath(int thread)
{
	if (pathID == 0 && !(useRawMovement && !atEndOfPath)) {
		setHeading = HeadingStopNoPath;
		// Makes both waypoints provisional, so they are not taken for real places.
		earlyCurrWayPoint.y = -1.0f;
		earlyNextWayPoint.y = -1.0f;
		if (auto* ev = OwnerComponent<MoveTypes::ChangeMainHeadingEvent>())
			ev->pending = true;
		return false;
	}

	prevWayPointDist = currWayPointDist;
	currWayPointDist = (earlyCurrWayPoint - owner->pos).Length2D();

	const float arrival = ArrivalRadius();
	const float goalSqDist = SqDistFlat(owner->pos, goalPos);
	// Once set, the flag stays, so a unit pushed out of the circle again still counts as having
	// been there.
	atGoal = atGoal || goalSqDist <= arrival * arrival;

	bool arrived = false;
	// The frame's travel with a margin of five percent, squared to be compared with goalSqDist.
	const float stepSq = (currentSpeed * 1.05f) * (currentSpeed * 1.05f);
	if (goalSqDist <= stepSq) {
		// The goal lies within this frame's step: passing it counts as arriving.
		const float3 p = owner->pos;
		const float3 v = owner->speed;
		const float3 f = flatFrontDir;
		// Signed distances to the goal along the unit's front, now and after this frame's move.
		// With the goal 3 ahead and a velocity of 4 they are 3 and -1, so the goal is passed and
		// the unit arrives; with a velocity of 2 they are 3 and 1, and it arrives only if atGoal
		// is already set.
		const float before = Flat(goalPos - p).dot(f);
		const float after = Flat(goalPos - (p + v)).dot(f);
		if (reversing) {
			arrived = before < 0.0f && after >= 0.0f;
		} else if (before > 0.0f) {
			arrived = !(after > 0.0f && !atGoal);
		}
		if (arrived) {
			atGoal = true;
			atEndOfPath = true;
			pathingArrived = true;
		}
	} else {
		atEndOfPath = atEndOfPath || atGoal;
		if (atGoal) {
			pathingArrived = true;
			arrived = true;
		}
	}

	if (!arrived) {
		// Counts up while the unit idles and down while it gets on, between 0 and 32768, so a
		// short halt is forgotten again. SlowUpdateRepath reads the count.
		if (!idling && numIdlingUpdates > 0)
			--numIdlingUpdates;
		else if (idling && numIdlingUpdates < 32768)
			++numIdlingUpdates;

		if (atEndOfPath) {
			const bool updated = pathManager != nullptr && pathID != 0 && pathManager->PathUpdated(pathID);
			// A path that changed since its end was reached may lead further, so following
			// resumes.
			atEndOfPath = !updated;
			if (updated && !useRawMovement)
				SetNextWayPoint(thread);
			else if (atGoal)
				pathingArrived = true;
		} else if (!useRawMovement) {
			SetNextWayPoint(thread);
		} else if (atGoal) {
			pathingArrived = true;
		}
	}

	SetWaypointDir(earlyCurrWayPoint, owner->pos);
	const bool wantReverse = canReverse && WantReverse(waypointDir, flatFrontDir);
	setHeading = HeadingDrive;
	if (auto* ev = OwnerComponent<MoveTypes::ChangeHeadingEvent>()) {
		// The heading comes from lastAvoidanceDir, while waypointDir above serves the choice
		// between driving forwards and backwards.
		ev->heading = GetHeadingFromVector(lastAvoidanceDir.x, lastAvoidanceDir.z);
		ev->pending = true;
	}
	return wantReverse;
}

void CGroundMoveType::SetWaypointDir(const float3& cwp, const float3& opos)
{
	// On top of the waypoint the difference gives no usable direction, so the last one is kept.
	if (ApproxEqualRel(cwp.x, opos.x) && ApproxEqualRel(cwp.z, opos.z))
		return;
	waypointDir = Flat(cwp - opos).SafeNormalize();
}

// Decides whether the current waypoint is done with. On the way it can refresh both waypoints from
// a changed path, snap them to the goal, or set pathingFailed, so it is more than a query.
bool CGroundMoveType::CanSetNextWayPoint(int thread)
{
	if (pathID == 0 || atEndOfPath || pathManager == nullptr)
		return false;

	const float wpRadius = WaypointRadius();
	if (pathManager->PathUpdated(pathID)) {
		// The path changed under the unit, so both waypoints are drawn afresh from its present
		// place, and the distance and direction that depend on them are renewed before the tests
		// below.
		earlyCurrWayPoint = pathManager->NextWayPoint(owner, pathID, 0, owner->pos, wpRadius, true);
		earlyNextWayPoint = pathManager->NextWayPoint(owner, pathID, 0, earlyCurrWayPoint, wpRadius, true);
		currWayPointDist = (earlyCurrWayPoint - owner->pos).Length2D();
		SetWaypointDir(earlyCurrWayPoint, owner->pos);
		wantRepath = false;
		pathManager->ClearPathUpdated(pathID);
	}
	// Placeholders are given up at once, so that SetNextWayPoint asks for real points.
	if (IsProvisional(earlyCurrWayPoint) || IsProvisional(earlyNextWayPoint))
		return true;

	if (GroundMoveDebug::PathDrawingVisible(owner)) {
		const float3 from = owner->pos + UpVector * 20.0f;
		const float3 raise = UpVector * (owner->pos.y + 20.0f);
		GroundMoveDebug::AddLine(owner, from, earlyCurrWayPoint + raise, 8.0f, true);
		GroundMoveDebug::AddLine(owner, from, earlyNextWayPoint + raise, 8.0f, true);
	}

	// Closer than 7 units the waypoint counts as reached, without a look at turning or obstacles.
	// A height of -2 on either waypoint skips just the turning tests below.
	if (SqDistFlat(owner->pos, earlyCurrWayPoint) >= 49.0f) {
		if (earlyCurrWayPoint.y != -2.0f && earlyNextWayPoint.y != -2.0f) {
			// Radius of the circle driven at full turn: with a turnRate of 512 it takes 128
			// frames, which at speed 2 is a length of 256 and a radius of about 41. A waypoint
			// more than about 81 away is then kept.
			const float turnRadius = (65536.0f / turnRate) * currentSpeed / (2.0f * math::PI);
			const float step = currentSpeed * 1.05f;
			if (currWayPointDist > 2.0f * std::max(turnRadius, step))
				return false;
			const float3 front = flatFrontDir * (reversing ? -1.0f : 1.0f);
			// A cosine of 0.995 is a little under 6 degrees: a unit already pointed at a waypoint
			// it has yet to reach drives on to it.
			if (currWayPointDist > std::max(step, 8.0f) && std::clamp(front.dot(waypointDir), -1.0f, 1.0f) >= 0.995f)
				return false;
		}
		// Only skip a waypoint whose successor is reachable in a straight line.
		const MoveDef* md = owner->moveDef;
		if (md != nullptr && !md->DoRawSearch(owner, md, owner->pos, earlyNextWayPoint, 0.0f, true, true, false,
		                                      nullptr, nullptr, nullptr, thread))
			return false;
	}

	const float arrival = ArrivalRadius();
	// A waypoint inside the goal's arrival circle ends the path, and the unit then aims at the
	// goal itself.
	atEndOfPath = atEndOfPath || SqDistFlat(earlyCurrWayPoint, goalPos) <= arrival * arrival;
	if (atEndOfPath) {
		earlyCurrWayPoint = goalPos;
		earlyNextWayPoint = goalPos;
		return false;
	}
	// The path offers no point beyond this one, the point cannot be reached, and the unit is
	// already about as near as arrival asks. This is reported as a failure, and
	// UpdatePreCollisions calls Fail.
	if (earlyCurrWayPoint == earlyNextWayPoint && pathManager->CurrentWaypointIsUnreachable(pathID) &&
	    SqDistFlat(owner->pos, earlyCurrWayPoint) <= arrival * arrival)
		lastWaypoint = true;
	if (lastWaypoint) {
		pathingFailed = true;
		return false;
	}
	return true;
}

void CGroundMoveType::SetNextWayPoint(int thread)
{
	if (CanSetNextWayPoint(thread)) {
		pathController.SetTempGoalPosition(pathID, earlyNextWayPoint);
		const float wpRadius = WaypointRadius();
		// Moves on by one waypoint, or by two at most, so a path that keeps returning placeholders
		// cannot hold the loop.
		for (int n = 0; n < 2; ++n) {
			earlyCurrWayPoint = earlyNextWayPoint;
			earlyNextWayPoint = pathManager->NextWayPoint(owner, pathID, 0, earlyCurrWayPoint, wpRadius, true);
			// Pull once more when only the current waypoint is still provisional.
			if (!(IsProvisional(earlyCurrWayPoint) && !IsProvisional(earlyNextWayPoint)))
				break;
		}
		if (limitSpeedForTurning > 0)
			--limitSpeedForTurning;
		wantRepath = false;
	}
	if (IsNoPath(earlyNextWayPoint)) {
		pathingFailed = true;
		return;
	}
	// A structure now stands on the way: ask for a new path once the wait runs out.
	if (IsStructureSquare(earlyCurrWayPoint) || IsStructureSquare(earlyNextWayPoint))
		ReRequestPath(false);
}

void CGroundMoveType::SlowUpdate()
{
	// A resting unit (no path to follow, not carried, inside the map) is left as it was, so
	// it stays asleep: each branch that writes wakes it, as UpdateGroundBlockMap does.
	if (owner->transporter != nullptr) {
		// A carried unit cannot follow its path, so the path is released; progressState stays
		// Active, and SlowUpdateRepath searches again once the unit is set down.
		if (progressState == Active)
			StopEngine(false, false);
	} else if (progressState == Active) {
		WakeOwner();
		SlowUpdateRepath();
	}

	if ((owner->physicalState & CSolidObject::PHYS_FLYING) == 0 && !owner->pos.IsInBounds()) {
		WakeOwner();
		float3 p = owner->pos;
		p.ClampInBounds();
		// The old position moves along, so that Update does not take this correction for movement
		// of the unit's own.
		oldPos = p;
		owner->Move(p, false);
	}
	AMoveType::SlowUpdate();
}

void CGroundMoveType::SlowUpdateRepath()
{
	if (pathID != 0) {
		// Kept between 0 and 16. The count is unsigned, so the test for zero prevents it from
		// wrapping round on the way down.
		numIdlingSlowUpdates = idling ? std::min(16u, numIdlingSlowUpdates + 1)
		                              : ((numIdlingSlowUpdates > 0) ? numIdlingSlowUpdates - 1 : 0);
		// The limit is the number of frames half a turn takes, so a unit turning on the spot is
		// not taken for stuck at once: with a turnRate of 512 it is 64.
		if (static_cast<float>(numIdlingUpdates) > 32768.0f / turnRate) {
			if (numIdlingSlowUpdates > 15) {
				Fail(false);
				return;
			}
			if (idling) {
				forceStaticObjectCheck = true;
				ReRequestPath(true);
			}
		}
	} else {
		// The unit is still under way but holds no path, for instance because it was carried, so
		// one is requested at once.
		ReRequestPath(true);
	}
	if (!wantRepath)
		return;

	const MoveDef* md = owner->moveDef;
	if (md != nullptr && md->IsInExitOnly(currWayPoint) && !md->IsInExitOnly(owner->pos)) {
		// A waypoint inside an exit-only yard cannot be reached from outside it.
		lastWaypoint = false;
		ReRequestPath(true);
		return;
	}
	// Rounded down to tenths, so that tiny gains are no progress: 12.39 and 12.31 both count as
	// 12.3.
	const float d = std::floor((float3(currWayPoint) - owner->pos).Length2D() * 10.0f) / 10.0f;
	if (d < bestLastWaypointDist) {
		bestLastWaypointDist = d;
		// Coming closer to the waypoint restarts the wait, so a new path is sought only after the
		// unit has stopped gaining for the whole delay.
		wantRepathFrame = gs->frameNum;
	}
	if (gs->frameNum < wantRepathFrame + modInfo.pfRepathDelayInFrames)
		return;
	if (gs->frameNum >= lastRepathFrame + modInfo.pfRepathMaxRateInFrames && !lastWaypoint) {
		ReRequestPath(true);
	} else if (lastWaypoint) {
		// Each attempt keeps an eighth of the best distance; no improvement gives up.
		bestLastWaypointDist *= 0.125f;
		// A best distance of 80 is kept as 10 and earns a retry. The next round has to come nearer
		// than 80, say 72 for a 9, or the unit fails.
		if (bestLastWaypointDist < bestReattemptedLastWaypointDist) {
			bestReattemptedLastWaypointDist = bestLastWaypointDist;
			lastWaypoint = false;
			ReRequestPath(true);
		} else {
			bestReattemptedLastWaypointDist = Inf;
			Fail(false);
		}
	}
}

void CGroundMoveType::Arrived(bool callScript)
{
	WakeOwner();
	// Lets an order end once: a unit that has stopped, failed or arrived already raises no second
	// event.
	if (progressState != Active)
		return;
	NoteCallOut();
	eventHandler.UnitArrivedAtGoal(owner);
	StopEngine(callScript, false);
	UnitSounds::Raise(EUnitSound::Arrived, owner, owner->pos, ZeroVector);
	// Set before the command AI runs, so that it sees the move as finished and a new move it
	// starts is not overwritten.
	progressState = Done;
	if (owner->commandAI != nullptr)
		owner->commandAI->SlowUpdate();
}

void CGroundMoveType::Fail(bool callScript)
{
	WakeOwner();
	NoteCallOut();
	StopEngine(callScript, false);
	// Set before the events go out, so that a handler that orders a new move does not have its
	// Active state replaced by this failure.
	progressState = Failed;
	eventHandler.UnitMoveFailed(owner);
	eventHandler.SkirmishAIUnitMoveFailed(owner);
}

void CGroundMoveType::KeepPointingTo(float3 pos, float distance, bool aggressive)
{
	WakeOwner();
	(void)distance;
	// A point that is no number, or far beyond any map, gives no heading to turn to.
	if (!IsSaneVec(pos))
		return;
	mainHeadingPos = pos;
	useMainHeading = aggressive;
	if (!aggressive || owner->weapons.empty())
		return;

	// Only the first weapon decides how the unit turns.
	const CWeapon* w = owner->weapons.front();
	if (!w->weaponDef->waterweapon)
		mainHeadingPos.y = std::max(mainHeadingPos.y, 0.0f);
	// A weapon that points straight up turns with no heading of the unit.
	if (w->mainDir.equals(UpVector, float3(1e-4f, 1e-4f, 1e-4f)))
		return;
	// The unit is set in motion only if its heading differs from the wanted one and the weapon
	// fails its range test on the point as it stands.
	const std::optional<short> heading = MainHeading(w);
	if (heading && *heading != owner->heading && !w->TestRange(mainHeadingPos, SWeaponTarget(mainHeadingPos, true)))
		progressState = Active;
}

// Gives no heading for a target straight above or below the unit. The weapon's direction must have
// a flat part, which KeepPointingTo checks beforehand for the upward case.
std::optional<short> CGroundMoveType::MainHeading(const CWeapon* w) const
{
	const float3 d1 = Flat(w->mainDir).SafeNormalize();
	const float3 d2 = Flat(mainHeadingPos - owner->pos).SafeNormalize();
	if (d2.equals(ZeroVector, float3(1e-4f, 1e-4f, 1e-4f)))
		return std::nullopt;
	// The unit turns so that the weapon's own direction, not its front, faces the target.
	return static_cast<short>(GetHeadingFromVector(d2.x, d2.z) - GetHeadingFromVector(d1.x, d1.z));
}

// Makes the planned waypoints the current ones. They are stored only when their bits differ, the
// same test by which UpdateFeedsNothing foretells a write.
void CGroundMoveType::SyncWaypoints()
{
	WakeOwner();
	if (!float3(currWayPoint).binarySame(earlyCurrWayPoint))
		currWayPoint = earlyCurrWayPoint;
	if (!float3(nextWayPoint).binarySame(earlyNextWayPoint))
		nextWayPoint = earlyNextWayPoint;
}

// Foretells, without changing anything, whether UpdatePreCollisions would touch just this unit. It
// has to be kept in step with that method: a new effect there on paths, events or scripts needs a
// test here.
bool CGroundMoveType::PreCollisionsStayLocal(float maxOutOfMapSpeed) const
{
	// UpdatePreCollisions' ways out of the move code, in its order, from the place its move leaves.
	if (deletePathId != 0 || pathingArrived || pathingFailed)
		return false;
	// The pushes are added to a copy, since the slope and map tests must see the place the unit
	// will have after its move.
	float3 p = owner->pos;
	if (resultantForces.SqLength() != 0.0f)
		p += resultantForces;
	if (!p.IsInBounds() && owner->speed.w > maxOutOfMapSpeed)
		return false;
	if (owner->transporter != nullptr)
		return true;
	if ((owner->physicalState & (CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_FALLING)) != 0 || OnSlopeAt(1.0f, p))
		return false;
	// Crossing a speed of 0.01 in either direction is a start or a stop, and such a frame is not
	// local.
	const bool moving = std::fabs(newSpeed) > 0.01f;
	const bool wasMoving = std::fabs(oldSpeed) > 0.01f;
	return moving == wasMoving;
}

void CGroundMoveType::TellPathManager() const
{
	if (pathManager != nullptr)
		pathManager->UpdatePath(owner, pathID);
}

void CGroundMoveType::UpdatePreCollisions(bool tellPath)
{
	if (resultantForces.SqLength() != 0.0f)
		owner->Move(resultantForces, true);
	SyncWaypoints();

	if (deletePathId != 0 && pathManager != nullptr)
		pathManager->DeletePath(deletePathId, false);
	// Cleared even without a path manager, so that PreCollisionsStayLocal does not go on seeing a
	// path to delete.
	deletePathId = 0;

	if (pathingArrived) {
		Arrived(false);
		pathingArrived = false;
	}
	if (pathingFailed) {
		Fail(false);
		pathingFailed = false;
	}
	if (tellPath)
		TellPathManager();

	if (owner->transporter != nullptr)
		return;
	// The bit is part of its own test, so a skid under way goes on here; OnSlope only starts new
	// ones.
	const bool skidding = (owner->physicalState & CSolidObject::PHYS_SKIDDING) != 0 || OnSlope(1.0f);
	if (skidding)
		owner->SetPhysicalStateBits(CSolidObject::PHYS_SKIDDING);
	else
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_SKIDDING);

	if (skidding) {
		UpdateSkid();
	} else if ((owner->physicalState & CSolidObject::PHYS_FALLING) != 0) {
		UpdateControlledDrop();
	} else {
		reversing = UpdateOwnerSpeed(std::fabs(oldSpeed), std::fabs(newSpeed), newSpeed);
		// The planned speeds are used up here, so a frame that plans none does not repeat the last
		// ones.
		oldSpeed = 0.0f;
		newSpeed = 0.0f;
	}
}

void CGroundMoveType::UpdateCollisionDetections()
{
	constexpr uint32_t busyBits = CSolidObject::PHYS_FALLING | CSolidObject::PHYS_SKIDDING;
	// The position phase's move was applied in the serial phase; collision handling
	// gathers this frame's pushes afresh, so nothing is applied twice. Stored only when it
	// changes: the neighbours' collision steps read the move type's lines meanwhile.
	if (!resultantForces.binarySame(ZeroVector))
		resultantForces = ZeroVector;
	// Comes after the reset, so that a unit that takes no part in collisions keeps no old push
	// either.
	if (owner->transporter != nullptr || (owner->physicalState & busyBits) != 0)
		return;
	HandleObjectCollisions();
}

bool CGroundMoveType::Update()
{
	if (owner->requestRemoveUnloadTransportId) {
		owner->SetUnloadingTransportId(-1);
		owner->SetRequestRemoveUnloadTransportId(false);
	}
	// Needed again here for waypoints that changed after UpdatePreCollisions.
	SyncWaypoints();

	constexpr uint32_t busyBits = CSolidObject::PHYS_FALLING | CSolidObject::PHYS_SKIDDING;
	if (owner->transporter != nullptr || (owner->physicalState & busyBits) != 0)
		return false;
	if (resultantForces.SqLength() != 0.0f)
		owner->Move(resultantForces, true);
	// Follows the pushes, because the height at the water line depends on where they leave the
	// unit.
	AdjustPosToWaterLine();
	// The heading passed as the old one is the present one, so the turn seen by OwnerMoved is
	// zero, and a unit that stood still short of its goal counts as idling. The result tells
	// whether it moved.
	return OwnerMoved(owner->heading, owner->pos - oldPos, float3(1e-4f, 1e-6f, 1e-4f));
}

// Has to follow Update step by step: a synced value newly written there needs a test here, or that
// write would go unnoticed.
bool CGroundMoveType::UpdateFeedsNothing() const
{
	// Update()'s writes of synced values, in its order.
	if (!float3(currWayPoint).binarySame(earlyCurrWayPoint) || !float3(nextWayPoint).binarySame(earlyNextWayPoint))
		return false;
	constexpr uint32_t busyBits = CSolidObject::PHYS_FALLING | CSolidObject::PHYS_SKIDDING;
	if (owner->transporter != nullptr || (owner->physicalState & busyBits) != 0)
		return true;
	return resultantForces.SqLength() == 0.0f && WaterLineStep() == 0.0f;
}

bool CGroundMoveType::OwnerMoved(short oldHeading, const float3& posDif, const float3& cmpEps)
{
	// oldPos is left alone in this case, so a slow drift adds up over the frames until it passes
	// the tolerance and counts as movement.
	if (std::fabs(posDif.x) <= cmpEps.x && std::fabs(posDif.y) <= cmpEps.y && std::fabs(posDif.z) <= cmpEps.z) {
		owner->SetVelocityAndSpeed(ZeroVector);
		idling = !atGoal && std::abs(static_cast<int>(owner->heading) - oldHeading) < turnRate;
		return false;
	}
	oldPos = owner->pos;
	const float s = reversing ? -1.0f : 1.0f;
	const float q = posDif.SqLength();
	const float progress = currWayPointDist - prevWayPointDist;
	const float halfSpeed = 0.5f * owner->speed.w;
	// All three conditions must hold: little gain towards the waypoint, hardly a change in height,
	// and less than half the distance the speed allows. Facing the waypoint at speed 2 and having
	// moved 0.8, q is 0.64; that is below 1, so on level ground the unit idles if its distance
	// changed by less than about 0.57.
	idling = progress * progress < 0.5f * q * (waypointDir * s).dot(flatFrontDir) &&
	         std::fabs(posDif.y) < std::fabs(owner->pos.y * cmpEps.y) && halfSpeed * halfSpeed > q;
	return true;
}
