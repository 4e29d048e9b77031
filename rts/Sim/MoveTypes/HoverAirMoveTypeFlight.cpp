// The flight of hovering aircraft: the per-frame dispatch, flying to a goal,
// circling and strafing, hovering with a wandering drift, the physics step, the
// vertical speed, the heading, the banking and the script's move rate.
#include "Sim/MoveTypes/HoverAirMoveType.h"

#include "Map/Ground.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <algorithm>

namespace {
constexpr float HoverStillEps = 0.0001f;

// Each axis is tested by itself, so tiny leftovers of braking count as standing still and do not
// set off the script.
bool IsHoverStill(const float3& v)
{
	return math::fabs(v.x) <= HoverStillEps && math::fabs(v.y) <= HoverStillEps && math::fabs(v.z) <= HoverStillEps;
}

/// w turned about the vertical axis by a, with the angle reduced into [0, 2pi).
float3 RotateAboutY(const float3& w, float a)
{
	constexpr float TwoPi = 6.2831855f;
	// Floor also brings negative angles into range: -0.785 has a quotient of -0.125, floored to
	// -1, and becomes 5.498.
	const float r = a - math::floor(a / TwoPi) * TwoPi;
	const float c = math::cos(r);
	const float s = math::sin(r);
	return {w.x * c - w.z * s, w.y, w.x * s + w.z * c};
}
} // namespace

void CHoverAirMoveType::CircleGoal(float angle)
{
	float3 w(owner->pos.x - circlingPos.x, 0.0f, owner->pos.z - circlingPos.z);
	// Directly above the centre there is no direction to turn. The small x gives one, so that the
	// goal still lands goalDistance away.
	if (math::fabs(w.x) < 0.0001f)
		w.x = 0.0001f;
	// From an offset of (100, 0, 0), a turn of 0.785 with a goalDistance of 200 puts the goal
	// about (141, 0, 141) from the centre.
	goalPos = circlingPos + RotateAboutY(w.SafeNormalized(), angle) * goalDistance;
}

// Called on every flying frame within maxDrift of the goal, except when attacking. It may change
// the state; the caller still finishes its flight step for that frame.
void CHoverAirMoveType::UpdateGoalReached()
{
	switch (flyState) {
	case FlyState::Circling:
		// The goal moves on the 101st frame near it, an eighth of a turn to either side. Without
		// airStrafe the count just starts again and the aircraft stays where it is.
		if (++waitCounter > 100) {
			if (airStrafe) {
				const float r = gsRNG.NextFloat();
				CircleGoal((r > 0.5f) ? 0.7853982f : -0.7853982f);
			}
			waitCounter = 0;
		}
		break;
	case FlyState::Cruising: {
		const UnitDef* ud = owner->unitDef;
		const bool busy = InCommand() || HasMoreMoveCommands(false);
		// Units that can carry others normally wait above the goal. They land just with an idle
		// queue and permission, and a load command at the front can hold that back too.
		if (ud->transportCapacity > 0 && ud->transportMass > 0.0f) {
			const bool loading = FrontCommand() == CMD_LOAD_UNITS;
			++waitCounter;
			if (!busy && MayLand() && !(loading && waitCounter <= 54)) {
				wantedHeight = orgWantedHeight;
				SetState(AircraftState::Landing);
				break;
			}
			wantedSpeed = ZeroVector;
			if (waitCounter > 60)
				wantedHeight = orgWantedHeight;
			SetState(AircraftState::Hovering);
			break;
		}
		// With more to do, it stays in Flying and merely brakes, so the next command needs no
		// change of state.
		if (busy) {
			wantedSpeed = ZeroVector;
		} else if (MayLand()) {
			wantedHeight = orgWantedHeight;
			SetState(AircraftState::Landing);
		} else {
			wantedSpeed = ZeroVector;
			// Makes the next Update run ExecuteStop, which asks again whether landing is allowed.
			wantToStop = true;
			SetState(AircraftState::Hovering);
		}
		break;
	}
	default:
		break;
	}
}

