/*
 * Implements map features and wrecks: their setup, motion, visibility, damage, burning, repair and
 * reclaim. Initialize fixes shape and masks before it enters the feature in the handler, quad
 * field and blocking map, then raises the creation events. Update moves the feature, emits smoke
 * and counts down its timers, and its result tells whether it still needs updates. Position
 * changes that matter to the quad field and blocking map leave both at the old place and enter
 * them at the new one. Build power either restores or drains reclaimLeft, with resources tracking
 * what is still inside.
 */
#include "Sim/Features/Feature.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/Systems/UnitTrapCheckSystem.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

// Runs the constructor in memory that the caller supplies; the counterpart below runs the
// destructor and frees nothing.
void CFeature::MoveCtrl::_ConstructInstance(void* memory)
{
	::new (memory) MoveCtrl();
}
void CFeature::MoveCtrl::_DestructInstance(void* instance)
{
	static_cast<MoveCtrl*>(instance)->~MoveCtrl();
}
CR_BIND_REGISTRY(CFeature::MoveCtrl, nullptr, creg::CF_None, &CFeature::MoveCtrl::_ConstructInstance,
                 &CFeature::MoveCtrl::_DestructInstance)
CR_REG_METADATA(CFeature::MoveCtrl, (CR_MEMBER(enabled), CR_MEMBER(movementMask), CR_MEMBER(velocityMask),
                                     CR_MEMBER(impulseMask), CR_MEMBER(velVector), CR_MEMBER(accVector)))

CR_BIND_DERIVED(CFeature, CSolidObject)
CR_REG_METADATA(CFeature,
                (CR_MEMBER(isRepairingBeforeResurrect), CR_MEMBER(inUpdateQue), CR_MEMBER(deleteMe),
                 CR_MEMBER(alphaFade), CR_MEMBER(drawAlpha), CR_MEMBER(resurrectProgress), CR_MEMBER(reclaimTime),
                 CR_MEMBER(reclaimLeft), CR_MEMBER(defResources), CR_MEMBER(resources), CR_MEMBER(lastReclaimFrame),
                 CR_MEMBER(fireTime), CR_MEMBER(smokeTime), CR_MEMBER(def), CR_MEMBER(udef), CR_MEMBER(moveCtrl),
                 CR_MEMBER(solidOnTop), CR_MEMBER(transMatrix), CR_POSTLOAD(PostLoad)))

FeatureMemPool featureMemPool;

namespace {
/// The ground height under a position, synced.
float GroundHeightAt(const float3& p)
{
	return CGround::GetHeightReal(p.x, p.z, true);
}

void SyncFeatureFloat3(const float3& v)
{
	CSyncChecker::Sync(&v.x, sizeof(float));
	CSyncChecker::Sync(&v.y, sizeof(float));
	CSyncChecker::Sync(&v.z, sizeof(float));
}

float3 Mul(const float3& a, const float3& b)
{
	return {a.x * b.x, a.y * b.y, a.z * b.z};
}

SResourcePack Min(const SResourcePack& a, const SResourcePack& b)
{
	return {std::min(a.metal, b.metal), std::min(a.energy, b.energy)};
}
/// Smoke and vents are seen only: the effects side builds what they show.
void RaiseEffect(SObjectEffect::Kind kind, const CFeature* feature)
{
	SObjectEffect effect;
	effect.kind = kind;
	effect.feature = feature;
	eventHandler.ObjectEffect(effect);
}
} // namespace

// Takes the feature out of the blocking map and quad field. It does not touch the feature
// handler's own list.
void CFeature::Destroy()
{
	// Only an initialised feature was entered anywhere.
	if (def == nullptr)
		return;
	UnBlock();
	quadField.RemoveFeature(this);
	if (def->geoThermal)
		RaiseEffect(SObjectEffect::GeoThermGone, this);
}

// Memory from this pool must go back through _Free, not through the global heap.
void* CFeature::_Alloc(std::size_t size)
{
	return featureMemPool.Alloc(size);
}

void CFeature::_Free(void* memory)
{
	featureMemPool.Free(memory);
}

void CFeature::PostLoad()
{
	eventHandler.RenderFeaturePreCreated(this);
	eventHandler.RenderFeatureCreated(this);
	// The quad field's places are not saved; whichever of the two loads last stores them. The
	// volume's derived sizes may be restored after the object: they are needed now.
	collisionVolume.PostLoad();
	StoreRayPlace();
}

