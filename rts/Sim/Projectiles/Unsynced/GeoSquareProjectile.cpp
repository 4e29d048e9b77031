/*
 * Sets up a strip as a projectile at the middle of its two ends, with no speed, no owner and no
 * collision check.
 */
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"

CR_BIND_DERIVED(CGeoSquareProjectile, CProjectile)
CR_REG_METADATA(CGeoSquareProjectile, (CR_MEMBER(p1), CR_MEMBER(p2), CR_MEMBER(v1), CR_MEMBER(v2), CR_MEMBER(w1),
                                       CR_MEMBER(w2), CR_MEMBER(r), CR_MEMBER(g), CR_MEMBER(b), CR_MEMBER(a)))

CGeoSquareProjectile::CGeoSquareProjectile(const float3& p1, const float3& p2, const float3& v1, const float3& v2,
                                           float w1, float w2)
    : CProjectile((p1 + p2) * 0.5f, float3(), nullptr, false, false, false), p1(p1), p2(p2), v1(v1), v2(v2), w1(w1),
      w2(w2)
{
	checkCol = false;
	alwaysVisible = true;
	projectileType = ProjectileType;
	height = 0.0f;
	// Slightly more than half the length, so a sphere about the midpoint takes in both end points:
	// length 100 gives 55.
	radius = 0.55f * (p1 - p2).Length();
	drawRadius = radius;
	sqRadius = radius * radius;
}
