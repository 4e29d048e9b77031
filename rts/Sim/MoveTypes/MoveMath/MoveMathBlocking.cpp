// The object half of the move math: which objects on the ground blocking map
// block a mover, over single squares, footprints and ranges.
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/HashMap.h"
#include "System/Rectangle.h"
#include "System/Threading/ThreadSlots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {
/// Per thread number: the block bits of the objects met under one temp number, and
/// that temp number (0, which no query is handed, for none). Threads fill theirs in
/// parallel, so each sits on cache lines of its own.
struct alignas(ThreadPool::CacheLineBytes) SBlockCache {
	emilib::HashMap<const CSolidObject*, int> bits;
	unsigned tempNum = 0;
};
std::array<SBlockCache, ThreadPool::MaxThreadSlots> blockCaches;

/// A thread number outside the slots is a caller's bug: reported, and answered
/// as if everything were blocked.
bool CheckThreadIndex(int threadIdx)
{
	return ThreadPool::CheckThreadSlot(threadIdx);
}

constexpr int BlockedEverything = CMoveMath::BLOCKER_STRUCTURE | CMoveMath::BLOCKER_OUTSIDE_MAP;

bool HasBlockingCells()
{
	return groundBlockingObjectMap.NumCells() >= static_cast<std::size_t>(mapDims.mapx) * mapDims.mapy &&
	       mapDims.mapx > 0 && mapDims.mapy > 0;
}

/// Calls f(object) for every object on square (x, z), which lies inside the map;
/// stops when f returns true.
template <typename F> bool ForEachObjectOnSquare(int x, int z, F&& f)
{
	const unsigned idx = static_cast<unsigned>(x + z * mapDims.mapx);
	// Most squares are empty: their bit answers without touching the large cell.
	if (!groundBlockingObjectMap.CellOccupied(idx))
		return false;
	const CGroundBlockingObjectMap::ArrayCell& cell = groundBlockingObjectMap.GetCell(idx);
	for (uint32_t i = 0; i < std::min(cell.numObjs, CGroundBlockingObjectMap::InlineSlots); ++i) {
		if (f(cell.arr[i]))
			return true;
	}
	if (cell.vecIndx == 0)
		return false;
	for (CSolidObject* o : groundBlockingObjectMap.GetOverflowLists()[cell.vecIndx]) {
		if (f(o))
			return true;
	}
	return false;
}

/// Range bounds clamped into the map, computed in 64 bits so that no footprint
/// or coordinate can overflow on the way.
struct ClampedRange {
	int xmin, xmax, zmin, zmax;
};
ClampedRange ClampRange(int64_t xmin, int64_t xmax, int64_t zmin, int64_t zmax)
{
	return {static_cast<int>(std::max<int64_t>(xmin, 0)), static_cast<int>(std::min<int64_t>(xmax, mapDims.mapxm1)),
	        static_cast<int>(std::max<int64_t>(zmin, 0)), static_cast<int>(std::min<int64_t>(zmax, mapDims.mapym1))};
}

/// Calls f(c) for the coordinates lo, lo + 2, ... <= hi, each clamped into [0, last],
/// until f returns true. Samples beyond the map all land on its edge, so each side
/// is visited once: the work stays bounded however wide the range.
template <typename F> bool ForEachClampedSample(int64_t lo, int64_t hi, int last, F&& f)
{
	if (lo > hi)
		return false;
	if (lo < 0 && f(0))
		return true;
	// The first sample inside the map keeps the parity of lo.
	const int64_t first = (lo >= 0) ? lo : (((lo % 2) != 0) ? 1 : 0);
	const int64_t inMapEnd = std::min<int64_t>(hi, last);
	for (int64_t c = first; c <= inMapEnd; c += 2) {
		if (f(static_cast<int>(c)))
			return true;
	}
	if (hi <= last)
		return false;
	// Is there a sample past the last column? The first one after it:
	const int64_t beyond = (lo > last) ? lo : lo + ((last + 2 - lo) / 2) * 2;
	return beyond <= hi && f(last);
}

/// The query of the footprint tests: from the collider, else a hypothetical mover of md.
MoveTypes::CheckCollisionQuery FootprintQuery(const MoveDef& md, const CSolidObject* collider)
{
	if (collider != nullptr && collider->moveDef != nullptr)
		return MoveTypes::CheckCollisionQuery(collider);
	MoveTypes::CheckCollisionQuery q(&md, float3(0.0f, 0.0f, 0.0f));
	q.unit = collider;
	q.physicalState = MoveTypes::CheckCollisionQuery::OnGroundBit;
	return q;
}
} // namespace

