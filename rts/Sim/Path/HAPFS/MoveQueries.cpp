/*
 * Turns the objects standing on each square into blocker bits and ORs them over the rectangle a
 * move definition covers. A square outside the map counts as structure, so a scan that stops at
 * the first structure also stops at the map edge. The exit-only test and the prefetch clip the
 * rectangle to the map instead. The straight-line test samples points along the line and runs a
 * terrain check and the full footprint scan on each new square.
 */
#include "Sim/Path/HAPFS/MoveQueries.h"

#include "Map/ReadMap.h"
#include "Sim/Misc/GroundBlockingObjectMap.h"
#include "Sim/Misc/YardmapStatusEffectsMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/HAPFS/PathConstants.h"

#include <algorithm>
#include <cmath>

namespace HAPFS::MoveQueries {
namespace {
	constexpr unsigned OffMapBits = CMoveMath::BLOCKER_STRUCTURE | CMoveMath::BLOCKER_OUTSIDE_MAP;

	// Gives one bit per object: a unit that can move but stands still is idle, not structure, so
	// it does not end a footprint scan.
	unsigned ObjectBits(const CSolidObject* object)
	{
		// Objects without a move definition never step aside.
		if (object->moveDef == nullptr)
			return CMoveMath::BLOCKER_STRUCTURE;
		if ((object->physicalState & CSolidObject::PHYS_MOVING) != 0)
			return CMoveMath::BLOCKER_MOVING;
		return CMoveMath::BLOCKER_IDLE;
	}

	unsigned SquareBits(int x, int z)
	{
		// This must come before the index: on a map 64 squares wide, (-1, 1) would give 63, the
		// last square of row 0.
		if (x < 0 || z < 0 || x >= mapDims.mapx || z >= mapDims.mapy)
			return OffMapBits;
		const unsigned idx = static_cast<unsigned>(x + z * mapDims.mapx);
		const CGroundBlockingObjectMap::ArrayCell& cell = groundBlockingObjectMap.GetCell(idx);
		if (cell.numObjs == 0)
			return 0;
		unsigned bits = 0;
		// numObjs can exceed the inline slots, so the count is capped to stay inside arr; further
		// objects are in the overflow list, where index 0 means there is none.
		const unsigned numInline = std::min(cell.numObjs, CGroundBlockingObjectMap::InlineSlots);
		for (unsigned i = 0; i < numInline; ++i)
			bits |= ObjectBits(cell.arr[i]);
		if (cell.vecIndx != 0) {
			for (const CSolidObject* object : groundBlockingObjectMap.GetOverflowLists()[cell.vecIndx])
				bits |= ObjectBits(object);
		}
		return bits;
	}

	struct SFootprint {
		int x1, z1, x2, z2; // inclusive

		bool Contains(int x, int z) const { return x1 <= x && x <= x2 && z1 <= z && z <= z2; }
	};

