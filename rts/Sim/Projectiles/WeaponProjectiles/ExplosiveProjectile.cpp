#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

CR_BIND_DERIVED(CExplosiveProjectile, CWeaponProjectile)
CR_REG_METADATA(CExplosiveProjectile, (CR_MEMBER(invttl), CR_MEMBER(curTime)))

CExplosiveProjectile::CExplosiveProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 8;
	useAirLos = true;
	mygravity = params.gravity;
	invttl = (ttl > 0) ? 1.0f / static_cast<float>(ttl) : 1.0f;
	curTime = 0.0f;
	if (weaponDef != nullptr)
		SetSpriteBounds(*weaponDef);
}

CWeaponProjectile* CExplosiveProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CExplosiveProjectile>(params);
}

void CExplosiveProjectile::Update()
{
	CProjectile::Update();
	if (--ttl == 0) {
		Collision();
	} else if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), damages->damageAreaOfEffect);
	}
	curTime = std::min(1.0f, curTime + invttl);
	if (weaponDef->noExplode && startPos.SqDistance(pos) > myrange * myrange) {
		Delete();
		return;
	}
	UpdateGroundBounce();
	UpdateInterception();
}

int CExplosiveProjectile::GetProjectilesCount() const
{
	return weaponDef->visuals.stages * static_cast<int>(validTextures[0]);
}

void CExplosiveProjectile::Draw(const float3& drawPos) const
{
	if (model != nullptr || !validTextures[0] || !validTextures[1])
		return;
	UpdateAnimParams();

	unsigned char rgba[4] = {};
	const WeaponDef::Visuals& v = weaponDef->visuals;
	if (v.colorMapPtr != nullptr && effectResources.colorMaps != nullptr) {
		effectResources.colorMaps->GetColor(v.colorMapPtr, rgba, curTime);
	} else {
		rgba[0] = static_cast<unsigned char>(v.color.x * 255.0f);
		rgba[1] = static_cast<unsigned char>(v.color.y * 255.0f);
		rgba[2] = static_cast<unsigned char>(v.color.z * 255.0f);
		rgba[3] = static_cast<unsigned char>(weaponDef->intensity * 255.0f);
	}

	const int n = v.stages;
	const float stages = static_cast<float>(n);
	for (int j = 0; j < n; ++j) {
		const float fj = static_cast<float>(j);
		// Each stage fades the colour the stage before it left.
		const float fade = (stages - v.alphaDecay * fj) / stages;
		for (unsigned char& ch : rgba)
			ch = static_cast<unsigned char>(static_cast<float>(ch) * fade);
		const float size = (1.0f - v.sizeDecay * fj) * drawRadius;
		const float gap = v.noGap ? size : drawRadius;
		const float3 centre = drawPos - dir * (v.separation * 0.6f) * gap * fj;
		SColor c;
		c.r = rgba[0];
		c.g = rgba[1];
		c.b = rgba[2];
		c.a = rgba[3];
		AddSprite(*v.texturePtrs[0], centre, size, c, animParams1, animProgress1);
	}
}
