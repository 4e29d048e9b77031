#include "Sim/MoveTypes/AAirMoveType.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelAssert.h"

#include <algorithm>

CR_BIND_DERIVED_ABSTRACT(AAirMoveType, AMoveType)
CR_REG_METADATA(AAirMoveType,
                (CR_MEMBER(aircraftState), CR_MEMBER(collisionState), CR_MEMBER(oldGoalPos), CR_MEMBER(reservedLandingPos),
                 CR_MEMBER(landRadiusSq), CR_MEMBER(wantedHeight), CR_MEMBER(orgWantedHeight), CR_MEMBER(accRate),
                 CR_MEMBER(decRate), CR_MEMBER(altitudeRate), CR_MEMBER(collide), CR_MEMBER(autoLand), CR_MEMBER(dontLand),
                 CR_MEMBER(useSmoothMesh), CR_MEMBER(canSubmerge), CR_MEMBER(floatOnWater), CR_MEMBER(lastCollidee),
                 CR_MEMBER(crashExpGenID), CR_IGNORED_ADDED(ahead)))

float AAMTGetGroundHeightAW(float x, float z)
{
	return CGround::GetHeightAboveWater(x, z, true);
}

float AAMTGetGroundHeight(float x, float z)
{
	return CGround::GetHeightReal(x, z, true);
}

float AAMTGetSmoothGroundHeightAW(float x, float z)
{
	return smoothGround.GetHeightAboveWater(x, z);
}

float HAMTGetMaxGroundHeight(float x, float z)
{
	return std::max(smoothGround.GetHeight(x, z), CGround::GetApproximateHeight(x, z, true));
}

float SAMTGetMaxGroundHeight(float x, float z)
{
	return std::max(smoothGround.GetHeight(x, z), CGround::GetHeightAboveWater(x, z, true));
}

void AAMTEmitEngineTrail(CUnit* owner, uint32_t expGenID)
{
	(void)expGenID;
	// Smoke is seen only: the effects side draws it from guRNG.
	SObjectEffect effect;
	effect.kind = SObjectEffect::AircraftSmoke;
	effect.unit = owner;
	eventHandler.ObjectEffect(effect);
}

void AAMTEmitCustomTrail(CUnit* owner, uint32_t expGenID)
{
	explGenHandler.GenExplosion(expGenID, owner->midPos, owner->frontdir, 1.0f, 0.0f, 1.0f, owner, ExplosionHitObject(),
	                            false);
}

const std::array<AirGroundHeightFunc, 6> amtGetGroundHeightFuncs = {
    AAMTGetGroundHeightAW, AAMTGetGroundHeight,    AAMTGetSmoothGroundHeightAW,
    AAMTGetSmoothGroundHeightAW, HAMTGetMaxGroundHeight, SAMTGetMaxGroundHeight,
};
const std::array<AirCrashTrailFunc, 2> amtEmitCrashTrailFuncs = {AAMTEmitEngineTrail, AAMTEmitCustomTrail};

AAirMoveType::AAirMoveType(CUnit* owner) : AMoveType(owner)
{
	if (owner == nullptr)
		return;
	oldGoalPos = owner->pos;
	const UnitDef* ud = owner->unitDef;
	if (ud != nullptr) {
		accRate = std::max(ud->maxAcc, MinRate);
		decRate = std::max(ud->maxDec, MinRate);
		altitudeRate = std::max(ud->verticalSpeed, MinRate);
		collide = ud->collide;
		dontLand = ud->dlHoverFactor >= 0.0f;
		useSmoothMesh = ud->useSmoothMesh;
		canSubmerge = ud->canSubmerge;
		floatOnWater = ud->floatOnWater;
	}
	const float brake = 0.5f * decRate * (maxSpeed / decRate) * (maxSpeed / decRate);
	landRadiusSq = brake * brake;
	useHeading = false;
	if (ud != nullptr && ud->crashExpGenIDs.count > 0) {
		// A visual choice only: unsynced, and free to differ between clients.
		const uint32_t i = guRNG.NextInt(static_cast<uint32_t>(ud->crashExpGenIDs.count));
		crashExpGenID = static_cast<uint32_t>(ud->crashExpGenIDs.ids[i]);
	}
	Connect();
}

bool AAirMoveType::Update()
{
	if (useHeading) {
		SetState(AircraftState::Takeoff);
		useHeading = false;
	}
	return false;
}

