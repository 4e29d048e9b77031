// The flight model of fixed-wing aircraft: the physics step, the control law
// that turns a goal into control-surface deflections, cruise flight, the two
// manoeuvres and the per-frame dispatch.
#include "Sim/MoveTypes/StrafeAirMoveType.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/Rules/ModInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <algorithm>

namespace {
constexpr float StrafeStillEps = 0.0001f;

// Tests each component separately, so tiny leftover velocities count as standing still.
bool IsStrafeStill(const float3& v)
{
	return math::fabs(v.x) <= StrafeStillEps && math::fabs(v.y) <= StrafeStillEps && math::fabs(v.z) <= StrafeStillEps;
}

/// Each new deflection is blended with the two before it, so the surfaces move smoothly.
float Blend(float value, const std::array<float, 2>& history)
{
	// The weights add up to 1, so a held value is reached gradually: from rest, a constant 1 gives
	// 0.6, 0.78 and then 0.894.
	return 0.3f * history[0] + 0.6f * value + 0.1f * history[1];
}

// Full deflection when the goal lies further to the side than `limit`, proportional inside it.
// With maxRudder 0.01 and speed 5 the cruise limit is 0.05, so a goalDotRight of 0.02 gives 0.4.
float Rudder(const SControlSurfaceInputs& in)
{
	const float a = static_cast<float>(in.attacking);
	const float limit = std::max(in.controlLimits.x * in.speed.w * (a + 1.0f), 0.01f);
	// Below this height the rudder stays centred and the nudge stays 0; an attack run doubles the
	// threshold.
	const bool mayYaw = in.pos.y >= std::min(in.wantedHeight, in.groundHeight + 15.0f) * (a + 1.0f);
	float value = 0.0f;
	float nudge = 0.0f;
	if (mayYaw) {
		const float gr = in.goalDotRight;
		if (gr < -limit) {
			value = -1.0f;
			nudge = -0.01f;
		} else if (gr > limit) {
			value = 1.0f;
			nudge = 0.01f;
		} else {
			value = gr / limit;
			// A goal exactly astern has gr 0 and still gets a positive nudge, so the turn has a
			// side to start on.
			nudge = (gr < 0.0f) ? -0.01f : 0.01f;
		}
	}
	// With the goal behind and no deflection, a nudge starts the turn.
	if (math::fabs(value) < 0.01f && in.goalDotFront < 0.0f)
		value += nudge;
	return value;
}

// Holds the wanted height over the terrain, within maxPitch; at low speed it levels the nose
// instead.
float ElevatorCruise(const SControlSurfaceInputs& in)
{
	const float w = in.speed.w;
	const float h40 = CGround::GetHeightAboveWater(in.pos.x + 40.0f * in.speed.x, in.pos.z + 40.0f * in.speed.z);
	// Uses the higher of the ground here and 40 frames ahead, less the climb expected in 20
	// frames. Ground 100, ahead 140, wanted height 80, pos.y 205, front.y 0.1 and speed 5 give 140
	// + 80 - 205 - 10 = 5. With maxElevator 0.02 the limit is 10, so the deflection is 0.5.
	const float err = std::max(in.groundHeight, h40) + in.wantedHeight - in.pos.y - in.front.y * w * 20.0f;
	const float lim = std::max(in.controlLimits.y * 20.0f * w * w, 0.001f);
	const bool fast = w > 0.8f;
	const float maxPitch = in.bodyLimits.y;
	float value = 0.0f;
	if (err < -lim)
		value = (fast && in.front.y > -maxPitch) ? -1.0f : 0.0f;
	else if (err > lim)
		value = (fast && in.front.y < maxPitch) ? 1.0f : 0.0f;
	// Beyond maxPitch this is skipped, so the 0 chosen above to respect the pitch limit stays 0.
	if (value == 0.0f && fast && math::fabs(in.front.y) < maxPitch)
		value = err / lim;
	// Too slow to hold height: a dropping nose is raised and a high one lowered, so the aircraft
	// can regain speed.
	if (w < 0.8f) {
		if (in.front.y < -0.1f)
			value += 1.0f;
		else if (in.front.y > 0.15f)
			value -= 1.0f;
	}
	return value;
}

// Pitches toward the goal, unless keeping clear of the terrain asks for a stronger pull upward.
// Below speed 1.5 both are off and it only levels the nose.
float ElevatorAttack(const SControlSurfaceInputs& in)
{
	const float w = in.speed.w;
	// When inverted, pulling the elevator turns the nose toward the ground, so the sign is
	// flipped.
	const float up = (in.up.y >= -0.3f) ? 1.0f : -1.0f;
	const float fast = (w >= 1.5f) ? 1.0f : 0.0f;
	const float m = in.controlLimits.y * w;
	const float e = ((in.front.y < -m) ? (1.0f - fast) * up : 0.0f) - ((in.front.y > m) ? (1.0f - fast) * up : 0.0f);

	const float h40 = CGround::GetHeightAboveWater(in.pos.x + 40.0f * in.speed.x, in.pos.z + 40.0f * in.speed.z);
	const float err = std::max(in.groundHeight, h40) + 60.0f - in.pos.y - in.front.y * w * 20.0f;
	// The floor keeps the divisions by pm and lim defined when the aircraft hardly moves.
	const float pm = std::max(m, 0.01f);
	const float lim = std::max(20.0f * w * pm, 0.01f);
	float climb = err / lim * fast;
	if (err < -lim)
		climb = -fast;
	else if (err > lim)
		climb = fast;

	// The attack gate compares the aircraft with itself, which always lets it through.
	constexpr float gate = 1.0f;
	const float goalUp = in.up.dot(in.goalDir);
	float p = e + ((goalUp > pm) ? fast * gate : 0.0f) - ((goalUp < -pm) ? fast * gate : 0.0f);
	// Inside the band of pm the deflection is proportional to how far the goal lies above or below
	// the wings.
	if (p == 0.0f)
		p += goalUp / pm * fast * gate;
	// With the aircraft upright and fast, a goal below giving p = -1 and terrain giving climb =
	// 0.5 result in 0.5: the terrain wins.
	return (climb > p * up && fast != 0.0f) ? climb * up : p;
}

// Banks into the turn when fast and high enough, and otherwise rolls the wings level. `high` and
// `low` are exact opposites, so one of the two applies.
float AileronCruise(const SControlSurfaceInputs& in)
{
	const float w = in.speed.w;
	const float maxBank = in.bodyLimits.z;
	const float e = std::max(w * in.controlLimits.z, 0.01f);
	const float i = 4.0f * e;
	const float z = in.right.y;
	const bool inside = math::fabs(z) < maxBank;
	// The existing bank counts against the wanted turn. With the goal at 0.2 to the right and
	// right.y at -0.4 the sum is 0, so the roll stops before the bank grows too steep.
	const float g2 = in.goalDotRight + 0.5f * z;
	const float high = (w > 1.5f && (in.speed.y * 10.0f + in.pos.y > 0.6f * in.wantedHeight + in.groundHeight)) ? 1.0f : 0.0f;
	const float low = 1.0f - high;

	float value = 0.0f;
	if (g2 < -i && z < maxBank)
		value = -high;
	else if (g2 > i && z > -maxBank)
		value = high;
	if (value == 0.0f)
		value += (inside ? 1.0f : 0.0f) * high * g2 / i;
	// Reached when banked beyond maxBank with g2 in the small middle band; a full deflection then
	// rolls back toward level.
	if (value == 0.0f && !inside && high != 0.0f) {
		if (z < 0.0f && g2 < 0.0f)
			value = -1.0f;
		else if (z > 0.0f && g2 > 0.0f)
			value = 1.0f;
	}
	if (math::fabs(z) > e)
		value += (z > 0.0f) ? low : -low;
	return value;
}

// Rolls toward the goal when there is speed and height to spare, and otherwise toward level wings.
float AileronAttack(const SControlSurfaceInputs& in)
{
	const float w = in.speed.w;
	const float e = std::max(w * in.controlLimits.z, 0.01f);
	const float i = 4.0f * e;
	const float z = in.right.y;
	// The height needed grows with the bank: over ground at 100 with right.y 0.4 the predicted
	// height must exceed 100 + 60 + 60 = 220. Flying inverted subtracts up to 150 from the
	// prediction.
	const float steep = (w > 0.45f && (in.pos.y + in.speed.y * 60.0f * math::fabs(in.front.y) +
	                                   std::min(in.up.y, 0.0f) * 150.0f >
	                                   in.groundHeight + 60.0f + 150.0f * math::fabs(z)))
	                        ? 1.0f
	                        : 0.0f;
	// One of `steep` and `keep` is 1 and the other 0. With `keep` at 1, r1 is 0, so the goal roll
	// and the levelling roll never mix below.
	const float keep = 1.0f - steep;
	const float g3 = in.goalDotRight + 0.2f * z;
	float r1 = g3 / i * steep;
	if (g3 > i)
		r1 = steep;
	else if (g3 < -i)
		r1 = -steep;
	const float q = z / e;
	const float dive = (in.front.y < -0.7f) ? 1.0f : 0.0f;

	if (z > e) {
		const float k = r1 + keep;
		return (k != 0.0f) ? k : keep * q;
	}
	// Nearly level: a steep dive still gets the full levelling roll, otherwise it is proportional,
	// as with z 0.05 and e 0.1 giving 0.5.
	if (z > 0.0f) {
		const float k = r1 + keep * dive;
		return (k != 0.0f) ? k : keep * q;
	}
	if (z == 0.0f)
		return r1;
	// Mirrors the two branches above for a right wing that points down.
	const float j = (z < -e) ? keep : keep * dive;
	const float k = r1 - j;
	return (k != 0.0f) ? k : k + keep * q;
}
} // namespace

