#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BeamDrawing.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "System/Color.h"

namespace ProjectileDraw {
namespace {
	SColor Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b)
	{
		SColor c;
		c.r = r;
		c.g = g;
		c.b = b;
		c.a = 255;
		return c;
	}

	/// The line a projectile flies along this frame, or a point when it rests.
	void FlightMark(const CProjectile& p, SColor c)
	{
		CProjectile::AddMiniMapVertices({p.pos, c}, {p.pos + float3(p.speed.x, p.speed.y, p.speed.z), c});
	}

	/// A beam from its start to its target, in the colour's channels, opaque.
	void BeamMark(const CWeaponProjectile& beam, SColor c)
	{
		c.a = 255;
		CProjectile::AddMiniMapVertices({beam.startPos, c}, {beam.targetPos, c});
	}
} // namespace

void AddMinimapMark(const CProjectile& p)
{
	if (p.weapon) {
		switch (p.projectileType) {
		case BeamLaserType:
			BeamMark(static_cast<const CBeamLaserProjectile&>(p),
			         static_cast<const CBeamLaserProjectile&>(p).edgeColStart);
			return;
		case LargeBeamLaserType:
			BeamMark(static_cast<const CLargeBeamLaserProjectile&>(p),
			         static_cast<const CLargeBeamLaserProjectile&>(p).edgeColStart);
			return;
		case LightningType: {
			const auto& l = static_cast<const CLightningProjectile&>(p);
			BeamMark(l, beams::ScaledColor(l.color, 255.0f));
			return;
		}
		default:
			FlightMark(p, Opaque(255, 255, 0));
			return;
		}
	}
	if (p.piece) {
		FlightMark(p, Opaque(255, 0, 0));
		return;
	}
	p.DrawOnMinimap();
}
} // namespace ProjectileDraw
