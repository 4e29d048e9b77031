/*
 * Flies a missile through phases: climb, turn-over, homing and fall. Each update counts the
 * timers, refreshes targetPos, lets UpdateTrajectory pick the phase from uptime, ttl,
 * distanceToTravel and turnToTarget, and moves the missile; trail effect, tracer and smoke then
 * read the new position. Steering works on dir alone and the velocity is rebuilt from it, which is
 * why a shield can deflect the missile by turning dir.
 */
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>

void CStarburstProjectile::TracerPart::_ConstructInstance(void* memory)
{
	::new (memory) TracerPart();
}
void CStarburstProjectile::TracerPart::_DestructInstance(void* instance)
{
	static_cast<TracerPart*>(instance)->~TracerPart();
}
CR_BIND_REGISTRY(CStarburstProjectile::TracerPart, nullptr, creg::CF_None,
                 &CStarburstProjectile::TracerPart::_ConstructInstance,
                 &CStarburstProjectile::TracerPart::_DestructInstance)
CR_REG_METADATA(CStarburstProjectile::TracerPart,
                (CR_MEMBER(pos), CR_MEMBER(dir), CR_MEMBER(speedf), CR_MEMBER(ageMods), CR_MEMBER(numAgeMods)))
CR_BIND_DERIVED(CStarburstProjectile, CWeaponProjectile)
CR_REG_METADATA(CStarburstProjectile,
                (CR_MEMBER(aimError), CR_MEMBER(oldSmoke), CR_MEMBER(oldSmokeDir), CR_MEMBER(tracking),
                 CR_MEMBER(maxGoodDif), CR_MEMBER(maxSpeed), CR_MEMBER(acceleration), CR_MEMBER(distanceToTravel),
                 CR_MEMBER(uptime), CR_MEMBER(trailAge), CR_MEMBER(numParts), CR_MEMBER(missileAge),
                 CR_MEMBER(curTracerPart), CR_MEMBER(ignoreError), CR_MEMBER(turnToTarget), CR_MEMBER(tracerParts),
                 CR_IGNORED(smokeTrail)))

namespace {
/// dir turned towards want by rate along the part of want - dir across dir.
float3 TurnBy(const float3& dir, const float3& want, float rate)
{
	// The part of d along dir is removed, leaving a sideways step of length rate; dir must have
	// unit length. With dir (1,0,0), want (0,1,0) and rate 0.06, across is (0,1,0) and the result
	// is (1,0.06,0) normalised, a turn of about 3.4 degrees.
	const float3 d = want - dir;
	float3 across = d - dir * d.dot(dir);
	across.SafeNormalize();
	return (dir + across * rate).SafeNormalize();
}
} // namespace

CStarburstProjectile::CStarburstProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	aimError = params.error;
	oldSmoke = pos;
	tracking = params.tracking;
	distanceToTravel = params.maxRange;
	// A request from Lua may carry any number; one that is not finite means the definition's.
	uptime = std::isfinite(params.upTime) ? WeaponFrames::Saturate(params.upTime) : -1;
	projectileType = 1024;

	if (weaponDef != nullptr) {
		ttl = params.ttl;
		maxSpeed = weaponDef->projectilespeed;
		if (uptime < 0)
			uptime = WeaponFrames::Saturate(weaponDef->uptime * 30.0f);
		if (ttl == 0) {
			// An unset lifetime is climb plus flight plus 100 spare frames, at most 3000: uptime
			// 60, range 1200 and top speed 8 give 60 + 150 + 100 = 310. uptime must be settled
			// before this.
			const float frames = static_cast<float>(uptime) + myrange / std::max(maxSpeed, 0.001f) + 100.0f;
			ttl = WeaponFrames::Saturate(std::min(frames, 3000.0f));
		}
		castShadow = weaponDef->visuals.castShadow;
	} else {
		castShadow = true;
	}
	oldSmokeDir = dir;
	// Stored as a cosine so that homing can compare it with a dot product: within 0.6 * tracking
	// radians of the target, dir snaps onto it.
	maxGoodDif = math::cos(0.6f * tracking);
	drawRadius = 8.0f * maxSpeed;
	InitTracerParts();
}

CWeaponProjectile* CStarburstProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CStarburstProjectile>(params);
}

void CStarburstProjectile::InitTracerParts()
{
	for (TracerPart& t : tracerParts) {
		t.pos = pos;
		t.dir = dir;
		t.speedf = speed.w;
		t.numAgeMods = std::min(WeaponFrames::Saturate((speed.w + 0.6f) * 0.5f), 20);
		t.ageMods.fill(1.0f);
	}
}

void CStarburstProjectile::Update()
{
	// The timers run before they are read, even under luaMoveCtrl. An uptime of 60 gives 59
	// climbing updates, as the first already sees 59.
	--ttl;
	--uptime;
	++missileAge;
	UpdateTargeting();
	if (!luaMoveCtrl) {
		UpdateTrajectory();
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
	}
	if (ttl > 0) {
		TrailExplosion(pos, dir, static_cast<float>(ttl), damages->damageAreaOfEffect);
	}
	UpdateTracerPart();
	if (weaponDef->visuals.smokeTrail)
		UpdateSmokeTrail();
	UpdateInterception();
}

void CStarburstProjectile::UpdateTargeting()
{
	if (target == nullptr || !weaponDef->tracks)
		return;
	if (const auto* so = TargetAs<const CSolidObject>(); so != nullptr) {
		float3 aim = so->aimPos;
		const auto* u = TargetAs<const CUnit>();
		if (u != nullptr && allyteamID != -1 && !ignoreError)
			aim = u->aimPos + u->GetErrorVector(allyteamID);
		if (!weaponDef->waterweapon)
			aim.y = std::max(aim.y, 0.0f);
		targetPos = aim + aimError;
		return;
	}
	targetPos = target->pos + aimError;
}

