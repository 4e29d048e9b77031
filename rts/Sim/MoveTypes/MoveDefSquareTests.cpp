// The move-square tests of a movement class: can its footprint stand at a
// position, or travel in a straight line over the squares between two points,
// judged by the terrain speed factors and the objects on the blocking map.
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadSlots.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {
constexpr float NoSpeedSeen = std::numeric_limits<float>::max();
/// Bounds that keep a square coordinate and any footprint around it inside int.
constexpr int64_t WideLo = std::numeric_limits<int>::min() / 4;
constexpr int64_t WideHi = std::numeric_limits<int>::max() / 4;

int ClampToInt(int64_t v, int64_t lo, int64_t hi)
{
	return static_cast<int>(std::clamp(v, lo, hi));
}

/// Squared world distance between two squares, computed in integers first.
float SquareDistSq(int2 a, int2 b)
{
	const int64_t dx = b.x - a.x;
	const int64_t dz = b.y - a.y;
	return static_cast<float>((dx * dx + dz * dz) * 64);
}

/// The walk along the squares between two ends that both the line test and the
/// exit-only test take: a Bresenham error term that steps x, z or both.
struct LineStepper {
	LineStepper(int2 start, int2 end)
	    : adx(std::abs(end.x - start.x)), adz(std::abs(end.y - start.y)), sx(end.x > start.x ? 1 : -1),
	      sz(end.y > start.y ? 1 : -1), bx(end.x < start.x ? 1 : -1), bz(end.y < start.y ? 1 : -1), n(adx + adz + 1),
	      err(adx - adz)
	{
	}

	/// The next square of the cursor walking back from the far end.
	int2 BackStep(int2 b) const { return int2(b.x + (err >= 0 ? bx : 0), b.y + (err <= 0 ? bz : 0)); }
	/// Moves the forward cursor on; false when the line is used up.
	bool Advance(int2& f)
	{
		f.x += (err >= 0 ? sx : 0);
		f.y += (err <= 0 ? sz : 0);
		n -= 1 + (err == 0 ? 1 : 0);
		err = err - (err >= 0 ? 2 * adz : 0) + (err <= 0 ? 2 * adx : 0);
		return n > 0;
	}

	int adx, adz, sx, sz, bx, bz, n, err;
};
} // namespace

void MoveDef::UpdateCheckCollisionQuery(MoveTypes::CheckCollisionQuery& query,
                                        MoveDefs::CollisionQueryStateTrack& track, int2 square) const
{
	const MoveDef& md = (query.moveDef != nullptr) ? *query.moveDef : *this;
	const int x = std::clamp(square.x, 0, mapDims.mapxm1);
	const int z = std::clamp(square.y, 0, mapDims.mapym1);
	const float h = readMap->GetMaxHeightMapSynced()[x + z * mapDims.mapx];

	track.refreshNeeded = false;
	query.pos.y = std::max(h, -md.waterline);

	if ((h + md.height) < 0.0f || h < -md.waterline) {
		if (h != track.lastGroundHeight) {
			track.lastGroundHeight = h;
			track.refreshNeeded = true;
		}
		track.lastBelowWaterline = 1;
	} else if (track.lastBelowWaterline != 0) {
		if (h != track.lastGroundHeight) {
			track.lastGroundHeight = h;
			track.refreshNeeded = true;
		}
		track.lastBelowWaterline = 0;
	}

	const int inWater = (query.pos.y < 0.0f) ? 1 : 0;
	if (inWater != track.lastInWater) {
		query.SetInWater(inWater != 0);
		track.lastInWater = inWater;
	}
}