// First handles a goal already reached, then picks a speed from the braking distance, moves, and
// last chooses the heading from the new position.
void CHoverAirMoveType::UpdateFlying()
{
	const float3 pos = owner->pos;
	const float3 d = goalPos - pos;
	float hx = d.x;
	float hz = d.z;
	// Within one unit of a waypoint with more to come, it flies on along its nose. The direction
	// to so near a point swings wildly and would make it twist.
	if (flyState != FlyState::Landing && HasMoreMoveCommands(true) && !IsHoverStill(d) && d.Length() < 1.0f) {
		hx = owner->frontdir.x;
		hz = owner->frontdir.z;
	}
	const float gh = UseSmoothMesh() ? HAMTGetMaxGroundHeight(pos.x, pos.z) : AAMTGetGroundHeightAW(pos.x, pos.z);

	const float hSq = hx * hx + hz * hz;
	if (flyState == FlyState::Attacking) {
		// Within 20 units of the strafing goal, a new one is set 0.6 to 1.2 radians round the
		// target, to either side. Separate statements keep the two random draws in a fixed order,
		// which synced code needs.
		if (hSq < 400.0f && airStrafe) {
			const float r1 = gsRNG.NextFloat();
			float a = 0.6f + 0.6f * r1;
			const float r2 = gsRNG.NextFloat();
			if (!(r2 > 0.5f))
				a = -a;
			CircleGoal(a);
		}
	} else if (hSq < maxDrift * maxDrift && math::fabs(gh + wantedHeight - pos.y) < maxDrift) {
		// Arrival needs the height as well: an aircraft above the goal but still climbing has not
		// arrived.
		UpdateGoalReached();
	}

	const float hs = math::sqrt(owner->speed.x * owner->speed.x + owner->speed.z * owner->speed.z);
	// The added 0.1 keeps the division below from a zero distance.
	const float q = math::sqrt(hSq) + 0.1f;
	// Braking distance, speed squared over twice the rate: speed 4 with decRate 0.1 needs 80
	// units. With 100 left it aims for maxSpeed, with 50 left for 3.9.
	const float brake = 0.5f * hs * hs / decRate;
	const float target = (brake < q) ? maxSpeed : hs - decRate;
	// If one frame's travel would reach the goal, there is nothing left to steer for: it holds
	// still for further commands, or stops for good.
	if (target < q) {
		wantedHeading = GetHeadingFromVector(hx, hz);
		wantedSpeed = float3(hx, 0.0f, hz) / q * std::min(target, maxWantedSpeed);
	} else if (InCommand() || HasMoreMoveCommands(false)) {
		wantedSpeed = ZeroVector;
	} else {
		ExecuteStop();
	}

	UpdateAirPhysics();

	const float3 now = owner->pos;
	float3 e = goalPos - now;
	// Around a target it faces the centre, not the moving goal, which lets it fly sideways.
	if (flyState == FlyState::Circling || flyState == FlyState::Attacking)
		e = circlingPos - now;
	else if (flyState == FlyState::Cruising && HasMoreMoveCommands(true) && brake > q && q > 1.0f)
		e = owner->frontdir;
	// A short offset gives no steady direction. The unit-length frontdir normally fails this test
	// too, so the heading chosen earlier stands.
	if (e.x * e.x + e.z * e.z > 1.0f)
		wantedHeading = GetHeadingFromVector(e.x, e.z);
}

void CHoverAirMoveType::UpdateHovering()
{
	const float r2 = 64.0f * 64.0f;
	const float f = math::fabs(owner->unitDef->dlHoverFactor) * 0.5f;
	// A tenth of the wind fades each frame and up to 0.25 is added either way, so it wanders
	// smoothly and stays within 2.5 per axis.
	randomWind.x = randomWind.x * 0.9f + (gsRNG.NextFloat() - 0.5f) * 0.5f;
	randomWind.z = randomWind.z * 0.9f + (gsRNG.NextFloat() - 0.5f) * 0.5f;
	const float g = (FrontCommand() == CMD_LOAD_UNITS) ? 0.0f : 1.0f;

	wantedSpeed = randomWind * (f * g);
	// An aircraft that may land drifts just when more than 64 units from its goal; one with
	// dontLand sways wherever it is.
	if (!dontLand)
		wantedSpeed *= ((owner->pos - goalPos).SqLength2D() > r2) ? 1.0f : 0.0f;
	const float3 toGoal = goalPos - owner->pos;
	for (int i = 0; i < 3; ++i) {
		// The pull back grows steeply with the offset on each axis: 10 units give about 0.02, 200
		// give 100, which the next lines cut to maxSpeed.
		wantedSpeed[i] += toGoal[i] * smoothstep(0.0f, 400.0f, math::fabs(toGoal[i]));
		const float s = (wantedSpeed[i] > 0.0f) ? 1.0f : -1.0f;
		wantedSpeed[i] = s * std::min(math::fabs(wantedSpeed[i]), maxSpeed);
	}
	UpdateAirPhysics();
}

