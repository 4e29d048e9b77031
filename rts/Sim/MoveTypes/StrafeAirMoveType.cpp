/*
 * Takes fixed-wing aircraft through take-off, attack runs, landing and collisions, and handles
 * their tunable values and state changes. The constructor copies the unit definition, adds small
 * random variations and lets SetMaxSpeed derive the drag that flight and braking share.
 * StartMoving and StopMoving set a goal, a wanted speed and a state, and the update function of
 * that state then does the flying frame by frame. State changes made here go through SetState,
 * which keeps the physical state bits and the cruise height in step with aircraftState. A landing
 * keeps its reserved spot between frames, with x at -1 meaning none.
 */
#include "Sim/MoveTypes/StrafeAirMoveType.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <algorithm>

CR_BIND_DERIVED(CStrafeAirMoveType, AAirMoveType)
CR_REG_METADATA(CStrafeAirMoveType,
                (CR_MEMBER(maneuverBlockTime), CR_MEMBER(maneuverState), CR_MEMBER(maneuverSubState),
                 CR_MEMBER(loopbackAttack), CR_MEMBER(isFighter), CR_MEMBER(wingDrag), CR_MEMBER(wingAngle),
                 CR_MEMBER(invDrag), CR_MEMBER(crashDrag), CR_MEMBER(frontToSpeed), CR_MEMBER(speedToFront),
                 CR_MEMBER(myGravity), CR_MEMBER(maxBank), CR_MEMBER(maxPitch), CR_MEMBER(turnRadius),
                 CR_MEMBER(maxAileron), CR_MEMBER(maxElevator), CR_MEMBER(maxRudder), CR_MEMBER(attackSafetyDistance),
                 CR_MEMBER(crashAileron), CR_MEMBER(crashElevator), CR_MEMBER(crashRudder), CR_MEMBER(lastRudderPos),
                 CR_MEMBER(lastElevatorPos), CR_MEMBER(lastAileronPos)))

namespace {
// At most one of `number` and `flag` is set. "maneuverBlockTime" has neither, because its field is
// an int, so code that writes through `number` must handle that key first.
struct SStrafeKey {
	const char* name;
	uint32_t key;
	float CStrafeAirMoveType::*number;
	bool CStrafeAirMoveType::*flag;
	/// Rates never fall below AAirMoveType::MinRate.
	bool rate;
};

SStrafeKey StrafeNumberKey(const char* name, float CStrafeAirMoveType::*m, bool rate = false)
{
	return {name, AMoveType::MemberKey(name), m, nullptr, rate};
}
SStrafeKey StrafeFlagKey(const char* name, bool CStrafeAirMoveType::*m)
{
	return {name, AMoveType::MemberKey(name), nullptr, m, false};
}

// "wantedHeight" and "maneuverBlockTime" have their own rules in SetMemberValue.
const SStrafeKey strafeKeys[] = {
    StrafeFlagKey("collide", &CStrafeAirMoveType::collide),
    StrafeFlagKey("useSmoothMesh", &CStrafeAirMoveType::useSmoothMesh),
    StrafeFlagKey("loopbackAttack", &CStrafeAirMoveType::loopbackAttack),
    StrafeNumberKey("wantedHeight", &CStrafeAirMoveType::wantedHeight),
    StrafeNumberKey("maneuverBlockTime", nullptr),
    StrafeNumberKey("turnRadius", &CStrafeAirMoveType::turnRadius),
    StrafeNumberKey("accRate", &CStrafeAirMoveType::accRate, true),
    StrafeNumberKey("maxAcc", &CStrafeAirMoveType::accRate, true),
    StrafeNumberKey("decRate", &CStrafeAirMoveType::decRate, true),
    StrafeNumberKey("maxDec", &CStrafeAirMoveType::decRate, true),
    StrafeNumberKey("maxBank", &CStrafeAirMoveType::maxBank),
    StrafeNumberKey("maxPitch", &CStrafeAirMoveType::maxPitch),
    StrafeNumberKey("maxAileron", &CStrafeAirMoveType::maxAileron),
    StrafeNumberKey("maxElevator", &CStrafeAirMoveType::maxElevator),
    StrafeNumberKey("maxRudder", &CStrafeAirMoveType::maxRudder),
    StrafeNumberKey("attackSafetyDistance", &CStrafeAirMoveType::attackSafetyDistance),
    StrafeNumberKey("myGravity", &CStrafeAirMoveType::myGravity),
};
const uint32_t WantedHeightKey = AMoveType::MemberKey("wantedHeight");
const uint32_t ManeuverBlockTimeKey = AMoveType::MemberKey("maneuverBlockTime");

// Null means the key is not one of this class. Two names may share a field, as "accRate" and
// "maxAcc" do.
const SStrafeKey* FindStrafeKey(uint32_t key)
{
	for (const SStrafeKey& k : strafeKeys) {
		if (k.key == key)
			return &k;
	}
	return nullptr;
}

float StrafeRandomFloat()
{
	return gsRNG.NextFloat();
}

/// The direction from `from` to `to`. A goal so far off that the squared length overflows
/// (an order to a huge coordinate) is scaled down first, so the result stays a direction.
float3 DirectionTo(const float3& from, const float3& to)
{
	// A difference of (1e30, 0, 0) has a squared length beyond the float range; divided by its
	// largest component it becomes (1, 0, 0). If a component is itself infinite, the scaling is
	// skipped.
	float3 d = to - from;
	if (!math::isfinite(d.SqLength())) {
		const float m = std::max({math::fabs(d.x), math::fabs(d.y), math::fabs(d.z)});
		if (math::isfinite(m) && m > 0.0f)
			d /= m;
	}
	return d.SafeNormalize();
}

// The test for a weapon in slot 0 comes before the bomber test, so a definition without weapons is
// simply not a fighter.
bool IsFighterDef(const UnitDef* ud)
{
	return ud->pathType == -1 && ud->canFly && !ud->IsBuilderUnit() && !ud->IsTransportUnit() && !ud->hoverAttack &&
	       ud->weapons[0].def != nullptr && !ud->HasBomberWeapon(0);
}
} // namespace

