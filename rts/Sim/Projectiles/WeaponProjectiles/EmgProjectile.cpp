#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

CR_BIND_DERIVED(CEmgProjectile, CWeaponProjectile)
CR_REG_METADATA(CEmgProjectile, (CR_MEMBER(intensity), CR_MEMBER(color)))

CEmgProjectile::CEmgProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 4;
	if (weaponDef == nullptr)
		return;
	SetSpriteBounds(*weaponDef);
	intensity = weaponDef->intensity;
	color = weaponDef->visuals.color;
}

CWeaponProjectile* CEmgProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CEmgProjectile>(params);
}

void CEmgProjectile::Update()
{
	checkCol = checkCol && ttl >= 0;
	deleteMe = deleteMe || intensity <= 0.0f;
	if (!luaMoveCtrl)
		pos += float3(speed.x, speed.y, speed.z);
	if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), intensity);
	} else {
		intensity = std::max(0.0f, intensity - 0.1f);
	}
	UpdateGroundBounce();
	UpdateInterception();
	--ttl;
}

void CEmgProjectile::Draw(const float3& drawPos) const
{
	// Only slot 1 has the sprite; a definition with other textures alone draws nothing.
	if (!validTextures[0] || !validTextures[1])
		return;
	UpdateAnimParams();
	SColor c;
	c.r = static_cast<std::uint8_t>(intensity * color.x * 255.0f);
	c.g = static_cast<std::uint8_t>(intensity * color.y * 255.0f);
	c.b = static_cast<std::uint8_t>(intensity * color.z * 255.0f);
	c.a = static_cast<std::uint8_t>(intensity * 255.0f);
	AddSprite(*weaponDef->visuals.texturePtrs[0], drawPos, drawRadius, c, animParams1, animProgress1);
}