// Steers the horizontal speed towards wantedSpeed, hands the vertical part to UpdateVerticalSpeed
// and then moves the unit. Callers set wantedSpeed and wantedHeight first.
bool CHoverAirMoveType::UpdateAirPhysics()
{
	const float3 pos = owner->pos;
	const float4 v0 = owner->speed;
	// The point ahead lies four braking distances away in level flight: speed 2 with decRate 0.1
	// brakes in 20 units and looks 80 ahead.
	const float t = v0.Length() * 0.5f / decRate;
	const float bx = pos.x + v0.x * t * 4.0f;
	const float bz = pos.z + v0.z * t * 4.0f;
	const float g0 = GroundHeight(pos.x, pos.z);
	const float g1 = GroundHeight(bx, bz);

	// Spread over four frames by id, so that not all units search at once: id 6 has its turn in
	// frames 2, 6 and 10.
	if (((gs->frameNum + owner->id) % 4) == 0)
		CheckForCollision();

	// The climb speed is set aside so that the horizontal step does not change it;
	// UpdateVerticalSpeed gets it back.
	const float vy = v0.y;
	owner->SetVelocity(float3(v0.x, 0.0f, v0.z));

	bool struck = false;
	if (modInfo.allowAircraftToHitGround) {
		const float bottom = owner->midPos.y - owner->radius;
		const bool grounded = aircraftState == AircraftState::Landed || aircraftState == AircraftState::Takeoff;
		if (bottom < g0 && aircraftState == AircraftState::Crashing) {
			struck = true;
		} else {
			// Lifts the body just clear of the ground. Landed and starting aircraft are exempt, as
			// they belong there.
			if (bottom < g0 && !grounded)
				owner->Move(UpVector * (g0 - bottom + 0.01f), true);
			// Rising ground ahead cancels the wanted horizontal speed, so the aircraft brakes
			// until it has climbed high enough.
			if (bottom < g1 && !grounded)
				wantedSpeed = float3(0.0f, altitudeRate, 0.0f);
		}
	}

	float3 v = owner->speed;
	const float3 delta = wantedSpeed - v;
	// A change that points against the motion is braking: from 3 to a wanted 1 uses decRate. A
	// remainder below one step is taken whole, which prevents overshooting.
	const float rate = (v.dot(delta) < 0.0f) ? decRate : accRate;
	// A zero step (with a zero rate) would divide 0 by 0: nothing changes then.
	if (rate * rate > delta.SqLength())
		v = wantedSpeed;
	else if (delta.SqLength() > 0.0f)
		v += delta / delta.Length() * rate;
	owner->SetVelocity(v);

	const int smooth = UseSmoothMesh() ? 2 : 0;
	// Bit 0 stands for submerging and bit 1 for the smooth mesh, so a submersible unit on the mesh
	// uses entry 3.
	const int index = (canSubmerge ? 1 : 0) + smooth;
	// Measured from the higher of the ground here and ahead, so the climb starts before the slope
	// is reached.
	const float hg = owner->pos.y - std::max(amtGetGroundHeightFuncs[index](pos.x, pos.z), amtGetGroundHeightFuncs[index](bx, bz));
	UpdateVerticalSpeed(float4(v, v.Length()), hg, vy);

	// A step over the map edge is left out, but the speed stays.
	if (modInfo.allowAirPlanesToLeaveMap || (owner->pos + owner->speed).IsInBounds())
		owner->Move(owner->speed, true);
	return struck;
}

void CHoverAirMoveType::UpdateVerticalSpeed(const float4& velocity, float hg, float vy) const
{
	owner->SetVelocity(float3(velocity.x, vy, velocity.z));
	float wh = wantedHeight;
	if (collisionState == CollisionState::Direct && aircraftState != AircraftState::Takeoff && lastCollidee != nullptr) {
		const CUnit* c = lastCollidee;
		// Where the other unit will be relative to this one in 20 frames. If that is behind, the
		// two are about to pass, so the lower aims 30 lower and the upper 50 higher.
		const float3 closing = (float3(c->speed) - float3(velocity)) * 20.0f + (float3(c->midPos) - float3(owner->midPos));
		if (closing.dot(velocity) < 0.0f)
			wh += (owner->midPos.y < c->midPos.y) ? -30.0f : 50.0f;
	}

	float ws = 0.0f;
	if (hg < wh) {
		ws = altitudeRate;
		// Stops climbing early when the remaining height is too short to brake in. At 3 per frame
		// with 4 to go and accRate 0.5, about 1.0 can be shed, less than 3, so the target becomes
		// 0. The descent works alike with 0.7, the rate at which sinking is braked below.
		if (vy > 0.0001f && (wh - hg) / vy * accRate * 1.5f < vy)
			ws = 0.0f;
	} else {
		ws = -altitudeRate;
		if (vy < -0.0001f && (wh - hg) / vy * accRate * 0.7f < -vy)
			ws = 0.0f;
	}
	// Within 2 units of the height the speed just fades by 5 percent a frame, which avoids
	// bobbing. Outside it moves in steps that do not pass the target, and quicker upwards below
	// 20.
	if (math::fabs((owner->stunned ? 0.0f : wh) - hg) > 2.0f) {
		const float h = owner->beingBuilt ? 0.0f : ws;
		if (h < vy)
			vy = std::max(h, vy - 1.5f * accRate);
		else
			vy = std::min(h, vy + ((hg < 20.0f) ? 2.0f : 0.7f) * accRate);
	} else {
		vy *= 0.95f;
	}
	owner->SetVerticalSpeed(vy);
	owner->SetVelocityAndSpeed(owner->speed);
}

