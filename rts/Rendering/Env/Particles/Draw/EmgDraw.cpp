/*
 * Draws the shot as a single sprite at the record's draw position, tinted by the shot's colour and
 * dimmed by its intensity.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

#include <cstdint>

namespace ProjectileDraw {
void DrawEmg(const CEmgProjectile& p, const SProjectileDrawRecord& record)
{
	// Only slot 1 has the sprite; a definition with other textures alone draws nothing.
	if (!p.validTextures[0] || !p.validTextures[1])
		return;
	p.UpdateAnimParams();
	SColor c;
	// Intensity scales the colour as well as the alpha: 0.5 with red 1.0 gives 127. The products
	// must stay within 0 to 255, as a float outside the byte's range has no defined conversion.
	c.r = static_cast<std::uint8_t>(p.intensity * p.color.x * 255.0f);
	c.g = static_cast<std::uint8_t>(p.intensity * p.color.y * 255.0f);
	c.b = static_cast<std::uint8_t>(p.intensity * p.color.z * 255.0f);
	c.a = static_cast<std::uint8_t>(p.intensity * 255.0f);
	AddSprite(*p.weaponDef->visuals.texturePtrs[0], record.drawPos, p.drawRadius, c, p.animParams1, p.animProgress1);
}
} // namespace ProjectileDraw