// Only reads the history in `in`. The result becomes history when UpdateAirPhysics receives it as
// its controls, so each result should be flown once.
float3 GetControlSurfaceAngles(const SControlSurfaceInputs& in)
{
	const bool attack = in.attacking != 0;
	float3 out;
	if (in.enabled.x != 0.0f)
		out.x = Blend(Rudder(in), in.prevRudder);
	if (in.enabled.y != 0.0f)
		out.y = Blend(attack ? ElevatorAttack(in) : ElevatorCruise(in), in.prevElevator);
	if (in.enabled.z != 0.0f)
		out.z = Blend(attack ? AileronAttack(in) : AileronCruise(in), in.prevAileron);
	return out;
}

// The goal's dot products, `enabled` and `attacking` keep their defaults here; UpdateFlying and
// UpdateAttack fill in what they need.
SControlSurfaceInputs CStrafeAirMoveType::ControlInputs(const float3& goalDir, float groundHeight,
                                                        float wantedHeight) const
{
	SControlSurfaceInputs in;
	in.pos = owner->pos;
	in.speed = owner->speed;
	in.right = owner->rightdir;
	in.up = owner->updir;
	in.front = owner->frontdir;
	in.goalDir = goalDir;
	in.groundHeight = groundHeight;
	in.wantedHeight = wantedHeight;
	in.bodyLimits = float3(0.0f, maxPitch, maxBank);
	in.controlLimits = float3(maxRudder, maxElevator, maxAileron);
	in.prevRudder = lastRudderPos;
	in.prevElevator = lastElevatorPos;
	in.prevAileron = lastAileronPos;
	return in;
}