// The order of the steps matters: the footprint, model sizes and transform must be settled before
// the volumes are derived from them, and the volumes before the feature is entered in the quad
// field.
void CFeature::Initialize(const FeatureLoadParams& params)
{
	def = params.featureDef;
	udef = params.unitDef;
	id = params.featureID;
	team = params.teamID;
	paletteIndex = static_cast<uint16_t>(params.teamID);
	SetAllyTeam(params.allyTeamID);
	SetHeadingUntraced(params.heading);
	buildFacing = params.facing;
	CSyncChecker::Sync(&heading, sizeof(heading));
	CSyncChecker::Sync(&buildFacing, sizeof(buildFacing));
	smokeTime = params.smokeTime;

	StoreMass(def->mass);
	health = def->health;
	maxHealth = def->health;
	reclaimTime = def->reclaimTime;
	crushResistance = def->crushResistance;
	defResources = {def->metal, def->energy};
	resources = defResources;

	// Odd facings are quarter turns, so a 4 by 2 definition covers 2 by 4 squares. SetDefFootprint
	// below still receives the unturned sizes.
	if ((buildFacing & 1) == 0)
		SetFootprintSize(def->xsize, def->zsize);
	else
		SetFootprintSize(def->zsize, def->xsize);
	SetDefFootprint({def->xsize, def->zsize});
	noSelect = def->noSelect;

	// Only features with a unit definition get horizontal movement. Without one, a positive
	// drawType keeps its horizontal velocity but is not displaced by it, and other features lose
	// that velocity too. Vertical motion is open to all three cases.
	const float m = (udef != nullptr) ? 1.0f : 0.0f;
	const float v = (udef != nullptr || def->drawType > 0) ? 1.0f : 0.0f;
	moveCtrl.movementMask = {m, 1.0f, m};
	moveCtrl.velocityMask = {v, 1.0f, v};

	float3 p = params.pos;
	float3 s = params.speed;
	// A source object overrides both the position and the speed given in the parameters.
	if (params.sourceObject != nullptr) {
		p = params.sourceObject->pos;
		s = params.sourceObject->speed;
	}
	p.ClampInMap();
	Move(p, false);
	speed = float4(s, s.Length());

	if (def->drawType == 0) {
		if (const S3DModel* mdl = def->LoadModel(); mdl != nullptr) {
			model = const_cast<S3DModel*>(mdl);
			SetRelMidPos(model->relMidPos);
			relAimPos = model->relMidPos;
			SetRadiusAndHeight(model);
			localModel.SetModel(model, true);
		} else {
			LOG_L(L_ERROR, "[%s] couldn't load model for %s", "Initialize", def->name.c_str());
		}
	} else if (def->drawType > 0) {
		// These features have no model to measure, so they get a fixed size: radius 20 and height
		// 40, with the middle 20 above the base. A negative drawType enters neither branch and
		// keeps its sizes.
		SetRelMidPos(float3(0.0f, 20.0f, 0.0f));
		relAimPos = float3(0.0f, 20.0f, 0.0f);
		SetRadius(20.0f);
		height = 40.0f;
		drawRadius = 20.0f;
	}
	SyncFeatureFloat3(relMidPos);
	SyncFeatureFloat3(relAimPos);
	UpdateMidAndAimPos();

	// Copied only now, because both branches above may change the radius.
	buildeeRadius = radius;
	UpdateTransformAndPhysState();

	SetCollisionVolume(def->collisionVolume);
	selectionVolume = def->selectionVolume;
	// A volume that defaults to the footprint becomes a box over the turned footprint and the
	// height. Scales of exactly 1 on every axis are taken as unset and give a sphere from the
	// radius: radius 20 gives a diameter of 40.
	for (CollisionVolume* vol : {&collisionVolume, &selectionVolume}) {
		if (vol->DefaultToFootPrint()) {
			vol->InitShape(float3(xsize * SQUARE_SIZE, height, zsize * SQUARE_SIZE), float3(),
			               CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_HITTEST_CONT,
			               CollisionVolume::COLVOL_AXIS_Z);
		} else if (vol->GetScales() == float3(1.0f, 1.0f, 1.0f)) {
			const float d = 2.0f * radius;
			vol->InitShape(float3(d, d, d), float3(), CollisionVolume::COLVOL_TYPE_SPHERE,
			               CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
		}
	}
	// The transform update above already stored a place, but with the volume as it was before this
	// loop.
	StoreRayPlace();

	featureHandler->AddFeature(this);
	quadField.AddFeature(this);

	// Replaces the ally team taken from the parameters with the one the team belongs to, or with
	// Gaia's for an invalid team.
	ChangeTeam(team);
	if (def->blocking)
		collidableState |= COLL_SOLID_OBJECTS;
	else
		collidableState &= ~uint32_t(COLL_SOLID_OBJECTS);
	Block();
	// The units a feature is placed on learn that they are trapped.
	MoveTypes::RegisterFeatureForUnitTrapCheck(this);

	eventHandler.RenderFeaturePreCreated(this);
	eventHandler.FeatureCreated(this);
	eventHandler.RenderFeatureCreated(this);
}

const SolidObjectDef* CFeature::GetFeatureDef() const
{
	return def;
}

int CFeature::GetFeatureBlockingMapID() const
{
	// Feature numbers start after the unit range, so both share one number space: with 1000 units
	// at most, feature 5 becomes 1005.
	return id + unitHandler->MaxUnits();
}

void CFeature::FeatureDependentDied(CObject* o)
{
	// The geothermal check keeps this pointer between frames, so it must be cleared before the
	// object is gone.
	if (o == solidOnTop)
		solidOnTop = nullptr;
	CSolidObject::DependentDied(o);
}

void CFeature::ChangeTeam(int newTeam)
{
	// A team number outside the game (from Lua or a command) belongs to nobody, as a
	// negative one does, instead of reading past the team list.
	if (newTeam < 0 || !teamHandler.ValidTeam(newTeam)) {
		// If there is no Gaia team and its number is negative, team 0 stands in.
		team = std::max(0, teamHandler.GaiaTeamID());
		SetAllyTeam(std::max(0, teamHandler.GaiaAllyTeamID()));
		return;
	}
	team = newTeam;
	SetAllyTeam(teamHandler.AllyTeamOf(newTeam));
}

int CFeature::ChunkNumber(float fraction)
{
	// Rounds up, so a chunk counts as present until it is fully used: with reclaimMethod 4, a
	// fraction of 0.80 gives ceil(3.2) = 4 and 0.74 gives ceil(2.96) = 3.
	return static_cast<int>(math::ceil(static_cast<float>(modInfo.reclaimMethod) * fraction));
}

bool CFeature::IsInLosForAllyTeam(int argAllyTeam) const
{
	if (argAllyTeam == -1 || alwaysVisible)
		return true;

	const int gaiaAllyTeam = std::max(0, teamHandler.GaiaAllyTeamID());
	// Kept as a lambda so that the sight lookup is skipped when ownership already decides. Without
	// a line-of-sight handler nothing counts as seen.
	const auto losTest = [&]() {
		if (losHandler == nullptr)
			return false;
		return losHandler->HasGlobalLOS(argAllyTeam) || losHandler->InLos(pos, argAllyTeam);
	};
	// Higher settings show more: 1 adds Gaia's features to those in sight, 2 also adds the asking
	// ally team's own, and 3 shows everything. Other values leave sight alone to decide.
	switch (modInfo.featureVisibility) {
	case 3:
		return true;
	case 2:
		return (allyteam == argAllyTeam || allyteam == gaiaAllyTeam) || losTest();
	case 1:
		return (allyteam == gaiaAllyTeam) || losTest();
	default:
		return losTest();
	}
}

void CFeature::SetFeatureVelocity(const float3& v)
{
	// The mask comes first, so a push along a blocked axis neither sets the moving bit nor asks
	// for updates.
	const float3 masked = Mul(v, moveCtrl.velocityMask);
	speed = float4(masked, masked.Length());
	if (masked != float3()) {
		SetPhysicalStateBits(PHYS_MOVING);
		featureHandler->SetFeatureUpdateable(this);
	} else {
		ClearPhysicalStateBits(PHYS_MOVING);
	}
}

void CFeature::StoreFeatureRayPlace() const
{
	quadField.StoreRayPlace(this);
}

// The feature leaves the quad field and blocking map while pos still holds the old place, and is
// entered again once it stands at the new one.
void CFeature::ForcedFeatureMove(const float3& newPos)
{
	const float3 oldPos = pos;
	quadField.RemoveFeature(this);
	UnBlock();
	Move(newPos - pos, true);
	Block();
	UpdateTransformAndPhysState();
	eventHandler.FeatureMoved(this, oldPos);
	quadField.AddFeature(this);
	// A feature moved off its resting place (into the air, into water) must settle again.
	featureHandler->SetFeatureUpdateable(this);
}

void CFeature::ForcedFeatureSpin(const float3& newDir)
{
	// Turning changes the axes alone; the matrix must be rebuilt from them, which also refreshes
	// the stored ray place.
	CSolidObject::ForcedSpin(newDir);
	UpdateTransform();
}

void CFeature::ForcedFeatureSpin(const float3& newFrontDir, const float3& newRightDir)
{
	CSolidObject::ForcedSpin(newFrontDir, newRightDir);
	UpdateTransform();
}

void CFeature::UpdateTransform()
{
	// The matrix takes the negated rightdir as its first axis; code that reads the axes back must
	// allow for the sign.
	transMatrix = CMatrix44f(pos, -rightdir, updir, frontdir);
	// a feature being made is listed by its render events; a moving one is in the update list
	if (!inUpdateQue && featureHandler->GetFeature(id) == this)
		featureHandler->NoteOutsideChange();
	// The quad field's places follow the matrix the segment tests place the volume by.
	StoreRayPlace();
	CondUpdatePrevTransform();
}

void CFeature::UpdateTransformAndPhysState()
{
	// The axes come before the matrix built from them. The ground bit tested here is the one from
	// the previous call, since UpdatePhysicalState runs last. Upright features ignore the slope.
	UpdateDirVectors(!def->upright && (physicalState & PHYS_ON_GROUND) != 0, true, 0.0f);
	UpdateTransform();
	// UpdateVelocity writes x, y and z alone, so the length kept in w is refreshed here before the
	// moving bit is derived from it.
	speed.w = float3(speed).Length();
	if (speed.w != 0.0f)
		SetPhysicalStateBits(PHYS_MOVING);
	else
		ClearPhysicalStateBits(PHYS_MOVING);
	UpdatePhysicalState(0.1f);
}

// Both removals must come before the move and both entries after it, or the feature would be
// looked up at the wrong place.
void CFeature::UpdateQuadFieldPosition(const float3& moveVec)
{
	quadField.RemoveFeature(this);
	UnBlock();
	Move(moveVec, true);
	Block();
	quadField.AddFeature(this);
}

// Stores the new velocity and returns whether the masked horizontal part displaces the feature,
// which tells UpdatePosition if the quad field must be updated.
bool CFeature::UpdateVelocity(const float3& dragAccel, const float3& gravityAccel, const float3& movMask,
                              const float3& velMask)
{
	float3 s = Mul(float3(speed) + dragAccel, velMask);
	if ((physicalState & PHYS_IN_WATER) != 0) {
		const float sink = def->floating ? 0.0f : 1.0f;
		// Vertical speed is dropped each time in water, so a sinking feature falls at a steady
		// rate of one gravity step per frame instead of accelerating. A floating one gets no
		// vertical speed here.
		s = Mul(float3(s.x, 0.0f, s.z) + gravityAccel * sink, velMask);
	} else {
		s = Mul(s + gravityAccel, velMask);
	}

	const float h0 = GroundHeightAt(pos);
	const float h1 = GroundHeightAt(pos + float3(s.x, 0.0f, s.z));
	// Limits the vertical step when it would end at or below the ground ahead. On flat ground at
	// 10, a feature at 10.05 gets min(-0.05, 0) = -0.05 and lands exactly. Standing at 10 with
	// ground of 12 ahead, it gets min(2, 2) = 2 and climbs.
	if (pos.y + s.y <= h1)
		s.y = std::min(h1 - pos.y, std::fabs(h1 - h0)) * velMask.y;

	speed.x = s.x;
	speed.y = s.y;
	speed.z = s.z;
	return (s.x * movMask.x) != 0.0f || (s.z * movMask.z) != 0.0f;
}

bool CFeature::UpdatePosition()
{
	const float3 oldPos = pos;

	// Under move control the velocity is integrated from velVector and accVector alone: drag,
	// gravity, the ground and the map bounds play no part.
	if (moveCtrl.enabled) {
		moveCtrl.velVector += moveCtrl.accVector;
		speed = float4(moveCtrl.velVector, speed.w);
		if (moveCtrl.velVector != float3())
			UpdateQuadFieldPosition(moveCtrl.velVector);
	} else {
		const float3 dragAccel =
		    GetDragAccelerationVec(mapInfo->atmosphere.fluidDensity, mapInfo->water.fluidDensity, 1.0f, 0.1f);
		const float3 gravityAccel = float3(0.0f, mapInfo->map.gravity, 0.0f);
		const float3& movMask = moveCtrl.movementMask;

		if (UpdateVelocity(dragAccel, gravityAccel, movMask, moveCtrl.velocityMask))
			UpdateQuadFieldPosition(float3(speed.x * movMask.x, 0.0f, speed.z * movMask.z));

		// Vertical motion leaves the quad field alone.
		Move(float3(0.0f, speed.y * movMask.y, 0.0f), true);
		// Lifts a feature that is still under the ground, for example after the terrain rose: at 9
		// with flat ground at 10, UpdateVelocity yields a step of 0 and this adds the missing 1.
		const float below = GroundHeightAt(pos) - pos.y;
		if (below > 0.0f)
			Move(float3(0.0f, below, 0.0f), true);

		// At the map's edge the horizontal speed is cancelled, so the feature does not push
		// against the border again on the next update.
		if (!pos.IsInBounds()) {
			float3 clamped = pos;
			clamped.ClampInBounds();
			Move(clamped, false);
			speed.x = 0.0f;
			speed.y *= moveCtrl.velocityMask.y;
			speed.z = 0.0f;
		}
	}

	UpdateTransformAndPhysState();
	Block();

	// The vertical tolerance is zero, so falling or rising counts as motion. On its creation frame
	// a feature counts as moved even when it stands still. A resting feature loses its leftover
	// speed, and one under move control keeps asking for updates.
	if (pos.equals(oldPos, float3(0.0001f, 0.0f, 0.0001f)) && gs->frameNum != creationFrame) {
		SetVelocityAndSpeed(moveCtrl.enabled ? Mul(float3(speed), moveCtrl.velocityMask) : float3());
		return moveCtrl.enabled;
	}

	eventHandler.FeatureMoved(this, oldPos);
	return true;
}

bool CFeature::Update()
{
	// Both timers are sampled before they are counted down, so the update that takes smokeTime
	// from 1 to 0 still returns true.
	const bool burning = fireTime != 0;
	const bool smoking = smokeTime != 0;
	const bool moved = UpdatePosition();
	const bool keep = moved || burning || smoking || def->geoThermal;

	if (smokeTime != 0)
		EmitSmoke();
	// Deletes on the last burning update: a fireTime of 3 is seen as 3, 2 and 1, and the third
	// update removes the feature.
	if (fireTime == 1)
		featureHandler->DeleteFeature(this);
	if (def->geoThermal)
		EmitGeoSmoke();

	fireTime = std::max(fireTime - 1, 0);
	smokeTime = std::max(smokeTime - 1, 0);
	return keep;
}

void CFeature::EmitSmoke()
{
	// Adding the id spreads the smoke of many features over four frames: feature 7 smokes on
	// frames 1, 5, 9 and so on.
	if (((gs->frameNum + id) % 4) == 0)
		RaiseEffect(SObjectEffect::FeatureSmoke, this);
}

void CFeature::EmitGeoSmoke()
{
	// The search for what covers the vent runs once in five frames, offset by the id: feature 7
	// searches on frames 3, 8 and 13. Between searches the stored solidOnTop is used.
	if ((gs->frameNum + id % 5) % 5 == 0) {
		QuadFieldQuery qfq;
		quadField.GetSolidsExact(qfq, pos, 0.0f, 0xFFFFFFFF, COLL_SOLID_OBJECTS);
		CSolidObject* nearest = nullptr;
		float nearestSq = 0.0f;
		for (CSolidObject* o : *qfq.solids) {
			const float sq = (o->pos - pos).SqLength();
			// Among equally near objects the later one in the list wins, so the result depends on
			// the query's order.
			if (nearest == nullptr || sq <= nearestSq) {
				nearest = o;
				nearestSq = sq;
			}
		}
		// The death dependence moves along with the pointer, so that FeatureDependentDied is told
		// when the covering object dies.
		if (nearest != solidOnTop) {
			if (solidOnTop != nullptr)
				DeleteDeathDependence(solidOnTop, DependenceType::GeoThermSmoke);
			if (nearest != nullptr)
				AddDeathDependence(nearest, DependenceType::GeoThermSmoke);
			solidOnTop = nearest;
		}
	}

	// A unit that needs a vent hides the smoke; any other object on top lets it through.
	if (const CUnit* u = dynamic_cast<const CUnit*>(solidOnTop); u != nullptr && u->unitDef->needGeo)
		return;

	RaiseEffect(SObjectEffect::GeoThermSmoke, this);
}

void CFeature::StartFire()
{
	// A fire already burning is left alone, so repeated hits do not extend its time.
	if (fireTime != 0 || !def->burnable)
		return;
	fireTime = 200 + static_cast<int>(gsRNG.NextInt(30));
	// The countdown runs in Update, so a resting feature has to be put back on the update list.
	featureHandler->SetFeatureUpdateable(this);
}

void CFeature::DoFeatureDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
                               int projectileID)
{
	// Paralysing damage has no effect on features, and one already marked for deletion must not
	// leave a second wreck.
	if (deleteMe || (physicalState & PHYS_IN_VOID) != 0 || damages.paralyzeDamageTime != 0)
		return;

	float damage = damages.damages.empty() ? 0.0f : damages.damages[0];
	// Impulse starts at zero and is allowed for a positive drawType or for the remains of a unit
	// that could move. The event below receives pointers to the damage and the multiplier, so its
	// handlers may change both.
	float impulseMult = 0.0f;
	if (def->drawType > 0)
		impulseMult = 1.0f;
	else if (udef != nullptr && (udef->pathType != -1 || udef->canFly || udef->speed > 0.0f))
		impulseMult = 1.0f;

	if (eventHandler.FeaturePreDamaged(this, attacker, damage, weaponDefID, projectileID, &damage, &impulseMult))
		return;

	ApplyImpulse(Mul(impulse, moveCtrl.impulseMask) * impulseMult / mass);

	health -= damage;
	// Negative damage heals, but not beyond the definition's health.
	health = std::min(health, def->health);
	eventHandler.FeatureDamaged(this, attacker, damage, weaponDefID, projectileID);

	if (health <= 0.0f && def->destructable) {
		// The wreck is made before the deletion because it copies this feature's position, speed,
		// heading and remaining resources. A feature that is not destructable stays, even with no
		// health left.
		CreateWreck(0, 0);
		featureHandler->DeleteFeature(this);
		blockHeightChanges = false;
	}
}