void CStarburstProjectile::UpdateTrajectory()
{
	float v = speed.w;
	// While climbing, dir stays fixed and the early return leaves distanceToTravel untouched.
	if (uptime > 0) {
		v = std::min(maxSpeed, v + weaponDef->weaponacceleration);
		SetVelocityAndSpeed(dir * v);
		return;
	}
	const bool powered = ttl > 0 && distanceToTravel > 0.0f;
	if (powered && turnToTarget) {
		const float3 t = (targetPos - pos).SafeNormalize();
		// A cosine of 0.99 is about 8 degrees; inside it dir snaps to the aim line and homing
		// takes over. Until then the missile turns at constant speed: at rate 0.06, going from
		// vertical to level takes some 24 updates.
		if (t.dot(dir) > 0.99f) {
			dir = t;
			turnToTarget = false;
		} else {
			const float rate = (weaponDef->turnrate == 0.0f) ? 0.06f : weaponDef->turnrate;
			dir = TurnBy(dir, t, rate);
		}
	} else if (powered) {
		const float3 t = (targetPos - pos).SafeNormalize();
		dir = (t.dot(dir) > maxGoodDif) ? t : TurnBy(dir, t, tracking);
		v = std::min(maxSpeed, v + weaponDef->weaponacceleration);
	} else {
		// Without power, gravity bends dir and changes the speed: mygravity -0.1 turns (1,0,0)
		// into (1,-0.1,0) normalised and adds 0.1 to v.
		dir = (dir + float3(0.0f, mygravity, 0.0f)).SafeNormalize();
		v -= mygravity;
		SetVelocityAndSpeed(dir * v);
		return;
	}
	SetVelocityAndSpeed(dir * v);
	// Only level motion counts, so steep flight uses up little of the allowance.
	if (distanceToTravel != Unlimited)
		distanceToTravel -= math::sqrt(speed.x * speed.x + speed.z * speed.z);
}

void CStarburstProjectile::UpdateTracerPart()
{
	curTracerPart = (curTracerPart + 1) % 3;
	TracerPart& t = tracerParts[static_cast<std::size_t>(curTracerPart)];
	t.pos = pos;
	t.dir = dir;
	t.speedf = speed.w;
	int k = 0;
	// One entry for each 2 units of speed, at most 20: speed 8 fills k = 0 to 4. Entries stay 1
	// for the first 19 updates, then flicker between 0.6 and 1.4.
	for (; 2.0f * static_cast<float>(k) < speed.w + 0.6f && k < 20; ++k)
		t.ageMods[static_cast<std::size_t>(k)] = (missileAge <= 19) ? 1.0f : 0.6f + 0.8f * guRNG.NextFloat();
	t.numAgeMods = k;
}

void CStarburstProjectile::UpdateSmokeTrail()
{
	// numParts counts the updates before this one since the segment began.
	if (smokeTrail != nullptr && !SmokeSegmentLives(numParts + 1))
		smokeTrail = nullptr;
	if (smokeTrail != nullptr) {
		// While a segment lives, its end and oldSmoke follow the missile, so the next segment
		// starts with both ends at pos and is stretched later. Without a live one, the next spans
		// from the older oldSmoke to here.
		oldSmoke = pos;
		oldSmokeDir = dir;
		smokeTrail->UpdateEndPos(pos, dir);
	}
	++trailAge;
	++numParts;
	if (trailAge % SmokePeriod(*weaponDef) == 0)
		AddSmokeSegment(false);
}

void CStarburstProjectile::AddSmokeSegment(bool last)
{
	CSmokeTrailProjectile* segment = NewSmokeSegment(trailAge, oldSmoke, oldSmokeDir, last);
	if (last)
		return;
	// Synced: a full pool (no segment) must leave them as a made segment does. The
	// trail then has a gap: the older segment, whose age the reset count no longer
	// tells, is let go before the pool frees it.
	numParts = 0;
	useAirLos = CSmokeTrailProjectile::SeenFromAir(pos, oldSmoke);
	smokeTrail = segment;
}

void CStarburstProjectile::SmokeCollision()
{
	if (weaponDef->visuals.smokeTrail)
		AddSmokeSegment(true);
}

void CStarburstProjectile::Collision()
{
	// The closing segment is made before the base class explodes the missile. A noExplode missile
	// can survive the hit, so the smoke point then moves to the impact for the next segment.
	SmokeCollision();
	CWeaponProjectile::Collision();
	oldSmokeDir = dir;
	oldSmoke = pos;
}

void CStarburstProjectile::Collision(CUnit* unit)
{
	SmokeCollision();
	CWeaponProjectile::Collision(unit);
	oldSmokeDir = dir;
	oldSmoke = pos;
}

void CStarburstProjectile::Collision(CFeature* feature)
{
	SmokeCollision();
	CWeaponProjectile::Collision(feature);
	oldSmokeDir = dir;
	oldSmoke = pos;
}

int CStarburstProjectile::ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
{
	(void)shieldMaxSpeed;
	if (ttl <= 0)
		return 0;
	const float3 away = (pos - shieldPos).SafeNormalize();
	// The turning step is the larger of the two: force 2 and turn rate 0.01 give 0.1. Only dir
	// changes; the next UpdateTrajectory turns it into velocity.
	const float r = std::max(shieldForce * 0.05f, 2.0f * weaponDef->turnrate);
	if ((away - dir).SqLength() < r * r)
		dir = away;
	else
		dir = TurnBy(dir, away, r);
	return 2;
}

int CStarburstProjectile::GetProjectilesCount() const
{
	return numParts * static_cast<int>(validTextures[3]) + static_cast<int>(validTextures[1]);
}
