/*
 * Turns explosions into damage, impulses, craters, effects and sounds. Explosion rejects
 * non-finite input and limits nesting, then RunExplosion carries out one blast, against a single
 * hit object or everything in its radius. Units that a slow blast front reaches later get an entry
 * in a ring of per-frame buckets, which Update deals out; features are damaged at once. Dealing
 * damage can set off further explosions, so the object lists, the deferred queue and the buckets
 * may all grow while they are being walked.
 */
#include "Sim/World/GameHelper.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/MapDamage.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Exceptions.h"
#include "System/TimeProfiler.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {
CGameHelper gGameHelper;

/// Delays beyond this many frames all land in some bucket anyway; the bound keeps the
/// conversion to an integer defined for any distance.
constexpr float MaxDelayFrames = 1 << 20;

bool AllFinite(const float3& v)
{
	return math::isfinite(v.x) && math::isfinite(v.y) && math::isfinite(v.z);
}

bool AllFinite(const DamageArray& d)
{
	// One NaN or infinite entry is enough to reject the whole explosion, since Scaled and the
	// impulse would carry it on into the targets.
	for (const float v : d.damages) {
		if (!math::isfinite(v))
			return false;
	}
	return math::isfinite(d.impulseFactor) && math::isfinite(d.impulseBoost) && math::isfinite(d.craterMult) &&
	       math::isfinite(d.craterBoost);
}

bool AllFinite(const CExplosionParams& p)
{
	return AllFinite(p.pos) && AllFinite(p.dir) && math::isfinite(p.craterAreaOfEffect) &&
	       math::isfinite(p.damageAreaOfEffect) && math::isfinite(p.edgeEffectiveness) &&
	       math::isfinite(p.effectScale) && AllFinite(p.damages);
}

// The first damage entry stands for the whole array wherever a single number is needed: impulse,
// crater depth and effect size. An empty array counts as 0.
float DefaultDamage(const DamageArray& d)
{
	return d.damages.empty() ? 0.0f : d.damages[0];
}

/// The fall-off of damage with the surface distance: 1 at the centre, edgeEffectiveness at
/// the radius. An effectiveness above 1 counts as 1: beyond it the divisor reaches 0.
float DistanceModifier(float dist, float radius, float edgeEffectiveness)
{
	const float edge = std::min(edgeEffectiveness, 1.0f);
	// Within one unit of the surface the damage is undiminished, whatever the radius.
	if (edge == 1.0f || dist < 1.0f)
		return 1.0f;
	// The 0.001 keeps the divisor above zero when the distance equals the radius. Halfway into a
	// radius of 100, an effectiveness of 0 gives about 0.5 and one of 0.5 gives about 0.67.
	return (radius + 0.001f - dist) / (radius + 0.001f - dist * edge);
}

DamageArray Scaled(const DamageArray& damages, float mod)
{
	// Works on a copy because the same array is scaled afresh for each object in the blast.
	DamageArray scaled = damages;
	for (float& d : scaled.damages)
		d *= mod;
	return scaled;
}

/// The volume an explosion measures against and its centre: the synced hit piece's when the
/// object was hit this frame, else the object's own.
struct HitVolume {
	const LocalModelPiece* piece = nullptr;
	const CollisionVolume* volume = nullptr;
	float3 centre;
};

HitVolume VolumeOf(const CSolidObject* o)
{
	HitVolume hv;
	// A hit recorded in an earlier frame is ignored, so the piece stays null and the object as a
	// whole is measured.
	if (o->pieceHitFrames[1] == gs->frameNum)
		hv.piece = o->hitModelPieces[1];
	hv.volume = o->GetCollisionVolume(hv.piece);
	float3 offset;
	// The piece's position is added only when the chosen volume is the piece's own; the object's
	// volume already starts at its mid position.
	if (hv.piece != nullptr && hv.volume == hv.piece->colvol) {
		const float3 t = hv.piece->GetModelSpaceMatrix().GetPos();
		offset = float3(-t.x, t.y, t.z);
	}
	hv.centre = hv.volume->GetWorldSpacePos(o, offset);
	return hv;
}

float3 ImpulseOf(const float3& centre, const float3& expPos, const DamageArray& damages, float mod)
{
	// Points from the explosion to the centre of the volume, so a positive scale pushes the target
	// away and a negative one pulls it in.
	float3 dir = centre - expPos;
	dir.SafeNormalize();
	return dir * CGameHelper::CalcImpulseScale(damages, mod);
}
} // namespace