namespace MoveTypes {
CheckCollisionQuery::CheckCollisionQuery(const CSolidObject* object)
    : unit(object), moveDef(object->moveDef), pos(object->pos), physicalState(object->physicalState)
{
	if (moveDef != nullptr)
		inExitOnly = moveDef->IsInExitOnly(pos);
}

CheckCollisionQuery::CheckCollisionQuery(const MoveDef* md, float3 p) : moveDef(md)
{
	p.ClampInBounds();
	pos = p;
	UpdateElevationForPos(int2(static_cast<int>(p.x * 0.125f), static_cast<int>(p.z * 0.125f)));
	physicalState |= OnGroundBit;
}

void CheckCollisionQuery::UpdateElevationForPos(int2 sqr)
{
	if (moveDef == nullptr || mapDims.mapx <= 0 || mapDims.mapy <= 0)
		return;
	// Clamped: an index off the map would read outside the height map.
	const int x = std::clamp(sqr.x, 0, mapDims.mapxm1);
	const int z = std::clamp(sqr.y, 0, mapDims.mapym1);
	pos.y = std::max(readMap->GetMaxHeightMapSynced()[x + z * mapDims.mapx], -moveDef->waterline);
	SetInWater(pos.y < 0.0f);
}
} // namespace MoveTypes

bool CMoveMath::CrushResistant(const MoveDef& md, const CSolidObject* object)
{
	if ((object->collidableState & CSolidObject::COLL_SOLID_OBJECTS) == 0)
		return false;
	if (!object->crushable)
		return true;
	return md.crushStrength < object->crushResistance;
}

