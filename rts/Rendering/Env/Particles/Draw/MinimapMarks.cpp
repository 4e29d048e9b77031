/*
 * Collects the minimap marks of projectiles in two static buffers, one for lines and one for
 * points. AddMinimapMark picks colour and ends by the projectile's kind, and AddMinimapVertices
 * decides which buffer they go to. Nothing here empties the buffers, so marks add up until their
 * user clears them.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BeamDrawing.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "System/Color.h"
#include "streflop/streflop_math.h"

#include <optional>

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

	bool SamePoint(const float3& a, const float3& b)
	{
		// The tolerance is per axis, not a distance. A projectile whose speed is well within it on
		// all three axes is therefore marked as a point.
		return math::fabs(a.x - b.x) <= 0.0001f && math::fabs(a.y - b.y) <= 0.0001f &&
		       math::fabs(a.z - b.z) <= 0.0001f;
	}

	/// The line a projectile flies along this frame, or a point when it rests.
	void FlightMark(const CProjectile& p, SColor c)
	{
		AddMinimapVertices({p.pos, c}, {p.pos + float3(p.speed.x, p.speed.y, p.speed.z), c});
	}

	/// A beam from its start to its target, in the colour's channels, opaque.
	void BeamMark(const CWeaponProjectile& beam, SColor c)
	{
		// c is a copy, so the beam's own colour keeps its alpha.
		c.a = 255;
		AddMinimapVertices({beam.startPos, c}, {beam.targetPos, c});
	}
} // namespace

void AddMinimapMark(const CProjectile& p)
{
	// The casts below rely on projectileType matching the real class. Weapons of other types get
	// the yellow flight mark.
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
	// An empty colour means the projectile leaves no mark.
	if (const std::optional<SColor> c = p.MinimapColor())
		FlightMark(p, *c);
}

CpuRenderBuffer<VA_TYPE_C>& MinimapLines()
{
	static CpuRenderBuffer<VA_TYPE_C> lines;
	return lines;
}

CpuRenderBuffer<VA_TYPE_C>& MinimapPoints()
{
	static CpuRenderBuffer<VA_TYPE_C> points;
	return points;
}

void AddMinimapVertices(const VA_TYPE_C& first, const VA_TYPE_C& second)
{
	if (SamePoint(first.pos, second.pos)) {
		MinimapPoints().AddVertex(first);
		return;
	}
	CpuRenderBuffer<VA_TYPE_C>& lines = MinimapLines();
	// Tested once before both vertices go in, so a dropped line leaves no single vertex that would
	// pair up with the next line's.
	if (lines.IsLocked())
		return;
	lines.AddVertex(first);
	lines.AddVertex(second);
}
} // namespace ProjectileDraw
