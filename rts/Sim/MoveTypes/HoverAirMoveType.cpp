/*
 * Turns orders into a goal, a state and an expected height for one aircraft, and settles landing
 * spots and collisions. Orders such as StartMoving and KeepPointingTo write goalPos, flyState and
 * the pending-stop flag; the flight steps read these on the next Update and do the moving.
 * SetState is the gate for changes of aircraftState: it runs the entry actions of the new state
 * and zeroes waitCounter, so code that wants another count sets it afterwards. A landing starts
 * with no reserved spot, looks for one along the flight, then claims the ground and sinks.
 * orgWantedHeight holds the cruise height to which most orders put wantedHeight back.
 */
#include "Sim/MoveTypes/HoverAirMoveType.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"

#include <algorithm>

CR_BIND_DERIVED(CHoverAirMoveType, AAirMoveType)
CR_REG_METADATA(CHoverAirMoveType,
                (CR_MEMBER(flyState), CR_MEMBER(bankingAllowed), CR_MEMBER(airStrafe), CR_MEMBER(wantToStop),
                 CR_MEMBER(goalDistance), CR_MEMBER(currentBank), CR_MEMBER(currentPitch), CR_MEMBER(turnRate),
                 CR_MEMBER(maxDrift), CR_MEMBER(maxTurnAngle), CR_MEMBER(wantedSpeed), CR_MEMBER(deltaSpeed),
                 CR_MEMBER(circlingPos), CR_MEMBER(randomWind), CR_MEMBER(forceHeading), CR_MEMBER(wantedHeading),
                 CR_MEMBER(forcedHeading), CR_MEMBER(waitCounter), CR_MEMBER(lastMoveRate)))

namespace {
enum class HoverKeyRule { Plain, Rate, Height, DontLand };

// One settable member. Of number and flag one is set and the other null, and SetMemberValue picks
// the type it reads the untyped value as by whether flag is null.
struct SHoverKey {
	uint32_t key;
	float CHoverAirMoveType::*number;
	bool CHoverAirMoveType::*flag;
	HoverKeyRule rule;
};

SHoverKey HoverNumberKey(const char* name, float CHoverAirMoveType::*m, HoverKeyRule rule = HoverKeyRule::Plain)
{
	return {AMoveType::MemberKey(name), m, nullptr, rule};
}
SHoverKey HoverFlagKey(const char* name, bool CHoverAirMoveType::*m, HoverKeyRule rule = HoverKeyRule::Plain)
{
	return {AMoveType::MemberKey(name), nullptr, m, rule};
}

// Searched from the front on each lookup. An entry takes effect just for a key that
// AMoveType::SetMemberValue has turned down.
const SHoverKey hoverKeys[] = {
    HoverFlagKey("collide", &CHoverAirMoveType::collide),
    HoverFlagKey("dontLand", &CHoverAirMoveType::dontLand, HoverKeyRule::DontLand),
    HoverFlagKey("airStrafe", &CHoverAirMoveType::airStrafe),
    HoverFlagKey("useSmoothMesh", &CHoverAirMoveType::useSmoothMesh),
    HoverFlagKey("bankingAllowed", &CHoverAirMoveType::bankingAllowed),
    HoverNumberKey("wantedHeight", &CHoverAirMoveType::wantedHeight, HoverKeyRule::Height),
    HoverNumberKey("accRate", &CHoverAirMoveType::accRate, HoverKeyRule::Rate),
    HoverNumberKey("decRate", &CHoverAirMoveType::decRate, HoverKeyRule::Rate),
    HoverNumberKey("turnRate", &CHoverAirMoveType::turnRate),
    HoverNumberKey("altitudeRate", &CHoverAirMoveType::altitudeRate, HoverKeyRule::Rate),
    HoverNumberKey("currentBank", &CHoverAirMoveType::currentBank),
    HoverNumberKey("currentPitch", &CHoverAirMoveType::currentPitch),
    HoverNumberKey("maxDrift", &CHoverAirMoveType::maxDrift),
};

const SHoverKey* FindHoverKey(uint32_t key)
{
	for (const SHoverKey& k : hoverKeys) {
		if (k.key == key)
			return &k;
	}
	return nullptr;
}

// Marks a landing without a chosen spot. UpdateLanding compares x alone with -1.
const float3 NoLandingSpot(-1.0f, -1.0f, -1.0f);
} // namespace