// Adds gravity, thrust and drag, turns the axes, moves the unit, limits its height and handles
// ground contact, then rebuilds the axes. The order matters, as each step works on the result of
// the one before.
bool CStrafeAirMoveType::UpdateAirPhysics(const float4& controls, const float3& thrustDir)
{
	const float gh = CGround::GetHeightAboveWater(owner->pos.x, owner->pos.z);
	// The speed before this step; the surface forces below use it, not the changing v.
	const float s = owner->speed.w;
	// Shifts the history by one frame, which is why this function should run once per frame for an
	// aircraft.
	lastRudderPos = {controls.x, lastRudderPos[0]};
	lastElevatorPos = {controls.y, lastElevatorPos[0]};
	lastAileronPos = {controls.z, lastAileronPos[0]};

	float engine = controls.w;
	bool moveAllowed = true;
	float3 v = owner->speed;
	if (owner->fpsControlPlayer != nullptr) {
		// Under a player's control the aircraft may still turn at the map edge, but the step that
		// would leave the map is not taken.
		moveAllowed = (owner->pos + v).IsInBounds();
		const float h = owner->pos.y - gh;
		// Thrust fades above 1.2 times wantedHeight: for 100 the engine is at most 0.5 at height
		// 170 and 0 at 220.
		if (h > 1.2f * wantedHeight)
			engine = std::min(std::max(engine, 0.0f), 1.0f - (h - 1.2f * wantedHeight) / wantedHeight);
	}
	// Gravity acts only while the bottom of the unit's sphere is clear of the ground.
	if (gh < owner->midPos.y - owner->radius)
		v.y += MapGravity() * myGravity;
	v += thrustDir * (accRate * engine);
	v *= (aircraftState == AircraftState::Crashing) ? crashDrag : invDrag;

	// A stunned aircraft keeps its attitude and follows gravity, thrust and drag alone.
	if (!owner->stunned) {
		float3 front = owner->frontdir;
		float3 up = owner->updir;
		const float3 right = owner->rightdir;
		const float3 wing = up * (1.0f - wingAngle) - front * wingAngle;
		// The 0.1 keeps the division defined at speed 0.
		const float3 speedDir = v / (s + 0.1f);
		front += right * (controls.x * maxRudder * s);
		front += up * (controls.y * maxElevator * s);
		up += right * (controls.z * maxAileron * s);
		// The nose drifts toward the flight path, and two lines below the velocity drifts toward
		// the nose. Together they turn the aircraft's path when its surfaces turn the nose.
		front += (speedDir - front) * frontToSpeed;
		// Removes part of the velocity that runs across the wing, so sideslip and sinking die away
		// faster than forward flight.
		v -= wing * (wing.dot(v) * wingDrag);
		v += (front * s - v) * speedToFront;
		if (owner->beingBuilt && aircraftState == AircraftState::Landed)
			v = ZeroVector;
		owner->SetFrontDir(front);
		owner->SetUpDir(up);
	}
	owner->SetVelocity(v);
	if (moveAllowed)
		owner->Move(owner->speed, true);

	const float top = 5.0f * owner->unitDef->wantedHeight + readMap->GetCurrMaxHeight();
	// Keeps the unit between the ground and five definition heights above the highest terrain.
	const float y = std::min(top, std::max(gh, float(owner->pos.y)));
	owner->Move(UpVector * (y - owner->pos.y), true);

	bool struck = false;
	if (modInfo.allowAircraftToHitGround && aircraftState != AircraftState::Landed &&
	    aircraftState != AircraftState::Takeoff && owner->midPos.y - owner->radius < gh) {
		struck = true;
		const float3 n = CGround::GetNormal(owner->pos.x, owner->pos.z);
		// Raises the sphere to 0.01 above the ground; a crashing aircraft is left where it struck.
		const float lift = gh - (owner->midPos.y - owner->radius) + 0.01f;
		if (aircraftState != AircraftState::Crashing)
			owner->Move(UpVector * lift, true);
		float3 vel = owner->speed;
		float len = owner->speed.w;
		// Positive only when moving into the ground, so an aircraft already climbing away gets no
		// bounce.
		const float impact = owner->stunned ? 0.0f : -vel.dot(n);
		if (impact > 0.0f) {
			const float defSpeed = owner->unitDef->speed;
			// The factor 0.09 is 0.3 squared, so the branch tests for more than 30% of the
			// definition's speed without a square root.
			if (vel.SqLength() > 0.09f * defSpeed * defSpeed) {
				vel *= 0.95f;
				len *= 0.95f;
			} else {
				vel.y += impact;
			}
			// On flat ground a fast aircraft sinking at 4 is first scaled to 3.8 and then gets 6
			// upward, so it leaves at 2.2.
			vel += n * (impact * 1.5f);
			const float3 front = owner->frontdir;
			const float3 up = (n - front * 0.1f).SafeNormalized();
			const float3 right = front.cross(up).SafeNormalized();
			owner->SetUpDir(up);
			owner->SetRightDir(right);
			owner->SetFrontDir(up.cross(right));
		}
		owner->SetVelocity(vel);
		owner->SetSpeedLength(len);
	}

	// The additions above leave the axes neither unit length nor at right angles. The front
	// direction is kept, right is derived from it and up from both; without this the error would
	// grow each frame.
	float3 front = float3(owner->frontdir).SafeNormalized();
	const float3 right = front.cross(owner->updir).SafeNormalized();
	owner->SetFrontDir(front);
	owner->SetRightDir(right);
	owner->SetUpDir(right.cross(front).SafeNormalized());

	owner->SetVelocityAndSpeed(owner->speed);
	owner->UpdateMidAndAimPos();
	owner->SetHeadingFromDirection();
	return struck;
}