// Points at a static object, so it must not be deleted.
CGameHelper* helper = &gGameHelper;

// The kind follows from the pointer: a null one gives None, so code that tests the kind can use
// the object without a null check.
ExplosionHitObject::ExplosionHitObject(CUnit* unit) : object(unit), kind((unit != nullptr) ? Unit : None) {}
ExplosionHitObject::ExplosionHitObject(CWeapon* shield) : weapon(shield), kind((shield != nullptr) ? Weapon : None) {}
ExplosionHitObject::ExplosionHitObject(CFeature* feature)
    : object(feature), kind((feature != nullptr) ? Feature : None)
{
}

// Keeps its own copy of the damages and builds the parameters on that copy, because the caller's
// array may be gone by the time the entry runs.
CGameHelper::DeferredExplosion::DeferredExplosion(const CExplosionParams& p)
    : damages(p.damages),
      params{p.pos,
             p.dir,
             damages,
             p.weaponDef,
             p.owner,
             p.hitObject,
             p.craterAreaOfEffect,
             p.damageAreaOfEffect,
             p.edgeEffectiveness,
             p.explosionSpeed,
             p.effectScale,
             0.0f,
             p.impactOnly,
             p.spareOwner,
             p.makeCrater,
             p.projectileID}
{
}

// Empties all queues and lists and resets the nesting depth. Each bucket starts with room for 32
// entries.
void CGameHelper::Init()
{
	for (std::vector<WaitingDamage>& bucket : waitingDamages) {
		bucket.clear();
		bucket.reserve(32);
	}
	unitCache.clear();
	unitIDCache.clear();
	featureCache.clear();
	featureIDCache.clear();
	deferredExplosions.clear();
	explosionDepth = 0;
}

float CGameHelper::CalcImpulseScale(const DamageArray& damages, float distanceMod)
{
	// Damage 200 with boost 50, a modifier of 0.5 and an impulse factor of 2 gives 250. The clamp
	// below bounds extreme weapon values in both directions.
	const float scale = (DefaultDamage(damages) + damages.impulseBoost) * (distanceMod * damages.impulseFactor);
	return std::clamp(scale, -10000.0f, 10000.0f);
}

void CGameHelper::Explosion(const CExplosionParams& params)
{
	// The explosion speed is not among the tested values; DoExplosionDamage treats a non-finite
	// speed as immediate arrival.
	if (!AllFinite(params))
		return;
	// nested explosions (units killed by the blast) count once, in the outermost
	static const std::uint32_t timer = [] {
		CTimeProfiler::RegisterTimer("Sim::Explosions");
		return TimerNameHash("Sim::Explosions");
	}();
	// Lives until the function returns, so the time of the deferred explosions run below is
	// included.
	const ScopedTimer t(timer);
	// A unit killed by a blast explodes in turn; beyond a few levels the chain waits for the
	// outermost pass instead of growing the stack with every unit it reaches.
	if (explosionDepth >= MaxExplosionDepth) {
		deferredExplosions.emplace_back(params);
		return;
	}
	++explosionDepth;
	RunExplosion(params);
	--explosionDepth;

	// Only the outermost call empties the queue; a nested one returns so that the stack unwinds
	// first.
	if (explosionDepth > 0)
		return;
	// Explosions deferred while this loop runs are appended to the same queue and handled in turn,
	// so it ends only when the whole chain is spent.
	while (!deferredExplosions.empty()) {
		++explosionDepth;
		RunExplosion(deferredExplosions.front().params);
		--explosionDepth;
		// The entry is removed only after its run, because the parameters in use live inside it.
		deferredExplosions.pop_front();
	}
}