// Without an owner the members keep their initial values, since everything below reads the unit or
// its def.
CHoverAirMoveType::CHoverAirMoveType(CUnit* owner) : AAirMoveType(owner)
{
	if (owner == nullptr)
		return;
	const UnitDef* ud = owner->unitDef;
	airStrafe = ud->airStrafe;
	// The limit is in degrees, hence the factor pi/180: 60 degrees gives -0.5, 90 gives about 0.
	maxTurnAngle = -math::cos(ud->turnInPlaceAngleLimit * 0.017453292f);
	wantedHeading = CSolidObject::GetHeadingFromFacing(owner->buildFacing);
	forcedHeading = wantedHeading;
	turnRate = ud->turnRate;
	// Units of one def get cruise heights up to 5 apart. orgWantedHeight must keep the same sum,
	// or the first SetGoal would drop the random part.
	wantedHeight = ud->wantedHeight + 5.0f * gsRNG.NextFloat();
	orgWantedHeight = wantedHeight;
	bankingAllowed = ud->bankingAllowed;
	owner->onTempHoldFire = true;
}

bool CHoverAirMoveType::SetMemberValue(unsigned int key, void* value)
{
	// Checked before the base class gets the value, so that a refused number is not stored there.
	// The qualified call knows the base's keys alone; numbers from the table are checked further
	// down.
	if (AMoveType::GetMemberKind(key) == MemberKind::Number && !IsMemberNumber(*static_cast<const float*>(value)))
		return false;
	if (AMoveType::SetMemberValue(key, value))
		return true;
	const SHoverKey* k = FindHoverKey(key);
	if (k == nullptr)
		return false;
	if (k->flag != nullptr) {
		const bool v = *static_cast<const bool*>(value);
		// This flag goes through SetAllowLanding, with its sense reversed, so that the aircraft
		// reacts at once: true for dontLand makes a landed one hover.
		if (k->rule == HoverKeyRule::DontLand)
			SetAllowLanding(!v);
		else
			this->*k->flag = v;
		return true;
	}
	const float v = *static_cast<const float*>(value);
	if (!IsMemberNumber(v))
		return false;
	switch (k->rule) {
	case HoverKeyRule::Rate:
		// accRate and decRate are divisors in the flight steps, so a small value is raised to
		// MinRate rather than stored as given.
		this->*k->number = std::max(v, MinRate);
		break;
	case HoverKeyRule::Height:
		// Both heights change together. With wantedHeight alone, the next order would bring the
		// former cruise height back.
		wantedHeight = v;
		orgWantedHeight = v;
		break;
	default:
		this->*k->number = v;
		break;
	}
	return true;
}

// Asks the base class first, in the same order as SetMemberValue, so that the reported kind
// matches the type the value is read as.
AMoveType::MemberKind CHoverAirMoveType::GetMemberKind(uint32_t key) const
{
	if (const MemberKind kind = AMoveType::GetMemberKind(key); kind != MemberKind::None)
		return kind;
	const SHoverKey* k = FindHoverKey(key);
	if (k == nullptr)
		return MemberKind::None;
	return (k->flag != nullptr) ? MemberKind::Flag : MemberKind::Number;
}

// Also undoes a held heading and a special height. A caller that wants either has to set it after
// the goal, not before.
void CHoverAirMoveType::SetGoal(const float3& pos, float distance)
{
	goalPos = pos;
	oldGoalPos = pos;
	maxDrift = std::max(distance, 16.0f);
	forceHeading = false;
	wantedHeight = orgWantedHeight;
}

void CHoverAirMoveType::StartMoving(float3 pos, float goalRadius)
{
	// A position that is not finite leaves the running order wholly untouched, a pending stop
	// included.
	if (!IsFinitePos(pos))
		return;
	wantToStop = false;
	forceHeading = false;
	waitCounter = 0;
	owner->SetPhysicalStateBits(CSolidObject::PHYS_MOVING);
	// A landing aircraft goes through Takeoff like a landed one, because that state reactivates
	// the unit and releases the ground UpdateLanding has blocked. When already flying, flyState is
	// set by hand, as SetState returns early for an unchanged state. During a takeoff or a crash
	// just the goal changes.
	switch (aircraftState) {
	case AircraftState::Landed:
	case AircraftState::Landing:
		SetState(AircraftState::Takeoff);
		break;
	case AircraftState::Flying:
		flyState = FlyState::Cruising;
		break;
	case AircraftState::Hovering:
		SetState(AircraftState::Flying);
		break;
	default:
		break;
	}
	SetGoal(pos, goalRadius);
	progressState = Active;
}

void CHoverAirMoveType::StartMoving(float3 pos, float goalRadius, float speed)
{
	(void)speed;
	StartMoving(pos, goalRadius);
}