bool CStrafeAirMoveType::UpdateFlying(float flyHeight, float engine)
{
	const float3 pos = owner->pos;
	const float3 right = owner->rightdir;
	const float3 front = owner->frontdir;
	const float speed = owner->speed.w;
	const float dx = goalPos.x - pos.x;
	const float dz = goalPos.z - pos.z;
	const float d = std::max(math::sqrt(dx * dx + dz * dz), 0.001f);
	// Divided by the horizontal distance, so it is not a unit vector when heights differ: a goal
	// 100 away and 50 higher has y 0.5.
	const float3 goalDir = float3(dx, goalPos.y - pos.y, dz) / d;
	const float3 right2 = float3(right.x, 0.0f, right.z).SafeNormalized();

	if (((owner->id + gs->frameNum) % 4) == 0)
		CheckForCollision();

	// Soon after firing, an aircraft that has passed a near goal flies straight on before it turns
	// back. With turnRadius 150 and speed 5, near means within 750.
	const bool allowTurn = d >= std::min(turnRadius * speed, 1000.0f) || (goalPos - pos).dot(front) > 0.0f ||
	                       (gs->frameNum - owner->lastFireWeapon) >= maneuverBlockTime;
	const float gh = UseSmoothMesh() ? amtGetGroundHeightFuncs[5](pos.x, pos.z) : amtGetGroundHeightFuncs[0](pos.x, pos.z);
	const float gf = goalDir.dot(front);
	float k = 1.0f;
	// Too close to turn onto the goal, so k reverses the steering to gain distance. With
	// turnRadius 150 this happens under 75 unless the goal is well ahead, and from 75 to 150 only
	// when it is behind.
	if (d < 0.5f * turnRadius && gf < 0.7f)
		k = -1.0f;
	else if (d < turnRadius)
		k = (gf < -0.1f) ? -1.0f : 1.0f;

	SControlSurfaceInputs in = ControlInputs(goalDir, gh, flyHeight);
	in.goalDotRight = goalDir.dot(right2) * k;
	in.goalDotFront = gf;
	// Pitch stays on when turning is not allowed, so the height is still held.
	in.enabled = float3(allowTurn ? 1.0f : 0.0f, 1.0f, allowTurn ? 1.0f : 0.0f);
	const float3 c = GetControlSurfaceAngles(in);
	UpdateAirPhysics(float4(c, engine), owner->frontdir);
	return allowTurn;
}