CStrafeAirMoveType::CStrafeAirMoveType(CUnit* owner) : AAirMoveType(owner)
{
	if (owner == nullptr)
		return;
	const UnitDef* ud = owner->unitDef;
	isFighter = IsFighterDef(ud);
	loopbackAttack = isFighter && ud->canLoopbackAttack;

	wingAngle = ud->wingAngle;
	// Stored as the factor that multiplies the velocity each frame: a definition value of 0.005
	// becomes 0.995.
	crashDrag = 1.0f - ud->crashDrag;
	frontToSpeed = ud->frontToSpeed;
	speedToFront = ud->speedToFront;
	// Only the size is kept; the direction of the pull comes from MapGravity() in
	// UpdateAirPhysics.
	myGravity = math::fabs(ud->myGravity);
	maxBank = ud->maxBank;
	maxPitch = ud->maxPitch;
	turnRadius = ud->turnRadius;

	// The draws below come in this order on every client.
	const float heightScale = isFighter ? 2.0f : 1.0f;
	// With a definition height of 100 and a draw of 0.5 this gives 156 for a fighter and 153 for
	// others, so aircraft of one type spread over different heights.
	wantedHeight = 1.5f * ud->wantedHeight + 15.0f * (StrafeRandomFloat() - 0.3f) * heightScale;
	// Landing sets wantedHeight to 0, so the cruise height needs its own copy for SetState and
	// UpdateTakeOff to restore.
	orgWantedHeight = wantedHeight;

	maxAileron = ud->maxAileron;
	maxElevator = ud->maxElevator;
	maxRudder = ud->maxRudder;
	attackSafetyDistance = 0.0f;
	// A draw from 0 to 1 scales each of these four limits by 0.99 to 1.01.
	maxRudder *= 0.99f + 0.02f * StrafeRandomFloat();
	maxElevator *= 0.99f + 0.02f * StrafeRandomFloat();
	maxAileron *= 0.99f + 0.02f * StrafeRandomFloat();
	accRate *= 0.99f + 0.02f * StrafeRandomFloat();

	const float a = 0.8660254f * StrafeRandomFloat();
	// Draws from 0 to 1 give a size between 1 and 0.25, so a crashing aircraft always rolls
	// noticeably; the next draw picks the side.
	crashAileron = 1.0f - a * a;
	if (gsRNG.NextInt(2) == 1)
		crashAileron = -crashAileron;
	crashElevator = StrafeRandomFloat();
	crashRudder = StrafeRandomFloat() - 0.5f;

	// Comes last because the drag depends on wingAngle and on accRate after its random scaling.
	SetMaxSpeed(maxSpeedDef);
}