void CGameHelper::RunExplosion(const CExplosionParams& params)
{
	const WeaponDef* wd = params.weaponDef;
	const int weaponDefID = (wd != nullptr) ? wd->id : -1;
	// Read before the blast can deform the ground, so crater and sound both judge the height as it
	// was at impact.
	const float groundHeight = CGround::GetHeightReal(params.pos.x, params.pos.z, true);
	// The returned flag suppresses only the visual effect; damage, crater, explosion event and
	// sound still follow.
	const bool noGfx = eventHandler.Explosion(weaponDefID, wd, params);
	// At least 1, because DoExplosionDamage takes a radius of 0 to mean a direct hit without
	// distance or fall-off.
	const float damageRadius = std::max(1.0f, params.damageAreaOfEffect);

	// An impact-only explosion touches just the object it hit, at full damage and without delay,
	// and leaves no crater. A hit on a shield or on nothing deals no damage here.
	if (params.impactOnly) {
		const ExplosionHitObject& hit = params.hitObject;
		if (hit.kind == ExplosionHitObject::Unit) {
			DoExplosionDamage(static_cast<CUnit*>(hit.object), params.owner, params.pos, 0.0f, params.explosionSpeed,
			                  params.edgeEffectiveness, params.spareOwner, params.damages, weaponDefID,
			                  params.projectileID);
		} else if (hit.kind == ExplosionHitObject::Feature) {
			DoExplosionDamage(static_cast<CFeature*>(hit.object), params.owner, params.pos, 0.0f,
			                  params.edgeEffectiveness, params.damages, weaponDefID, params.projectileID);
		}
	} else {
		DamageObjectsInExplosionRadius(params, damageRadius, weaponDefID);
		MakeCrater(params, groundHeight);
	}

	if (!noGfx) {
		// No weapon, or a negative generator id, falls back to effect 0.
		const unsigned effectID = (wd != nullptr) ? static_cast<unsigned>(std::max(wd->impactExpGenID, 0)) : 0u;
		explGenHandler.GenExplosion(effectID, params.pos, params.dir, DefaultDamage(params.damages), damageRadius,
		                            params.effectScale, params.owner, params.hitObject, false);
	}
	CExplosionCreator::FireExplosionEvent(params);
	PlayHitSound(wd, params.pos, groundHeight);
}

void CGameHelper::PlayHitSound(const WeaponDef* wd, const float3& pos, float groundHeight)
{
	if (wd == nullptr)
		return;
	// The set holds the dry impact first and the wet one second: water, at the surface
	// or below it, takes the wet one.
	constexpr std::uint32_t WetFlags = CCustomExplosionGenerator::SpawnWater | CCustomExplosionGenerator::SpawnUnderwater;
	const bool wet = (CCustomExplosionGenerator::GetFlagsFromHeight(pos.y, groundHeight) & WetFlags) != 0;
	GuiSoundSet entry;
	// Narrows the set to one sound. If the set runs from 7 to 7, a wet impact asks for 8, which is
	// past its end, and stays silent.
	entry.firstIndex = entry.lastIndex = wd->hitSound.firstIndex + (wet ? 1 : 0);
	if (!wd->hitSound.IsEmpty() && entry.firstIndex <= wd->hitSound.lastIndex)
		eventHandler.ImpactSoundRaised(entry, pos);
}

void CGameHelper::MakeCrater(const CExplosionParams& params, float groundHeight)
{
	const float altitude = params.pos.y - groundHeight;
	// Craters form from one unit below the ground up to the crater radius above it. Written as
	// negated comparisons, these tests also turn away a NaN altitude.
	if (!(altitude >= -1.0f) || !params.makeCrater || mapDamage == nullptr || mapDamage->Disabled())
		return;
	const float craterRadius = std::max(1.0f, params.craterAreaOfEffect);
	if (!(altitude < craterRadius) || !(params.damages.craterMult > 0.0f))
		return;
	const float d =
	    std::min((1.0f - altitude / craterRadius) * DefaultDamage(params.damages), craterRadius * 10.0f);
	// With crater radius 50, altitude 10 and damage 100, d is 80, well under its cap of 500. With
	// no boost and a multiplier of 1 the strength is 80, over a radius of 40.
	const float strength = (d + params.damages.craterBoost) * params.damages.craterMult;
	mapDamage->Explosion(params.pos, strength, craterRadius - altitude, params.groundDeformation);
}