void CStrafeAirMoveType::UpdateManeuver()
{
	const float w = owner->speed.w;
	const float3 right = owner->rightdir;
	const float3 up = owner->updir;
	const float3 front = owner->frontdir;
	float elevator = 0.0f;
	float aileron = 0.0f;
	switch (maneuverState) {
	case 1: {
		// Pulls up only once the wings are nearly level or the aircraft is inverted, which keeps
		// the loop in a vertical plane.
		elevator = (3.0f * maxAileron * w > math::fabs(right.y) || up.y < 0.0f) ? 1.0f : 0.0f;
		const float upright = (up.y > 0.0f) ? 1.0f : 0.0f;
		aileron = ((right.y > maxAileron * w) ? upright : 0.0f) - ((right.y < -maxAileron * w) ? upright : 0.0f);
		UpdateAirPhysics(float4(0.0f, elevator, aileron, 1.0f), owner->frontdir);
		const float3 f = owner->frontdir;
		const float3 u = owner->updir;
		// The loop ends past its top, when too slow, or above four times wantedHeight. The axes
		// are read again because the physics step has just changed them.
		if ((u.y < 0.0f && f.y < 0.0f) || w < 0.8f ||
		    owner->pos.y - CGround::GetApproximateHeight(owner->pos.x, owner->pos.z) > 4.0f * wantedHeight)
			maneuverState = 0;
		break;
	}
	case 2: {
		const float roll = (maneuverSubState == 0) ? 1.0f : 0.0f;
		// Rolls away from level until the nose points steeply down; then the substate becomes 1,
		// the roll stops and the elevator pulls through.
		aileron = (right.y >= 0.0f) ? -roll : roll;
		if (front.y < -0.7f) {
			maneuverSubState = 1;
			elevator = 1.0f;
		} else {
			elevator = (maneuverSubState == 1 || up.y < 0.0f) ? 1.0f : 0.0f;
		}
		UpdateAirPhysics(float4(0.0f, elevator, aileron, 1.0f), owner->frontdir);
		const float3 f = owner->frontdir;
		const float3 u = owner->updir;
		// Ends once upright with the nose above the horizon, or when hardly any speed is left.
		if ((u.y > 0.0f && f.y > 0.0f && maneuverSubState == 1) || w < 0.2f)
			maneuverState = 0;
		break;
	}
	default:
		UpdateAirPhysics(float4(0.0f, 0.0f, 0.0f, 1.0f), owner->frontdir);
		maneuverState = 0;
		break;
	}
}