// Derives invDrag so that full thrust balances drag at about 1.1 times the given speed. When the
// speed or accRate is 0 there is no such balance, and the earlier invDrag stays.
void CStrafeAirMoveType::SetMaxSpeed(float speed)
{
	maxSpeed = speed;
	if (speed == 0.0f || accRate == 0.0f)
		return;
	// Speed 10, accRate 0.1, wingAngle 0.1 and wingDrag 0.07 give 0.1 / 11 - 0.0007, about 0.0084,
	// so invDrag is about 0.9916. The wing's share is subtracted because UpdateAirPhysics applies
	// it separately.
	const float drag = 1.0f / ((speed * 1.1f) / accRate) - wingAngle * wingAngle * wingDrag;
	invDrag = 1.0f - std::clamp(drag, 0.0f, 1.0f);
}

float CStrafeAirMoveType::BrakingDistance(float speed, float rate) const
{
	const float d = invDrag;
	rate = std::max(rate, MinRate);
	// Without drag (d = 1) the closed form divides by log(1) and d - 1: brake by the rate alone.
	if (d >= 1.0f)
		return speed * speed / (2.0f * rate);
	// Nothing of the speed survives the first frame, and log(d) below would be undefined.
	if (d <= 0.0f)
		return 0.0f;
	// n counts the whole frames before the speed would drop below 0, and the return sums the
	// distance of those frames in closed form. With d 0.5, speed 8 and rate 1 the speeds are 3 and
	// 0.5, so n is 2 and the result is 6 - 2.5 = 3.5.
	const int n = TarnelMath::SaturatingInt(math::floor(math::log(rate / (rate - (d - 1.0f) * speed)) / math::log(d)));
	const float p = math::pow(d, static_cast<float>(n));
	return d * speed * (p - 1.0f) / (d - 1.0f) - (d * (p - 1.0f) / (d - 1.0f) - static_cast<float>(n)) * rate / (d - 1.0f);
}

// Offers the key to AMoveType first and then to the table here. False means that the key is
// unknown or the number was refused, and then nothing in the table's fields has changed.
bool CStrafeAirMoveType::SetMemberValue(unsigned int key, void* value)
{
	// The kind is asked first because `value` may point to a bool, which must not be read as a
	// float.
	if (AMoveType::GetMemberKind(key) == MemberKind::Number && !IsMemberNumber(*static_cast<const float*>(value)))
		return false;
	if (AMoveType::SetMemberValue(key, value))
		return true;
	const SStrafeKey* k = FindStrafeKey(key);
	if (k == nullptr)
		return false;
	// Flags have to return before the float read below, for the same reason.
	if (k->flag != nullptr) {
		this->*k->flag = *static_cast<const bool*>(value);
		return true;
	}
	const float v = *static_cast<const float*>(value);
	if (!IsMemberNumber(v))
		return false;
	// Must be tested before the general branch, since this key's `number` pointer is null.
	if (key == ManeuverBlockTimeKey) {
		maneuverBlockTime = TarnelMath::SaturatingInt(v);
	} else if (key == WantedHeightKey) {
		wantedHeight = v;
		// Without this second write the next SetState would bring the old cruise height back.
		orgWantedHeight = v;
	} else {
		this->*k->number = k->rate ? std::max(v, MinRate) : v;
	}
	return true;
}

// Searches in the same order as SetMemberValue, so that the kind reported matches the field that
// would be written.
AMoveType::MemberKind CStrafeAirMoveType::GetMemberKind(uint32_t key) const
{
	if (const MemberKind kind = AMoveType::GetMemberKind(key); kind != MemberKind::None)
		return kind;
	const SStrafeKey* k = FindStrafeKey(key);
	if (k == nullptr)
		return MemberKind::None;
	return (k->flag != nullptr) ? MemberKind::Flag : MemberKind::Number;
}

