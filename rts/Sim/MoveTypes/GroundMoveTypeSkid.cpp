// The ground move type's exceptions to following the ground: impulses that throw
// a unit into a skid or into the air, the skid with its spin and its bumps into
// objects, the controlled fall after a drop, leaving a transport, and direct
// control by a player. The skid and the fall run in phase 2's serial part and may
// move and damage what they hit; direct control reads its inputs in phase 1 and
// sets the speed on the workers, while its turn is applied serially.
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveDepth.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/InstalledHooks.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int GroundCollisionDamage = -2;
constexpr int ObjectCollisionDamage = -3;
/// Skid damage never exceeds this per hit.
constexpr float MaxCollisionDamage = 1000.0f;

float MapGravity()
{
	return (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}

float3 Drag(const CUnit* u, float frictionScale)
{
	const UnitDef* ud = u->unitDef;
	const float air = (mapInfo != nullptr) ? mapInfo->atmosphere.fluidDensity : 0.0f;
	const float water = (mapInfo != nullptr) ? mapInfo->water.fluidDensity : 0.0f;
	return u->GetDragAccelerationVec(air, water, ud->atmosphericDragCoefficient,
	                                 ud->groundFrictionCoefficient * frictionScale);
}

/// Whether a velocity runs along `front`: its signed squared front part reaches the share of its square.
bool AlongFront(const float3& v, const float3& front, float sqSkidSpeedMult)
{
	const float f = front.dot(v);
	return std::fabs(f) * f + 0.01f >= v.SqLength() * sqSkidSpeedMult;
}

void DealDamage(CSolidObject* to, float amount, const float3& impulse, CUnit* attacker, int cause)
{
	CGroundMoveType::NoteCallOut();
	to->DoDamage(DamageArray(amount), impulse, attacker, cause, -1);
}

/// Whether `speed` exceeds a definition's collision speed that is not switched off.
bool HurtsAt(float minCollisionSpeed, float speed)
{
	return minCollisionSpeed >= 0.0f && minCollisionSpeed < speed;
}

/// v turned about the unit axis by the angle of cosine c and sine s.
float3 Rotated(const float3& v, const float3& axis, float c, float s)
{
	const float3 along = axis * axis.dot(v);
	const float3 r = v - along;
	return along + r * c + r.cross(axis) * s;
}
} // namespace

bool CGroundMoveType::CanApplyImpulse(const float3& impulse)
{
	WakeOwner();
	if (owner->beingBuilt || owner->transporter != nullptr)
		return false;
	// A non-finite impulse would poison the velocity and every push computed from it.
	if (!IsFiniteVec(impulse) || impulse.SqLength() <= 0.01f)
		return false;

	const float3 v = float3(owner->speed) + impulse;
	// Faster than anything could fly is a fault of the one who pushed, not a skid.
	if (!(v.SqLength() <= MaxImpulseSpeed * MaxImpulseSpeed))
		return false;

	useHeading = false;
	skidRotSpeed = 0.0f;
	skidRotAccel = 0.0f;

	const float3 front = float3(owner->frontdir) * (reversing ? -1.0f : 1.0f);
	const bool skidding = !AlongFront(v, front, sqSkidSpeedMult);
	const bool flying = v.dot(GetGroundNormal(owner->pos)) > 0.2f;

	if (skidding) {
		NoteCallOut();
		owner->script->StartSkidding(v);
	}
	float3 d(v.x, 0.0f, v.z);
	d = (d.SqLength() >= 0.01f) ? d.SafeNormalize() : front;
	skidRotVector = skidding ? float3(-d.z, 0.0f, d.x) : ZeroVector;

	// Drawn whether or not the unit lifts, so that the draws stay in step on every client.
	const uint32_t r = gsRNG.NextInt(1u << 24);
	skidRotAccel = flying ? (static_cast<float>(r) / static_cast<float>(1u << 24) - 0.5f) * 0.04f : 0.0f;

	if (skidding || flying)
		owner->SetPhysicalStateBits(CSolidObject::PHYS_SKIDDING);
	if (flying)
		owner->SetPhysicalStateBits(CSolidObject::PHYS_FLYING);
	return true;
}

