/*
 * Steers a missile and lays its smoke trail. While ttl is positive, Steer refreshes the target
 * position, disturbs the flight by wobble and dance, bends the heading towards a led and possibly
 * raised aim point, and sets the velocity from it; Update then moves the missile. Once the time is
 * up it explodes or falls under drag and gravity. Smoke is made of segments, the newest of which
 * is stretched to the missile each frame, and a collision adds a closing one.
 */
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"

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

CR_BIND_DERIVED(CMissileProjectile, CWeaponProjectile)
CR_REG_METADATA(CMissileProjectile,
                (CR_MEMBER(ignoreError), CR_MEMBER(maxSpeed), CR_MEMBER(extraHeight), CR_MEMBER(extraHeightDecay),
                 CR_MEMBER(age), CR_MEMBER(numParts), CR_MEMBER(extraHeightTime), CR_MEMBER(isDancing),
                 CR_MEMBER(isWobbling), CR_MEMBER(danceTime), CR_MEMBER(wobbleTime), CR_MEMBER(danceMove),
                 CR_MEMBER(danceCenter), CR_MEMBER(wobbleDir), CR_MEMBER(wobbleDif), CR_MEMBER(oldSmoke),
                 CR_MEMBER(oldDir), CR_IGNORED(smokeTrail)))

namespace {
/// dir turned towards want by at most rate (along the part of want - dir across dir).
float3 TurnTowards(const float3& dir, const float3& want, float rate)
{
	const float3 d = want - dir;
	// Within one step of the goal it snaps to it, which prevents swinging past and back.
	if (rate * rate > d.SqLength())
		return want;
	// Only the part across dir turns the heading: from (1, 0, 0) towards (0, 1, 0) it is (0, 1,
	// 0). A goal exactly opposite leaves no such part, and the heading stays.
	float3 across = d - dir * d.dot(dir);
	across.SafeNormalize();
	return (dir + across * rate).SafeNormalize();
}
} // namespace

CMissileProjectile::CMissileProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	oldSmoke = pos;
	oldDir = dir;
	projectileType = 512;
	if (params.gravity != 0.0f)
		mygravity = params.gravity;
	if (model != nullptr)
		SetRadiusAndHeight(model);

	if (weaponDef != nullptr) {
		maxSpeed = weaponDef->projectilespeed;
		isDancing = weaponDef->dance > 0.0f;
		isWobbling = weaponDef->wobble > 0.0f;
		if (weaponDef->trajectoryHeight > 0.0f) {
			const float d = pos.distance(targetPos);
			const float speed = std::max(maxSpeed, 0.001f);
			extraHeight = weaponDef->trajectoryHeight * d;
			// A target 600 away at speed 10 gives 60 frames; a trajectoryHeight of 0.5 then gives
			// 300 of extra height, lowered by 5 a frame. Taking at least one frame keeps the
			// division below defined.
			extraHeightTime = std::max(1, WeaponFrames::Saturate(std::max(speed, d) / speed));
			extraHeightDecay = extraHeight / static_cast<float>(extraHeightTime);
		}
		castShadow = weaponDef->visuals.castShadow;
	} else {
		castShadow = true;
	}
	drawRadius = maxSpeed * 8.0f + radius;

	if (auto* u = TargetAs<CUnit>(); u != nullptr)
		u->IncomingMissile(this);
}

CWeaponProjectile* CMissileProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CMissileProjectile>(params);
}

void CMissileProjectile::PreUpdate()
{
	// The trail's newest segment is moved in Update; its lines arrive while the transform is made.
	if (smokeTrail != nullptr) {
		// Prefetches are mere hints that change no result, so the test for a live segment can wait
		// until UpdateSmokeTrail.
		__builtin_prefetch(&smokeTrail->pos, 1);
		__builtin_prefetch(&smokeTrail->sortDistOffset, 1);
		__builtin_prefetch(&smokeTrail->pos1, 1);
		__builtin_prefetch(&smokeTrail->middir, 1);
	}
	CWeaponProjectile::PreUpdate();
}

