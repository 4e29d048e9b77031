/*
 * Draws a missile's flare as a camera-facing square, in one fixed colour, whose half size is 0.4
 * of the shot's radius; validTextures[1] guards texturePtrs[0], and the animation values are
 * refreshed before use.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

namespace ProjectileDraw {
void DrawMissile(const CMissileProjectile& shot, const SProjectileDrawRecord& record)
{
	if (!shot.validTextures[1])
		return;
	shot.UpdateAnimParams();
	SColor c;
	c.r = 255;
	c.g = 210;
	c.b = 180;
	c.a = 1;
	AddSprite(*shot.weaponDef->visuals.texturePtrs[0], record.drawPos, shot.radius * 0.4f, c, shot.animParams1,
	          shot.animProgress1);
}
} // namespace ProjectileDraw
