// Which solid objects stand on each height-map square. This form is the empty
// world: no square is blocked. One instance, `groundBlockingObjectMap`.
// Synced; main thread only.
#pragma once

class CSolidObject;

class CGroundBlockingObjectMap {
public:
	/// The first object blocking square (x, z), or null.
	CSolidObject* GroundBlocked(int x, int z) const
	{
		(void)x, (void)z;
		return nullptr;
	}
};

inline CGroundBlockingObjectMap groundBlockingObjectMapInstance;
inline CGroundBlockingObjectMap* groundBlockingObjectMap = &groundBlockingObjectMapInstance;