void CGroundMoveType::UpdateSkid()
{
	if ((owner->physicalState & CSolidObject::PHYS_FLYING) == 0 && SetDownOnShore()) {
		// Down in water too deep for it: no skid on along the bottom.
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_SKIDDING);
		skidRotSpeed = 0.0f;
		skidRotAccel = 0.0f;
		NoteCallOut();
		owner->script->StopSkidding();
		useHeading = true;
		oldPos = owner->pos;
		return;
	}
	const float gravity = MapGravity();
	const float h = GetGroundHeight(owner->pos) - owner->pos.y;
	float3 vel = float3(owner->speed) + Drag(owner, 1.0f);

	if ((owner->physicalState & CSolidObject::PHYS_FLYING) != 0) {
		const float impact = owner->pos.IsInBounds() ? vel.dot(GetGroundNormal(owner->pos)) : vel.y;
		// Over water too deep for it, a unit that would end this frame on the bottom or
		// less than an elmo above it comes down now, and on the shore.
		const bool downInDeep = vel.y + gravity < 0.0f && h - (vel.y + gravity) > -1.0f &&
		                        GroundMoveDepth::TooDeep(owner->moveDef, owner->pos);
		if (h > 0.0f || downInDeep) {
			owner->ClearPhysicalStateBits(CSolidObject::PHYS_FLYING);
			owner->Move(float3(0.0f, h, 0.0f), true);
			if (modInfo.allowUnitCollisionDamage && HurtsAt(owner->unitDef->minCollisionSpeed, -impact))
				DealDamage(owner, owner->mass * -impact * 0.02f, ZeroVector, nullptr, GroundCollisionDamage);
			skidRotSpeed = 0.0f;
			if (SetDownOnShore())
				vel = ZeroVector;
		} else {
			vel.y += gravity;
		}
	} else {
		vel = SkidOnGround(vel, h, gravity);
	}

	if (!IsFiniteVec(vel))
		vel = ZeroVector;
	// A skid along the ground stops at water too deep for the class rather than slide in.
	if ((owner->physicalState & CSolidObject::PHYS_FLYING) == 0 &&
	    GroundMoveDepth::Sinks(owner->moveDef, owner->pos, owner->pos + vel)) {
		vel.x = 0.0f;
		vel.z = 0.0f;
	}
	owner->SetVelocityAndSpeed(vel);
	owner->Move(vel, true);
	const bool onGround = (owner->physicalState & CSolidObject::PHYS_ON_GROUND) != 0;
	const bool inAir = (owner->physicalState & CSolidObject::PHYS_FLYING) != 0;
	owner->UpdateDirVectors(onGround && !owner->upright, inAir, owner->unitDef->upDirSmoothing, dirVectorsMemo);

	if ((owner->physicalState & CSolidObject::PHYS_SKIDDING) != 0) {
		CalcSkidRot();
		CheckCollisionSkid();
	}
	AdjustPosToWaterLine();
	oldPos = owner->pos;
}

float3 CGroundMoveType::SkidOnGround(float3 vel, float h, float gravity)
{
	const bool onSlope = OnSlope(0.0f);
	if (AlongFront(vel, owner->frontdir, sqSkidSpeedMult) && !onSlope) {
		// The skid ends: the spin settles on the nearest whole turn, and the unit drives on.
		skidRotAccel = (std::floor(skidRotSpeed + skidRotAccel + 0.5f) - skidRotSpeed) * 0.5f * (math::PI / 180.0f);
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_SKIDDING);
		// Thrown into water too deep for it: stuck there, and got out (collision handling).
		if (GroundMoveDepth::TooDeep(owner->moveDef, owner->pos))
			forceStaticObjectCheck = true;
		NoteCallOut();
		owner->script->StopSkidding();
		useHeading = true;
		ChangeHeading(owner->heading);
		return vel;
	}

	const float speed = vel.Length();
	const float w = std::max(1.0f, speed / 0.35f);
	if (onSlope) {
		const float3 n = GetGroundNormal(owner->pos);
		const float3 g(0.0f, gravity, 0.0f);
		vel += g - n * n.dot(g);
		vel *= 1.0f - n.y * 0.1f;
	} else {
		vel *= 1.0f - std::min(1.0f, 0.35f / speed);
	}
	skidRotAccel = (std::floor(skidRotSpeed + (w - 1.0f) * skidRotAccel + 0.5f) - skidRotSpeed) / w *
	               (math::PI / 180.0f);
	if (std::floor(skidRotSpeed + skidRotAccel) != std::floor(skidRotSpeed)) {
		skidRotSpeed = 0.0f;
		skidRotAccel = 0.0f;
	}

	if (h < vel.y + gravity) {
		// The ground falls away faster than the unit drops: airborne again.
		vel.y += gravity;
		owner->SetPhysicalStateBits(CSolidObject::PHYS_FLYING | CSolidObject::PHYS_SKIDDING);
		useHeading = false;
	} else if (vel.y < h) {
		const float3 n = owner->pos.IsInBounds() ? GetGroundNormal(owner->pos) : UpVector;
		const float into = n.dot(vel);
		if (into > 0.0f) {
			vel *= 0.95f;
		} else {
			vel += n * (std::fabs(into) + 0.1f);
			vel *= 0.8f;
		}
	}
	return vel;
}

