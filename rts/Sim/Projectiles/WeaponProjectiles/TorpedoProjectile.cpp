/*
 * Moves a torpedo by one of three rules, chosen each update from its height and ttl: free fall,
 * powered steering or unpowered drift. Powered steering first moves targetPos, then turns dir
 * towards a point ahead of the target and derives the velocity from it. Bubbles, ground bounce and
 * interception follow the move and work on the new position. Under luaMoveCtrl the steering and
 * the move are skipped, while lifetime and effects still run.
 */
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/GlobalRNG.h"

#include <algorithm>

CR_BIND_DERIVED(CTorpedoProjectile, CWeaponProjectile)
CR_REG_METADATA(CTorpedoProjectile, (CR_MEMBER(ignoreError), CR_MEMBER(tracking), CR_MEMBER(maxSpeed),
                                     CR_MEMBER(nextBubble), CR_MEMBER(texx), CR_MEMBER(texy)))

namespace {
const AtlasedTexture& TorpedoTexture()
{
	static const AtlasedTexture none = {0.0f, 0.0f, 1.0f, 1.0f, 0};
	IEffectAtlas* atlas = effectResources.textureAtlas;
	const AtlasedTexture* t = (atlas != nullptr) ? atlas->GetTexture("torpedotexture") : nullptr;
	return (t != nullptr) ? *t : none;
}

/// The least acceleration a powered torpedo has.
constexpr float MinAcceleration = 0.2f;
} // namespace

CTorpedoProjectile::CTorpedoProjectile(const ProjectileParams& params)
    : CWeaponProjectile(params), tracking(params.tracking)
{
	projectileType = 2048;
	if (weaponDef != nullptr)
		maxSpeed = weaponDef->projectilespeed;
	drawRadius = maxSpeed * 8.0f;
	const AtlasedTexture& t = TorpedoTexture();
	texx = t.x - (t.z - t.x) * 0.5f;
	texy = t.y - (t.w - t.y) * 0.5f;
}

CWeaponProjectile* CTorpedoProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CTorpedoProjectile>(params);
}

void CTorpedoProjectile::Update()
{
	const bool falling = pos.y > 0.0f && !weaponDef->submissile;
	if (falling) {
		// in the air a torpedo only falls, and spends none of its lifetime
		if (!luaMoveCtrl)
			SetVelocityAndSpeed(float3(speed.x, speed.y + mygravity, speed.z));
	} else {
		--ttl;
		if (ttl <= 0) {
			// Each update keeps 98 percent of the velocity and adds mygravity, so sinking settles
			// near 50 times mygravity: -0.05 tends towards -2.5 per frame.
			if (!luaMoveCtrl)
				SetVelocityAndSpeed(float3(speed.x * 0.98f, speed.y * 0.98f + mygravity, speed.z * 0.98f));
		} else {
			if (!luaMoveCtrl)
				Steer();
			TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), damages->damageAreaOfEffect);
		}
	}
	if (!luaMoveCtrl)
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
	if (pos.y < -2.0f)
		Bubble();
	UpdateGroundBounce();
	UpdateInterception();
}

void CTorpedoProjectile::Steer()
{
	float v = speed.w;
	// tracking serves as acceleration as well as turn rate, with MinAcceleration as its floor
	// here.
	if (v < maxSpeed)
		v += std::max(tracking, MinAcceleration);
	// This must come first, as UpdateTargetingDir reads the targetPos it sets.
	const float3 targetVel = UpdateTargetingPos();
	SetVelocityAndSpeed(UpdateTargetingDir(targetVel, v));
}

float3 CTorpedoProjectile::UpdateTargetingPos()
{
	float3 targetVel;
	if (const auto* so = TargetAs<const CSolidObject>(); so != nullptr) {
		targetPos = so->aimPos;
		targetVel = float3(so->speed.x, so->speed.y, so->speed.z);
		const auto* u = TargetAs<const CUnit>();
		if (u != nullptr && allyteamID != -1 && !ignoreError)
			targetPos = u->aimPos + u->GetErrorVector(allyteamID);
	} else if (target != nullptr) {
		targetPos = target->pos;
		if (const auto* p = TargetAs<const CWeaponProjectile>(); p != nullptr)
			targetVel = float3(p->speed.x, p->speed.y, p->speed.z);
	}
	// a torpedo aims at most at the surface above its target
	if (!weaponDef->submissile && targetPos.y > 0.0f)
		targetPos.y = 0.0f;
	return targetVel;
}

float3 CTorpedoProjectile::UpdateTargetingDir(const float3& targetVel, float v)
{
	// t is the flight time in frames at top speed, and the aim leads by 70 percent of it: 300
	// units at maxSpeed 3 take 100 frames, so a target moving 1 per frame is led by 70.
	const float t = pos.distance(targetPos) / std::max(maxSpeed, 0.001f);
	const float3 dif = (targetPos + targetVel * (t * 0.7f) - pos).SafeNormalize();
	const float3 d = dif - dir;
	// A gap smaller than one turning step is closed at once; a larger one shrinks by a step that
	// cannot overshoot it.
	if (tracking > d.Length()) {
		dir = dif;
	} else {
		float3 across = d - dir * d.dot(dir);
		across.SafeNormalize();
		dir = (dir + across * tracking).SafeNormalize();
	}
	return dir * v;
}

void CTorpedoProjectile::Bubble()
{
	if (--nextBubble != 0)
		return;
	// The draw is from the synced generator, so it must happen alike on every client, bubble seen
	// or not. Draws below 2/3 give 1 frame, higher ones 2.
	nextBubble = 1 + static_cast<int>(1.5f * gsRNG.NextFloat());

	// the bubble is only seen: the effects side draws it from the unsynced generator
	eventHandler.ProjectileTrail(this);
}
