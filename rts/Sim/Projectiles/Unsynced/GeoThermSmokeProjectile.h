// Smoke rising above a geothermal vent. Main thread only; owned by the
// projectile handler.
#pragma once

#include "Sim/Projectiles/ProjectileHandler.h"

class CFeature;

class CGeoThermSmokeProjectile : public CProjectile {
public:
	CGeoThermSmokeProjectile(const float3& p, const float3& s, int ttl, const CFeature* vent) : ttl(ttl), vent(vent)
	{
		pos = p;
		speed = float4(s, s.Length());
		projectileHandler.AddProjectile(this);
	}

	/// The vent is gone: no live smoke refers to it any more.
	static void GeoThermDestroyed(const CFeature* vent)
	{
		for (CGeoThermSmokeProjectile* p : projectileHandler.GetProjectilesOf<CGeoThermSmokeProjectile>()) {
			if (p->vent == vent)
				p->vent = nullptr;
		}
	}

	int ttl;
	const CFeature* vent;
};
