/*
 * Drives a bolt through growth, flight and end. Each Update settles intensity or stopping first,
 * then the length, which depends on whether the bolt still moves, then the position. After ttl
 * runs out a hard-stop weapon halts the bolt and shrinks it, while others let the intensity fade.
 * The Collision overloads let the base class handle the hit and then keep the bolt alive, standing
 * where it was.
 */
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "System/Color.h"

#include <algorithm>

CR_BIND_DERIVED(CLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CLaserProjectile, (CR_MEMBER(intensity), CR_MEMBER(color), CR_MEMBER(color2), CR_MEMBER(speedf),
                                   CR_MEMBER(maxLength), CR_MEMBER(curLength), CR_MEMBER(stayTime),
                                   CR_MEMBER(intensityFalloff), CR_MEMBER(midtexx)))

namespace {
bool Moving(const float4& speed)
{
	// Compares with a small tolerance, so a tiny leftover velocity counts as standing still.
	return !float3(speed.x, speed.y, speed.z).equals(float3(), float3(1e-4f, 1e-4f, 1e-4f));
}
} // namespace

CLaserProjectile::CLaserProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	speedf = speed.w;
	projectileType = 128;
	if (weaponDef == nullptr) {
		drawRadius = 0.0f;
		return;
	}
	radius = weaponDef->collisionSize;
	height = 0.0f;
	sqRadius = radius * radius;
	// A speed of 10 and a duration of 0.1 give a length of 30, which UpdateLength reaches in three
	// frames.
	maxLength = (speedf * 30.0f) * weaponDef->duration;
	intensity = weaponDef->intensity;
	intensityFalloff = weaponDef->falloffRate * intensity;
	if (const AtlasedTexture* t = weaponDef->visuals.texturePtrs[1]; t != nullptr)
		midtexx = (t->z - t->x) * 0.5f + t->x;
	color = weaponDef->visuals.color;
	color2 = weaponDef->visuals.color2;
	drawRadius = maxLength;
}

CWeaponProjectile* CLaserProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CLaserProjectile>(params);
}

int CLaserProjectile::StayFrames() const
{
	// A stopped bolt of a slower weapon stays longer; a speed of 0 must not divide.
	return WeaponFrames::Saturate((maxLength - curLength) / std::max(speedf, 0.001f)) + 1;
}

void CLaserProjectile::Update()
{
	// Copied before UpdateIntensity, which may zero the velocity, so that UpdatePos notices that
	// change as well as a bounce.
	const float4 oldSpeed = speed;
	UpdateIntensity();
	UpdateLength();
	UpdateInterception();
	if (!luaMoveCtrl)
		UpdatePos(oldSpeed);
	--ttl;
	checkCol = checkCol && ttl >= 0;
	if (weaponDef->laserHardStop) {
		// Tested after UpdateLength, so a new bolt, which starts at length 0, has already grown by
		// a step.
		if (curLength <= 0.01f)
			deleteMe = true;
	} else if (intensity <= 0.01f) {
		deleteMe = true;
	}
}

void CLaserProjectile::UpdateIntensity()
{
	if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), intensity);
		return;
	}
	if (weaponDef->laserHardStop) {
		// Must come before the velocity is zeroed: Moving is then true only on the frame of the
		// stop, and stayTime is set once. With 20 of length missing at speed 10 it becomes 3.
		if (curLength < maxLength && Moving(speed))
			stayTime = StayFrames();
		SetVelocityAndSpeed(float3());
		return;
	}
	// Loses at least 0.2 a frame: with a small falloff, 0.9 is gone in five frames.
	intensity = std::max(0.0f, intensity - std::max(0.2f, intensityFalloff * 0.2f));
}

void CLaserProjectile::UpdateLength()
{
	if (Moving(speed)) {
		curLength = std::min(curLength + speedf, maxLength);
	} else if (stayTime == 0) {
		curLength = std::max(0.0f, curLength - speedf);
	}
	stayTime = std::max(0, stayTime - 1);
}

void CLaserProjectile::UpdatePos(const float4& oldSpeed)
{
	SetPosition(pos + float3(speed.x, speed.y, speed.z));
	UpdateGroundBounce();
	if (!(speed == oldSpeed))
		SetVelocityAndSpeed(float3(speed.x, speed.y, speed.z));
}

void CLaserProjectile::CollisionCommon(const float3& oldPos)
{
	// Undoes a deletion requested by the base collision. A noExplode weapon returns right after
	// this and flies on with its velocity and collisions untouched.
	deleteMe = false;
	if (weaponDef->noExplode)
		return;
	checkCol = false;
	SetPosition(oldPos);
	SetVelocityAndSpeed(float3());
	if (curLength < maxLength)
		stayTime = StayFrames();
}

void CLaserProjectile::Collision()
{
	// Saved before the base call, so the head can be put back wherever that call leaves pos.
	const float3 oldPos = pos;
	CWeaponProjectile::Collision();
	CollisionCommon(oldPos);
}

void CLaserProjectile::Collision(CUnit* unit)
{
	const float3 oldPos = pos;
	CWeaponProjectile::Collision(unit);
	CollisionCommon(oldPos);
}

void CLaserProjectile::Collision(CFeature* feature)
{
	const float3 oldPos = pos;
	CWeaponProjectile::Collision(feature);
	CollisionCommon(oldPos);
}

int CLaserProjectile::ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
{
	(void)shieldForce, (void)shieldMaxSpeed;
	if (luaMoveCtrl)
		return 0;
	const float3 sdir = (pos - shieldPos).SafeNormalize();
	const float3 v(speed.x, speed.y, speed.z);
	const float d = v.dot(sdir);
	// A bolt already moving away from the shield's centre is left alone; otherwise it would be
	// turned back inwards.
	if (d >= 0.0f)
		return 0;
	// Flips the part of the velocity along sdir and keeps the speed: (3, -4, 0) with sdir (0, 1,
	// 0) becomes (3, 4, 0).
	SetVelocityAndSpeed(v - sdir * (2.0f * d));
	return 1;
}

int CLaserProjectile::GetProjectilesCount() const
{
	return 2 * static_cast<int>(validTextures[1]) + 4 * static_cast<int>(validTextures[2]);
}

