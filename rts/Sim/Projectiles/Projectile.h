// Base of every projectile and effect object. This form holds only the owner's
// ally team that the event bus filters projectile events by; the weapons
// subsystem fills in the rest. Main thread only; owned by the projectile handler.
#pragma once

#include "Sim/Objects/WorldObject.h"

class CProjectile : public CWorldObject {
public:
	/// Ally team of the projectile's owner; below 0 when it belongs to nobody.
	int allyteamID = -1;
};
