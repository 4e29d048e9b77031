// Search definitions of the hierarchical path finder: where a search starts,
// where it should end and how close is close enough, its optional behaviours,
// and (in the two concrete kinds) which squares it may enter: a disc around the
// midpoint of start and goal, or the union of the start and goal blocks. Plain
// values owned by whoever runs the search; finders only read them, from any
// thread. Synced.
#pragma once

#include "Records/GlobalConstants.h"
#include "System/float3.h"
#include "System/type2.h"

class CSolidObject;
struct MoveDef;

namespace HAPFS {
class CPathFinderDef {
public:
	/// sqGoalDistance decides whether the start already lies within the goal radius.
	CPathFinderDef(const float3& startPos, const float3& goalPos, float goalRadius, float sqGoalDistance);
	virtual ~CPathFinderDef() = default;

	/// Whether the search may expand into the square.
	virtual bool WithinConstraints(int2 square) const
	{
		return WithinConstraints(static_cast<unsigned>(square.x), static_cast<unsigned>(square.y));
	}
	virtual bool WithinConstraints(unsigned xSquare, unsigned zSquare) const = 0;

	/// Whether the square's corner lies within the goal radius.
	bool IsGoal(unsigned xSquare, unsigned zSquare) const
	{
		const float dx = static_cast<float>(xSquare * SQUARE_SIZE) - goalPos.x;
		const float dz = static_cast<float>(zSquare * SQUARE_SIZE) - goalPos.z;
		return (dx * dx + dz * dz) <= goalRadiusSq;
	}
	/// Half the octile distance in squares between a square and the goal square; the block
	/// size is not used.
	float Heuristic(unsigned xSquare, unsigned zSquare, unsigned goalX, unsigned goalZ, unsigned blockSize) const
	{
		(void)blockSize;
		const float dx = static_cast<float>((xSquare > goalX) ? (xSquare - goalX) : (goalX - xSquare));
		const float dz = static_cast<float>((zSquare > goalZ) ? (zSquare - goalZ) : (goalZ - zSquare));
		return (dx + dz) * 0.5f + DiagonalSaving * ((dx < dz) ? dx : dz);
	}

	/// The single-precision value of (1.4142 - 2) * 0.5: what a diagonal step saves over two
	/// cardinal ones in the heuristic. Not 1 - 1/sqrt(2): paths depend on the exact value.
	static constexpr float DiagonalSaving = -0.29290003f;
	/// Whether the goal square counts as blocked for the blocking bits of mask.
	bool IsGoalBlocked(const MoveDef& md, unsigned mask, const CSolidObject* owner, int threadNum) const;
	/// The goal square's position inside its block.
	int2 GoalSquareOffset(unsigned blockSize) const;

	float3 startPos;
	float3 goalPos;
	/// Squared goal radius in elmos; never below 128.
	float goalRadiusSq = 0.0f;
	bool startInsideGoal = false;
	bool ignoreConstraint = false;
	bool noSubSearches = false;
	bool considerMobiles = true;
	bool buildPath = true;
	bool exactGoalOnly = false;
	bool tryRawPath = false;
	bool tryDefaultSearch = true;
	bool synced = true;
	bool verifyStartBlock = false;
	/// The caller keeps the answer only if it is Found: a searcher that can show that no
	/// goal square is within reach may answer Partial at once, with no path.
	bool foundPathOnly = false;
	/// The caller takes the answer and nothing else the search leaves: a square search may
	/// stop once nothing left to search can change its answer.
	bool answerOnly = false;
	/// (x, z) in squares.
	type2<unsigned> startSquare;
	type2<unsigned> goalSquare;
};

/// A disc centred halfway between start and goal, searchSize times their half-distance
/// in radius, plus extraSize squares².
class CCircularSearchConstraint : public CPathFinderDef {
public:
	CCircularSearchConstraint(const float3& start, const float3& goal, float goalRadius, float searchSize,
	                          unsigned extraSize);

	using CPathFinderDef::WithinConstraints;
	bool WithinConstraints(unsigned xSquare, unsigned zSquare) const override;

	type2<unsigned> centerSquare;
	unsigned radiusSq = 0;
};

/// The block that holds the start and the block that holds the goal.
class CRectangularSearchConstraint : public CPathFinderDef {
public:
	CRectangularSearchConstraint(float3 startPos, float3 goalPos, float sqRadius, unsigned blockSize);

	using CPathFinderDef::WithinConstraints;
	bool WithinConstraints(unsigned xSquare, unsigned zSquare) const override;

	/// Half-open ranges of squares [x1, x2) x [z1, z2).
	struct SRect {
		int x1 = 0, z1 = 0, x2 = 0, z2 = 0;
		bool Contains(int x, int z) const { return x1 <= x && x < x2 && z1 <= z && z < z2; }
	};
	SRect startRect;
	SRect goalRect;
};
} // namespace HAPFS
