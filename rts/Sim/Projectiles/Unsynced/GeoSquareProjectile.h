// A textured strip from one point to another, the piece of which drawn lines
// and curves are made. It stays where it was created until it is marked for
// deletion. Main thread only; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/ProjectileHandler.h"

class CGeoSquareProjectile : public CProjectile {
public:
	CGeoSquareProjectile(const float3& p1, const float3& p2, const float3& v1, const float3& v2, float w1, float w2)
	    : p1(p1), p2(p2), v1(v1), v2(v2), w1(w1), w2(w2)
	{
		pos = (p1 + p2) * 0.5f;
		alwaysVisible = true;
		radius = 0.55f * (p1 - p2).Length();
		projectileHandler.AddProjectile(this);
	}

	float3 p1, p2, v1, v2;
	float w1, w2;
	float r = 0.5f, g = 1.0f, b = 0.5f, a = 0.5f;
};