void CStrafeAirMoveType::StartMoving(float3 pos, float goalRadius)
{
	StartMoving(pos, goalRadius, maxSpeed);
}

void CStrafeAirMoveType::StartMoving(float3 pos, float goalRadius, float speed)
{
	(void)goalRadius;
	// Rejected before anything changes, so a bad position leaves the current goal, speed and state
	// as they were.
	if (!IsFinitePos(pos))
		return;
	SetWantedMaxSpeed(speed);
	// Breaking off a landing this way also passes through the UnBlock() in SetState, which gives
	// up the ground that UpdateLanding blocked.
	if (aircraftState == AircraftState::Landed || aircraftState == AircraftState::Landing)
		SetState(AircraftState::Takeoff);
	SetGoal(pos);
	progressState = Active;
}

void CStrafeAirMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRawMove)
{
	(void)callScript, (void)hardStop, (void)cancelRawMove;
	SetGoal(owner->pos);
	// SetState returns early when the state is already Landing, so the spot is cleared here to
	// make UpdateLanding search again.
	reservedLandingPos = float3(-1.0f, -1.0f, -1.0f);
	SetWantedMaxSpeed(0.0f);
	if (progressState != Failed)
		progressState = Done;
	// An aircraft that is taking off, landed or crashing keeps its state; only its goal and wanted
	// speed have changed.
	if (aircraftState != AircraftState::Flying && aircraftState != AircraftState::Landing)
		return;
	SetState(MayLand() ? AircraftState::Landing : AircraftState::Flying);
}

// Crashing is final: no later request leaves it. Asking for the current state does nothing, so the
// side effects below run once per change.
void CStrafeAirMoveType::SetState(AircraftState state)
{
	if (state == aircraftState || aircraftState == AircraftState::Crashing)
		return;
	// A landed aircraft can only take off, whichever state was asked for. A request for Flying
	// therefore becomes Takeoff, and UpdateTakeOff moves on to Flying later.
	if (aircraftState == AircraftState::Landed)
		state = AircraftState::Takeoff;
	if (state == AircraftState::Landed)
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_MOVING);
	else
		owner->SetPhysicalStateBits(CSolidObject::PHYS_MOVING);
	aircraftState = state;
	owner->useAirLos = state != AircraftState::Landed;

	switch (state) {
	case AircraftState::Crashing:
		owner->SetPhysicalStateBits(CSolidObject::PHYS_CRASHING);
		break;
	case AircraftState::Takeoff:
		owner->Activate();
		owner->UnBlock();
		owner->SetPhysicalStateBits(CSolidObject::PHYS_FLYING);
		break;
	case AircraftState::Landed:
		if (owner->commandAI != nullptr)
			owner->commandAI->StopMove();
		owner->Deactivate();
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_FLYING);
		break;
	default:
		break;
	}
	// Leaving Landing or touching down ends the use of the reserved spot and replaces the landing
	// height of 0 by the cruise height.
	if (state != AircraftState::Landing) {
		reservedLandingPos = float3(-1.0f, -1.0f, -1.0f);
		wantedHeight = orgWantedHeight;
	}
}

// An aborted landing goes straight back to Flying because the aircraft is still in the air; other
// states ignore the call.
void CStrafeAirMoveType::Takeoff()
{
	if (aircraftState == AircraftState::Landed)
		SetState(AircraftState::Takeoff);
	else if (aircraftState == AircraftState::Landing)
		SetState(AircraftState::Flying);
}

