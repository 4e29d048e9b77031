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
const AtlasedTexture* DrawerTexture(const char* name)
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
	validTextures[1] = IsValidTexture(DrawerTexture("explo"));
	validTextures[2] = IsValidTexture(DrawerTexture("dguntexture"));
	validTextures[0] = validTextures[1] || validTextures[2];
}

CWeaponProjectile* CFireBallProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CFireBallProjectile>(params);
}

void CFireBallProjectile::Update()
{
	if (checkCol) {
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
		s = sparks[--numSparks];
	}
	const float radiusOfTrail = (numSparks > 0) ? sparks[0].size : 0.0f;
	TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), radiusOfTrail);
}

void CFireBallProjectile::Collision()
{
	CWeaponProjectile::Collision();
	deleteMe = false;
}

int CFireBallProjectile::GetProjectilesCount() const
{
	return static_cast<int>(numSparks) * static_cast<int>(validTextures[1]) +
	       static_cast<int>(std::min(numSparks, 10u)) * static_cast<int>(validTextures[2]);
}

void CFireBallProjectile::Draw(const float3& drawPos) const
{
	if (!UpdateAnimParams())
		return;
	const std::uint32_t n = numSparks;
	if (validTextures[1] && n > 0) {
		const AtlasedTexture& explo = *DrawerTexture("explo");
		for (std::uint32_t i = 0; i < n; ++i) {
			const int k = static_cast<int>(n - i);
			SColor c;
			c.r = static_cast<std::uint8_t>(k * 12);
			c.g = static_cast<std::uint8_t>(k * 6);
			c.b = static_cast<std::uint8_t>(k * 4);
			c.a = 1;
			AddSprite(explo, sparks[i].pos, sparks[i].size, c, animParams1, animProgress1);
		}
	}
	if (validTextures[2] && n > 0) {
		const AtlasedTexture& dgun = *DrawerTexture("dguntexture");
		const int k = static_cast<int>(std::min(n, 10u));
		const int top = checkCol ? 10 : k;
		const float3 centre0 = checkCol ? float3(drawPos) : float3(pos);
		for (int j = 0; j < k; ++j) {
			SColor c;
			c.r = static_cast<std::uint8_t>((top - j) * 25);
			c.g = static_cast<std::uint8_t>((top - j) * 15);
			c.b = static_cast<std::uint8_t>((top - j) * 10);
			c.a = 1;
			const float3 at = centre0 - float3(speed.x, speed.y, speed.z) * 0.5f * static_cast<float>(j);
			AddSprite(dgun, at, radius * 1.3f, c, animParams2, animProgress2);
		}
	}
}
