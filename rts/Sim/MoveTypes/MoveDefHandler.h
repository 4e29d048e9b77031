// Movement classes of ground-bound units (MoveDef): footprint, speed-mod class,
// slope and depth limits, crush strength, height and waterline, and the flags
// the path finders and move types read; and their handler, the global
// `moveDefHandler`, which owns all of them in a fixed array of 256. Built once
// while a game loads (loading thread), read-only afterwards from any thread.
// Synced.
#pragma once

#include "System/HashMap.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

class CSolidObject;
class LuaParser;
class LuaTable;

namespace MoveTypes {
struct CheckCollisionQuery;
}

namespace MoveDefs {
/// What a test walking along a line of squares carries from one square to the next.
struct CollisionQueryStateTrack {
	/// Ground height where the below-waterline state last changed or held.
	float lastGroundHeight = std::numeric_limits<float>::infinity();
	/// 1 when the query was in water at the last square, 0 when not; -2 before the first.
	int32_t lastInWater = -2;
	/// Non-zero while the unit was below its own height or the ground below its waterline; -2 before the first.
	int32_t lastBelowWaterline = -2;
	/// The objects' cached block types must be recomputed.
	bool refreshNeeded = false;
};
} // namespace MoveDefs

struct MoveDef {
	CR_DECLARE_STRUCT(MoveDef)

	/// The speed formula a class uses (values of `speedModClass`).
	enum SpeedModClass { Tank = 0, KBot = 1, Hover = 2, Ship = 3 };
	/// Indices into `depthModParams`.
	enum DepthModParam {
		DEPTHMOD_MIN_HEIGHT = 0,
		DEPTHMOD_MAX_HEIGHT = 1,
		DEPTHMOD_MAX_SCALE = 2,
		DEPTHMOD_QUA_COEFF = 3,
		DEPTHMOD_LIN_COEFF = 4,
		DEPTHMOD_CON_COEFF = 5,
		DEPTHMOD_NUM_PARAMS = 6,
	};

	/// The largest footprint side in height-map squares: the largest map side any
	/// map may have. A larger footprint could never stand anywhere.
	static constexpr std::int64_t MaxFootprintSquares = 16384;
	/// Bytes `CalcCheckSum` covers: the fields from `speedModClass` to `flowMapping`.
	static constexpr int CheckSumBytes = 115;

	MoveDef() = default;
	/// One entry of the "MoveDefs" list. Missing or ill-typed keys take their
	/// defaults; throws content_error for a footprint beyond MaxFootprintSquares.
	explicit MoveDef(const LuaTable& moveDefTable);

	/// The 115 bytes of the numeric and boolean fields in field order (floats and
	/// ints little-endian as in memory, bools as 0 or 1): what both checksums read.
	std::array<std::uint8_t, CheckSumBytes> GetCheckSumBytes() const;
	/// XOR over the bytes b[j] of b[j] * ((j + 1) * 256).
	std::uint32_t CalcCheckSum() const;

	/// Speed factor for a ground height (negative under water).
	float GetDepthMod(float height) const;

	// Move-square tests of this class's footprint: terrain speed and object
	// blocking. Any thread; `threadIdx` is the calling thread's pool index.

	/// Whether a unit of this class can move in a straight line from startPos towards
	/// endPos, reaching at least the goal circle. `moveDef` is the query's class without
	/// a collider and decides directional speed. Out-pointers may be null: the smallest
	/// speed factor seen, the last object test's block bits, the square the move reaches.
	bool DoRawSearch(const CSolidObject* collider, const MoveDef* moveDef, float3 startPos, float3 endPos,
	                 float goalRadius, bool testTerrain, bool testObjects, bool centerOnly, float* minSpeedModOut,
	                 int* blockBitsOut, int2* reachedSquareOut, int threadIdx) const;
	/// Whether the footprint around the square of pos passes the terrain test and is not
	/// held by a structure (each when asked). `pos2` is not read.
	bool TestMoveSquareRange(MoveTypes::CheckCollisionQuery& query, float3 pos, float3 pos2, float3 testMoveDir,
	                         bool testTerrain = true, bool testObjects = true, bool centerOnly = false,
	                         float* minSpeedModOut = nullptr, int* blockBitsOut = nullptr, int threadIdx = 0) const;
	/// No structure under the footprint at pos, and no exit-only square entered.
	bool TestMovePositionForObjects(MoveTypes::CheckCollisionQuery* query, float3 pos, unsigned tempNum,
	                                int threadIdx) const;
	/// Whether the footprint around the square covers an exit-only square.
	bool IsInExitOnly(float3 pos) const;
	bool IsInExitOnly(int xSquare, int zSquare) const;
	/// Refreshes the query's elevation and in-water bit for `square` (inside the map).
	void UpdateCheckCollisionQuery(MoveTypes::CheckCollisionQuery& query, MoveDefs::CollisionQueryStateTrack& track,
	                               int2 square) const;