// Climbs first, adds forward thrust once there is some height, and hands over to Flying when high
// or fast enough.
void CStrafeAirMoveType::UpdateTakeOff()
{
	wantedHeight = orgWantedHeight;
	const float3 pos = owner->pos;
	const float3 goalDir = DirectionTo(pos, goalPos);
	const float h = pos.y - GroundHeight(pos.x, pos.z);

	float3 v = owner->speed;
	const float t = std::clamp(goalDir.dot(owner->rightdir), -1.0f, 1.0f);
	float3 front = owner->frontdir;
	// The turn toward the goal scales with the climb speed, so the aircraft does not swing round
	// before it rises.
	front += float3(owner->rightdir) * (t * maxRudder * v.y);
	front.SafeNormalize();
	owner->SetFrontDir(front);
	owner->SetRightDir(front.cross(owner->updir));

	// Looks 20 frames ahead to avoid overshooting. For a wantedHeight of 100 the limit is 102: at
	// height 50 a climb of 2 predicts 90 and speeds up, while a climb of 3 predicts 110 and slows
	// down.
	v.y += (v.y * 20.0f + h < 1.02f * wantedHeight) ? accRate : -accRate;
	if (h > 0.4f * wantedHeight)
		v += front * accRate;
	if (h > wantedHeight || v.Length2D() >= 0.8f * maxWantedSpeed)
		SetState(AircraftState::Flying);

	owner->SetVelocityAndSpeed(v * invDrag);
	owner->Move(owner->speed, true);
	owner->SetHeadingFromDirection();
	owner->UpdateMidAndAimPos();
}

void CStrafeAirMoveType::UpdateAttack()
{
	if (!isFighter) {
		UpdateFlying(wantedHeight, 1.0f);
		return;
	}
	// Control surfaces act in proportion to speed, so an almost motionless aircraft first needs
	// plain thrust.
	if (owner->speed.w < 0.01f) {
		UpdateAirPhysics(float4(0.0f, 0.0f, 0.0f, 1.0f), owner->frontdir);
		return;
	}
	// Adding the id spreads the checks, so each aircraft makes one every four frames and not all
	// in the same frame.
	if (((owner->id + gs->frameNum) % 4) == 0)
		CheckForCollision();

	// Lead a moving target by eight frames of its last step.
	const float3 previous = oldGoalPos;
	oldGoalPos = goalPos;
	// A stored x of 100 and a new x of 103 aim at 103 + 24 = 127.
	goalPos += (goalPos - previous) * 8.0f;

	const float3 pos = owner->pos;
	const float gh = CGround::GetHeightAboveWater(pos.x, pos.z);
	const float3 dif = goalPos - pos;
	const float d = dif.Length();
	const float3 goalDir = (d > 0.0f) ? dif / d : ZeroVector;
	// Too close to aim: cruise on until the distance has grown again.
	if (d < attackSafetyDistance) {
		UpdateFlying(wantedHeight, 1.0f);
		return;
	}
	// Flattened so that the aircraft's own bank does not count as a sideways offset of the goal.
	const float3 right2 = float3(owner->rightdir.x, 0.0f, owner->rightdir.z).SafeNormalized();
	const float gf = goalDir.dot(owner->frontdir);
	float gr = goalDir.dot(right2);
	// Runs from 1.001 with the goal dead ahead to 0.001 with it dead astern, so the sideways share
	// grows as the goal falls behind. Abeam it is about doubled.
	const float div = 0.5f * gf + 0.501f;
	if (div != 0.0f)
		gr /= div;

	SControlSurfaceInputs in = ControlInputs(goalDir, gh, wantedHeight);
	in.goalDotRight = gr;
	in.goalDotFront = gf;
	in.attacking = 1;
	const float3 c = GetControlSurfaceAngles(in);

	float engine = 1.0f;
	const SWeaponTarget& target = owner->curTarget;
	// Eases off behind such a target: pointing straight at it from 0.4 of maxRange gives 0.4 + 1 -
	// 0.7 = 0.7 engine.
	if (target.type == UnitTarget && target.unit != nullptr &&
	    (target.unit->unitDef->pathType == -1 || target.unit->unitDef->canFly))
		engine = std::min(d / owner->maxRange + 1.0f - 0.7f * gf, 1.0f);
	UpdateAirPhysics(float4(c, engine), owner->frontdir);
}

// On success this also sets landRadiusSq, which UpdateLanding needs as its tolerance; on refusal
// the old value stays.
float3 CStrafeAirMoveType::FindLandingPos(float3 brakePos)
{
	const float3 none(-1.0f, -1.0f, -1.0f);
	const float h = CGround::GetHeightReal(brakePos.x, brakePos.z);
	// Ground below the water surface is accepted only where water does no damage and the aircraft
	// can float or submerge.
	if (h < 0.0f && !(MapWaterDamage() <= 0.0f && (floatOnWater || canSubmerge)))
		return none;
	float3 spot(brakePos.x, h, brakePos.z);
	spot.ClampInBounds();

	const int2 mp = CSolidObject::GetMapPosStatic(owner->pos, owner->xsize, owner->zsize);
	for (int z = mp.y; z < mp.y + owner->zsize; ++z) {
		for (int x = mp.x; x < mp.x + owner->xsize; ++x) {
			if (groundBlockingObjectMap.GroundBlocked(x, z, owner))
				return none;
		}
	}
	if (CGround::GetSlope(spot.x, spot.z) > 0.03f)
		return none;
	landRadiusSq = spot.SqDistance(owner->pos);
	return spot;
}