bool CMoveMath::IsNonBlocking(const CSolidObject* object, const MoveTypes::CheckCollisionQuery* query)
{
	if (object == query->unit)
		return true;
	if ((object->collidableState & CSolidObject::COLL_SOLID_OBJECTS) == 0)
		return true;
	if (!object->pos.IsInBounds())
		return true;
	if ((object->physicalState & CSolidObject::PHYS_BLOCKING) == 0)
		return true;

	const MoveDef* qmd = query->moveDef;
	const MoveDef* omd = object->moveDef;
	const bool objectUnderWater = (object->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0;
	const bool objectIsSub = (omd != nullptr && omd->isSubmarine);

	if (query->pos.y == std::numeric_limits<float>::infinity()) {
		// Without elevations: submarines pass under surface craft and surface craft
		// over submarines; ground-following classes meet everything.
		if (qmd == nullptr)
			return false;
		if (qmd->isSubmarine)
			return !objectUnderWater && !objectIsSub;
		if (qmd->followGround)
			return false;
		return objectUnderWater || objectIsSub;
	}

	if (!query->IsInWater() || (object->physicalState & CSolidObject::PHYS_IN_WATER) == 0)
		return false;

	float queryHeight = 0.0f;
	if (qmd != nullptr)
		queryHeight = qmd->height;
	else if (query->unit != nullptr)
		queryHeight = std::fabs(query->unit->height);
	const float objectHeight = (omd != nullptr) ? omd->height : std::fabs(object->height);

	// In the water, movers at different depths pass over one another.
	return (queryHeight + query->pos.y < object->pos.y) || (objectHeight + object->pos.y < query->pos.y);
}

int CMoveMath::ObjectBlockType(const CSolidObject* object, const MoveTypes::CheckCollisionQuery* query)
{
	if (IsNonBlocking(object, query))
		return BLOCK_NONE;

	const CUnit* unit = object->immobile ? nullptr : object->AsUnit();
	if (unit == nullptr) {
		if ((object->collidableState & CSolidObject::COLL_SOLID_OBJECTS) == 0)
			return BLOCK_NONE;
		if (!object->crushable)
			return BLOCKER_STRUCTURE;
		const bool resists = query->moveDef == nullptr || query->moveDef->crushStrength < object->crushResistance;
		return resists ? BLOCKER_STRUCTURE : BLOCK_NONE;
	}

	// A moving unit is on its way out, whether or not it may be pushed.
	if ((unit->physicalState & CSolidObject::PHYS_MOVING) != 0)
		return BLOCKER_MOVING;
	if (unit->moveType != nullptr && unit->moveType->IsPushResistant())
		return BLOCKER_STRUCTURE;
	return unit->IsIdle() ? BLOCKER_IDLE : BLOCKER_BUSY;
}

int CMoveMath::SquareIsBlocked(const MoveDef& md, int xSquare, int zSquare, MoveTypes::CheckCollisionQuery* query)
{
	(void)md;
	if (static_cast<unsigned>(xSquare) >= static_cast<unsigned>(mapDims.mapx) ||
	    static_cast<unsigned>(zSquare) >= static_cast<unsigned>(mapDims.mapy))
		return BlockedEverything;
	if (!HasBlockingCells())
		return BLOCK_NONE;

	query->UpdateElevationForPos(int2(xSquare, zSquare));
	int bits = BLOCK_NONE;
	ForEachObjectOnSquare(xSquare, zSquare, [&](const CSolidObject* o) {
		bits |= ObjectBlockType(o, query);
		return false;
	});
	return bits;
}

bool CMoveMath::NeverStructure(const CSolidObject* object)
{
	// The order of ObjectBlockType: a mobile unit is a structure only when it stands
	// still and holds its ground; every other answer it gives lacks the bit.
	if (object->immobile)
		return false;
	const CUnit* unit = object->AsUnit();
	if (unit == nullptr)
		return false;
	if ((unit->physicalState & CSolidObject::PHYS_MOVING) != 0)
		return true;
	return unit->moveType == nullptr || !unit->moveType->IsPushResistant();
}

bool CMoveMath::SquareHasStructure(int xSquare, int zSquare, MoveTypes::CheckCollisionQuery* query)
{
	if (static_cast<unsigned>(xSquare) >= static_cast<unsigned>(mapDims.mapx) ||
	    static_cast<unsigned>(zSquare) >= static_cast<unsigned>(mapDims.mapy))
		return true;
	if (!HasBlockingCells())
		return false;

	query->UpdateElevationForPos(int2(xSquare, zSquare));
	return ForEachObjectOnSquare(xSquare, zSquare, [&](const CSolidObject* o) {
		return !NeverStructure(o) && (ObjectBlockType(o, query) & BLOCKER_STRUCTURE) != 0;
	});
}

int CMoveMath::IsBlockedNoSpeedModCheck(const MoveDef& md, int xSquare, int zSquare, const CSolidObject* collider,
                                        int threadIdx)
{
	MoveTypes::CheckCollisionQuery query = FootprintQuery(md, collider);
	query.UpdateElevationForPos(int2(xSquare, zSquare));

	const ClampedRange r = ClampRange(int64_t(xSquare) - md.xsizeh, int64_t(xSquare) + md.xsizeh,
	                                  int64_t(zSquare) - md.zsizeh, int64_t(zSquare) + md.zsizeh);
	return RangeIsBlocked(r.xmin, r.xmax, r.zmin, r.zmax, &query, threadIdx);
}

int CMoveMath::IsBlockedNoSpeedModCheckDiff(const MoveDef& md, int2 prevSqr, int2 nextSqr, const CSolidObject* collider,
                                            int threadIdx)
{
	if (!CheckThreadIndex(threadIdx))
		return BlockedEverything;
	if (!HasBlockingCells())
		return BLOCK_NONE;

	// The query and the temp number are taken on the first object met: on open ground most
	// steps meet none, and a step that marks no object needs no number of its own.
	std::optional<MoveTypes::CheckCollisionQuery> query;
	unsigned tempNum = 0;
	const auto firstObject = [&]() {
		if (query)
			return;
		tempNum = gs->NextMtTempNum(threadIdx);
		query.emplace(FootprintQuery(md, collider));
		query->UpdateElevationForPos(nextSqr);
	};

	const ClampedRange next = ClampRange(int64_t(nextSqr.x) - md.xsizeh, int64_t(nextSqr.x) + md.xsizeh,
	                                     int64_t(nextSqr.y) - md.zsizeh, int64_t(nextSqr.y) + md.zsizeh);
	// The squares the previous footprint covered; a lower bound off the map becomes -1.
	const int64_t pxmin = std::max<int64_t>(int64_t(prevSqr.x) - md.xsizeh, -1);
	const int64_t pxmax = std::min<int64_t>(int64_t(prevSqr.x) + md.xsizeh, mapDims.mapxm1);
	const int64_t pzmin = std::max<int64_t>(int64_t(prevSqr.y) - md.zsizeh, -1);
	const int64_t pzmax = std::min<int64_t>(int64_t(prevSqr.y) + md.zsizeh, mapDims.mapym1);

	int bits = BLOCK_NONE;
	for (int z = next.zmin; z <= next.zmax; z += 2) {
		for (int x = next.xmin; x <= next.xmax; x += 2) {
			if (x >= pxmin && x <= pxmax && z >= pzmin && z <= pzmax)
				continue;
			const bool structure = ForEachObjectOnSquare(x, z, [&](CSolidObject* o) {
				firstObject();
				if (o->mtTempNum[threadIdx] == tempNum)
					return false;
				o->mtTempNum[threadIdx] = tempNum;
				bits |= ObjectBlockType(o, &*query);
				return (bits & BLOCKER_STRUCTURE) != 0;
			});
			if (structure)
				return bits;
		}
	}
	return bits;
}

int CMoveMath::RangeIsBlocked(int xmin, int xmax, int zmin, int zmax, const MoveTypes::CheckCollisionQuery* query,
                              int threadIdx)
{
	if (!CheckThreadIndex(threadIdx))
		return BlockedEverything;
	const unsigned tempNum = gs->NextMtTempNum(threadIdx);
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);
	return RangeIsBlockedMt(r.xmin, r.xmax, r.zmin, r.zmax, query, tempNum, threadIdx);
}