void CHoverAirMoveType::StopMoving(bool callScript, bool hardStop, bool cancelRawMove)
{
	(void)callScript, (void)hardStop, (void)cancelRawMove;
	// A landed aircraft keeps its held heading; in the other states the stop gives the heading
	// free.
	if (aircraftState != AircraftState::Landed)
		forceHeading = false;
	wantToStop = true;
	wantedHeight = orgWantedHeight;
	owner->ClearPhysicalStateBits(CSolidObject::PHYS_MOVING);
	// A failed move stays Failed, so that the stop does not report it as done.
	if (progressState != Failed)
		progressState = Done;
}

void CHoverAirMoveType::KeepPointingTo(float3 pos, float distance, bool aggressive)
{
	if (!IsFinitePos(pos) || !math::isfinite(distance))
		return;
	wantedHeight = orgWantedHeight;
	wantToStop = false;
	forceHeading = false;
	const float d = distance - 15.0f;
	// The same target, moved by less than 8 units and with an equal distance, keeps the running
	// orbit: goalPos and waitCounter stay. Without this, an order repeated every frame would pull
	// the goal back to the aircraft each time and it would not get round.
	if (aircraftState == AircraftState::Flying && (flyState == FlyState::Circling || flyState == FlyState::Attacking) &&
	    (circlingPos - pos).SqLength2D() < 64.0f && goalDistance == d)
		return;
	circlingPos = pos;
	// The goal starts at the aircraft itself; CircleGoal moves it out to goalDistance later on. A
	// distance of 215 gives an orbit of 200.
	goalPos = owner->pos;
	goalDistance = d;
	StartMoving(goalPos, d);
	// Has to follow StartMoving, which puts a flying or hovering aircraft back to Cruising.
	flyState = aggressive ? FlyState::Attacking : FlyState::Circling;
}

// Staying down needs both the permission and autoLand. A held heading also keeps the present
// state, so that a transport at work is not sent up.
void CHoverAirMoveType::SetAllowLanding(bool allow)
{
	dontLand = !allow;
	if (allow && autoLand)
		return;
	if (aircraftState != AircraftState::Landed && aircraftState != AircraftState::Landing)
		return;
	if (forceHeading)
		return;
	SetState(AircraftState::Hovering);
}

// Does not start the descent itself. Back in Flying, the aircraft soon finds its goal reached, and
// UpdateGoalReached picks the landing if the queue is idle.
void CHoverAirMoveType::Land()
{
	if (aircraftState == AircraftState::Hovering)
		SetState(AircraftState::Flying);
}

void CHoverAirMoveType::Takeoff()
{
	if (aircraftState == AircraftState::Landed)
		SetState(AircraftState::Takeoff);
	else if (aircraftState == AircraftState::Landing)
		SetState(AircraftState::Flying);
}

void CHoverAirMoveType::UpdateLanded()
{
	AAirMoveType::UpdateLanded();
	if (progressState != Failed)
		progressState = Done;
}

void CHoverAirMoveType::SetState(AircraftState state)
{
	// Crashing is final: no later order or stop can leave it. Asking for the present state does
	// nothing, so entry actions and the counter are not run again.
	if (state == aircraftState || aircraftState == AircraftState::Crashing)
		return;
	owner->onTempHoldFire = state == AircraftState::Landed;
	owner->useAirLos = state != AircraftState::Landed;
	aircraftState = state;

	switch (state) {
	case AircraftState::Landed:
		if (owner->commandAI != nullptr)
			owner->commandAI->StopMove();
		owner->Deactivate();
		// Blocks the ground on touchdown; the Takeoff case below is the counterpart that releases
		// it.
		owner->Block();
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_FLYING);
		break;
	case AircraftState::Crashing:
		owner->SetPhysicalStateBits(CSolidObject::PHYS_CRASHING);
		break;
	case AircraftState::Takeoff:
		owner->Activate();
		owner->UnBlock();
		owner->SetPhysicalStateBits(CSolidObject::PHYS_FLYING);
		break;
	case AircraftState::Hovering:
		// While the heading is held, the height set for that manoeuvre stays as well.
		if (!forceHeading)
			wantedHeight = orgWantedHeight;
		wantedSpeed = ZeroVector;
		// Forgets the spot, so that the next landing has to test the ground anew.
		reservedLandingPos = NoLandingSpot;
		flyState = FlyState::Cruising;
		break;
	case AircraftState::Flying:
		reservedLandingPos = NoLandingSpot;
		flyState = FlyState::Cruising;
		break;
	case AircraftState::Landing:
		reservedLandingPos = NoLandingSpot;
		break;
	}
	if (state == AircraftState::Landed)
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_MOVING);
	else
		owner->SetPhysicalStateBits(CSolidObject::PHYS_MOVING);
	waitCounter = 0;
}