// The sign of amount selects the work: positive repairs, while zero or negative reclaims.
bool CFeature::AddFeatureBuildPower(CUnit* builder, float amount)
{
	return (amount > 0.0f) ? RepairBeforeResurrect(builder, amount) : Reclaim(builder, amount);
}

// Puts resources back into a partly reclaimed feature with a unit definition, paid for by the
// builder. Returns false for a feature that is full or used up, and true on the step that
// completes it.
bool CFeature::RepairBeforeResurrect(CUnit* builder, float amount)
{
	if (udef == nullptr)
		return false;
	// While this is set, Reclaim refuses when reclaimMethod is above 1.
	isRepairingBeforeResurrect = true;
	if (reclaimLeft >= 1.0f || reclaimLeft <= 0.0f)
		return false;

	const float step = amount / reclaimTime;
	const SResourcePack cost = defResources * step;
	CTeam* builderTeam = teamHandler.Team(builder->team);

	// Both a lack of resources and a refusal by the event add the cost to the team's pull, and the
	// feature stays as it was.
	if (!builderTeam->HaveResources(cost) || !eventHandler.AllowFeatureBuildStep(builder, this, step)) {
		builderTeam->resPull += cost;
		return false;
	}
	builder->UseResources(cost);
	// With 100 metal defined and a step of 0.1, the builder pays 10 and the feature holds 10 more,
	// capped at the defined amount.
	resources = Min(resources + cost, defResources);
	reclaimLeft = std::clamp(reclaimLeft + step, 0.0f, 1.0f);
	if (reclaimLeft >= 1.0f) {
		isRepairingBeforeResurrect = false;
		return true;
	}
	if (reclaimLeft <= 0.0f) {
		featureHandler->DeleteFeature(this);
		return false;
	}
	return true;
}