int CMoveMath::RangeIsBlockedMt(int xmin, int xmax, int zmin, int zmax, const MoveTypes::CheckCollisionQuery* query,
                                unsigned tempNum, int threadIdx)
{
	if (!CheckThreadIndex(threadIdx))
		return BlockedEverything;
	if (!HasBlockingCells())
		return BLOCK_NONE;
	// Callers clamp already; clamping again costs nothing and keeps a stray range
	// from reading outside the blocking map.
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);

	int bits = BLOCK_NONE;
	for (int z = r.zmin; z <= r.zmax; z += 2) {
		for (int x = r.xmin; x <= r.xmax; x += 2) {
			const bool structure = ForEachObjectOnSquare(x, z, [&](CSolidObject* o) {
				if (o->mtTempNum[threadIdx] == tempNum)
					return false;
				o->mtTempNum[threadIdx] = tempNum;
				bits |= ObjectBlockType(o, query);
				return (bits & BLOCKER_STRUCTURE) != 0;
			});
			if (structure)
				return bits;
		}
	}
	return bits;
}

int CMoveMath::RangeIsBlockedHashedMt(int xmin, int xmax, int zmin, int zmax,
                                      const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx)
{
	if (!CheckThreadIndex(threadIdx))
		return BlockedEverything;
	if (!HasBlockingCells())
		return BLOCK_NONE;
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);

	SBlockCache& own = blockCaches[threadIdx];
	emilib::HashMap<const CSolidObject*, int>& cache = own.bits;
	if (tempNum != own.tempNum) {
		cache.clear();
		own.tempNum = tempNum;
	}

	int bits = BLOCK_NONE;
	for (int z = r.zmin; z <= r.zmax; z += 2) {
		for (int x = r.xmin; x <= r.xmax; x += 2) {
			const bool structure = ForEachObjectOnSquare(x, z, [&](const CSolidObject* o) {
				const auto it = cache.find(o);
				if (it != cache.end()) {
					bits |= it->second;
				} else {
					const int b = ObjectBlockType(o, query);
					cache.insert(o, b);
					bits |= b;
				}
				return (bits & BLOCKER_STRUCTURE) != 0;
			});
			if (structure)
				return bits;
		}
	}
	return bits;
}

int CMoveMath::RangeIsBlockedTempNum(int xmin, int xmax, int zmin, int zmax,
                                     const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx)
{
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);
	return RangeIsBlockedHashedMt(r.xmin, r.xmax, r.zmin, r.zmax, query, tempNum, threadIdx);
}

bool CMoveMath::RangeHasStructureHashedMt(int xmin, int xmax, int zmin, int zmax,
                                          const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx)
{
	if (!CheckThreadIndex(threadIdx))
		return true;
	if (!HasBlockingCells())
		return false;
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);

	SBlockCache& own = blockCaches[threadIdx];
	emilib::HashMap<const CSolidObject*, int>& cache = own.bits;
	if (tempNum != own.tempNum) {
		cache.clear();
		own.tempNum = tempNum;
	}

	// In a crowd nearly every object met is a mover, and a mover's bits never hold a
	// structure: only the rest need the table.
	for (int z = r.zmin; z <= r.zmax; z += 2) {
		for (int x = r.xmin; x <= r.xmax; x += 2) {
			const bool structure = ForEachObjectOnSquare(x, z, [&](const CSolidObject* o) {
				if (NeverStructure(o))
					return false;
				const auto it = cache.find(o);
				const int b =
				    (it != cache.end()) ? it->second : cache.insert(o, ObjectBlockType(o, query)).first->second;
				return (b & BLOCKER_STRUCTURE) != 0;
			});
			if (structure)
				return true;
		}
	}
	return false;
}

