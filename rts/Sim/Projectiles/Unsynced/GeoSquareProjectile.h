// A textured strip from one point to another, the piece of which drawn lines
// and curves are made. It stays where it was created until it is marked for
// deletion. Unsynced; owned by the projectile handler; the drawer draws it (one
// strip facing the camera at each end on its own, a pointed end with w2 0).
#pragma once

#include "Sim/Projectiles/Projectile.h"

class CGeoSquareProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CGeoSquareProjectile)

public:
	CGeoSquareProjectile() = default;
	CGeoSquareProjectile(const float3& p1, const float3& p2, const float3& v1, const float3& v2, float w1, float w2);

	/// The type code the drawer knows a strip by (it is neither a shot nor a piece).
	static constexpr int ProjectileType = 1 << 16;

	void Update() override {}
	int GetProjectilesCount() const override { return 1; }

	float3 p1, p2, v1, v2;
	float w1 = 0.0f, w2 = 0.0f;
	float r = 0.5f, g = 1.0f, b = 0.5f, a = 0.5f;
};