// Drains reclaimLeft by the builder's step and pays out according to reclaimMethod. Returns false
// when refused, when unaffordable or when the feature is used up, and true while work remains.
bool CFeature::Reclaim(CUnit* builder, float amount)
{
	if (reclaimLeft <= 0.0f)
		return false;
	if (isRepairingBeforeResurrect && modInfo.reclaimMethod > 1)
		return false;
	// Without multiReclaim, one step per frame takes effect; later builders in the frame get true
	// but make no progress.
	if (modInfo.multiReclaim == 0 && lastReclaimFrame == gs->frameNum)
		return true;

	// The amount is not positive here, so step becomes a positive share of the whole; the event
	// receives it with a negative sign.
	const float step = -amount / reclaimTime;
	const float oldLeft = reclaimLeft;
	if (!eventHandler.AllowFeatureBuildStep(builder, this, -step))
		return false;

	const float newLeft = (reclaimLeft - step > 0.0f) ? (reclaimLeft - step) : 0.0f;
	const float fraction = oldLeft - newLeft;
	const float metal = std::min(defResources.metal * fraction, resources.metal);
	const SResourcePack share = Min(defResources * fraction, resources);

	SResourceOrder order;
	// The energy cost follows the metal share of this step, even on steps that pay nothing out.
	order.use = SResourcePack(0.0f, metal * modInfo.reclaimFeatureEnergyCostFactor.energy);
	order.add = SResourcePack();
	order.quantum = false;
	order.overflow = builder->harvestStorage.metal == 0.0f && builder->harvestStorage.energy == 0.0f;
	order.separate = true;
	order.useIncomeMultiplier = false;

	// The last step hands over everything left, so rounding leaves no remainder. With
	// reclaimMethod 1 this is the only payout.
	if (newLeft == 0.0f) {
		order.add = resources;
	} else {
		const int method = modInfo.reclaimMethod;
		if (method == 0) {
			order.add = share;
		} else if (method > 1) {
			const int oldChunk = ChunkNumber(oldLeft);
			const int newChunk = ChunkNumber(newLeft);
			// Pays when a chunk boundary is crossed: with reclaimMethod 4, going from 0.80 to 0.74
			// drops from chunk 4 to 3 and pays a quarter of the defined resources, or what is left
			// if less.
			if (oldChunk != newChunk)
				order.add = Min(defResources * static_cast<float>(oldChunk - newChunk) * (1.0f / method), resources);
		}
	}

	// Nothing has been changed up to here, so a refused order leaves the feature as it was and the
	// step can be repeated.
	if (!builder->IssueResourceOrder(&order))
		return false;

	resources -= order.add;
	reclaimLeft = newLeft;
	lastReclaimFrame = gs->frameNum;
	if (newLeft <= 0.0f) {
		featureHandler->DeleteFeature(this);
		return false;
	}
	return true;
}

