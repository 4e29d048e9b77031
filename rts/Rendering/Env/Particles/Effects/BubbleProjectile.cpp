/*
 * Moves, grows and fades an underwater bubble and draws it as one camera-facing quad. The
 * constructor starts it at 0.4 of its start size; Update changes the state and Draw only
 * extrapolates the size between updates.
 */
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"

CR_BIND_DERIVED(CBubbleProjectile, CProjectile)
CR_REG_METADATA(CBubbleProjectile, (CR_MEMBER_CFG(ttl), CR_MEMBER_CFG(alpha), CR_MEMBER_CFG(startSize),
                                    CR_MEMBER_CFG(sizeExpansion), CR_MEMBER(size)))

CBubbleProjectile::CBubbleProjectile(const CUnit* owner, const float3& p, const float3& s, int ttl, float startSize,
                                     float sizeExpansion, float alpha)
    : CProjectile(p, s, owner, false, false, false), ttl(ttl), alpha(alpha), size(startSize * 0.4f),
      startSize(startSize), sizeExpansion(sizeExpansion)
{
	checkCol = false;
}

void CBubbleProjectile::Update()
{
	pos += float3(speed.x, speed.y, speed.z);
	--ttl;
	size += sizeExpansion;
	// Closes a fifth of the remaining gap: with startSize 2 and sizeExpansion 0.01, size goes from
	// 0.8 to 0.81 and then to 1.048.
	if (size < startSize)
		size += (startSize - size) * 0.2f;
	drawRadius = size;
	// Holds the centre 0.7 of the size below the water line at height 0. The fade here adds to the
	// one for an expired ttl, giving 0.06 per update.
	if (pos.y > -size * 0.7f) {
		pos.y = -size * 0.7f;
		alpha -= 0.03f;
	}
	if (ttl < 0)
		alpha -= 0.03f;
	if (alpha < 0.0f) {
		deleteMe = true;
		alpha = 0.0f;
	}
}

void CBubbleProjectile::Draw(const float3& drawPos) const
{
	const std::uint8_t a = EffectByte(alpha * 255.0f);
	const float s = size + sizeExpansion * effects::TimeOffset();
	const EffectCamera& cam = effects::Camera();
	const float3 r = cam.right * s;
	const float3 u = cam.up * s;
	const float3& c = drawPos;
	effects::AddQuad(*effectResources.textures.bubbletex, c - r - u, c + r - u, c + r + u, c - r + u,
	                 effects::Rgba(a, a, a, a));
}