bool CMoveMath::RangeHasStructureTempNum(int xmin, int xmax, int zmin, int zmax,
                                         const MoveTypes::CheckCollisionQuery* query, unsigned tempNum, int threadIdx)
{
	const ClampedRange r = ClampRange(xmin, xmax, zmin, zmax);
	return RangeHasStructureHashedMt(r.xmin, r.xmax, r.zmin, r.zmax, query, tempNum, threadIdx);
}

void CMoveMath::InitRangeIsBlockedHashes()
{
	for (SBlockCache& own : blockCaches) {
		own.bits.clear();
		own.bits.reserve(10);
		own.tempNum = 0;
	}
}

bool CMoveMath::RangeHasExitOnly(int xmin, int xmax, int zmin, int zmax)
{
	if (zmin > zmax || !yardmapStatusEffectsMap.HasExitOnly())
		return false;

	// A range inside the map, as every footprint test asks for: the same samples read
	// straight from the tiles, without the clamping of each one.
	if (xmin >= 0 && zmin >= 0 && xmax <= mapDims.mapxm1 && zmax <= mapDims.mapym1) {
		const YardmapStatusEffectsMap& status = yardmapStatusEffectsMap;
		for (int z = zmin; z <= zmax; z += 2) {
			const YardmapStatusEffectsMap::Tile* row =
			    &status.stateMap[static_cast<std::size_t>(status.tileStride) * static_cast<std::size_t>(z / 8)];
			const int rowInTile = (z % 8) * 8;
			for (int x = xmin; x <= xmax; x += 2) {
				if ((row[x / 8].squares[rowInTile + (x % 8)] & YardmapStatusEffectsMap::STATUS_EXIT_ONLY) != 0)
					return true;
			}
		}
		return false;
	}

	return ForEachClampedSample(zmin, zmax, mapDims.mapym1, [&](int z) {
		return ForEachClampedSample(xmin, xmax, mapDims.mapxm1, [&](int x) {
			return (yardmapStatusEffectsMap.At(x, z) & YardmapStatusEffectsMap::STATUS_EXIT_ONLY) != 0;
		});
	});
}

void CMoveMath::FloodFillRangeIsBlocked(const MoveDef& md, const CSolidObject* collider, const SRectangle& rect,
                                        std::vector<uint8_t>& out, int threadIdx)
{
	out.clear();
	if (!CheckThreadIndex(threadIdx))
		return;

	// The table is filled for this rectangle's mover, not for a temp number.
	SBlockCache& own = blockCaches[threadIdx];
	own.tempNum = 0;
	emilib::HashMap<const CSolidObject*, int>& cache = own.bits;
	cache.clear();

	// Kept inside the map: a rectangle beyond it would read outside the blocking map.
	const int x1 = std::clamp(rect.x1, 0, mapDims.mapx);
	const int x2 = std::clamp(rect.x2, x1, mapDims.mapx);
	const int z1 = std::clamp(rect.y1, 0, mapDims.mapy);
	const int z2 = std::clamp(rect.y2, z1, mapDims.mapy);
	out.reserve(static_cast<std::size_t>(x2 - x1) * static_cast<std::size_t>(z2 - z1));

	const MoveTypes::CheckCollisionQuery query =
	    (collider != nullptr && collider->moveDef != nullptr)
	        ? MoveTypes::CheckCollisionQuery(collider)
	        : MoveTypes::CheckCollisionQuery(&md,
	                                         float3(float(rect.x1) * SQUARE_SIZE, 0.0f, float(rect.y1) * SQUARE_SIZE));
	const bool haveCells = HasBlockingCells();

	for (int z = z1; z < z2; ++z) {
		for (int x = x1; x < x2; ++x) {
			int bits = BLOCK_NONE;
			if (haveCells) {
				ForEachObjectOnSquare(x, z, [&](const CSolidObject* o) {
					const auto it = cache.find(o);
					const int b =
					    (it != cache.end()) ? it->second : cache.insert(o, ObjectBlockType(o, &query)).first->second;
					bits |= b;
					return (b & BLOCKER_STRUCTURE) != 0;
				});
			}
			out.push_back(static_cast<uint8_t>(bits));
		}
	}
}
