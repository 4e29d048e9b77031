#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"
#include "Sim/Projectiles/Unsynced/GeoThermSmokeProjectile.h"
#include "Sim/Features/Feature.h"

CR_BIND_DERIVED(CGeoThermSmokeProjectile, CSmokeProjectile)
CR_REG_METADATA(CGeoThermSmokeProjectile, (CR_MEMBER(vent)))
CR_BIND_DERIVED(CGeoSquareProjectile, CProjectile)
CR_REG_METADATA(CGeoSquareProjectile, (CR_MEMBER(p1), CR_MEMBER(p2), CR_MEMBER(v1), CR_MEMBER(v2), CR_MEMBER(w1),
                                       CR_MEMBER(w2), CR_MEMBER(r), CR_MEMBER(g), CR_MEMBER(b), CR_MEMBER(a)))

CGeoThermSmokeProjectile::CGeoThermSmokeProjectile(const float3& p, const float3& s, int ttl, const CFeature* vent)
    : CSmokeProjectile(nullptr, p, s, static_cast<float>(ttl), 0.0f, 0.0f, 0.0f), vent(vent)
{
}

void CGeoThermSmokeProjectile::GeoThermDestroyed(const CFeature* vent)
{
	for (CGeoThermSmokeProjectile* p : projectileHandler.GetProjectilesOf<CGeoThermSmokeProjectile>()) {
		if (p->vent == vent)
			p->vent = nullptr;
	}
}

CGeoSquareProjectile::CGeoSquareProjectile(const float3& p1, const float3& p2, const float3& v1, const float3& v2,
                                           float w1, float w2)
    : CProjectile((p1 + p2) * 0.5f, float3(), nullptr, false, false, false), p1(p1), p2(p2), v1(v1), v2(v2), w1(w1),
      w2(w2)
{
	checkCol = false;
	alwaysVisible = true;
	radius = 0.55f * (p1 - p2).Length();
}
