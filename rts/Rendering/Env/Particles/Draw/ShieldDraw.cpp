/*
 * Draws one segment of a shield bubble as a grid of eight quads, scaled by the bubble's size and
 * centred on the shield's place on its unit. Whether a bubble is shown is decided once per draw
 * frame: CShieldBubbleFrames keeps the answer, and the other segments of that bubble reuse it.
 * This also keeps the DrawShield event to one call per bubble and frame.
 */
#include "Rendering/Env/Particles/Draw/ShieldDraw.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

namespace ProjectileDraw {
namespace {
	bool Shown(const ShieldSegmentCollection& c, const float3& centre, const SProjectileDrawCamera& camera)
	{
		const CPlasmaRepulser* shield = c.shield;
		if (shield == nullptr || shield->owner == nullptr)
			return false;
		// a true answer: game code draws this shield itself
		if (eventHandler.DrawShield(shield->owner, shield))
			return false;
		// Comes after the event, so game code is also asked about a shield that is inactive or has
		// no segments.
		if (!shield->IsActive() || c.shieldSegments.empty())
			return false;
		// Doubled to leave a margin: a shieldRadius of 100 is tested with 200, so a bubble at the
		// edge of the view is kept.
		const float radius = (shield->weaponDef != nullptr) ? shield->weaponDef->shieldRadius : c.size;
		return camera.InView(centre, radius * 2.0f);
	}
} // namespace

float3 ShieldDrawPos(const ShieldSegmentCollection& c, const float3& unitDrawPos)
{
	if (c.shield == nullptr || c.shield->owner == nullptr)
		return float3();
	const CUnit* u = c.shield->owner;
	const float3& drawPos = unitDrawPos;
	const float3& m = c.shield->relWeaponMuzzlePos;
	// The muzzle offset is in the unit's own axes, z ahead, x right and y up: an offset of (0, 20,
	// 5) lies 20 up and 5 ahead.
	return drawPos + float3(u->frontdir) * m.z + float3(u->rightdir) * m.x + float3(u->updir) * m.y;
}

bool BubblesUseNoise(const std::vector<ShieldSegmentCollection>& bubbles, const AtlasedTexture* noise)
{
	// Without this, bubbles that hold no texture would compare equal to a null noise and count as
	// users.
	if (noise == nullptr)
		return false;
	// a bubble holds its texture only while it is shown at all (a killed one lets it go)
	return std::any_of(bubbles.begin(), bubbles.end(),
	                   [noise](const ShieldSegmentCollection& c) { return c.shieldTexture == noise; });
}

const CShieldBubbleFrames::SBubble& CShieldBubbleFrames::Decide(const ShieldSegmentCollection& bubble,
                                                                  std::uint32_t drawFrame, const float3& unitDrawPos,
                                                                  const SProjectileDrawCamera& camera)
{
	// A new frame number drops the old answers. started lets the first call through whatever its
	// number is.
	if (!started || drawFrame != frame) {
		bubbles.clear();
		frame = drawFrame;
		started = true;
	}
	// Keyed by the bubble's address. The first call of a frame settles the answer; the position
	// and camera of later calls for that bubble are ignored until the next clear.
	const auto [it, fresh] = bubbles.try_emplace(&bubble);
	if (fresh) {
		it->second.centre = ShieldDrawPos(bubble, unitDrawPos);
		it->second.shown = Shown(bubble, it->second.centre, camera);
	}
	return it->second;
}

void DrawShieldSegment(const ShieldSegmentProjectile& s, CShieldBubbleFrames& frames, std::uint32_t drawFrame,
                       const float3& unitDrawPos, const SProjectileDrawCamera& camera)
{
	const ShieldSegmentCollection* c = s.collection;
	if (c == nullptr || s.vertices == nullptr || s.texCoors == nullptr)
		return;
	// A fully transparent bubble leaves before Decide, so it raises no event.
	if (c->color.a == 0)
		return;
	const CShieldBubbleFrames::SBubble& bubble = frames.Decide(*c, drawFrame, unitDrawPos, camera);
	if (!bubble.shown)
		return;
	const float3 centre = ShieldDrawPos(*c, unitDrawPos);
	const float r = c->size;
	const SColor color = c->color;
	const std::uint32_t page = (c->shieldTexture != nullptr) ? c->shieldTexture->pageNum : 0;
	const auto corner = [&](int i) -> VA_TYPE_TC {
		const std::pair<float, float>& t = s.texCoors[i];
		return {centre + s.vertices[i] * r, t.first, t.second, color};
	};
	for (int row = 0; row < 2; ++row) {
		for (int j = 0; j < 4; ++j) {
			// Vertices lie in three rows of five. Row 1 with j 3 gives i 8 and the corners 8, 9,
			// 14 and 13, so both arrays need at least 15 entries.
			const int i = row * 5 + j;
			CExpGenSpawnable::AddEffectsQuadImpl(page, corner(i), corner(i + 1), corner(i + 6), corner(i + 5));
		}
	}
}
} // namespace ProjectileDraw
