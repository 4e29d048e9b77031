/*
 * Draws an explosive shot that has no model as a row of sprites, one for each stage, strung out
 * behind it against its direction. The decay values shrink and fade the later stages.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

namespace ProjectileDraw {
void DrawExplosive(const CExplosiveProjectile& p, const SProjectileDrawRecord& record)
{
	if (p.model != nullptr || !p.validTextures[0] || !p.validTextures[1])
		return;
	p.UpdateAnimParams();

	unsigned char rgba[4] = {};
	const WeaponDef& def = *p.weaponDef;
	const WeaponDef::Visuals& v = def.visuals;
	// The colour map is read at the shot's current time; without one the colour is fixed, and
	// intensity goes into the alpha only.
	if (v.colorMapPtr != nullptr && effectResources.colorMaps != nullptr) {
		effectResources.colorMaps->GetColor(v.colorMapPtr, rgba, p.curTime);
	} else {
		rgba[0] = static_cast<unsigned char>(v.color.x * 255.0f);
		rgba[1] = static_cast<unsigned char>(v.color.y * 255.0f);
		rgba[2] = static_cast<unsigned char>(v.color.z * 255.0f);
		rgba[3] = static_cast<unsigned char>(def.intensity * 255.0f);
	}

	const int n = v.stages;
	const float stages = static_cast<float>(n);
	for (int j = 0; j < n; ++j) {
		const float fj = static_cast<float>(j);
		// Each stage fades the colour the stage before it left.
		const float fade = (stages - v.alphaDecay * fj) / stages;
		// The fades multiply up: with 4 stages and alphaDecay 1, a channel of 255 goes 255, 191,
		// 95, 23.
		for (unsigned char& ch : rgba)
			ch = static_cast<unsigned char>(static_cast<float>(ch) * fade);
		const float size = (1.0f - v.sizeDecay * fj) * p.drawRadius;
		// With noGap the spacing shrinks along with the sprite. For radius 10, sizeDecay 0.1 and
		// separation 1, stage 2 sits 9.6 behind the shot instead of 12.
		const float gap = v.noGap ? size : p.drawRadius;
		const float3 centre = record.drawPos - p.dir * (v.separation * 0.6f) * gap * fj;
		SColor c;
		c.r = rgba[0];
		c.g = rgba[1];
		c.b = rgba[2];
		c.a = rgba[3];
		AddSprite(*v.texturePtrs[0], centre, size, c, p.animParams1, p.animProgress1);
	}
}
} // namespace ProjectileDraw
