/*
 * Runs a fireball in two phases told apart by checkCol. While it is set, Update moves the ball and
 * emits a spark each frame; once it is cleared, by leaving the range for instance, no more sparks
 * come and the object is deleted when numSparks reaches zero. TickSparks runs in both phases,
 * since it is what empties the array.
 */
#include "Sim/Projectiles/WeaponProjectiles/FireBallProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/GlobalRNG.h"

#include <algorithm>

void CFireBallProjectile::Spark::_ConstructInstance(void* memory)
{
	::new (memory) Spark();
}
// Ends the Spark's lifetime without freeing memory, as the counterpart of the placement new above.
void CFireBallProjectile::Spark::_DestructInstance(void* instance)
{
	static_cast<Spark*>(instance)->~Spark();
}
CR_BIND_REGISTRY(CFireBallProjectile::Spark, nullptr, creg::CF_None, &CFireBallProjectile::Spark::_ConstructInstance,
                 &CFireBallProjectile::Spark::_DestructInstance)
CR_REG_METADATA(CFireBallProjectile::Spark, (CR_MEMBER(pos), CR_MEMBER(speed), CR_MEMBER(size), CR_MEMBER(ttl)))
CR_BIND_DERIVED(CFireBallProjectile, CWeaponProjectile)
CR_REG_METADATA(CFireBallProjectile, (CR_MEMBER(sparks), CR_MEMBER(numSparks)))

namespace {
const AtlasedTexture* AtlasEntry(const char* name)
{
	IEffectAtlas* atlas = effectResources.textureAtlas;
	return (atlas != nullptr) ? atlas->GetTexture(name) : nullptr;
}
} // namespace

CFireBallProjectile::CFireBallProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 16;
	blockPreciseCol = true;
	if (weaponDef != nullptr)
		SetSpriteBounds(*weaponDef);
	validTextures[1] = IsValidTexture(AtlasEntry("explo"));
	validTextures[2] = IsValidTexture(AtlasEntry("dguntexture"));
	validTextures[0] = validTextures[1] || validTextures[2];
}

CWeaponProjectile* CFireBallProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CFireBallProjectile>(params);
}

void CFireBallProjectile::Update()
{
	if (checkCol) {
		// A factor of 0 under Lua control stops both the movement and the gravity, while sparks
		// are still emitted.
		const float m = luaMoveCtrl ? 0.0f : 1.0f;
		pos += float3(speed.x, speed.y, speed.z) * m;
		if (weaponDef->gravityAffected)
			speed.y += mygravity * m;
		if (weaponDef->noExplode && startPos.SqDistance(pos) > myrange * myrange)
			checkCol = false;
		EmitSpark();
	} else if (numSparks == 0) {
		deleteMe = true;
	}
	TickSparks();
	UpdateGroundBounce();
	UpdateInterception();
}

void CFireBallProjectile::EmitSpark()
{
	// One spark a frame with a ttl of 12 peaks at 12 between emission and ticking, so the array
	// just suffices.
	if (numSparks == MaxSparks)
		return;
	Spark& s = sparks[numSparks++];
	// Four separate draws: their order must not depend on the compiler.
	const float u1 = guRNG.NextFloat();
	const float u2 = guRNG.NextFloat();
	const float u3 = guRNG.NextFloat();
	const float u4 = guRNG.NextFloat();
	s.speed = float3(u1 - 0.5f + speed.x * 0.95f, u2 - 0.5f + speed.y * 0.95f, u3 - 0.5f + speed.z * 0.95f);
	const float g = u4 + 3.0f;
	// With all four draws at 0.5 the spark goes 3.5 steps of speed back and 2.85 forward, starting
	// 0.65 of a step behind the ball.
	s.pos = pos - float3(speed.x, speed.y, speed.z) * g + s.speed * 3.0f;
	s.size = 5.0f;
	s.ttl = 12;
}

void CFireBallProjectile::TickSparks()
{
	std::uint32_t k = 0;
	while (k < numSparks) {
		Spark& s = sparks[k];
		if (--s.ttl > 0) {
			if (checkCol)
				s.pos += s.speed;
			s.speed *= 0.95f;
			++k;
			continue;
		}
		// The last live spark fills the gap, so order is not kept. k stays put, because the spark
		// moved in has not been ticked yet this frame.
		s = sparks[--numSparks];
	}
	const float radiusOfTrail = (numSparks > 0) ? sparks[0].size : 0.0f;
	TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), radiusOfTrail);
}

void CFireBallProjectile::Collision()
{
	CWeaponProjectile::Collision();
	// Cleared after the base call, whatever that call set, so that Update can delete the ball once
	// its sparks are gone.
	deleteMe = false;
}

int CFireBallProjectile::GetProjectilesCount() const
{
	return static_cast<int>(numSparks) * static_cast<int>(validTextures[1]) +
	       static_cast<int>(std::min(numSparks, 10u)) * static_cast<int>(validTextures[2]);
}
