// The effects side's listener for the simulation's effect events: builds the
// smoke, bubbles, wakes, heat clouds, flares, shield flashes, debris and the
// explosion generators' effects that the simulation only announces, at the
// announcing call and in its order, so that guRNG is drawn as if the
// simulation had built them itself. A program that makes effects owns one; the
// headless server has none. Simulation thread, inside the event's call.
#pragma once

#include "LuaHosting/EventClient.h"

class CEffectsMaker : public CEventClient {
public:
	/// On the bus from here on.
	CEffectsMaker();
	~CEffectsMaker() override;
	CEffectsMaker(const CEffectsMaker&) = delete;
	CEffectsMaker& operator=(const CEffectsMaker&) = delete;

	void UnitScriptEffect(const SUnitScriptEffect& effect) override;
	void ObjectEffect(const SObjectEffect& effect) override;
	void ShieldHit(const SShieldHitEffect& effect) override;
	void ProjectileTrail(const CProjectile* projectile) override;
	void ExplosionEffect(const SExplosionEffect& effect) override;
};
