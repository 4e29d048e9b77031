// A puff of smoke. Main thread only; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/ProjectileHandler.h"

class CUnit;

class CSmokeProjectile : public CProjectile {
public:
	CSmokeProjectile(CUnit* owner, const float3& p, const float3& s, float ttl, float startSize, float sizeExpansion,
	                 float color)
	    : owner(owner), ttl(ttl), startSize(startSize), sizeExpansion(sizeExpansion), color(color)
	{
		pos = p;
		speed = float4(s, s.Length());
		synced = false;
		projectileHandler.AddProjectile(this);
	}

	CUnit* owner;
	float ttl, startSize, sizeExpansion, color;
};
