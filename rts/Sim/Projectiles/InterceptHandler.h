// The registry of interceptor weapons and interceptable weapon projectiles:
// it tells each interceptor which enemy projectiles threaten the area it
// covers, by adding their ids to the weapon's incoming list (the weapon picks
// and shoots). The regular pass runs every 15 frames; each targetable launch
// forces one at once. A pass decides again only the pairs of which something
// the decision reads changed since the last pass (positions, directions, aim
// points, ally teams, the ground, listeners of the Lua veto): the others would
// come out as before. One process-wide instance; synced, main thread only.
#pragma once

#include "System/Object.h"
#include "System/float3.h"

#include <cstdint>
#include <deque>
#include <vector>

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
	/// What a pass last saw of an interceptor or a projectile: the inputs of its decisions.
	struct SSeen {
		float3 pos;
		float3 dir;
		float3 targetPos;
		int allyTeam = -1;
		bool valid = false;
	};

	/// The masks match, the id is not listed yet and the projectile is not allied.
	static bool MayList(const CWeapon* w, const CWeaponProjectile* p);
	void Pass();
	/// Compares what is with what the last pass saw and marks what changed; false when
	/// everything must be decided again.
	bool MarkChanges();
	/// The pass over the pairs of which something changed, when nothing can change meanwhile.
	void ChangedPairsPass();
	/// Lists the projectile with the weapon when it may and threatens the weapon's area.
	static void Decide(CWeapon* w, CWeaponProjectile* p);

	/// Aligned with `interceptors` and `interceptables`; not saved (a loaded game decides
	/// everything again).
	std::deque<SSeen> seenInterceptors;
	std::deque<SSeen> seenInterceptables;
	std::vector<char> changedInterceptors;
	std::vector<char> changedInterceptables;
	std::vector<std::size_t> changedIndices;
	/// The world state every decision reads, as the last pass saw it.
	std::vector<char> seenAllies;
	std::uint32_t seenGround = 0;

	/// A forced pass asked for while a pass runs (from a Lua call-in) runs once after it.
	bool inPass = false;
	bool passPending = false;
};

/// Never destroyed: projectiles and weapons may outlive any static destruction order.
extern CInterceptHandler& interceptHandler;