bool CHoverAirMoveType::InCommand() const
{
	return owner->commandAI != nullptr && owner->commandAI->inCommand != 0;
}

bool CHoverAirMoveType::HasMoreMoveCommands(bool skipFirst) const
{
	return owner->commandAI != nullptr && owner->commandAI->HasMoreMoveCommands(skipFirst);
}

int CHoverAirMoveType::FrontCommand() const
{
	if (owner->commandAI == nullptr || owner->commandAI->commandQue.empty())
		return -1;
	return owner->commandAI->commandQue.front().GetID();
}

// Runs from Update for a pending stop, or from UpdateFlying on arrival with nothing left to do. An
// idle aircraft that may land goes to Landing; otherwise it hovers. A landed or crashing one keeps
// its state.
void CHoverAirMoveType::ExecuteStop()
{
	wantToStop = false;
	wantedSpeed = ZeroVector;
	SetGoal(owner->pos, 0.0f);
	reservedLandingPos = NoLandingSpot;

	const bool busy = InCommand();
	const bool more = HasMoreMoveCommands(false);
	switch (aircraftState) {
	case AircraftState::Landing:
		if (busy || more || !MayLand())
			SetState(AircraftState::Hovering);
		break;
	case AircraftState::Takeoff:
		if (!busy && !more && MayLand()) {
			SetState(AircraftState::Landing);
			// Must come after SetState, which has just zeroed the counter.
			waitCounter = 30;
		} else {
			SetState(AircraftState::Hovering);
		}
		break;
	case AircraftState::Flying:
		SetState((!busy && !more && MayLand()) ? AircraftState::Landing : AircraftState::Hovering);
		break;
	case AircraftState::Hovering:
		if (!busy && !more && MayLand()) {
			SetState(AircraftState::Landing);
			waitCounter = 30;
		}
		break;
	default:
		break;
	}
}

void CHoverAirMoveType::UpdateTakeoff()
{
	wantedSpeed = ZeroVector;
	wantedHeight = orgWantedHeight;
	UpdateAirPhysics();
	// Climbs straight up until it has passed four fifths of its cruise height: with 100, it flies
	// off above 80.
	if (owner->pos.y - GroundHeight(owner->pos.x, owner->pos.z) > 0.8f * orgWantedHeight)
		SetState(AircraftState::Flying);
}

// A held heading skips all the tests. Over water the map must do no water damage and the unit must
// float or submerge; after that, one blocked square is enough to refuse.
bool CHoverAirMoveType::CanLandAt(const float3& pos) const
{
	if (forceHeading)
		return true;
	if (!MayLand() || !pos.IsInBounds())
		return false;
	if (CGround::GetApproximateHeight(pos.x, pos.z) < 0.0f) {
		if (MapWaterDamage() > 0.0f || !(floatOnWater || canSubmerge))
			return false;
	}
	const int2 mp = CSolidObject::GetMapPosStatic(owner->pos, owner->xsize, owner->zsize);
	for (int z = mp.y; z < mp.y + owner->zsize; ++z) {
		for (int x = mp.x; x < mp.x + owner->xsize; ++x) {
			if (groundBlockingObjectMap.GroundBlocked(x, z, owner))
				return false;
		}
	}
	return true;
}

