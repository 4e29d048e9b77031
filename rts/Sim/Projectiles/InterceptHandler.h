// The registry of interceptor weapons and interceptable weapon projectiles:
// it tells each interceptor which enemy projectiles threaten the area it
// covers, by adding their ids to the weapon's incoming list (the weapon picks
// and shoots). The regular pass runs every 15 frames; each targetable launch
// forces one at once. One process-wide instance; synced, main thread only.
#pragma once

#include "System/Object.h"
#include "System/float3.h"

#include <deque>

class CWeapon;
class CWeaponProjectile;

class CInterceptHandler : public CObject {
	CR_DECLARE_DERIVED(CInterceptHandler)
public:
	/// Unforced: only in frames that are a multiple of 15.
	void Update(bool forced);

	/// No duplicate check: a weapon added twice is matched twice.
	void AddInterceptorWeapon(CWeapon* weapon);
	void RemoveInterceptorWeapon(CWeapon* weapon);
	/// Lists the projectile and runs a forced pass (the position is not used).
	void AddInterceptTarget(CWeaponProjectile* target, const float3& targetPos);
	void DependentDied(CObject* o) override;

	/// Whether the projectile threatens the area the weapon covers.
	static bool Threatens(const CWeapon* weapon, const CWeaponProjectile* p);

	std::deque<CWeapon*> interceptors;
	std::deque<CWeaponProjectile*> interceptables;

private:
	/// The masks match, the id is not listed yet and the projectile is not allied.
	static bool MayList(const CWeapon* w, const CWeaponProjectile* p);
	void Pass();

	/// A forced pass asked for while a pass runs (from a Lua call-in) runs once after it.
	bool inPass = false;
	bool passPending = false;
};

/// Never destroyed: projectiles and weapons may outlive any static destruction order.
extern CInterceptHandler& interceptHandler;