void CStrafeAirMoveType::ChooseManeuver(float entryY, float entrySpeed)
{
	const float gh = CGround::GetHeightAboveWater(owner->pos.x, owner->pos.z);
	const float3 right = owner->rightdir;
	const float3 front = owner->frontdir;
	maneuverState = 0;
	// Both manoeuvres start from nearly level wings.
	if (math::fabs(right.y) > 0.05f)
		return;
	// Draws only on the branches that test them, in this order.
	if ((entryY - gh) > std::min(turnRadius * entrySpeed, 1000.0f)) {
		// The split-S costs height, so it is chosen only with enough room below; lower down the
		// loop is the option.
		if (math::fabs(front.y) <= 0.2f && gsRNG.NextFloat() > 0.3f) {
			maneuverState = 2;
			maneuverSubState = 0;
		}
		return;
	}
	if (front.y > -0.2f && gsRNG.NextFloat() > 0.7f)
		maneuverState = 1;
}

void CStrafeAirMoveType::UpdateFlyingState(const float3& entryPos, float entrySpeed)
{
	CCommandAI* cai = owner->commandAI;
	if (cai == nullptr || cai->commandQue.empty()) {
		UpdateFlying(wantedHeight, 1.0f);
		return;
	}
	if (cai->commandQue.front().GetID() != CMD_ATTACK) {
		UpdateFlying(wantedHeight, 1.0f);
		return;
	}
	const SWeaponTarget& target = owner->curTarget;
	if (target.type == UnitTarget && target.unit != nullptr && !target.unit->isDead)
		SetGoal(target.unit->pos);
	else if (target.type == GroundTarget)
		SetGoal(target.groundPos);

	// A manoeuvre once begun runs until UpdateManeuver resets the state, even if the target comes
	// back ahead.
	if (maneuverState != 0) {
		UpdateManeuver();
		return;
	}
	const float3 dif = goalPos - entryPos;
	const bool ahead = dif.dot(owner->frontdir) > 0.0f;
	const float reach = 4.0f * owner->maxRange;
	// With a maxRange of 300 the attack run begins within 1200 of the goal, provided that the goal
	// is ahead.
	if (ahead && dif.SqLength() < reach * reach) {
		UpdateAttack();
		return;
	}
	const bool allowed = UpdateFlying(wantedHeight, 1.0f);
	// The choice is made after this frame's cruise step, so the manoeuvre starts with the next
	// frame.
	if (allowed && !ahead && loopbackAttack)
		ChooseManeuver(entryPos.y, entrySpeed);
}