// Uses the shared lists as a stack: each pass works on the range it appended and cuts the lists
// back to their former length at the end. A nested pass therefore leaves the outer range
// untouched. The id lists must stay index for index in step with the object lists.
void CGameHelper::DamageObjectsInExplosionRadius(const CExplosionParams& params, float radius, int weaponDefID)
{
	const std::size_t unitsBegin = unitCache.size();
	const std::size_t featuresBegin = featureCache.size();
	// The surface distance below decides; the bounding-sphere pass only must not drop a
	// surface at the radius that its own rounding puts a hair beyond.
	quadField.GetUnitsAndFeaturesColVol(params.pos, radius * 1.0001f + 0.01f, unitCache, featureCache);
	// The end is fixed here, so entries added later by nested passes are not taken for this pass's
	// own.
	const std::size_t unitsEnd = unitCache.size();
	const std::size_t featuresEnd = featureCache.size();
	// Ids are copied before any damage is dealt, since an object deleted meanwhile can no longer
	// be asked for its id.
	for (std::size_t i = unitsBegin; i < unitsEnd; ++i)
		unitIDCache.push_back(unitCache[i]->id);
	for (std::size_t i = featuresBegin; i < featuresEnd; ++i)
		featureIDCache.push_back(featureCache[i]->id);

	// Indices, not iterators: nested explosions grow the lists while this pass walks them.
	// An object whose id no longer names it was deleted by a call-in meanwhile.
	for (std::size_t i = unitsBegin; i < unitsEnd; ++i) {
		CUnit* u = unitCache[i];
		// Compares pointers only and does not touch the object before it is known to exist still.
		if (unitHandler->GetUnit(unitIDCache[i]) != u)
			continue;
		DoExplosionDamage(u, params.owner, params.pos, radius, params.explosionSpeed, params.edgeEffectiveness,
		                  params.spareOwner, params.damages, weaponDefID, params.projectileID);
	}
	for (std::size_t i = featuresBegin; i < featuresEnd; ++i) {
		CFeature* f = featureCache[i];
		if (featureHandler->GetFeature(featureIDCache[i]) != f)
			continue;
		DoExplosionDamage(f, params.owner, params.pos, radius, params.edgeEffectiveness, params.damages, weaponDefID,
		                  params.projectileID);
	}

	// Dropping the range here keeps a later pass from starting behind stale pointers.
	unitCache.resize(unitsBegin);
	unitIDCache.resize(unitsBegin);
	featureCache.resize(featuresBegin);
	featureIDCache.resize(featuresBegin);
}

void CGameHelper::DoExplosionDamage(CUnit* target, CUnit* owner, const float3& expPos, float expRadius,
                                    float expSpeed, float edgeEffectiveness, bool spareOwner,
                                    const DamageArray& damages, int weaponDefID, int projectileID)
{
	if (spareOwner && target == owner)
		return;

	const HitVolume hv = VolumeOf(target);
	float dist = 0.0f;
	float mod = 1.0f;
	// A radius of 0 marks a direct hit: distance stays 0 and the damage is not reduced.
	if (expRadius != 0.0f) {
		dist = hv.volume->GetPointSurfaceDistance(target, hv.piece, expPos);
		if (dist > expRadius)
			return;
		mod = DistanceModifier(dist, expRadius, edgeEffectiveness);
	}
	const float3 impulse = ImpulseOf(hv.centre, expPos, damages, mod);
	const DamageArray scaled = Scaled(damages, mod);

	// A blast front that does not move forward (or moves at no defined speed) arrives at once.
	const bool instant = !(expSpeed > 0.0f) || !math::isfinite(expSpeed) || dist < expSpeed * 4.0f;
	if (instant) {
		target->DoDamage(scaled, impulse, owner, weaponDefID, projectileID);
		return;
	}
	DelayDamage(target, owner, dist / expSpeed, scaled, impulse, weaponDefID, projectileID);
}

void CGameHelper::DelayDamage(CUnit* target, CUnit* owner, float delayFrames, const DamageArray& damage,
                              const float3& impulse, int weaponDefID, int projectileID)
{
	// The caller queues only delays of four frames or more, so the result is at least 1 and a
	// travel time of 8 frames is dealt 5 frames from now.
	const int delay = static_cast<int>(std::min(delayFrames, MaxDelayFrames)) - 3;
	const int frame = gs->frameNum + delay;
	// The second modulo keeps the index in range even for a negative frame number. Entries carry
	// no frame of their own, so the bucket alone decides when they are dealt.
	const int bucket = ((frame % NumWaitingDamageBuckets) + NumWaitingDamageBuckets) % NumWaitingDamageBuckets;
	WaitingDamage& wd = waitingDamages[bucket].emplace_back();
	// Units are stored by id and sync id instead of by pointer, because either may be gone when
	// the damage arrives. Without an attacker both are -1.
	wd.attackerID = (owner != nullptr) ? owner->id : -1;
	wd.attackerSyncID = (owner != nullptr) ? owner->GetSyncID() : -1;
	wd.targetID = target->id;
	wd.targetSyncID = target->GetSyncID();
	wd.weaponDefID = weaponDefID;
	wd.projectileID = projectileID;
	wd.damage = damage;
	wd.impulse = impulse;
}

