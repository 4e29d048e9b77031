/*
 * Draws the fire trail of a thrown piece as camera-facing quads, one for each stored trail point,
 * and works out the piece's spin angle for the current frame. Pieces without the Fire flag draw
 * nothing here.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Weapons/WeaponDef.h"

#include <cstddef>
#include <cstdint>

namespace ProjectileDraw {
float PieceSpinAngle(const CPieceProjectile& p)
{
	return p.spinAngle + p.spinSpeed * effects::TimeOffset();
}

void DrawPiece(const CPieceProjectile& shot, const SProjectileDrawRecord&)
{
	if ((shot.explFlags & CPieceProjectile::Fire) == 0)
		return;
	const AtlasedTexture& tex = *effectResources.textureAtlas->GetTexture("explofade");
	const float3& right = effects::Camera().right;
	const float3& up = effects::Camera().up;
	// Older points are larger and fainter.
	for (int j = 0; j < CPieceProjectile::NumFireTrailPoints; ++j) {
		const float4& point = shot.fireTrailPoints[static_cast<std::size_t>(j)];
		const float3 at(point.x, point.y, point.z);
		const float s = static_cast<float>(j + 1) * point.w;
		// At index 3 the half size is 4 * point.w and c is 0.625, which gives red 159 and alpha
		// 31. c reaches 0 at index 8; a longer trail would make it negative, which the byte casts
		// can't take.
		const float c = 1.0f - static_cast<float>(j) * 0.125f;
		const SColor color = effects::Rgba(static_cast<std::uint8_t>(c * 255.0f), static_cast<std::uint8_t>(c * 198.0f),
		                                   static_cast<std::uint8_t>(c * 150.0f), static_cast<std::uint8_t>(c * 51.0f));
		const float3 r = right * s;
		const float3 u = up * s;
		effects::AddQuad(tex, at - r - u, at + r - u, at + r + u, at - r + u, color);
	}
}
} // namespace ProjectileDraw
