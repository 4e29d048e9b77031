// Smoke rising above a geothermal vent. It drifts at its speed until its time
// is up; the effects subsystem adds its look. Unsynced; main thread only for
// the vent link, which the vent clears when it is destroyed.
#pragma once

#include "Sim/Projectiles/Unsynced/SmokeProjectile.h"

class CFeature;

class CGeoThermSmokeProjectile : public CSmokeProjectile {
	CR_DECLARE_DERIVED(CGeoThermSmokeProjectile)

public:
	CGeoThermSmokeProjectile() = default;
	CGeoThermSmokeProjectile(const float3& pos, const float3& speed, int ttl, const CFeature* vent);

	/// The vent is gone: no live smoke refers to it any more.
	static void GeoThermDestroyed(const CFeature* vent);

	const CFeature* vent = nullptr;
};