void CGroundMoveType::CalcSkidRot()
{
	skidRotSpeed = (skidRotSpeed + skidRotAccel) * 0.999f;
	skidRotAccel *= 0.95f;
	// An impulse that lifted a unit without making it skid gives it no axis to spin about:
	// turning about a zero axis would shrink the direction vectors instead.
	if (skidRotVector.SqLength() < 1e-6f)
		return;

	const float angle = skidRotSpeed / GAME_SPEED * math::TWOPI;
	const float c = math::cos(angle);
	const float s = math::sin(angle);
	owner->SetFrontDir(Rotated(owner->frontdir, skidRotVector, c, s));
	owner->SetRightDir(Rotated(owner->rightdir, skidRotVector, c, s));
	owner->SetUpDir(Rotated(owner->updir, skidRotVector, c, s));
	owner->UpdateMidAndAimPos();
}

void CGroundMoveType::CheckCollisionSkid()
{
	const float ownRadius = owner->radius;
	const UnitDef* ud = owner->unitDef;
	const bool damage = modInfo.allowUnitCollisionDamage;
	float3 vel = owner->speed;

	const auto touching = [this, ownRadius](const CSolidObject* o) {
		if ((o->collidableState & CSolidObject::COLL_SOLID_OBJECTS) == 0 || o == owner)
			return false;
		const float sq = (owner->pos - o->pos).SqLength();
		const float reach = ownRadius + o->radius;
		return sq > 0.01f && sq < reach * reach;
	};

	QuadFieldQuery units;
	quadField.GetUnitsExact(units, owner->pos, ownRadius);
	for (CUnit* u : (units.units != nullptr) ? *units.units : std::vector<CUnit*>{}) {
		if (!touching(u))
			continue;
		const float3 d = (owner->pos - u->pos).SafeNormalize();
		if (u->unitDef->IsImmobileUnit()) {
			const float s = d.dot(vel);
			if (s >= 0.0f)
				continue;
			if (damage) {
				const float amount = std::min(MaxCollisionDamage, -s * owner->mass * 0.02f);
				if (HurtsAt(ud->minCollisionSpeed, -s))
					DealDamage(owner, amount, ZeroVector, u, ObjectCollisionDamage);
				if (HurtsAt(u->unitDef->minCollisionSpeed, -s))
					DealDamage(u, amount, ZeroVector, owner, ObjectCollisionDamage);
			}
			owner->Move(d * -s, true);
			vel += d * (-s * 1.8f);
			continue;
		}
		const float m = owner->mass / (owner->mass + u->mass);
		const float c = (float3(u->speed) - vel).dot(d) * 0.5f;
		if (!(c > 0.0f))
			continue;
		const float3 p = d * ((1.0f - m) * c);
		const float3 q = d * (m * c);
		if (damage) {
			if (HurtsAt(ud->minCollisionSpeed, c)) {
				const float amount = std::min(MaxCollisionDamage, p.Length() * owner->mass * 0.02f);
				DealDamage(owner, amount, d * amount, u, ObjectCollisionDamage);
			}
			if (HurtsAt(u->unitDef->minCollisionSpeed, c)) {
				const float amount = std::min(MaxCollisionDamage, q.Length() * owner->mass * 0.02f);
				DealDamage(u, amount, -d * amount, owner, ObjectCollisionDamage);
			}
		}
		// The unit it runs into is shoved, but never out into water too deep for it.
		const bool shoves = !GroundMoveDepth::Sinks(u->moveDef, u->pos, u->pos - q);
		owner->Move(p, true);
		if (shoves)
			u->Move(-q, true);
		vel += p;
		NoteCallOut();
		if (shoves)
			u->SetVelocityAndSpeed(float3(u->speed) - q);
	}

	QuadFieldQuery features;
	quadField.GetFeaturesExact(features, owner->pos, ownRadius);
	for (CFeature* f : (features.features != nullptr) ? *features.features : std::vector<CFeature*>{}) {
		if (!touching(f))
			continue;
		const float3 d = (owner->pos - f->pos).SafeNormalize();
		const float s = d.dot(vel);
		if (s >= 0.0f)
			continue;
		const float amount = std::min(MaxCollisionDamage, owner->mass * -s * 0.02f);
		if (damage && HurtsAt(ud->minCollisionSpeed, -s))
			DealDamage(owner, amount, ZeroVector, nullptr, ObjectCollisionDamage);
		DealDamage(f, amount, d * s, nullptr, ObjectCollisionDamage);
		owner->Move(d * -s, true);
		vel += d * (-s * 1.8f);
	}

	owner->SetVelocityAndSpeed(IsFiniteVec(vel) ? vel : ZeroVector);
}

