// Smoke rising above a geothermal vent: a smoke puff pushed up and by the wind,
// and around the object standing on the vent, which it is moved out of and made
// to slide up along. Unsynced; main thread only for the vent link, which the
// vent clears when it is destroyed.
#pragma once

#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"

class CFeature;

class CGeoThermSmokeProjectile : public CSmokeProjectile {
	CR_DECLARE_DERIVED(CGeoThermSmokeProjectile)

public:
	CGeoThermSmokeProjectile() = default;
	CGeoThermSmokeProjectile(const float3& pos, const float3& speed, int ttl, const CFeature* geo);

	/// Rises by one and drifts with the horizontal wind, keeping its speed magnitude.
	void Update() override;
	/// Out of the object on the vent towards its surface, sliding up along it while low.
	void UpdateDir();
	/// The smoke is not shown on the minimap.
	std::optional<SColor> MinimapColor() const override { return std::nullopt; }

	/// The vent is gone: no live smoke refers to it any more.
	static void GeoThermDestroyed(const CFeature* geo);

	const CFeature* geo = nullptr;
};