void CHoverAirMoveType::UpdateHeading()
{
	if (aircraftState == AircraftState::Takeoff && !owner->unitDef->factoryHeadingTakeoff)
		return;
	const short wanted = forceHeading ? forcedHeading : wantedHeading;
	const int limit = TarnelMath::SaturatingInt(turnRate);
	// The cast to short wraps the difference to the shorter way round: from 32000 to -32000 is
	// 1536, not -64000.
	const int diff = static_cast<short>(wanted - owner->heading);
	const int step = std::clamp(diff, -limit, limit);
	owner->SetHeading(static_cast<short>(owner->heading + step));
	owner->UpdateDirVectors((owner->physicalState & CSolidObject::PHYS_ON_GROUND) != 0, false, 0.0f);
	owner->UpdateMidAndAimPos();
}

void CHoverAirMoveType::UpdateBanking(bool noBanking)
{
	if (aircraftState != AircraftState::Flying && aircraftState != AircraftState::Landing &&
	    aircraftState != AircraftState::Hovering)
		return;
	float3 front = owner->frontdir;
	front.y = currentPitch;
	front.SafeNormalize();
	const float3 right0(-front.z, 0.0f, front.x);

	float pitch = 0.0f;
	const float3 pos = owner->pos;
	// The nose follows the target's height just while attacking: 100 below at a distance of 200
	// asks for -0.5, approached by a twentieth per call.
	if (aircraftState == AircraftState::Flying && flyState == FlyState::Attacking && pos.y != circlingPos.y &&
	    !owner->upright)
		pitch = (circlingPos.y - pos.y) / std::max((circlingPos - pos).Length(), 0.01f);
	currentPitch += (pitch - currentPitch) * 0.05f;

	float bank = 0.0f;
	if (!noBanking && bankingAllowed) {
		// Leans into sideways acceleration. The limit is 0.15 per unit of distance to the goal, at
		// most 1 radian, so 4 units out allow 0.6 and the aircraft is level on arrival.
		bank = right0.dot(deltaSpeed) / accRate * 0.5f;
		const float dSq = (pos - goalPos).SqLength2D();
		const float limit = math::sqrt(std::min(dSq * 0.15f * 0.15f, 1.0f));
		if (math::fabs(bank) > limit)
			bank = (bank > 0.0f) ? limit : -limit;
	}
	// At most 0.03 a call, so a lean of 0.6 takes 20 calls, and a landing or hovering aircraft
	// levels out as gently.
	currentBank += std::clamp(bank - currentBank, -0.03f, 0.03f);

	float3 up = right0.cross(front);
	up = up * math::cos(currentBank) + right0 * math::sin(currentBank);
	up.SafeNormalize();
	owner->SetFrontDir(front);
	owner->SetUpDir(up);
	owner->SetRightDir(front.cross(up));
	// A held heading must not be replaced by one worked out from the tilted front.
	if (!forceHeading)
		owner->SetHeadingFromDirection();
	owner->UpdateMidAndAimPos();
}

void CHoverAirMoveType::UpdateMoveRate()
{
	int rate = 1;
	if (aircraftState != AircraftState::Landing && aircraftState != AircraftState::Takeoff) {
		// Scaled to thirds of the top speed: a third gives 1, two thirds or more give 2. Landing
		// and takeoff report 1 whatever the speed.
		const float ratio = owner->speed.w / maxSpeed * 3.0f;
		if (ratio != ratio) {
			LOG_L(L_WARNING, "[%s] Unit(id=%d, def=%s). Incorrect inputs to %s(%f, %f, %f), sanitized to %d",
			      "UpdateMoveRate", owner->id, owner->unitDef->name.c_str(), "CalcScriptMoveRate", owner->speed.w,
			      maxSpeed, 3.0f, lastMoveRate);
		} else {
			rate = std::clamp(TarnelMath::SaturatingInt(math::floor(ratio)), 0, 2);
		}
	}
	if (rate == lastMoveRate)
		return;
	lastMoveRate = rate;
	if (owner->script != nullptr)
		owner->script->MoveRate(rate);
}

