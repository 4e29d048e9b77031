// A world object that blocks, collides and takes damage; the base of units and
// features. This form holds only the ally team that the event bus filters
// per-object events by. Synced; main thread only.
#pragma once

#include "Sim/Objects/WorldObject.h"

class CSolidObject : public CWorldObject {
public:
	/// The ally team the object belongs to; for a feature below 0 when it
	/// belongs to nobody. Changes when a unit changes team.
	int allyteam = 0;
};
