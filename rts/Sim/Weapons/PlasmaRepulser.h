// A plasma shield weapon. This form holds what the quad field, the ray traces
// and the synced Lua API read and keep: the carrier and definition, the
// shield's centre, radius, hit shape and quad membership, its power and
// recharge delay, and which shots it stops; the weapons subsystem fills in the
// rest. Until the shield is a weapon class of its own, it is the shield part
// of the unit's weapon that owns it (CWeapon::shield). Synced; main thread
// only.
#pragma once

#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/CollisionVolume.h"
#include "System/float3.h"

#include <algorithm>
#include <vector>

class CUnit;
class CWeaponProjectile;

class CPlasmaRepulser {
public:
	virtual ~CPlasmaRepulser() = default;

	/// Whether the shield stops shots of a weapon with that shield-type mask fired by that ally
	/// team: the masks must share a bit, and a smart shield lets its own allies' shots through.
	bool CanIntercept(unsigned interceptedByShieldType, int allyTeam) const;
	/// Whether a shot whose path starts inside passes: an exterior shield stops shots from outside only.
	virtual bool IgnoreInteriorHit(const CWeaponProjectile* p) const
	{
		(void)p;
		return weaponDef != nullptr && weaponDef->exteriorShield;
	}
	/// A shot met the shield at hitPos; true when the shield took it (and told the shot).
	/// This form lets every shot through.
	virtual bool IncomingProjectile(CWeaponProjectile* p, const float3& hitPos)
	{
		(void)p, (void)hitPos;
		return false;
	}
	/// A forced delay replaces the current one; otherwise the longer of the two holds.
	void SetRechargeDelay(int delay, bool forced)
	{
		rechargeDelay = forced ? delay : std::max(delay, rechargeDelay);
	}

	/// The unit that carries the shield, and its definition; not owned.
	CUnit* owner = nullptr;
	const WeaponDef* weaponDef = nullptr;
	/// Centre of the shield sphere.
	float3 weaponMuzzlePos;
	/// How far the centre moved in the last frame.
	float3 deltaMuzzlePos;
	float radius = 0.0f;
	float curPower = 0.0f;
	/// Frames before the shield recharges again.
	int rechargeDelay = 0;
	/// The shield's own hit shape.
	CollisionVolume collisionVolume;
	bool isEnabled = true;
	/// Visit tag of main-thread queries.
	unsigned tempNum = 0;
	/// Indices of the quads whose shield lists hold it (kept by the quad field).
	std::vector<int> quads;
};