void CMissileProjectile::Update()
{
	--ttl;
	if (ttl > 0) {
		if (!luaMoveCtrl)
			Steer();
		TrailExplosion(pos, dir, static_cast<float>(ttl), damages->damageAreaOfEffect);
	} else if (weaponDef->selfExplode) {
		Collision();
	} else if (!luaMoveCtrl) {
		SetVelocityAndSpeed(float3(speed.x * 0.98f, speed.y * 0.98f + mygravity, speed.z * 0.98f));
	}
	if (!luaMoveCtrl)
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
	++age;
	++numParts;
	if (weaponDef->visuals.smokeTrail)
		UpdateSmokeTrail();
	UpdateInterception();
	UpdateGroundBounce();
}

void CMissileProjectile::Steer()
{
	float v = speed.w;
	// The test precedes the addition, so v can end above maxSpeed by less than one step of
	// acceleration.
	if (v < maxSpeed)
		v += weaponDef->weaponacceleration;
	const float3 targetVel = UpdateTargeting();
	if (isWobbling)
		UpdateWobble();
	if (isDancing)
		UpdateDance();

	// Taken after UpdateTargeting and put back at the end. The lift below is meant for this frame
	// only; without the restore it would pile up for a target position that is not refreshed.
	const float3 aim0 = targetPos;
	const float3 t = targetPos - pos;
	const float targetDirY = t.SafeNormalized().y;
	const float dist = t.Length() + 0.1f;

	if (extraHeightTime > 0) {
		--extraHeightTime;
		extraHeight -= extraHeightDecay;
		targetPos.y += extraHeight;
		float step = 0.0f;
		if (dir.y > 0.0f) {
			step = extraHeightDecay / dist;
		} else {
			// When level or descending, the step grows with the height difference relative to the
			// horizontal distance; the 0.01 keeps a target straight below from dividing by zero.
			const float flat = math::sqrt((targetPos.x - pos.x) * (targetPos.x - pos.x) +
			                              (targetPos.z - pos.z) * (targetPos.z - pos.z));
			step = math::fabs(targetDirY - dir.y) * math::fabs((targetPos.y - pos.y + 0.01f) / (0.01f + flat));
		}
		// targetPos.y already holds the lift, so it is subtracted to test the real target height.
		// The nose rises only if the target is above the missile and steeper than its heading.
		if (targetDirY > dir.y && targetPos.y - extraHeight - pos.y > 0.0f)
			dir.y += step;
		else
			dir.y -= step;
	}

	// Leads by 70 % of the remaining flight time: a dist of 100 at speed 10 aims 7 frames ahead.
	const float lead = (dist / std::max(maxSpeed, 0.001f)) * 0.7f;
	const float3 dif = (targetPos + targetVel * lead - pos).SafeNormalize();
	dir = TurnTowards(dir, dif, weaponDef->turnrate);
	targetPos = aim0;
	SetVelocityAndSpeed(dir * v);
}

float3 CMissileProjectile::UpdateTargeting()
{
	// Without tracking or a target, targetPos keeps its last value and the zero velocity means no
	// lead.
	if (!weaponDef->tracks || target == nullptr)
		return float3();
	if (const auto* so = TargetAs<const CSolidObject>(); so != nullptr) {
		targetPos = so->aimPos;
		const auto* u = TargetAs<const CUnit>();
		if (u != nullptr && allyteamID != -1 && !ignoreError)
			targetPos = u->aimPos + u->GetErrorVector(allyteamID);
		// Weapons not made for water aim no lower than height 0, even at a target beneath it.
		if (!weaponDef->waterweapon)
			targetPos.y = std::max(targetPos.y, 0.0f);
		return float3(so->speed.x, so->speed.y, so->speed.z);
	}
	targetPos = target->pos;
	if (const auto* p = TargetAs<const CWeaponProjectile>(); p != nullptr)
		return float3(p->speed.x, p->speed.y, p->speed.z);
	return float3();
}

