/*
 * Adds the sprites of a starburst shot: a fading tracer built from its three stored parts, and one
 * glow at the record's draw position. UpdateAnimParams runs first because both kinds of sprite use
 * the animation values, and a false result leaves the shot undrawn.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ProjectileDraw {
namespace {
	void DrawTracer(const CStarburstProjectile& shot)
	{
		const AtlasedTexture& tex = *shot.weaponDef->visuals.texturePtrs[2];
		for (int i = 0; i < 3; ++i) {
			// Walks back from the current part through the ring of three; the + 3 keeps the index
			// from going negative, so curTracerPart 0 with i 2 gives 1.
			const CStarburstProjectile::TracerPart& part =
			    shot.tracerParts[static_cast<std::size_t>((shot.curTracerPart - i + 3) % 3)];
			for (int k = 0; k < part.numAgeMods; ++k) {
				const float f = 2.0f * static_cast<float>(k);
				const float a = (f / (part.speedf + 0.01f) + static_cast<float>(i)) * 0.2f;
				float o = (1.0f - a) * (1.0f - a);
				// The square grows again once a passes 1, so from missileAge 20 on such sprites
				// are blacked out.
				if (shot.missileAge > 19 && 1.0f - a <= 0.0f)
					o = 0.0f;
				o = std::clamp(o, 0.0f, 1.0f);
				const float3 c = part.pos - part.dir * (0.5f * static_cast<float>(i) + f);
				const float s = 1.0f + a * 0.8f * part.ageMods[static_cast<std::size_t>(k)] * 7.0f;
				SColor col;
				col.r = static_cast<std::uint8_t>(255.0f * o);
				col.g = static_cast<std::uint8_t>(200.0f * o);
				col.b = static_cast<std::uint8_t>(150.0f * o);
				col.a = 1;
				AddSprite(tex, c, s, col, shot.animParams3, shot.animProgress3);
			}
		}
	}
} // namespace

void DrawStarburst(const CStarburstProjectile& shot, const SProjectileDrawRecord& record)
{
	if (!shot.UpdateAnimParams())
		return;
	if (shot.validTextures[3])
		DrawTracer(shot);
	if (shot.validTextures[1]) {
		SColor c;
		c.r = 255;
		c.g = 180;
		c.b = 180;
		c.a = 1;
		AddSprite(*shot.weaponDef->visuals.texturePtrs[0], record.drawPos, 25.0f, c, shot.animParams1,
		          shot.animProgress1);
	}
}
} // namespace ProjectileDraw
