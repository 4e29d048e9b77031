/*
 * Watches a repelled projectile in two ways, by a death dependence and by a distance check on each
 * update; either one sets deleteMe.
 */
#include "Sim/Projectiles/Unsynced/RepulseGfx.h"

#include "Sim/Units/Unit.h"

CR_BIND_DERIVED(CRepulseGfx, CProjectile)
CR_REG_METADATA(CRepulseGfx,
                (CR_MEMBER(repulsed), CR_MEMBER(sqMaxOwnerDist), CR_MEMBER(age), CR_MEMBER(color)))

CRepulseGfx::CRepulseGfx(CUnit* owner, CProjectile* r, float maxDist, const float4& c)
    : CProjectile((r != nullptr) ? float3(r->pos) : float3(),
                  (r != nullptr) ? float3(r->speed.x, r->speed.y, r->speed.z) : float3(), owner, false, false, false),
      repulsed(r), sqMaxOwnerDist(maxDist * maxDist + 100.0f), color(c)
{
	// Without this link repulsed would dangle once the projectile is destroyed.
	if (r != nullptr)
		AddDeathDependence(r, DependenceType::RepulseGfx);
	useAirLos = true;
	height = 0.0f;
	sqRadius = maxDist * maxDist;
	checkCol = false;
	radius = maxDist;
	drawRadius = maxDist;
}

void CRepulseGfx::DependentDied(CObject* o)
{
	if (o != repulsed)
		return;
	deleteMe = true;
	repulsed = nullptr;
}

void CRepulseGfx::Update()
{
	++age;
	const CUnit* o = owner();
	// Both sides are squared: maxDist 50 gives a limit of 2600, so the visual ends about 51 from
	// the unit.
	if (repulsed != nullptr && o != nullptr && repulsed->pos.SqDistance(o->pos) > sqMaxOwnerDist)
		deleteMe = true;
}
