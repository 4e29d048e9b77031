/*
 * Moves a piece of debris under drag and gravity, trails smoke behind it and draws it as a dark
 * square that faces the camera. Update does the whole flight, the smoke and the ending; Draw only
 * reads the result.
 */
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"

#include "Map/Ground.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/World/GlobalSynced.h"

CR_BIND_DERIVED(CWreckProjectile, CProjectile)
CR_REG_METADATA(CWreckProjectile, )

CWreckProjectile::CWreckProjectile(const CUnit* owner, const float3& p, const float3& s, float)
    : CProjectile(p, s, owner, false, false, false)
{
	checkCol = false;
	drawRadius = 2.0f;
}

void CWreckProjectile::Update()
{
	speed.x *= 0.994f;
	speed.z *= 0.994f;
	speed.y += mygravity;
	// Only the climb is damped vertically; a falling piece gains speed from gravity alone.
	if (speed.y > 0.0f)
		speed.y *= 0.998f;
	pos += float3(speed.x, speed.y, speed.z);
	{
		const std::scoped_lock lock(CProjectile::mut);
		// Below half saturation a puff comes on every second frame, otherwise on every fourth,
		// which thins the smoke as the particle pool fills.
		const int every = (projectileHandler.GetParticleSaturation(true) < 0.5f) ? 2 : 4;
		if ((gs->frameNum % every) == 0) {
			// A full pool leaves out the puff (the helper counts it).
			CSmokeProjectile* smoke = NewProjectile<CSmokeProjectile>(owner(), pos, float3(), 50.0f, 4.0f, 0.3f, 0.5f);
			if (smoke != nullptr)
				smoke->size = 0.1f;
		}
	}
	// The margin of 0.3 lets the piece sink a little below the ground height before it goes.
	if (pos.y + 0.3f < CGround::GetApproximateHeight(pos.x, pos.z, true))
		deleteMe = true;
}

void CWreckProjectile::Draw(const float3& drawPos) const
{
	const EffectCamera& cam = effects::Camera();
	const float3 r = cam.right * drawRadius;
	const float3 u = cam.up * drawRadius;
	const float3& p = drawPos;
	effects::AddQuad(*effectResources.textures.wrecktex, p - r - u, p + r - u, p + r + u, p - r + u,
	                 effects::Rgba(30, 20, 10, 200));
}

std::optional<SColor> CWreckProjectile::MinimapColor() const
{
	return effects::Rgba(255, 0, 0, 128);
}
