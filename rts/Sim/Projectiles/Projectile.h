// Base of every projectile and effect object. This form holds the owner's
// ids and ally team that the event bus filters projectile events by, the kind
// flags the Lua call-ins test and the quad-field membership; the weapons
// subsystem fills in the rest. Main thread only; owned by the projectile handler.
#pragma once

#include "Sim/Objects/WorldObject.h"

#include <vector>

class CProjectile : public CWorldObject {
public:
	/// Ally team of the projectile's owner; below 0 when it belongs to nobody.
	int allyteamID = -1;
	/// Covers its whole path at once (listed along its ray, never moved).
	bool hitscan = false;
	/// Part of the synced simulation (unsynced effects never move in the quad field).
	bool synced = true;
	/// Fired by a weapon: the object is a CWeaponProjectile.
	bool weapon = false;
	/// A model piece thrown off a unit.
	bool piece = false;
	/// Id of the unit that fired it, -1 for none; kept after that unit is gone.
	int ownerID = -1;
	/// The owner's team, -1 for none.
	int teamID = -1;
	/// Unit direction of flight.
	float3 dir;
	/// Indices of the quads whose projectile lists hold it (kept by the quad field).
	std::vector<int> quads;
	/// Marked for removal; the projectile handler removes it at its next update.
	bool deleteMe = false;
};