bool MoveDef::DoRawSearch(const CSolidObject* collider, const MoveDef* moveDef, float3 startPos, float3 endPos,
                          float goalRadius, bool testTerrain, bool testObjects, bool centerOnly, float* minSpeedModOut,
                          int* blockBitsOut, int2* reachedSquareOut, int threadIdx) const
{
	if (!ThreadPool::CheckThreadSlot(threadIdx))
		return false;
	const MoveDef& queryDef = (moveDef != nullptr) ? *moveDef : *this;

	// The far end is nudged one world unit towards the start.
	const float dz = (endPos.z < startPos.z) ? 1.0f : ((endPos.z > startPos.z) ? -1.0f : 0.0f);
	const float dx = (endPos.x < startPos.x) ? 1.0f : ((endPos.x > startPos.x) ? -1.0f : 0.0f);
	const int2 startSqr(std::clamp(int(startPos.x * 0.125f), 0, mapDims.mapxm1),
	                    std::clamp(int(startPos.z * 0.125f), 0, mapDims.mapym1));
	const int2 endSqr(std::clamp(int((endPos.x + dx) * 0.125f), 0, mapDims.mapxm1),
	                  std::clamp(int((endPos.z + dz) * 0.125f), 0, mapDims.mapym1));
	if (reachedSquareOut != nullptr)
		*reachedSquareOut = endSqr;

	float minSpeed = NoSpeedSeen;
	int blockBits = CMoveMath::BLOCK_NONE;
	const bool directional = queryDef.allowDirectionalPathing;
	const float3 moveDir = startPos - endPos;
	unsigned tempNum = gs->NextMtTempNum(threadIdx);

	MoveTypes::CheckCollisionQuery query = (collider != nullptr) ? MoveTypes::CheckCollisionQuery(collider)
	                                                             : MoveTypes::CheckCollisionQuery(&queryDef, startPos);
	if (collider == nullptr) {
		query.pos = float3(0.0f, std::numeric_limits<float>::infinity(), 0.0f);
		query.physicalState = MoveTypes::CheckCollisionQuery::OnGroundBit;
		query.inExitOnly = false;
	}
	MoveDefs::CollisionQueryStateTrack track;
	UpdateCheckCollisionQuery(query, track, startSqr);

	const bool heightTracking = queryDef.isSubmersible && queryDef.overrideUnitWaterline;
	if (!heightTracking)
		query.pos.y = std::numeric_limits<float>::infinity();

	const auto testSquare = [&](int2 sqr) {
		if (testTerrain && sqr.x >= 0 && sqr.x < mapDims.mapx && sqr.y >= 0 && sqr.y < mapDims.mapy) {
			const float s = directional ? CMoveMath::GetPosSpeedMod(*this, sqr.x, sqr.y, moveDir)
			                            : CMoveMath::GetPosSpeedMod(*this, sqr.x, sqr.y);
			minSpeed = std::min(minSpeed, s);
			if (s <= modInfo.pfRawMoveSpeedThreshold)
				return false;
		}
		if (!testObjects)
			return true;

		const int64_t hx = centerOnly ? 0 : xsizeh;
		const int64_t hz = centerOnly ? 0 : zsizeh;
		const int xmin = ClampToInt(int64_t(sqr.x) - hx, 0, mapDims.mapxm1);
		const int xmax = ClampToInt(int64_t(sqr.x) + hx, 0, mapDims.mapxm1);
		const int zmin = ClampToInt(int64_t(sqr.y) - hz, 0, mapDims.mapym1);
		const int zmax = ClampToInt(int64_t(sqr.y) + hz, 0, mapDims.mapym1);

		if (heightTracking) {
			UpdateCheckCollisionQuery(query, track, sqr);
			if (track.refreshNeeded)
				tempNum = gs->NextMtTempNum(threadIdx);
		}
		// Without a caller for the bits only the structure bit decides, and that is cheaper to find.
		if (blockBitsOut == nullptr)
			return !CMoveMath::RangeHasStructureHashedMt(xmin, xmax, zmin, zmax, &query, tempNum, threadIdx);
		blockBits = CMoveMath::RangeIsBlockedHashedMt(xmin, xmax, zmin, zmax, &query, tempNum, threadIdx);
		return (blockBits & CMoveMath::BLOCKER_STRUCTURE) == 0;
	};

	const float goalSq = goalRadius * goalRadius;
	bool result = false;
	bool lineOk = false;
	int2 reached(-1, -1);
	{
		// Two cursors walk towards each other: the move fails at the first blocked
		// square on the way, but a blocked square inside the goal circle only means the
		// unit stops short of it.
		LineStepper line(startSqr, endSqr);
		int2 f = startSqr;
		int2 b = endSqr;
		int2 lastGood(-1, -1);
		while (true) {
			if (!testSquare(f))
				break;
			if (goalSq > SquareDistSq(f, endSqr)) {
				reached = f;
				lineOk = true;
				break;
			}
			const bool backOk = testSquare(b);
			const int2 next = line.BackStep(b);
			if (!backOk) {
				if (goalSq <= SquareDistSq(next, endSqr))
					break;
				lastGood = int2(-1, -1);
			} else if (lastGood.x == -1 && lastGood.y == -1) {
				lastGood = b;
			}
			if (std::abs(f.x - next.x) <= 1 && std::abs(f.y - next.y) <= 1) {
				if (lastGood.x != -1 || lastGood.y != -1) {
					reached = lastGood;
					lineOk = true;
				}
				break;
			}
			if (!line.Advance(f)) {
				reached = lastGood;
				lineOk = true;
				break;
			}
			b = next;
		}
	}
	if (lineOk && reachedSquareOut != nullptr)
		*reachedSquareOut = reached;

	if (lineOk) {
		// Leaving an exit-only yard is fine; entering one from outside is not. The start
		// counts as coming from inside one.
		LineStepper line(startSqr, endSqr);
		int2 s = startSqr;
		bool prevExitOnly = true;
		result = true;
		while (true) {
			const bool exitOnly = CMoveMath::RangeHasExitOnly(ClampToInt(int64_t(s.x) - xsizeh, 0, mapDims.mapxm1),
			                                                  ClampToInt(int64_t(s.x) + xsizeh, 0, mapDims.mapxm1),
			                                                  ClampToInt(int64_t(s.y) - zsizeh, 0, mapDims.mapym1),
			                                                  ClampToInt(int64_t(s.y) + zsizeh, 0, mapDims.mapym1));
			if (!prevExitOnly && exitOnly) {
				result = false;
				break;
			}
			prevExitOnly = exitOnly;
			if (goalSq > SquareDistSq(s, endSqr)) {
				if (reachedSquareOut != nullptr && SquareDistSq(*reachedSquareOut, endSqr) < SquareDistSq(s, endSqr))
					*reachedSquareOut = s;
				break;
			}
			if (!line.Advance(s))
				break;
		}
	}

	if (minSpeedModOut != nullptr)
		*minSpeedModOut = minSpeed;
	if (blockBitsOut != nullptr)
		*blockBitsOut = blockBits;
	return result;
}