void CGroundMoveType::UpdateControlledDrop()
{
	const float h0 = GetGroundHeight(owner->pos);
	const float y0 = owner->pos.y;

	float3 vel = owner->speed;
	vel.y += std::min(0.0f, MapGravity() * owner->fallSpeed);
	vel += Drag(owner, 10.0f);
	if (!IsFiniteVec(vel))
		vel = ZeroVector;
	owner->SetVelocityAndSpeed(vel);
	owner->Move(vel, true);

	if (h0 - y0 > 0.0f) {
		owner->Move(float3(0.0f, h0 - y0, 0.0f), true);
		owner->ClearPhysicalStateBits(CSolidObject::PHYS_FALLING);
		SetDownOnShore();
		NoteCallOut();
		owner->script->Landed();
	}
}

bool CGroundMoveType::SetDownOnShore()
{
	if (!GroundMoveDepth::TooDeep(owner->moveDef, owner->pos))
		return false;
	float3 p = GroundMoveDepth::Shore(owner->moveDef, owner->pos);
	p.y = GetGroundHeight(p);
	owner->Move(p, false);
	owner->SetVelocityAndSpeed(ZeroVector);
	// It may have come down on something that blocks the ground: its collision handling
	// tests its place, and leads it on out should no shallower ground be near.
	forceStaticObjectCheck = true;
	return true;
}

void CGroundMoveType::LeaveTransport()
{
	WakeOwner();
	// The next Update then sees a movement and reports it.
	oldPos = owner->pos + float3(0.0f, 0.001f, 0.0f);
}

void CGroundMoveType::PlanDirectControl()
{
	const SDirectControlInputs in = InstalledHooks<SDirectControlHooks>().inputs(owner);
	directControlKeys = static_cast<uint8_t>((in.forward ? DirectForward : 0) | (in.back ? DirectBack : 0) |
	                                         (in.left ? DirectLeft : 0) | (in.right ? DirectRight : 0));
	const int turn = DirectControlTurn();
	if (turn == 0)
		return;
	// Turned in the serial part of the next phase, with the camera of the player who steers.
	if (auto* ev = Sim::registry.TryGet<MoveTypes::ChangeHeadingEvent>(owner->entityReference)) {
		const float wanted = static_cast<float>(owner->heading) + turnRate * static_cast<float>(turn);
		ev->heading = static_cast<short>(static_cast<int>(wanted));
		ev->pending = true;
	}
}

int CGroundMoveType::DirectControlTurn() const
{
	// The later key wins when both are held.
	if ((directControlKeys & DirectRight) != 0)
		return -1;
	return ((directControlKeys & DirectLeft) != 0) ? 1 : 0;
}

bool CGroundMoveType::UpdateDirectControl()
{
	const bool forward = (directControlKeys & DirectForward) != 0;
	const bool back = (directControlKeys & DirectBack) != 0;
	const bool wantReverse = back && !forward;
	const float ahead = wantReverse ? -100.0f : 100.0f;
	float3 wp = owner->pos + float3(owner->frontdir.x * ahead, 0.0f, owner->frontdir.z * ahead);
	wp.ClampInMap();
	// Published, through the sync checker, by the serial part's SyncWaypoints.
	earlyCurrWayPoint = wp;

	if (forward || back) {
		const float speed = (forward ? maxSpeed : 0.0f) + (back ? maxReverseSpeed : 0.0f);
		ChangeSpeed(speed, wantReverse, true);
	} else {
		ChangeSpeed(0.0f, false, true);
	}
	return wantReverse;
}

void CGroundMoveType::TurnDirectControlCamera() const
{
	const int turn = DirectControlTurn();
	if (owner->fpsControlPlayer == nullptr || turn == 0)
		return;
	const float angle = static_cast<float>(turn) * turnRate * math::TWOPI / 65536.0f;
	InstalledHooks<SDirectControlHooks>().turnLocalCamera(owner, angle);
}