void CStrafeAirMoveType::UpdateLanding()
{
	const float3 p0 = owner->pos;
	if (reservedLandingPos.x == -1.0f) {
		// Plans from maxSpeed and not from the current speed, so the spot lies far enough ahead
		// even for a fast approach.
		const float b = BrakingDistance(maxSpeed, decRate);
		reservedLandingPos = FindLandingPos(p0 + float3(owner->frontdir) * b);
		// The state stays Landing, so the search is repeated from the new position next frame.
		if (reservedLandingPos.x == -1.0f) {
			goalPos.ClampInBounds();
			UpdateFlying(wantedHeight, 1.0f);
			return;
		}
		wantedHeight = 0.0f;
		// The aircraft is placed at the spot just for Block(), then returned, so the ground is
		// reserved before it arrives. The three calls must stay in this order.
		owner->Move(reservedLandingPos, false);
		owner->Block();
		owner->Move(p0, false);
	}
	SetGoal(reservedLandingPos);
	UpdateLandingHeight(wantedHeight);

	const float3 spot = reservedLandingPos;
	const float b2 = BrakingDistance(owner->speed.Length2D(), decRate);
	if ((p0 + float3(owner->frontdir) * b2 - spot).SqLength2D() > landRadiusSq) {
		// Cannot stop in time: go round at cruise height.
		const float kept = wantedHeight;
		// The cruise height replaces the landing height for this one call and is then put back, so
		// the next frame resumes the descent.
		wantedHeight = orgWantedHeight;
		UpdateFlying(orgWantedHeight, 1.0f);
		wantedHeight = kept;
		return;
	}

	float3 front = owner->frontdir;
	float3 up = owner->updir;
	const float3 right = owner->rightdir;
	// Small steps of 0.02 a frame level the wings, then the pitch, then turn the nose toward the
	// spot. The 0.01 margins stop them once nearly aligned.
	if (right.y < -0.01f)
		up -= right * 0.02f;
	if (right.y > 0.01f)
		up += right * 0.02f;
	if (front.y < -0.01f)
		front += up * 0.02f;
	if (front.y > 0.01f)
		front -= up * 0.02f;
	const float3 d = spot - p0;
	if (d.dot(right) > 0.01f)
		front += right * 0.02f;
	if (d.dot(right) < -0.01f)
		front -= right * 0.02f;
	owner->SetFrontDir(front);
	owner->SetUpDir(up);

	float3 v = owner->speed;
	const bool forward = v.x * front.x + v.z * front.z > 0.0f;
	// The same decay per frame that BrakingDistance sums, so the predicted stopping point holds.
	if (forward)
		v = front * (invDrag * v.Length2D() - decRate);
	// Braking past 0 would push the aircraft backward, so the horizontal speed ends at exactly 0.
	if (!forward || v.x * front.x + v.z * front.z < 0.0f) {
		v.x = 0.0f;
		v.z = 0.0f;
	}
	v.y = 0.0f;
	const float hs = v.Length2D();
	const float dist = d.Length2D() + 0.1f;
	if (dist > hs && hs > 0.1f) {
		// Descends along a straight line to the spot: 50 below and 100 ahead at speed 2 sinks
		// about 1 a frame, with altitudeRate as the limit.
		v.y = std::max(d.y * hs / dist, -altitudeRate);
	} else {
		const float height = p0.y - GroundHeight(p0.x, p0.z);
		// With hardly any forward speed it sinks vertically, and never climbs.
		if (wantedHeight - height < 0.0f)
			v.y = std::max(wantedHeight - height, -altitudeRate);
	}
	owner->SetVelocityAndSpeed(v);
	owner->Move(owner->speed, true);
	owner->UpdateDirVectors((owner->physicalState & CSolidObject::PHYS_ON_GROUND) != 0, false, 0.0f);
	owner->UpdateMidAndAimPos();
	AAirMoveType::UpdateLanding();
}