// Makes the feature that this one's definition names for its death. Returns null when the
// definition has none or the handler makes none.
CFeature* CFeature::CreateWreck(int wreckLevel, int wreckSmokeTime)
{
	const FeatureDef* deathDef = featureDefHandler->GetFeatureDefByID(def->deathFeatureID);
	if (deathDef == nullptr)
		return nullptr;

	FeatureLoadParams params;
	params.featureDef = deathDef;
	params.pos = pos;
	params.speed = float3(speed);
	params.featureID = -1;
	params.teamID = team;
	params.allyTeamID = -1;
	params.heading = heading;
	params.facing = buildFacing;
	params.wreckLevels = wreckLevel;
	params.smokeTime = wreckSmokeTime;

	CFeature* wreck = featureHandler->CreateWreckage(params);
	if (wreck != nullptr) {
		// The wreck is worth the same fraction as this feature still held: 50 of 100 metal left
		// halves the wreck's metal. An undefined resource counts as full, which avoids a division
		// by zero.
		const float fm = (defResources.metal != 0.0f) ? resources.metal / defResources.metal : 1.0f;
		const float fe = (defResources.energy != 0.0f) ? resources.energy / defResources.energy : 1.0f;
		wreck->resources.metal *= fm;
		wreck->resources.energy *= fe;
	}
	return wreck;
}