	// Not clipped to the map. With xsizeh 1 and x 10 it covers columns 9 to 11.
	SFootprint FootprintAt(const MoveDef& md, int x, int z)
	{
		return {x - md.xsizeh, z - md.zsizeh, x + md.xsizeh, z + md.zsizeh};
	}
} // namespace

unsigned IsBlockedNoSpeedModCheck(const MoveDef& md, int xSquare, int zSquare, const CSolidObject*, int)
{
	const SFootprint f = FootprintAt(md, xSquare, zSquare);
	unsigned bits = 0;
	for (int z = f.z1; z <= f.z2; ++z) {
		for (int x = f.x1; x <= f.x2; ++x) {
			bits |= SquareBits(x, z);
			// Nothing can outweigh a structure, so the scan ends here; the moving and idle bits
			// are complete only in a result without the structure bit.
			if ((bits & CMoveMath::BLOCKER_STRUCTURE) != 0)
				return bits;
		}
	}
	return bits;
}

// Says nothing about squares the old footprint already covered; equal squares give 0. With both
// half sizes 1, a step from (10, 10) to (12, 10) tests columns 12 and 13 in three rows, six
// squares instead of nine.
unsigned IsBlockedNoSpeedModCheckDiff(const MoveDef& md, int2 fromSquare, int2 toSquare, const CSolidObject*, int)
{
	const SFootprint from = FootprintAt(md, fromSquare.x, fromSquare.y);
	const SFootprint to = FootprintAt(md, toSquare.x, toSquare.y);
	unsigned bits = 0;
	for (int z = to.z1; z <= to.z2; ++z) {
		const bool rowShared = (from.z1 <= z && z <= from.z2);
		for (int x = to.x1; x <= to.x2; ++x) {
			// In a row both footprints share, skip the columns the old one already covered.
			if (rowShared && from.x1 <= x && x <= from.x2) {
				// The loop's own increment then lands on the first column past the old footprint.
				x = from.x2;
				continue;
			}
			bits |= SquareBits(x, z);
			if ((bits & CMoveMath::BLOCKER_STRUCTURE) != 0)
				return bits;
		}
	}
	return bits;
}

void PrefetchSquare(const MoveDef& md, int xSquare, int zSquare)
{
	if (xSquare < 0 || zSquare < 0 || xSquare >= mapDims.mapx || zSquare >= mapDims.mapy)
		return;
	const unsigned squareIdx = static_cast<unsigned>(xSquare + zSquare * mapDims.mapx);
	const unsigned cellIdx = static_cast<unsigned>((xSquare >> 1) + (zSquare >> 1) * mapDims.hmapx);
	__builtin_prefetch(readMap->GetMaxHeightMapSynced() + squareIdx);
	__builtin_prefetch(readMap->GetSlopeMapSynced() + cellIdx);
	const YardmapStatusEffectsMap& status = yardmapStatusEffectsMap;
	if (!status.stateMap.empty())
		__builtin_prefetch(&status.stateMap[static_cast<std::size_t>(xSquare / 8 + (zSquare / 8) * status.tileStride)]);
	// Both ends of every footprint row: a row of a small footprint spans a few cache lines.
	const int x1 = std::max(xSquare - md.xsizeh, 0);
	const int x2 = std::min(xSquare + md.xsizeh, mapDims.mapx - 1);
	const int z1 = std::max(zSquare - md.zsizeh, 0);
	const int z2 = std::min(zSquare + md.zsizeh, mapDims.mapy - 1);
	for (int z = z1; z <= z2; ++z) {
		__builtin_prefetch(&groundBlockingObjectMap.GetCell(static_cast<unsigned>(x1 + z * mapDims.mapx)));
		__builtin_prefetch(&groundBlockingObjectMap.GetCell(static_cast<unsigned>(x2 + z * mapDims.mapx)));
	}
}

bool IsInExitOnly(const MoveDef& md, int xSquare, int zSquare)
{
	const YardmapStatusEffectsMap& status = yardmapStatusEffectsMap;
	// An empty map holds no flags, and indexing it below would be invalid.
	if (status.stateMap.empty())
		return false;
	const int x1 = std::max(xSquare - md.xsizeh, 0);
	const int z1 = std::max(zSquare - md.zsizeh, 0);
	const int x2 = std::min(xSquare + md.xsizeh, mapDims.mapx - 1);
	const int z2 = std::min(zSquare + md.zsizeh, mapDims.mapy - 1);
	for (int z = z1; z <= z2; ++z) {
		const YardmapStatusEffectsMap::Tile* tileRow =
		    &status.stateMap[static_cast<std::size_t>(z / 8) * status.tileStride];
		// Tiles are 8 by 8 squares: square (10, 13) is in tile (1, 1) at index 5 * 8 + 2 = 42.
		const int inTileRow = (z % 8) * 8;
		for (int x = x1; x <= x2; ++x) {
			if ((tileRow[x / 8].squares[inTileRow + (x % 8)] & YardmapStatusEffectsMap::STATUS_EXIT_ONLY) != 0)
				return true;
		}
	}
	return false;
}

bool DoRawSearch(const MoveDef& md, const float3& startPos, const float3& endPos, int threadNum)
{
	const float dx = endPos.x - startPos.x;
	const float dz = endPos.z - startPos.z;
	// Half a square per sample, so no square the line crosses is skipped over.
	const int steps = std::max(1, static_cast<int>(std::max(std::fabs(dx), std::fabs(dz)) / (SQUARE_SIZE * 0.5f)));
	int lastX = -1;
	int lastZ = -1;
	for (int i = 0; i <= steps; ++i) {
		const float t = static_cast<float>(i) / static_cast<float>(steps);
		const int x = static_cast<int>((startPos.x + dx * t) / SQUARE_SIZE);
		const int z = static_cast<int>((startPos.z + dz * t) / SQUARE_SIZE);
		if (x == lastX && z == lastZ)
			continue;
		lastX = x;
		lastZ = z;
		if (x < 0 || z < 0 || CMoveMath::GetPosSpeedMod(md, unsigned(x), unsigned(z)) <= 0.0f)
			return false;
		// Moving and idle units do not break the line; only structure does.
		if ((IsBlockedNoSpeedModCheck(md, x, z, nullptr, threadNum) & CMoveMath::BLOCKER_STRUCTURE) != 0)
			return false;
	}
	return true;
}
} // namespace HAPFS::MoveQueries