bool CStrafeAirMoveType::HandleCollisions(bool checkUnits)
{
	const float3 pos = owner->pos;
	// An aircraft that has not moved since the last call skips both the unit and the map edge
	// checks.
	if (pos.equals(oldPos, float3(0.0001f, 0.0001f, 0.0001f)))
		return false;
	oldPos = pos;

	if (checkUnits) {
		bool hitImmobile = false;
		QuadFieldQuery qfq;
		if (ahead != nullptr)
			quadField.GetUnitsExactAhead(qfq, pos, owner->radius + PushMargin, ahead->push);
		else
			quadField.GetUnitsExact(qfq, pos, owner->radius + PushMargin);
		for (CUnit* u : *qfq.units) {
			// Both ids are copied before they are cleared and restored only while the pair still
			// overlaps, so the exemption ends by itself once they are apart.
			const int uUnloading = u->unloadingTransportId;
			const int ownUnloading = owner->unloadingTransportId;
			if (uUnloading == owner->id)
				u->SetUnloadingTransportId(-1);
			if (ownUnloading == u->id)
				owner->SetUnloadingTransportId(-1);
			if (u->loadingTransportId == owner->id || owner->loadingTransportId == u->id ||
			    u == owner->transporter || u->transporter != nullptr)
				continue;
			const float3 sep = float3(owner->pos) - float3(u->pos);
			const float sumRadius = owner->radius + u->radius;
			// Nearly equal centres give no usable direction to push in.
			if (sep.SqLength() <= 0.1f || sep.SqLength() >= sumRadius * sumRadius)
				continue;
			// Units being unloaded do not push each other while they still overlap.
			if (uUnloading == owner->id) {
				u->SetUnloadingTransportId(uUnloading);
				continue;
			}
			if (ownUnloading == u->id) {
				owner->SetUnloadingTransportId(ownUnloading);
				continue;
			}
			// Radii adding up to 35 at a distance of 30 give a push of 5 away from the other unit.
			const float3 push = sep.SafeNormalized() * (sumRadius - sep.Length());
			// Measured before the speeds are scaled down: a relative speed of 10 gives a damage of
			// 1.
			const float hit = ((float3(u->speed) - float3(owner->speed)) * 0.1f).SqLength();
			if (u->immobile) {
				owner->Move(push, true);
				owner->ScaleSpeed(0.99f);
				hitImmobile = true;
			} else {
				// The heavier side moves less: masses 100 and 300 give k 0.25, so this aircraft
				// takes 0.75 of the push and the other unit 0.25.
				const float k = owner->mass / (owner->mass + u->mass);
				owner->Move(push * (1.0f - k), true);
				owner->ScaleSpeed(0.99f);
				if (!u->UsingScriptMoveType())
					u->Move(-push * k, true);
			}
			if (modInfo.allowUnitCollisionDamage) {
				DamageArray damage;
				damage.SetDefaultDamage(hit);
				owner->DoDamage(damage, ZeroVector, nullptr, -3, -1);
				u->DoDamage(damage, ZeroVector, nullptr, -3, -1);
			}
		}
		owner->SetVelocityAndSpeed(owner->speed);
		if (hitImmobile && aircraftState == AircraftState::Crashing) {
			owner->ForcedKillUnit(nullptr, true, false, -8);
			return true;
		}
	}
	// Outside the map the aircraft is moved back by 1.5 per call on each axis, so it returns
	// gradually.
	if (owner->pos.x < 0.0f)
		owner->Move(float3(1.5f, 0.0f, 0.0f), true);
	else if (owner->pos.x > float3::maxxpos)
		owner->Move(float3(-1.5f, 0.0f, 0.0f), true);
	if (owner->pos.z < 0.0f)
		owner->Move(float3(0.0f, 0.0f, 1.5f), true);
	else if (owner->pos.z > float3::maxzpos)
		owner->Move(float3(0.0f, 0.0f, -1.5f), true);
	return true;
}