void CMissileProjectile::UpdateWobble()
{
	if (--wobbleTime <= 0) {
		const float3 r = gsRNG.NextVector(1.0f);
		// A sixteenth of the difference, added over 16 frames, brings wobbleDir smoothly to the
		// new random vector.
		wobbleDif = (r - wobbleDir) * (1.0f / 16.0f);
		wobbleTime = 16;
	}
	float w = weaponDef->wobble;
	if (const CUnit* o = owner(); o != nullptr)
		w *= std::max(0.0f, 1.0f - weaponDef->ownerExpAccWeight * o->limExperience);
	wobbleDir += wobbleDif;
	dir = (dir + wobbleDir * w).SafeNormalize();
}

void CMissileProjectile::UpdateDance()
{
	if (--danceTime <= 0) {
		const float3 r = gsRNG.NextVector(1.0f);
		// danceCenter becomes r times dance, so each move first takes back the previous offset:
		// from 3 to -2 along an axis it is -5. The move shifts the position, not the heading.
		danceMove = r * weaponDef->dance - danceCenter;
		danceCenter += danceMove;
		danceTime = 8;
	}
	SetPosition(pos + danceMove);
}

void CMissileProjectile::UpdateSmokeTrail()
{
	// The pool can free the segment, so its life is judged by numParts, the frames since it was
	// made, before the pointer is used.
	if (smokeTrail != nullptr && !SmokeSegmentLives(numParts))
		smokeTrail = nullptr;
	if (smokeTrail != nullptr) {
		smokeTrail->UpdateEndPos(pos, dir);
		oldSmoke = pos;
		oldDir = dir;
	}
	if (age % SmokePeriod(*weaponDef) == 0)
		AddSmokeSegment(false);
}

void CMissileProjectile::AddSmokeSegment(bool last)
{
	CSmokeTrailProjectile* segment = NewSmokeSegment(age, oldSmoke, oldDir, last);
	// A closing segment ends the trail, so the counters and the pointer for a following one stay
	// untouched.
	if (last)
		return;
	// Synced: a full pool (no segment) must leave them as a made segment does. The
	// trail then has a gap: the older segment, whose age the reset count no longer
	// tells, is let go before the pool frees it.
	numParts = 0;
	useAirLos = CSmokeTrailProjectile::SeenFromAir(pos, oldSmoke);
	smokeTrail = segment;
}

void CMissileProjectile::SmokeCollision()
{
	if (weaponDef->visuals.smokeTrail)
		AddSmokeSegment(true);
}

void CMissileProjectile::Collision()
{
	// The closing smoke comes first, while pos and age are still those of the flight.
	SmokeCollision();
	CWeaponProjectile::Collision();
	oldSmoke = pos;
}

void CMissileProjectile::Collision(CUnit* unit)
{
	SmokeCollision();
	CWeaponProjectile::Collision(unit);
	oldSmoke = pos;
}

void CMissileProjectile::Collision(CFeature* feature)
{
	SmokeCollision();
	CWeaponProjectile::Collision(feature);
	oldSmoke = pos;
}

int CMissileProjectile::ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
{
	(void)shieldMaxSpeed;
	// Only dir is changed here. It becomes velocity in Steer, which runs only while ttl is
	// positive.
	if (luaMoveCtrl || ttl <= 0)
		return 0;
	const float3 away = (pos - shieldPos).SafeNormalize();
	// At least twice the turn rate, so the push outweighs the single turnrate by which Steer turns
	// back to the target.
	const float r = std::max(shieldForce * 0.05f, 2.0f * weaponDef->turnrate);
	dir = TurnTowards(dir, away, r);
	return 2;
}

void CMissileProjectile::UpdateGroundBounce()
{
	if (luaMoveCtrl)
		return;
	// A bounce is recognised by comparing with this copy, and only a changed velocity is set
	// again.
	const float4 before = speed;
	CWeaponProjectile::UpdateGroundBounce();
	// Equal components pass the tolerant test at once; most frames bounce nothing.
	const bool same = speed.x == before.x && speed.y == before.y && speed.z == before.z && speed.w == before.w;
	if (!same && !(speed == before))
		SetVelocityAndSpeed(float3(speed.x, speed.y, speed.z));
}
