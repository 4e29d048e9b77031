/*
 * Ages, moves and grows one puff of flame. Each Update moves it by its velocity, handles the
 * ground, and only then adds spread, so the acceleration shows from the next frame on. The age in
 * curTime drives both the end of collisions and the deletion.
 */
#include "Sim/Projectiles/WeaponProjectiles/FlameProjectile.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"

#include <algorithm>
#include <limits>

CR_BIND_DERIVED(CFlameProjectile, CWeaponProjectile)
CR_REG_METADATA(CFlameProjectile, (CR_MEMBER(spread), CR_MEMBER(curTime), CR_MEMBER(physLife), CR_MEMBER(invttl)))

namespace {
/// 1 / v, or infinity for a v that is not positive.
float Inverse(float v)
{
	return (v > 0.0f) ? 1.0f / v : std::numeric_limits<float>::infinity();
}
} // namespace

CFlameProjectile::CFlameProjectile(const ProjectileParams& params) : CWeaponProjectile(params), spread(params.spread)
{
	projectileType = 32;
	// a puff without a lifetime ends in its first update
	invttl = Inverse(static_cast<float>(ttl));
	if (weaponDef == nullptr)
		return;
	radius = weaponDef->size * weaponDef->collisionSize;
	height = 0.0f;
	sqRadius = radius * radius;
	drawRadius = weaponDef->size;
	// A duration of 4 ends collisions once a quarter of the life is spent; a duration of 0 gives
	// infinity, so age never ends them.
	physLife = Inverse(weaponDef->duration);
}

CWeaponProjectile* CFlameProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CFlameProjectile>(params);
}

void CFlameProjectile::Collision()
{
	const float3& n = CGround::GetNormal(pos.x, pos.z, true);
	const float3 v(speed.x, speed.y, speed.z);
	// Removes the part of the velocity along the ground normal: (2, -1, 0) on flat ground becomes
	// (2, 0, 0).
	SetVelocityAndSpeed(v - n * v.dot(n));
	SetPosition(pos + float3(0.0f, 0.05f, 0.0f));
	// Each contact costs a twentieth of the life, so a puff that keeps touching the ground dies
	// sooner. Update clamps the sum to 1.
	curTime += 0.05f;
}

void CFlameProjectile::Update()
{
	if (!luaMoveCtrl) {
		SetPosition(pos + float3(speed.x, speed.y, speed.z));
		UpdateGroundBounce();
		SetVelocityAndSpeed(float3(speed.x, speed.y, speed.z) + spread);
	}
	UpdateInterception();

	curTime = std::min(1.0f, curTime + invttl);
	radius += weaponDef->sizeGrowth;
	sqRadius = radius * radius;
	drawRadius = weaponDef->collisionSize * radius;
	checkCol = checkCol && physLife >= curTime;
	if (curTime >= 1.0f)
		deleteMe = true;

	TrailExplosion(pos, float3(speed.x, speed.y, speed.z), curTime, 0.0f);
}