	/// Half the footprint diagonal in world units, times scale.
	float CalcFootPrintMinExteriorRadius(float scale = 1.0f) const;
	/// Half the longer footprint side in world units, times scale.
	float CalcFootPrintMaxInteriorRadius(float scale = 1.0f) const;
	/// |xsize - zsize| / (xsize + zsize); 0 for a square footprint.
	float CalcFootPrintAxisStretchFactor() const;

	std::string name;

	int speedModClass = Tank;
	/// 0, 1 or 2; read by no engine code, only kept and handed on.
	int terrainClass = 2;
	/// This definition's index in the handler's array.
	int pathType = 0;

	/// Footprint in height-map squares, always odd, and its half (rounded down).
	int xsize = 0;
	int xsizeh = 0;
	int zsize = 0;
	int zsizeh = 0;

	/// Ground classes and hovers: the deepest water allowed; ships: the shallowest.
	float depth = 0.0f;
	float depthModParams[DEPTHMOD_NUM_PARAMS] = {0.0f, 3.40282347e+38f, 3.40282347e+38f, 0.0f, 0.1f, 1.0f};
	/// Unit height for underwater tests (world units).
	float height = 0.0f;
	/// Slope limit as 1 - cos(angle).
	float maxSlope = 1.0f;
	float slopeMod = 0.0f;
	float crushStrength = 0.0f;
	/// How deep a floating unit lies; 2147483648 for ground classes.
	float waterline = 0.0f;

	/// Path-cost factors for squares held by idle [0], busy [1] and moving [2] units.
	float speedModMults[4] = {0.35f, 0.1f, 0.65f, 0.0f};

	float heatMod = 0.05f;
	float flowMod = 1.0f;
	int heatProduced = 30;

	bool followGround = true;
	bool isSubmarine = false;
	bool isSubmersible = false;
	bool overrideUnitWaterline = true;
	bool avoidMobilesOnPath = true;
	bool allowTerrainCollisions = true;
	bool allowDirectionalPathing = false;
	bool allowRawMovement = false;
	bool preferShortestPath = false;
	bool heatMapping = true;
	bool flowMapping = true;
};

class MoveDefHandler {
	CR_DECLARE_STRUCT(MoveDefHandler)

public:
	static constexpr int MaxMoveDefs = 256;

	/// Loads every entry of the definitions parser's "MoveDefs" list, sets the
	/// move math's water values from the loaded map's information and computes
	/// `mdChecksum`. Throws content_error when the list is missing, holds more
	/// than 256 entries, or an entry's footprint is too large.
	void Init(LuaParser* defsParser);
	/// Same, from the root table of the definitions.
	void Init(const LuaTable& rootTable);
	/// Clears the path flags the path manager cannot honour.
	void PostSimInit();
	/// Forgets the loaded definitions so the next Init starts at slot 0.
	void Kill();

	/// The definition whose name hashes like `name` (not lower-cased here), or null.
	MoveDef* GetMoveDefByName(const std::string& name);
	const MoveDef* GetMoveDefByName(const std::string& name) const;
	MoveDef* GetMoveDefByPathType(unsigned int pathType) { return &moveDefs[pathType]; }

	unsigned int GetNumMoveDefs() const { return mdCounter; }
	std::uint32_t GetCheckSum() const { return mdChecksum; }
	int GetLargestFootPrintSizeH() const { return largestSizeH; }

	/// djb2 over the characters up to the first NUL, each taken as a signed byte.
	static std::uint32_t HashName(const std::string& name);

	std::array<MoveDef, MaxMoveDefs> moveDefs;
	emilib::HashMap<std::uint32_t, std::int32_t> nameMap;

	std::int32_t mdCounter = 0;
	std::uint32_t mdChecksum = 0;

	std::int32_t largestSize = 0;
	std::int32_t largestSizeH = 0;
};

extern MoveDefHandler moveDefHandler;