bool MoveDef::TestMoveSquareRange(MoveTypes::CheckCollisionQuery& query, float3 pos, float3 pos2, float3 testMoveDir,
                                  bool testTerrain, bool testObjects, bool centerOnly, float* minSpeedModOut,
                                  int* blockBitsOut, int threadIdx) const
{
	(void)pos2;
	const int64_t x = static_cast<int64_t>(static_cast<int>(pos.x * 0.125f));
	const int64_t z = static_cast<int64_t>(static_cast<int>(pos.z * 0.125f));
	const int64_t hx = centerOnly ? 0 : xsizeh;
	const int64_t hz = centerOnly ? 0 : zsizeh;
	// Not clamped: squares off the map have speed 0 and fail the terrain test. The
	// footprint is bounded, so the loop stays within a bounded range around the map.
	const int64_t xmin = x - hx, xmax = x + hx, zmin = z - hz, zmax = z + hz;

	float minSpeed = NoSpeedSeen;
	int bits = CMoveMath::BLOCK_NONE;
	bool result = true;

	if (testTerrain) {
		const bool directional = query.moveDef != nullptr && query.moveDef->allowDirectionalPathing;
		for (int64_t zs = zmin; zs <= zmax && result; ++zs) {
			for (int64_t xs = xmin; xs <= xmax; ++xs) {
				const bool onMap = xs >= 0 && xs < mapDims.mapx && zs >= 0 && zs < mapDims.mapy;
				float s = 0.0f;
				if (onMap) {
					s = directional ? CMoveMath::GetPosSpeedMod(*this, unsigned(xs), unsigned(zs), testMoveDir)
					                : CMoveMath::GetPosSpeedMod(*this, unsigned(xs), unsigned(zs));
				}
				minSpeed = std::min(minSpeed, s);
				if (s <= 0.0f) {
					result = false;
					break;
				}
			}
		}
	}
	if (testObjects && result) {
		bits = CMoveMath::RangeIsBlocked(ClampToInt(xmin, WideLo, WideHi), ClampToInt(xmax, WideLo, WideHi),
		                                 ClampToInt(zmin, WideLo, WideHi), ClampToInt(zmax, WideLo, WideHi), &query,
		                                 threadIdx);
		result = (bits & CMoveMath::BLOCKER_STRUCTURE) == 0;
	}

	if (minSpeedModOut != nullptr)
		*minSpeedModOut = minSpeed;
	if (blockBitsOut != nullptr)
		*blockBitsOut = bits;
	return result;
}

bool MoveDef::TestMovePositionForObjects(MoveTypes::CheckCollisionQuery* query, float3 pos, unsigned tempNum,
                                         int threadIdx) const
{
	const int64_t x = static_cast<int>(pos.x * 0.125f);
	const int64_t z = static_cast<int>(pos.z * 0.125f);
	// Bounded footprints keep the range well inside int; the exit-only walk samples
	// every second square from the unclamped minimum, so the bounds stay as they are.
	const int xmin = ClampToInt(x - xsizeh, WideLo, WideHi);
	const int xmax = ClampToInt(x + xsizeh, WideLo, WideHi);
	const int zmin = ClampToInt(z - zsizeh, WideLo, WideHi);
	const int zmax = ClampToInt(z + zsizeh, WideLo, WideHi);

	if (CMoveMath::RangeHasStructureTempNum(xmin, xmax, zmin, zmax, query, tempNum, threadIdx))
		return false;
	if (query->inExitOnly)
		return true;
	return !CMoveMath::RangeHasExitOnly(xmin, xmax, zmin, zmax);
}

bool MoveDef::IsInExitOnly(float3 pos) const
{
	return IsInExitOnly(static_cast<int>(pos.x * 0.125f), static_cast<int>(pos.z * 0.125f));
}

bool MoveDef::IsInExitOnly(int xSquare, int zSquare) const
{
	return CMoveMath::RangeHasExitOnly(ClampToInt(int64_t(xSquare) - xsizeh, 0, mapDims.mapxm1),
	                                   ClampToInt(int64_t(xSquare) + xsizeh, 0, mapDims.mapxm1),
	                                   ClampToInt(int64_t(zSquare) - zsizeh, 0, mapDims.mapym1),
	                                   ClampToInt(int64_t(zSquare) + zsizeh, 0, mapDims.mapym1));
}