// Writes or reads all buckets through the same sequence of calls, so the order of the fields is
// the saved layout. A change to it changes what older saves mean.
void CGameHelper::SerializeWaitingDamages(creg::ISerializer* s)
{
	const std::unique_ptr<creg::IType> floatsType = creg::DeduceType<std::vector<float>>::Get();
	const auto raw = [s](float& f) { s->Serialize(&f, sizeof(f)); };
	for (std::vector<WaitingDamage>& bucket : waitingDamages) {
		std::uint64_t count = bucket.size();
		s->SerializeInt(&count, sizeof(count));
		if (!s->IsWriting()) {
			// The count is checked before it sizes the bucket; the entries made here are then
			// overwritten field by field below.
			s->CheckElementCount(count);
			bucket.assign(static_cast<std::size_t>(count), WaitingDamage());
		}
		for (WaitingDamage& wd : bucket) {
			s->SerializeInt(&wd.attackerID, sizeof(wd.attackerID));
			s->SerializeInt(&wd.targetID, sizeof(wd.targetID));
			s->SerializeInt(&wd.weaponDefID, sizeof(wd.weaponDefID));
			s->SerializeInt(&wd.projectileID, sizeof(wd.projectileID));
			s->SerializeInt(&wd.attackerSyncID, sizeof(wd.attackerSyncID));
			s->SerializeInt(&wd.targetSyncID, sizeof(wd.targetSyncID));
			DamageArray& d = wd.damage;
			s->SerializeInt(&d.paralyzeDamageTime, sizeof(d.paralyzeDamageTime));
			raw(d.impulseFactor);
			raw(d.impulseBoost);
			raw(d.craterMult);
			raw(d.craterBoost);
			floatsType->Serialize(s, &d.damages);
			raw(wd.impulse.x);
			raw(wd.impulse.y);
			raw(wd.impulse.z);
			if (s->IsWriting())
				continue;
			// what the damage's handlers are told: a cause or one of this game's weapons
			const bool cause = wd.weaponDefID < 0 && wd.weaponDefID >= DamageCause::KilledByLua;
			if (!cause && weaponDefHandler->GetWeaponDefByID(wd.weaponDefID) == nullptr)
				throw content_error("a saved delayed damage names weapon " + std::to_string(wd.weaponDefID) +
				                    ", which this game does not have");
			if (d.damages.empty() || d.paralyzeDamageTime < 0)
				throw content_error("a saved delayed damage is damaged");
		}
	}
}

// Unlike units, features have no owner exemption and no travel delay: the blast speed is not even
// passed in.
void CGameHelper::DoExplosionDamage(CFeature* target, CUnit* owner, const float3& expPos, float expRadius,
                                    float edgeEffectiveness, const DamageArray& damages, int weaponDefID,
                                    int projectileID)
{
	const HitVolume hv = VolumeOf(target);
	float mod = 1.0f;
	if (expRadius != 0.0f) {
		const float dist = hv.volume->GetPointSurfaceDistance(target, nullptr, expPos);
		if (dist > expRadius)
			return;
		mod = DistanceModifier(dist, expRadius, edgeEffectiveness);
	}
	target->DoDamage(Scaled(damages, mod), ImpulseOf(hv.centre, expPos, damages, mod), owner, weaponDefID,
	                 projectileID);
}

void CGameHelper::Update()
{
	// Negative frame numbers count as 0, which keeps the bucket index valid.
	const int frame = std::max(gs->frameNum, 0);
	std::vector<WaitingDamage>& bucket = waitingDamages[frame % NumWaitingDamageBuckets];
	// By index with the length read again: damage dealt here may queue more into this bucket.
	for (std::size_t i = 0; i < bucket.size(); ++i) {
		// A copy, because DoDamage may append to this bucket and move its entries in memory.
		const WaitingDamage wd = bucket[i];
		CUnit* target = unitHandler->GetUnit(wd.targetID);
		// An id freed and taken by another unit (Lua's immediate deletion) is not the target.
		if (target == nullptr || target->GetSyncID() != wd.targetSyncID)
			continue;
		CUnit* attacker = unitHandler->GetUnit(wd.attackerID);
		// A vanished attacker only loses the credit; the damage is still dealt, with no attacker
		// named.
		if (attacker != nullptr && attacker->GetSyncID() != wd.attackerSyncID)
			attacker = nullptr;
		target->DoDamage(wd.damage, wd.impulse, attacker, wd.weaponDefID, wd.projectileID);
	}
	// Must come after the loop, or the same entries would be dealt again when the ring returns to
	// this bucket.
	bucket.clear();
}
