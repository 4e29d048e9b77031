// An object placed in the simulation world. This form holds only what the
// event bus and the Lua layer read so far (the id); position, radius and
// movement arrive with the simulation world. Synced; main thread only.
#pragma once

class CWorldObject {
public:
	/// Unique among live objects of the same kind (units, features, projectiles).
	int id = 0;
};
