// Terrain move math of the movement classes: how fast a class may cross a
// height-map square (0 impassable) and at what height it travels. Static
// functions only, reading the loaded map (`readMap`, `mapDims`, `mapInfo`) and
// the two water values that MoveDefHandler::Init sets once per game load.
// Read-only afterwards, so any thread (path searches on workers) may call them.
// Synced. The blocking half (objects on squares) joins when world objects exist.
#pragma once

#include "System/float3.h"

#include <cstdint>

struct MoveDef;

class CMoveMath {
public:
	/// Block bits of square and range tests: OR-ed over the objects found.
	enum BlockTypes {
		BLOCK_NONE = 0,
		BLOCKER_MOVING = 1,
		BLOCKER_IDLE = 2,
		BLOCKER_BUSY = 4,
		BLOCKER_STRUCTURE = 8,
		BLOCKER_OUTSIDE_MAP = 16,
	};

	/// Per-thread state (temp numbers, block-type caches) exists for this many
	/// threads, the thread pool's limit.
	static constexpr int MaxThreads = 32;
	/// Whether a caller's thread index selects a per-thread slot; every per-thread
	/// entry point checks it, since an index past the slots would write outside them.
	static bool IsValidThreadIndex(int threadIdx) { return threadIdx >= 0 && threadIdx < MaxThreads; }

	/// Travel height of the class at a square or a world position.
	static float yLevel(const MoveDef& md, int xSqr, int zSqr);
	static float yLevel(const MoveDef& md, const float3& pos);

	/// Speed factor of a square for the class, times its terrain type's speed; 0 off the map.
	static float GetPosSpeedMod(const MoveDef& md, unsigned xSquare, unsigned zSquare);
	/// The same with the slope penalty depending on the (unnormalised) move direction.
	static float GetPosSpeedMod(const MoveDef& md, unsigned xSquare, unsigned zSquare, float3 moveDir);

	/// The class formulas for a ground height (negative under water) and a slope value.
	static float GroundSpeedMod(const MoveDef& md, float height, float slope);
	static float GroundSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod);
	static float HoverSpeedMod(const MoveDef& md, float height, float slope);
	static float HoverSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod);
	static float ShipSpeedMod(const MoveDef& md, float height, float slope);
	static float ShipSpeedMod(const MoveDef& md, float height, float slope, float dirSlopeMod);

	/// Factor on ground classes' speed under water, from the map's water damage.
	static float waterDamageCost;
	/// Hovers may not cross water.
	static bool noHoverWaterMove;
};