void CStrafeAirMoveType::NotifyScript(const float3& entrySpeed) const
{
	if (owner->script == nullptr)
		return;
	const bool wasStill = IsStrafeStill(entrySpeed);
	const bool isStill = IsStrafeStill(owner->speed);
	if (wasStill && !isStill)
		owner->script->StartMoving(false);
	else if (!wasStill && isStill)
		owner->script->StopMoving();
}

bool CStrafeAirMoveType::Update()
{
	// Copied before anything moves, so that NotifyScript can compare the velocity before and after
	// the whole frame.
	const float3 entryPos = owner->pos;
	const float4 entrySpeed = owner->speed;
	AAirMoveType::Update();

	if ((owner->stunned && aircraftState != AircraftState::Crashing) || owner->beingBuilt) {
		// No engine and no thrust direction, so such an aircraft only glides or falls; the script
		// is not notified on this path.
		UpdateAirPhysics(float4(0.0f, lastElevatorPos[0], lastAileronPos[0], 0.0f), ZeroVector);
		return HandleCollisions(collide && !owner->beingBuilt && aircraftState != AircraftState::Takeoff);
	}
	if (aircraftState == AircraftState::Crashing) {
		const bool struck = UpdateAirPhysics(float4(crashRudder, crashElevator, crashAileron, 0.0f), owner->frontdir);
		// Being within its radius plus 5 of the surface is enough to end the crash, even when no
		// ground contact was reported.
		if (struck || owner->pos.y < CGround::GetHeightAboveWater(owner->pos.x, owner->pos.z) + 5.0f + owner->radius)
			owner->ForcedKillUnit(nullptr, true, false, -8);
		EmitCrashTrail();
	} else if (owner->fpsControlPlayer != nullptr) {
		SetState(AircraftState::Flying);
		const SDirectControlInputs keys = InstalledHooks<SDirectControlHooks>().inputs(owner);
		// Opposite keys held together cancel to 0.
		const float elevator = float(keys.back) - float(keys.forward);
		const float aileron = float(keys.right) - float(keys.left);
		UpdateAirPhysics(float4(0.0f, elevator, aileron, 1.0f), owner->frontdir);
		// Drops a manoeuvre in progress, so it does not resume when the player lets go.
		maneuverState = 0;
		return HandleCollisions(collide && !owner->beingBuilt && aircraftState != AircraftState::Takeoff);
	} else {
		switch (aircraftState) {
		case AircraftState::Landing:
			UpdateLanding();
			break;
		case AircraftState::Takeoff:
			UpdateTakeOff();
			break;
		case AircraftState::Landed:
			UpdateLanded();
			break;
		case AircraftState::Flying:
			UpdateFlyingState(entryPos, entrySpeed.w);
			break;
		default:
			break;
		}
	}
	NotifyScript(entrySpeed);
	// Runs last, on the final position of the frame. During take-off other units are ignored, but
	// the map edges still apply.
	return HandleCollisions(collide && !owner->beingBuilt && aircraftState != AircraftState::Takeoff);
}
