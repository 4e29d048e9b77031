/*
 * Turns world positions in elmos into the squares, goal radius and limits that a search reads.
 * Each concrete constructor hands the squared distance from start to goal to the base, which sets
 * the radius and startInsideGoal, and then works out its own area once. The WithinConstraints
 * overrides test squares against that stored area in integers. Multiplying by 0.125 converts to
 * squares, as a square is 8 elmos wide.
 */
#include "Sim/Path/HAPFS/PathFinderDef.h"

#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/PathConstants.h"

#include <algorithm>
#include <cstdlib>

namespace HAPFS {
namespace {
	// The nodes of a square search lie 16 elmos apart, so a goal can be 8 elmos from the nearest
	// one on both axes: 8 * 8 + 8 * 8 = 128. A smaller radius could fall between the nodes.
	constexpr float MinGoalRadiusSq = 128.0f;

	unsigned SquareOf(float elmos)
	{
		// Truncation towards zero; positions left of the map count as square 0.
		return (elmos <= 0.0f) ? 0u : static_cast<unsigned>(elmos * 0.125f);
	}
} // namespace

CPathFinderDef::CPathFinderDef(const float3& startPos, const float3& goalPos, float goalRadius, float sqGoalDistance)
    : startPos(startPos), goalPos(goalPos), goalRadiusSq(std::max(goalRadius * goalRadius, MinGoalRadiusSq)),
      startSquare(SquareOf(startPos.x), SquareOf(startPos.z)), goalSquare(SquareOf(goalPos.x), SquareOf(goalPos.z))
{
	startInsideGoal = (goalRadiusSq >= sqGoalDistance);
}

bool CPathFinderDef::IsGoalBlocked(const MoveDef& md, unsigned mask, const CSolidObject* owner, int threadNum) const
{
	const float footprintHalfArea = static_cast<float>(md.xsize * 4) * static_cast<float>(md.zsize * 4);
	// So wide a goal counts as open without a look at the map. A footprint of 4 by 4 squares gives
	// 16 * 16 * 1.5 = 384, so a radius of 20 elmos (400) returns here and one of 19 (361) is
	// tested.
	if (goalRadiusSq >= 256.0f && goalRadiusSq > footprintHalfArea * 1.5f)
		return false;

	const int gx = static_cast<int>(goalPos.x * 0.125f);
	const int gz = static_cast<int>(goalPos.z * 0.125f);
	// Where the terrain gives no speed, the mask alone decides and objects are not looked at.
	if (CMoveMath::GetPosSpeedMod(md, static_cast<unsigned>(gx), static_cast<unsigned>(gz)) == 0.0f)
		return (mask & (CMoveMath::BLOCKER_STRUCTURE | CMoveMath::BLOCKER_OUTSIDE_MAP)) != 0;

	return (CMoveMath::IsBlockedNoSpeedModCheck(md, gx, gz, owner, threadNum) & mask) != 0;
}

int2 CPathFinderDef::GoalSquareOffset(unsigned blockSize) const
{
	// The remainder is taken in elmos: with blocks of 16 squares (128 elmos), x = 300 leaves 44,
	// which is square 5 of its block.
	const unsigned blockPixelSize = blockSize * SQUARE_SIZE;
	const int x = static_cast<int>((static_cast<unsigned>(goalPos.x) % blockPixelSize) / SQUARE_SIZE);
	const int z = static_cast<int>((static_cast<unsigned>(goalPos.z) % blockPixelSize) / SQUARE_SIZE);
	return {x, z};
}

namespace {
	float SqDistance2D(const float3& a, const float3& b)
	{
		const float dx = a.x - b.x;
		const float dz = a.z - b.z;
		return dx * dx + dz * dz;
	}
} // namespace

CCircularSearchConstraint::CCircularSearchConstraint(const float3& start, const float3& goal, float goalRadius,
                                                     float searchSize, unsigned extraSize)
    : CPathFinderDef(start, goal, goalRadius, SqDistance2D(start, goal))
{
	centerSquare.x = static_cast<unsigned>(((start.x + goal.x) * 0.5f) * 0.125f);
	centerSquare.y = static_cast<unsigned>(((start.z + goal.z) * 0.5f) * 0.125f);
	// 32-bit wrap-around is intended: a negative difference squares to the same value.
	const unsigned dx = static_cast<unsigned>(start.x * 0.125f) - centerSquare.x;
	const unsigned dz = static_cast<unsigned>(start.z * 0.125f) - centerSquare.y;
	// The distance is already squared, so searchSize is squared too: squares 0 and 100 on one row
	// have their centre at 50, and searchSize 2 makes 2500 * 4 = 10000, a radius of 100 squares
	// before extraSize.
	radiusSq = static_cast<unsigned>(static_cast<float>(dx * dx + dz * dz) * (searchSize * searchSize)) + extraSize;
}

bool CCircularSearchConstraint::WithinConstraints(unsigned xSquare, unsigned zSquare) const
{
	if (ignoreConstraint)
		return true;
	const unsigned dx = centerSquare.x - xSquare;
	const unsigned dz = centerSquare.y - zSquare;
	return (dx * dx + dz * dz) <= radiusSq;
}

CRectangularSearchConstraint::CRectangularSearchConstraint(float3 startPos, float3 goalPos, float sqRadius,
                                                           unsigned blockSize)
    : CPathFinderDef(startPos, goalPos, 0.0f, SqDistance2D(startPos, goalPos))
{
	// The base constructor has already set startInsideGoal from its minimum radius; this changes
	// only the radius that later goal tests use.
	goalRadiusSq = std::max(goalRadiusSq, sqRadius);

	const auto blockRect = [blockSize](const float3& pos) {
		const unsigned sx = static_cast<unsigned>(pos.x * 0.125f);
		const unsigned sz = static_cast<unsigned>(pos.z * 0.125f);
		SRect r;
		// Rounds down to the block's first square: with blocks of 16, square 37 gives the range 32
		// to 48, end excluded.
		r.x1 = static_cast<int>((sx / blockSize) * blockSize);
		r.z1 = static_cast<int>((sz / blockSize) * blockSize);
		r.x2 = r.x1 + static_cast<int>(blockSize);
		r.z2 = r.z1 + static_cast<int>(blockSize);
		return r;
	};
	startRect = blockRect(startPos);
	goalRect = blockRect(goalPos);
}

bool CRectangularSearchConstraint::WithinConstraints(unsigned xSquare, unsigned zSquare) const
{
	const int x = static_cast<int>(xSquare);
	const int z = static_cast<int>(zSquare);
	if (startRect.Contains(x, z) || goalRect.Contains(x, z))
		return true;
	return ignoreConstraint;
}
} // namespace HAPFS
