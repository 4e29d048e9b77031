// Terrain move math of the movement classes: how fast a class may cross a
// height-map square (0 impassable), at what height it travels, and which
// objects on the ground blocking map block it. Static functions only, reading
// the loaded map, the two water values MoveDefHandler::Init sets once per game
// load and the blocking map. Any thread may call them (path searches and
// movement phases on pool workers): per-thread state is selected by the
// caller's thread number; one outside the thread slots is asserted and answered
// as if everything were blocked, writing nothing. Synced.
#pragma once

#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <vector>

class CSolidObject;
struct MoveDef;
struct SRectangle;

namespace MoveTypes {
/// What the blocking tests know of the mover: the object (or none for a
/// hypothetical mover), its class, its position whose y is the elevation used
/// to separate movers by height (+infinity turns that off), its physical-state
/// bits (only the in-water bit is read) and whether it stands on an exit-only square.
struct CheckCollisionQuery {
	/// From a moving object; its exit-only flag only when it has a move definition.
	explicit CheckCollisionQuery(const CSolidObject* object);
	/// A hypothetical mover of class md at pos, clamped into the map, at its elevation there.
	CheckCollisionQuery(const MoveDef* md, float3 pos);

	/// Elevation and in-water bit for square `sqr`, which must lie inside the map.
	void UpdateElevationForPos(int2 sqr);
	bool IsInWater() const { return (physicalState & InWaterBit) != 0; }
	void SetInWater(bool inWater)
	{
		physicalState = inWater ? (physicalState | InWaterBit) : (physicalState & ~InWaterBit);
	}

	static constexpr uint32_t OnGroundBit = 1;
	static constexpr uint32_t InWaterBit = 2;

	const CSolidObject* unit = nullptr;
	const MoveDef* moveDef = nullptr;
	float3 pos;
	uint32_t physicalState = 0;
	bool inExitOnly = false;
};
} // namespace MoveTypes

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

	/// Whether a class of `md` cannot crush the object (which must collide with solids).
	static bool CrushResistant(const MoveDef& md, const CSolidObject* object);
	/// Whether the object leaves the query's mover free to pass.
	static bool IsNonBlocking(const CSolidObject* object, const MoveTypes::CheckCollisionQuery* query);
	/// The block bits the object sets for the query's mover.
	static int ObjectBlockType(const CSolidObject* object, const MoveTypes::CheckCollisionQuery* query);

	/// The bits of every object on square (x, z), after refreshing the query's elevation
	/// there; 24 outside the map. `md` is not read.
	static int SquareIsBlocked(const MoveDef& md, int xSquare, int zSquare, MoveTypes::CheckCollisionQuery* query);
	/// Whether SquareIsBlocked's answer holds the structure bit, without working out the
	/// bits of the movers on the square, which can never be structures.
	static bool SquareHasStructure(int xSquare, int zSquare, MoveTypes::CheckCollisionQuery* query);
	/// The bits of the footprint of `md` around square (x, z), inside the map.
	static int IsBlockedNoSpeedModCheck(const MoveDef& md, int xSquare, int zSquare, const CSolidObject* collider,
	                                    int threadIdx);
	/// The bits of the squares the footprint around `next` covers and the one around `prev` did not.
	static int IsBlockedNoSpeedModCheckDiff(const MoveDef& md, int2 prevSqr, int2 nextSqr, const CSolidObject* collider,
	                                        int threadIdx);

	/// Range tests over every second square in x and z, inclusive bounds, stopping at
	/// the first structure. RangeIsBlocked and RangeIsBlockedTempNum clamp the range
	/// into the map; the Mt forms expect it clamped.
	static int RangeIsBlocked(int xmin, int xmax, int zmin, int zmax, const MoveTypes::CheckCollisionQuery* query,
	                          int threadIdx);
	/// Marks the objects with tempNum in the calling thread's slot.
	static int RangeIsBlockedMt(int xmin, int xmax, int zmin, int zmax, const MoveTypes::CheckCollisionQuery* query,
	                            unsigned tempNum, int threadIdx);
	/// Caches the objects' bits in the calling thread's table, kept while tempNum stays the same.
	static int RangeIsBlockedHashedMt(int xmin, int xmax, int zmin, int zmax,
	                                  const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx);
	static int RangeIsBlockedTempNum(int xmin, int xmax, int zmin, int zmax,
	                                 const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx);
	/// Whether RangeIsBlockedHashedMt's answer holds the structure bit. Movers on the way
	/// are passed over without entering the table: a caller that only asks this under a
	/// temp number gets the same answers as through the full bits.
	static bool RangeHasStructureHashedMt(int xmin, int xmax, int zmin, int zmax,
	                                      const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx);
	/// The same after clamping the range into the map.
	static bool RangeHasStructureTempNum(int xmin, int xmax, int zmin, int zmax,
	                                     const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx);
	/// Whether the object can never set the structure bit as things stand: a mobile unit
	/// on the move, or one that gives way to pushes. ObjectBlockType agrees for any query.
	static bool NeverStructure(const CSolidObject* object);
	/// Empties every thread's cache table and forgets its temp number.
	static void InitRangeIsBlockedHashes();
	/// Whether any second square of the range (clamped per coordinate) is exit-only.
	static bool RangeHasExitOnly(int xmin, int xmax, int zmin, int zmax);
	/// The same for callers that pass their collision-map helper along; it is not read.
	template <typename Helper>
	static bool RangeHasExitOnly(int xmin, int xmax, int zmin, int zmax, const Helper& helper)
	{
		(void)helper;
		return RangeHasExitOnly(xmin, xmax, zmin, zmax);
	}
	/// One byte of bits per square of `rect` (upper bounds exclusive), row by row, into
	/// `out`. The rectangle must lie inside the map and not be inverted.
	static void FloodFillRangeIsBlocked(const MoveDef& md, const CSolidObject* collider, const SRectangle& rect,
	                                    std::vector<uint8_t>& out, int threadIdx);

	/// Factor on ground classes' speed under water, from the map's water damage.
	static float waterDamageCost;
	/// Hovers may not cross water.
	static bool noHoverWaterMove;
};