void CHoverAirMoveType::UpdateLanding()
{
	const float3 pos = owner->pos;
	if (reservedLandingPos.x == -1.0f) {
		if (!CanLandAt(pos)) {
			// Within 30 units of a goal where it cannot land, the aircraft picks another up to 300
			// away and the move counts as failed. Points outside the unit sphere are drawn again,
			// so the direction is even and the count of random numbers used varies.
			if ((goalPos - pos).SqLength2D() < 900.0f) {
				float3 q;
				do {
					q.x = gsRNG.NextFloat() * 2.0f - 1.0f;
					q.y = gsRNG.NextFloat() * 2.0f - 1.0f;
					q.z = gsRNG.NextFloat() * 2.0f - 1.0f;
				} while (q.SqLength() > 1.0f);
				goalPos += q * 300.0f;
				goalPos.ClampInBounds();
				progressState = Failed;
			}
			// Set before the flight step, so that reaching the goal there does not trigger the
			// arrival rules for cruising.
			flyState = FlyState::Landing;
			UpdateFlying();
			return;
		}
		// Done once per landing: the spot ends the search, and the ground is claimed before the
		// descent begins.
		reservedLandingPos = pos;
		goalPos = pos;
		UpdateLandingHeight(0.0f);
		owner->Move(reservedLandingPos, false);
		owner->Block();
		owner->Move(pos, false);
		if (owner->script != nullptr)
			owner->script->StopMoving();
	}
	flyState = FlyState::Landing;

	if ((reservedLandingPos - pos).SqLength2D() <= landRadiusSq) {
		wantedSpeed = ZeroVector;
		AAirMoveType::UpdateLanding();
		UpdateAirPhysics();
		return;
	}
	// The approach flies at the cruise height (SetGoal restores it); the descent comes
	// once the aircraft is within the landing radius.
	const float kept = wantedHeight;
	// SetGoal overwrites wantedHeight, which is why the landing height was saved and is put back
	// after the flight step.
	SetGoal(reservedLandingPos, 0.0f);
	wantedHeight = orgWantedHeight;
	UpdateFlying();
	wantedHeight = kept;
}

bool CHoverAirMoveType::HandleCollisions(bool checkUnits)
{
	const float3 pos = owner->pos;
	if (pos.equals(oldPos, float3(0.0001f, 0.0001f, 0.0001f)))
		return false;
	// Stored before the pushes, so an aircraft moved by them counts as moved in the next call and
	// is tested again.
	oldPos = pos;

	if (checkUnits && !forceHeading) {
		bool hitImmobile = false;
		QuadFieldQuery qfq;
		if (ahead != nullptr)
			quadField.GetUnitsExactAhead(qfq, pos, owner->radius + PushMargin, ahead->push);
		else
			quadField.GetUnitsExact(qfq, pos, owner->radius + PushMargin);
		for (CUnit* u : *qfq.units) {
			// Both ids are read before the marks are cleared. A pair still overlapping gets its
			// mark back further down and is not pushed, so a passenger just set down can get clear
			// first.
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
			// Nearly equal centres give no usable direction and are passed over, as are spheres
			// that do not touch.
			if (sep.SqLength() <= 0.1f || sep.SqLength() >= sumRadius * sumRadius)
				continue;
			if (uUnloading == owner->id) {
				u->SetUnloadingTransportId(uUnloading);
				continue;
			}
			if (ownUnloading == u->id) {
				owner->SetUnloadingTransportId(ownUnloading);
				continue;
			}
			const float3 n = sep.SafeNormalized();
			// As long as the overlap: radii 20 and 30 at a distance of 45 give 5.
			const float3 push = n * (sumRadius - sep.Length());
			// Against a building or a very heavy unit the aircraft takes the whole push itself.
			if (u->immobile || u->mass >= 100000.0f) {
				owner->Move(push, true);
				owner->ScaleSpeed(0.99f);
				hitImmobile = true;
				continue;
			}
			// The owner's share of the mass. With 100 against 300 it is 0.25: the owner moves 0.75
			// of the overlap, the other unit 0.25. Speeds of -2 and 2 along n both become 1, which
			// keeps the momentum.
			const float k = owner->mass / (owner->mass + u->mass);
			const float rel = n.dot(u->speed) - n.dot(owner->speed);
			owner->Move(push * (1.0f - k), true);
			owner->SetVelocity(float3(owner->speed) + n * (rel * (1.0f - k)));
			if (!u->UsingScriptMoveType()) {
				u->SetVelocityAndSpeed(float3(u->speed) - n * (rel * k));
				u->Move(-push * k, true);
			}
		}
		owner->SetVelocityAndSpeed(owner->speed);
		// A falling aircraft that hits something immovable is destroyed here, and the map edge no
		// longer matters.
		if (hitImmobile && aircraftState == AircraftState::Crashing) {
			owner->ForcedKillUnit(nullptr, true, false, -8);
			return true;
		}
	}
	// Nudges back by 0.6 a call on each axis rather than jumping: from x = -3 it takes about five
	// calls, other motion aside.
	if (owner->pos.x < 0.0f)
		owner->Move(float3(0.6f, 0.0f, 0.0f), true);
	else if (owner->pos.x > float3::maxxpos)
		owner->Move(float3(-0.6f, 0.0f, 0.0f), true);
	if (owner->pos.z < 0.0f)
		owner->Move(float3(0.0f, 0.0f, 0.6f), true);
	else if (owner->pos.z > float3::maxzpos)
		owner->Move(float3(0.0f, 0.0f, -0.6f), true);
	return true;
}