void CHoverAirMoveType::SlowUpdate()
{
	UpdateMoveRate();
	AMoveType::SlowUpdate();
}

void CHoverAirMoveType::UpdateDirectControl()
{
	SetState(AircraftState::Flying);
	const SDirectControlHooks& hooks = InstalledHooks<SDirectControlHooks>();
	const float3 d = (hooks.viewDirection != nullptr) ? hooks.viewDirection(owner) : float3(owner->frontdir);
	const float3 f = float3(d.x, 0.0f, d.z).SafeNormalized();
	const float3 r(-d.z, 0.0f, d.x);
	const SDirectControlInputs keys = hooks.inputs(owner);
	float3 w = f * float(keys.forward) - f * float(keys.back) + r * float(keys.right) - r * float(keys.left);
	// Normalized so that a diagonal is no faster than straight flight; opposite keys cancel out.
	w.SafeNormalize();
	wantedSpeed = w * maxWantedSpeed;
	if (!(owner->pos + owner->speed).IsInBounds())
		owner->SetVelocityAndSpeed(ZeroVector);
	UpdateAirPhysics();
	wantedHeading = GetHeadingFromVector(f.x, f.z);
}

bool CHoverAirMoveType::Update()
{
	// Taken before anything moves, because the script calls and deltaSpeed below compare with it.
	const float3 ve = owner->speed;
	AAirMoveType::Update();
	// Evaluated when called, as the state can change during the frame.
	const auto collisions = [this] {
		return collide && !owner->beingBuilt && aircraftState != AircraftState::Takeoff;
	};

	// A stunned or unfinished aircraft just brakes. A pending stop waits until it can act again.
	if ((owner->stunned && (owner->physicalState & CSolidObject::PHYS_CRASHING) == 0) || owner->beingBuilt) {
		wantedSpeed = ZeroVector;
		UpdateAirPhysics();
		return HandleCollisions(collisions());
	}
	// Comes before the dispatch, so the state chosen by the stop already acts in this frame.
	if (wantToStop)
		ExecuteStop();

	if (aircraftState == AircraftState::Crashing) {
		const bool hit = UpdateAirPhysics();
		if (hit || owner->pos.y < CGround::GetHeightAboveWater(owner->pos.x, owner->pos.z, true) + 5.0f + owner->radius) {
			owner->ForcedKillUnit(nullptr, true, false, -8);
		} else {
			// The falling aircraft keeps turning to one side, chosen by its id.
			const float s = ((owner->id & 1) != 0) ? 1.0f : -1.0f;
			wantedHeight = 0.0f;
			// Taken from the present side direction each time, so the wanted heading stays a
			// quarter turn away and the aircraft spins as it falls.
			wantedHeading = GetHeadingFromVector(s * owner->rightdir.x, s * owner->rightdir.z);
		}
		EmitCrashTrail();
	} else {
		if (owner->fpsControlPlayer != nullptr)
			UpdateDirectControl();
		switch (aircraftState) {
		case AircraftState::Landed:
			UpdateLanded();
			break;
		case AircraftState::Flying:
			UpdateFlying();
			break;
		case AircraftState::Landing:
			UpdateLanding();
			break;
		case AircraftState::Takeoff:
			UpdateTakeoff();
			break;
		case AircraftState::Hovering:
			UpdateHovering();
			break;
		default:
			break;
		}
	}

	if (owner->script != nullptr) {
		const bool wasStill = IsHoverStill(ve);
		const bool isStill = IsHoverStill(owner->speed);
		if (wasStill && !isStill)
			owner->script->StartMoving(false);
		else if (!wasStill && isStill)
			owner->script->StopMoving();
	}
	// Must precede UpdateBanking, which reads it, and HandleCollisions, whose pushes would
	// otherwise look like acceleration and cause a lean.
	deltaSpeed = float3(owner->speed.x - ve.x, 0.0f, owner->speed.z - ve.z);
	UpdateHeading();
	if (aircraftState == AircraftState::Flying || aircraftState == AircraftState::Landing ||
	    aircraftState == AircraftState::Hovering)
		UpdateBanking(aircraftState == AircraftState::Landing || aircraftState == AircraftState::Hovering);
	return HandleCollisions(collisions());
}
