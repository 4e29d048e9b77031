/*
 * Draws a flame shot as one sprite of the shot's radius, coloured from the weapon's colour map at
 * the shot's current time.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/FlameProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

namespace ProjectileDraw {
void DrawFlame(const CFlameProjectile& p, const SProjectileDrawRecord& record)
{
	// Flag 1 guards texturePtrs[0], the sprite used below; flag 0 must be set as well.
	if (!p.validTextures[0] || !p.validTextures[1])
		return;
	p.UpdateAnimParams();
	unsigned char rgba[4];
	effectResources.GetColor(p.weaponDef->visuals.colorMapPtr, rgba, p.curTime);
	SColor c;
	c.r = rgba[0];
	c.g = rgba[1];
	c.b = rgba[2];
	c.a = rgba[3];
	AddSprite(*p.weaponDef->visuals.texturePtrs[0], record.drawPos, p.radius, c, p.animParams1, p.animProgress1);
}
} // namespace ProjectileDraw