float AAirMoveType::GroundHeight(float x, float z) const
{
	return amtGetGroundHeightFuncs[canSubmerge ? 1 : 0](x, z);
}

float AAirMoveType::MapGravity()
{
	return (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}

float AAirMoveType::MapWaterDamage()
{
	return (mapInfo != nullptr) ? mapInfo->water.damage : 0.0f;
}

void AAirMoveType::UpdateLanded()
{
	if (owner->beingBuilt)
		return;
	const bool submerge = owner->unitDef->canSubmerge;
	const float minHeight = amtGetGroundHeightFuncs[submerge ? 1 : 0](owner->pos.x, owner->pos.z);
	const float curHeight = owner->pos.y;
	// The new vertical speed goes in first (with its length): the drag is that of the new
	// velocity, else the old one would push a resting aircraft off the ground.
	float3 v = owner->speed;
	if (curHeight > minHeight)
		v.y = MapGravity() + ((curHeight > 0.0f) ? v.y : 0.0f);
	else
		v.y = 0.0f;
	owner->SetVelocityAndSpeed(v);
	owner->SetVelocityAndSpeed(v + owner->GetDragAccelerationVec(0.0f, 0.0f, 0.0f, 0.1f));
	owner->Move(UpVector * (std::max(curHeight, minHeight) - owner->pos.y), true);
	owner->Move(owner->speed, true);
	owner->UpdateDirVectors((owner->physicalState & CSolidObject::PHYS_ON_GROUND) != 0, false, 0.0f);
	owner->UpdateMidAndAimPos();
}

void AAirMoveType::LandAt(float3 pos, float distanceSq)
{
	if (!IsFinitePos(pos) || distanceSq != distanceSq)
		return;
	if (distanceSq < 0.0f) {
		const float brake = BrakingDistance(maxSpeed, decRate);
		distanceSq = brake * brake;
	}
	if (aircraftState != AircraftState::Landing)
		SetState(AircraftState::Landing);
	reservedLandingPos = pos;
	const float r = std::max(owner->radius, 10.0f);
	landRadiusSq = std::max(distanceSq, r * r);

	const float3 here = owner->pos;
	owner->Move(reservedLandingPos, false);
	owner->Block();
	owner->Move(here, false);
	wantedHeight = reservedLandingPos.y - GroundHeight(reservedLandingPos.x, reservedLandingPos.z);
}

void AAirMoveType::UpdateLandingHeight(float height)
{
	wantedHeight = height;
	reservedLandingPos.y = height + GroundHeight(reservedLandingPos.x, reservedLandingPos.z);
}

void AAirMoveType::UpdateLanding()
{
	const float3 pos = owner->pos;
	const float dSq = reservedLandingPos.SqDistance(pos);
	const float r = std::max(owner->radius, 10.0f);
	const float ground = GroundHeight(pos.x, pos.z);
	if (dSq > r * r && !(dSq < landRadiusSq && (pos.y - ground) < r + wantedHeight))
		return;
	SetState(AircraftState::Landed);
	owner->SetVelocityAndSpeed(float3(0.0f, owner->speed.y, 0.0f));
}

bool AAirMoveType::MayBeNear(const CQuadField::RayPlace& place, const void* context)
{
	const LookoutNear& l = *static_cast<const LookoutNear*>(context);
	// A unit's mid position lies off its base point by its direction vectors times its
	// mid offset's components: every writer gives them unit length (or less), and even
	// vectors twice as long stay within twice the place's sum of those components. A
	// margin for the roundings, and no refusal of a NaN.
	const float near = (place.radius + l.radius) * 2.0f;
	const float bound = (near * 1.01f + 2.0f * place.midReach) + 1.0f;
	const float dx = place.x - l.midPos.x;
	const float dy = place.y - l.midPos.y;
	const float dz = place.z - l.midPos.z;
	return !((dx * dx + dy * dy) + dz * dz > bound * bound);
}

CUnit* AAirMoveType::LastNear(const std::vector<CUnit*>& units, const CUnit* owner, const float3& midPos)
{
	CUnit* last = nullptr;
	for (CUnit* u : units) {
		if (u == owner)
			continue;
		const float near = (u->radius + owner->radius) * 2.0f;
		if (float3(u->midPos).SqDistance(midPos) <= near * near)
			last = u;
	}
	return last;
}

void AAirMoveType::CheckForCollision()
{
	if (!collide)
		return;
	const float3 midPos = owner->midPos;
	const float3 front = owner->frontdir;
	const float3 centre = LookoutCentre(midPos, front);
	// Only aircraft can be met head on: their part of the search comes from the lists of
	// flying units, in the search's own order, and the whole search runs only when none is.
	QuadFieldQuery flyers;
	quadField.GetFlyersExact(flyers, centre, LookoutRadius);

	// The death dependence changes only with the unit found: the lists of both sides are
	// sorted sets, so dropping it and taking it again left them as they were.
	CUnit* const previous = lastCollidee;
	if (previous != nullptr) {
		collisionState = CollisionState::None;
		lastCollidee = nullptr;
	}

	// The flying units' lists hold only units whose definition can fly: the search reads
	// no definition.
	float closest = LookoutRadius;
	for (CUnit* u : *flyers.units) {
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
		TARNEL_ASSERT(u->unitDef != nullptr && u->unitDef->canFly);
#endif
		if (u == owner)
			continue;
		const float3 dif = float3(u->midPos) - midPos;
		const float f = front.dot(dif);
		const float3 along = front * f;
		const float side = (u->radius + owner->radius) * 2.0f + 0.1f * math::fabs(f) + 10.0f;
		if (along.SqLength() < closest * closest && (dif - along).SqLength() < side * side) {
			lastCollidee = u;
			closest = math::fabs(f);
		}
	}
	if (lastCollidee != nullptr) {
		collisionState = CollisionState::Direct;
	} else {
		// Of the wide search's units only those beside the aircraft count: the search
		// leaves out, by their places alone, the units that cannot be, and answers the
		// rest in its own order, so the last near one is the same.
		const LookoutNear near = {midPos, owner->radius};
		QuadFieldQuery qfq;
		quadField.GetUnitsExactPlaced(qfq, centre, LookoutRadius, &MayBeNear, &near);
		lastCollidee = LastNear(*qfq.units, owner, midPos);
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
		QuadFieldQuery whole;
		quadField.GetUnitsExact(whole, centre, LookoutRadius);
		TARNEL_ASSERT_MSG(LastNear(*whole.units, owner, midPos) == lastCollidee,
		                  "look-out: the places' filter dropped a near unit");
#endif
		if (lastCollidee != nullptr)
			collisionState = CollisionState::Nearby;
	}
	if (lastCollidee == previous)
		return;
	if (previous != nullptr)
		DeleteDeathDependence(previous, DependenceType::CollisionWarning);
	if (lastCollidee != nullptr)
		AddDeathDependence(lastCollidee, DependenceType::CollisionWarning);
}

void AAirMoveType::GatherAhead(AheadQueries& out, CQuadField::AheadStore& store) const
{
	out = AheadQueries();
	if (!collide)
		return;
	// The look-out (in one frame of four) is not gathered: its wide search of every unit
	// runs only when no aircraft is ahead, and gathered it would cost the pool as much
	// each time as it spares the loop when asked; the flying units' lists are short.
	if (!owner->beingBuilt) {
		const float reach = owner->speed.w * 1.25f + PushReach;
		out.push = quadField.GatherAhead(store, owner->pos, owner->radius + PushMargin, reach, false);
	}
}

void AAirMoveType::DependentDied(CObject* o)
{
	if (o != lastCollidee)
		return;
	collisionState = CollisionState::None;
	lastCollidee = nullptr;
}

bool AAirMoveType::UseSmoothMesh() const
{
	if (!useSmoothMesh)
		return false;
	if (owner->commandAI != nullptr && !owner->commandAI->commandQue.empty()) {
		const int id = owner->commandAI->commandQue.front().GetID();
		const float near = 2.0f * landRadiusSq;
		if ((id == CMD_LOAD_UNITS || id == CMD_UNLOAD_UNIT) &&
		    (owner->pos - goalPos).SqLength2D() < near * near)
			return false;
	}
	return aircraftState == AircraftState::Flying || aircraftState == AircraftState::Hovering;
}

void AAirMoveType::EmitCrashTrail()
{
	amtEmitCrashTrailFuncs[(crashExpGenID != 0xFFFFFFFFu) ? 1 : 0](owner, crashExpGenID);
}
