// Where a unit definition may be built: snapping to the build grid and the
// build height, the terrain, building-mask, yardmap-status and blocking tests
// of each footprint square, and the outward search for the closest legal site.
#include "Map/Ground.h"
#include "Map/MapIndex.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/BuildingMaskMap.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstdint>

namespace {
/// Square coordinates far beyond any map: a position is clamped to this range before it
/// becomes an int, which keeps every footprint sum in range.
constexpr int FarSquare = 1 << 24;
/// The not-found answer of the search.
const float3 NotFound(-1.0f, -0.0f, -0.0f);

bool IsFinite(const float3& p)
{
	return math::isfinite(p.x) && math::isfinite(p.y) && math::isfinite(p.z);
}

/// trunc(v / 8) within +-FarSquare.
int SquareOfCoord(float v)
{
	return MapIndex::FromFloat(v / SQUARE_SIZE, -FarSquare, FarSquare);
}

const MoveDef* MoveDefOf(const UnitDef* ud)
{
	if (ud->pathType < 0 || static_cast<unsigned>(ud->pathType) >= moveDefHandler.GetNumMoveDefs())
		return nullptr;
	return moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(ud->pathType));
}

bool IsLevellingStructure(const UnitDef* ud)
{
	return ud->pathType == -1 && !ud->canFly && ud->speed <= 0.0f && ud->levelGround;
}

/// The footprint squares of a build: [x1, x2) x [z1, z2).
struct Footprint {
	int x1, x2, z1, z2;
};

Footprint FootprintOf(const float3& pos, int xsize, int zsize)
{
	Footprint f;
	f.x1 = SquareOfCoord(pos.x) - xsize / 2;
	f.z1 = SquareOfCoord(pos.z) - zsize / 2;
	f.x2 = f.x1 + xsize;
	f.z2 = f.z1 + zsize;
	return f;
}

/// trunc(v) < n, without converting a value outside the int range.
bool TruncLess(float v, int n)
{
	return MapIndex::FromFloat(v, -FarSquare * SQUARE_SIZE, FarSquare * SQUARE_SIZE) < n;
}

/// Whether the square with corner s lies under a queued build's footprint.
bool OverlapsQueuedBuild(const float3& s, const std::vector<Command>& commands)
{
	for (const Command& c : commands) {
		BuildInfo queued;
		// Only build orders have footprints; anything else in the list is no build.
		if (!c.IsBuildCommand() || !queued.Parse(c) || queued.def == nullptr)
			continue;
		const float3& q = queued.pos;
		const float dx = 2.0f * std::max(s.x - q.x, q.x - s.x - SQUARE_SIZE);
		const float dz = 2.0f * std::max(s.z - q.z, q.z - s.z - SQUARE_SIZE);
		if (TruncLess(dx, queued.GetXSize() * SQUARE_SIZE) && TruncLess(dz, queued.GetZSize() * SQUARE_SIZE))
			return true;
	}
	return false;
}

/// How far around a footprint, in squares, the units that may stand on it are looked for.
int MoverMargin()
{
	return moveDefHandler.GetLargestFootPrintSizeH() + 16 * modInfo.unitQuadPositionUpdateRate + 2;
}

bool HasMoveType(const CUnit* u)
{
	return u->moveDef != nullptr && u->moveType != nullptr;
}

/// The units standing on the footprint's surroundings re-enter the blocking map where they
/// are now, so that a synced test sees them there. `movers`, when given, holds every unit
/// with a movement class that a quad-field query of the surroundings could find.
void RefreshMoverBlocking(const Footprint& f, int threadOwner, const std::vector<CUnit*>* movers)
{
	const int m = MoverMargin();
	const float3 mins(static_cast<float>((f.x1 - m) * SQUARE_SIZE), 0.0f, static_cast<float>((f.z1 - m) * SQUARE_SIZE));
	const float3 maxs(static_cast<float>((f.x2 + m) * SQUARE_SIZE), 0.0f, static_cast<float>((f.z2 + m) * SQUARE_SIZE));
	const auto inside = [&](const CUnit* u) {
		return u->pos.x >= mins.x && u->pos.x <= maxs.x && u->pos.z >= mins.z && u->pos.z <= maxs.z;
	};
	if (movers != nullptr) {
		for (CUnit* u : *movers) {
			if (inside(u))
				u->moveType->UpdateGroundBlockMap();
		}
		return;
	}
	QuadFieldQuery qfq(threadOwner);
	quadField.GetUnitsExact(qfq, mins, maxs);
	for (CUnit* u : *qfq.units) {
		if (HasMoveType(u))
			u->moveType->UpdateGroundBlockMap();
	}
}

/// The units with movement classes that the synced tests of a whole search may refresh: one
/// quad-field query of the search area instead of one per candidate. Nothing moves during
/// a search, so a unit refreshed once stays where it was refreshed.
const std::vector<CUnit*>& SearchMovers(const float3& middle, int r, int xsize, int zsize)
{
	static std::vector<CUnit*> movers;
	movers.clear();
	// the candidates' footprints reach a grid step and half a footprint past the offsets
	const float reach = static_cast<float>(r + 1) * 16.0f +
	                    static_cast<float>((std::max(xsize, zsize) / 2 + 1 + MoverMargin()) * SQUARE_SIZE);
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, middle - float3(reach, 0.0f, reach), middle + float3(reach, 0.0f, reach));
	for (CUnit* u : *qfq.units) {
		if (HasMoveType(u))
			movers.push_back(u);
	}
	return movers;
}

/// Whether a geothermal vent lies under the footprint's middle.
bool HasGeoVent(const float3& pos, int xsize, int zsize, int threadOwner)
{
	QuadFieldQuery qfq(threadOwner);
	quadField.GetFeaturesExact(qfq, pos, static_cast<float>(std::max(xsize, zsize)) * 6.0f);
	const float maxDX = static_cast<float>(xsize - 1) * 4.0f;
	const float maxDZ = static_cast<float>(zsize - 1) * 4.0f;
	for (const CFeature* f : *qfq.features) {
		if (!f->def->geoThermal)
			continue;
		if (math::fabs(f->pos.x - pos.x) < maxDX && math::fabs(f->pos.z - pos.z) < maxDZ)
			return true;
	}
	return false;
}

/// The ally team sees the square (no sensors: everyone sees everything).
bool SeesSquare(const float3& pos, int allyteam)
{
	return losHandler == nullptr || losHandler->HasGlobalLOS(allyteam) || losHandler->InLos(pos, allyteam);
}

/// Whether a structure in the rectangle [x1, x2) x [z1, z2) (clipped to the map) is the first
/// object of its square and passes `test`.
template <typename Test> bool AnyStructureIn(int64_t x1, int64_t x2, int64_t z1, int64_t z2, Test&& test)
{
	const int sx = static_cast<int>(std::max<int64_t>(x1, 0));
	const int ex = static_cast<int>(std::min<int64_t>(x2, mapDims.mapx));
	const int sz = static_cast<int>(std::max<int64_t>(z1, 0));
	const int ez = static_cast<int>(std::min<int64_t>(z2, mapDims.mapy));
	for (int z = sz; z < ez; ++z) {
		for (int x = sx; x < ex; ++x) {
			const CSolidObject* o = groundBlockingObjectMap.GroundBlocked(x, z);
			if (o != nullptr && o->immobile && test(o))
				return true;
		}
	}
	return false;
}

/// The spacing a site keeps around the square (cx, cz) of its unsnapped point.
bool KeepsSpacing(int cx, int cz, int xsize, int zsize, int minDist)
{
	const int64_t x1 = int64_t(cx) - xsize / 2 - minDist;
	const int64_t x2 = int64_t(cx) + (xsize + 1) / 2 + minDist;
	const int64_t z1 = int64_t(cz) - zsize / 2 - minDist;
	const int64_t z2 = int64_t(cz) + (zsize + 1) / 2 + minDist;
	if (AnyStructureIn(x1, x2, z1, z2, [](const CSolidObject*) { return true; }))
		return false;
	return !AnyStructureIn(x1 - 2, x2 + 2, z1 - 2, z2 + 2, [](const CSolidObject* o) { return o->yardOpen; });
}
/// A footprint square's yard state in the definition being built, and the square.
struct SYardSquare {
	bool hasYard;
	uint8_t state;
	int x, z;
};

/// What the first object blocking a square means for the build: open, occupied (a mover),
/// reclaimable (a feature, stored) or blocked.
CGameHelper::BuildSquareStatus BlockingObjectStatus(CSolidObject* s, const SYardSquare& yard, const float3& pos,
                                                    const MoveDef* moveDef, CFeature*& outFeature, int allyteam)
{
	// The object's blocking id names it in the unit or the feature table: two look-ups,
	// cheaper than type tests in the search's inner loop. Anything else counts as neither.
	const int blockingID = s->GetBlockingMapID();
	const CUnit* u = unitHandler->GetUnit(blockingID);
	u = (static_cast<const CSolidObject*>(u) == s) ? u : nullptr;
	CFeature* f = (u == nullptr) ? featureHandler->GetFeature(blockingID - unitHandler->MaxUnits()) : nullptr;
	f = (static_cast<CSolidObject*>(f) == s) ? f : nullptr;

	CGameHelper::BuildSquareStatus fallback = CGameHelper::SQUARE_BLOCKED;
	if (f != nullptr) {
		if (allyteam >= 0 && !f->IsInLosForAllyTeam(allyteam))
			return CGameHelper::SQUARE_OPEN;
		if (f->def->reclaimable) {
			outFeature = f;
			return CGameHelper::SQUARE_RECLAIMABLE;
		}
	} else if (u != nullptr) {
		if (allyteam >= 0 && (u->losStatus[allyteam] & CUnit::LOS_INLOS) == 0)
			return CGameHelper::SQUARE_OPEN;
		if (u->immobile) {
			if ((yard.hasYard && yard.state < 3) || CGameHelper::TestBlockSquareForBuildOnly(u, yard.x, yard.z))
				return CGameHelper::SQUARE_OPEN;
		} else {
			fallback = CGameHelper::SQUARE_OCCUPIED;
		}
	}
	if (moveDef == nullptr)
		return fallback;

	const MoveTypes::CheckCollisionQuery query(moveDef, pos);
	return CMoveMath::IsNonBlocking(s, &query) ? CGameHelper::SQUARE_OPEN : fallback;
}

/// One square of the build preview: off the map blocked, else tested for the ally team,
/// and blocked where a queued build covers it.
CGameHelper::BuildSquareStatus PreviewSquare(const float3& sp, const Footprint& f, const BuildInfo& bi,
                                             const MoveDef* moveDef, CFeature*& outFeature,
                                             const std::vector<Command>& commands, int allyTeam, bool synced)
{
	if (!sp.IsInBounds())
		return CGameHelper::SQUARE_BLOCKED;
	const CGameHelper::BuildSquareStatus s =
	    CGameHelper::TestBuildSquare(sp, f.x1, f.x2, f.z1, f.z2, bi, moveDef, outFeature, allyTeam, synced);
	if (s != CGameHelper::SQUARE_BLOCKED && OverlapsQueuedBuild(sp, commands))
		return CGameHelper::SQUARE_BLOCKED;
	return s;
}

} // namespace

int CGameHelper::GetYardMapIndex(int buildFacing, int x, int z, int x1, int x2, int z1, int z2)
{
	const int w = x2 - x1;
	const int h = z2 - z1;
	switch (buildFacing) {
	case 1:
		return (z2 - z - 1) + (x - x1) * h;
	case 2:
		return (x2 - x - 1) + (z2 - z - 1) * w;
	case 3:
		return (z - z1) + (x2 - x - 1) * h;
	default:
		return (x - x1) + (z - z1) * w;
	}
}

float CGameHelper::GetBuildHeight(const float3& pos, const UnitDef* unitDef, bool synced)
{
	if (!IsLevellingStructure(unitDef)) {
		const float x = std::clamp(pos.x, 0.0f, float3::maxxpos);
		const float z = std::clamp(pos.z, 0.0f, float3::maxzpos);
		const float h = CGround::GetHeightReal(x, z, synced);
		return unitDef->floatOnWater ? std::max(h, 0.0f) : h;
	}

	const int x0 = MapIndex::FromFloat((pos.x - 4.0f) / SQUARE_SIZE, 0, mapDims.mapx);
	const int z0 = MapIndex::FromFloat((pos.z - 4.0f) / SQUARE_SIZE, 0, mapDims.mapy);
	const int xs[2] = {x0, std::min(x0 + 1, mapDims.mapx)};
	const int zs[2] = {z0, std::min(z0 + 1, mapDims.mapy)};
	const float* orig = synced ? readMap->GetOriginalHeightMapSynced() : readMap->GetCornerHeightMap(false);
	const float* curr = synced ? readMap->GetCornerHeightMapSynced() : readMap->GetCornerHeightMap(false);

	const float maxDif = unitDef->maxHeightDif;
	float lo = readMap->GetCurrMinHeight();
	float hi = readMap->GetCurrMaxHeight();
	float sum = 0.0f;
	for (const int z : zs) {
		for (const int x : xs) {
			const int i = z * mapDims.mapxp1 + x;
			const float a = orig[i];
			const float b = curr[i];
			lo = std::max(lo, std::min(a, b) - maxDif);
			hi = std::min(hi, std::max(a, b) + maxDif);
			sum += b;
		}
	}

	float h = sum / 4.0f;
	if (h < lo && hi > lo) {
		h = lo + 0.01f;
		if (h > hi)
			h = hi - 0.01f;
	}
	if (h > hi && hi > lo)
		h = hi - 0.01f;
	if (h < 0.0f && unitDef->floatOnWater)
		return -unitDef->waterline;
	return h;
}

float3 CGameHelper::Pos2BuildPos(const BuildInfo& buildInfo, bool synced)
{
	float3 pos = buildInfo.pos;
	if (buildInfo.def == nullptr)
		return pos;
	// Even footprints centre on a square corner of the 16-unit grid, odd ones on a square middle.
	if ((buildInfo.GetXSize() & 2) != 0)
		pos.x = math::floor(pos.x / 16.0f) * 16.0f + 8.0f;
	else
		pos.x = math::floor((pos.x + 8.0f) / 16.0f) * 16.0f;
	if ((buildInfo.GetZSize() & 2) != 0)
		pos.z = math::floor(pos.z / 16.0f) * 16.0f + 8.0f;
	else
		pos.z = math::floor((pos.z + 8.0f) / 16.0f) * 16.0f;

	pos.y = GetBuildHeight(float3(pos.x, 0.0f, pos.z), buildInfo.def, synced);
	return pos;
}

bool CGameHelper::TestBlockSquareForBuildOnly(const CSolidObject* object, int x, int z)
{
	const uint8_t* blockMap = object->GetBlockMap();
	if (blockMap == nullptr)
		return false;
	const Footprint f = FootprintOf(object->pos, object->xsize, object->zsize);
	if (x < f.x1 || x >= f.x2 || z < f.z1 || z >= f.z2)
		return false;
	return blockMap[GetYardMapIndex(object->buildFacing, x, z, f.x1, f.x2, f.z1, f.z2)] == YARDMAP_YARDFREE;
}

bool CGameHelper::CheckTerrainConstraints(const UnitDef* unitDef, const MoveDef* moveDef, float wantedHeight,
                                          float groundHeight, float groundSlope, float* outClampedHeight)
{
	bool waterUnit = unitDef->floatOnWater;
	float maxSlope = 90.0f;
	float lo = -unitDef->maxWaterDepth;
	float hi = -unitDef->minWaterDepth;
	if (moveDef != nullptr) {
		const bool ship = moveDef->speedModClass == MoveDef::Ship;
		waterUnit = ship || moveDef->speedModClass == MoveDef::Hover;
		maxSlope = moveDef->maxSlope;
		lo = ship ? -1000000.0f : -moveDef->depth;
		hi = ship ? -moveDef->depth : 1000000.0f;
	} else if (unitDef->canFly) {
		lo = (unitDef->canSubmerge || unitDef->floatOnWater) ? -1000000.0f : 0.0f;
		hi = 1000000.0f;
	}
	if (outClampedHeight != nullptr)
		*outClampedHeight = std::min(hi, std::max(groundHeight, lo));

	const bool structure = moveDef == nullptr && !unitDef->canFly && unitDef->speed <= 0.0f;
	const bool terrainOk =
	    structure ? (math::fabs(wantedHeight - groundHeight) <= unitDef->maxHeightDif) : (groundSlope <= maxSlope);
	return (terrainOk || (waterUnit && groundHeight <= 0.0f)) && groundHeight >= lo && groundHeight <= hi;
}

CGameHelper::BuildSquareStatus CGameHelper::TestBuildSquare(const float3& pos, int x1, int x2, int z1, int z2,
                                                            const BuildInfo& buildInfo, const MoveDef* moveDef,
                                                            CFeature*& outFeature, int allyteam, bool synced)
{
	const UnitDef* ud = buildInfo.def;
	const int x = static_cast<int>(pos.x) / SQUARE_SIZE;
	const int z = static_cast<int>(pos.z) / SQUARE_SIZE;

	const float groundHeight = CGround::GetApproximateHeightUnsafe(x, z, synced);
	const float slope = CGround::GetSlope(pos.x, pos.z, synced);
	if (!CheckTerrainConstraints(ud, moveDef, pos.y, groundHeight, slope))
		return SQUARE_BLOCKED;
	if (!buildingMaskMap.TestTileMaskUnsafe(static_cast<unsigned>(x / 2), static_cast<unsigned>(z / 2),
	                                        ud->buildingMask))
		return SQUARE_BLOCKED;

	const int yardIndex = GetYardMapIndex(buildInfo.buildFacing, x, z, x1, x2, z1, z2);
	const bool hasYard = !ud->yardmap.empty();
	const uint8_t yardState = hasYard ? static_cast<uint8_t>(ud->yardmap[yardIndex]) : uint8_t(0);
	if ((yardmapStatusEffectsMap.At(x, z) & YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED) != 0 &&
	    (!hasYard || yardState > 1)) {
		// What a player cannot see there does not show as blocked in their preview.
		if (synced || allyteam < 0 || SeesSquare(pos, allyteam))
			return SQUARE_BLOCKED;
	}

	CSolidObject* s = groundBlockingObjectMap.GroundBlocked(x, z);
	if (s == nullptr)
		return SQUARE_OPEN;
	const SYardSquare yard{hasYard, yardState, x, z};
	return BlockingObjectStatus(s, yard, pos, moveDef, outFeature, allyteam);
}

CGameHelper::BuildSquareStatus CGameHelper::TestUnitBuildSquare(const BuildInfo& buildInfo, CFeature*& outFeature,
                                                                int allyteam, bool synced,
                                                                std::vector<uint8_t>* testMap,
                                                                const std::vector<Command>* commands, int threadOwner)
{
	return TestFootprint(buildInfo, outFeature, allyteam, synced, testMap, commands, threadOwner, nullptr);
}

CGameHelper::BuildSquareStatus CGameHelper::TestFootprint(const BuildInfo& buildInfo, CFeature*& outFeature,
                                                          int allyteam, bool synced, std::vector<uint8_t>* testMap,
                                                          const std::vector<Command>* commands, int threadOwner,
                                                          const std::vector<CUnit*>* movers)
{
	outFeature = nullptr;
	const UnitDef* ud = buildInfo.def;
	if (ud == nullptr || !IsFinite(buildInfo.pos)) {
		if (testMap != nullptr)
			testMap->clear();
		return SQUARE_BLOCKED;
	}

	const int xsize = buildInfo.GetXSize();
	const int zsize = buildInfo.GetZSize();
	const Footprint f = FootprintOf(buildInfo.pos, xsize, zsize);
	if (testMap != nullptr)
		testMap->assign(static_cast<std::size_t>(xsize) * static_cast<std::size_t>(zsize), 0);

	const MoveDef* moveDef = MoveDefOf(ud);
	const float y = GetBuildHeight(buildInfo.pos, ud, synced);
	BuildSquareStatus result = SQUARE_OPEN;

	if (ud->needGeo && !HasGeoVent(buildInfo.pos, xsize, zsize, threadOwner))
		result = SQUARE_BLOCKED;
	if (synced)
		RefreshMoverBlocking(f, threadOwner, movers);

	const auto squarePos = [y](int x, int z) {
		return float3(static_cast<float>(x * SQUARE_SIZE), y, static_cast<float>(z * SQUARE_SIZE));
	};
	const auto store = [&](int x, int z, BuildSquareStatus s) {
		if (testMap != nullptr)
			(*testMap)[static_cast<std::size_t>(z - f.z1) * xsize + (x - f.x1)] = static_cast<uint8_t>(s);
		result = std::min(result, s);
	};

	if (commands != nullptr) {
		for (int z = f.z1; z < f.z2; ++z) {
			for (int x = f.x1; x < f.x2; ++x)
				store(x, z,
				      PreviewSquare(squarePos(x, z), f, buildInfo, moveDef, outFeature, *commands, allyteam, synced));
		}
		return result;
	}

	const auto outside = [](int v, int size) { return static_cast<unsigned>(v) > static_cast<unsigned>(size); };
	if (outside(f.x1, mapDims.mapx) || outside(f.x2, mapDims.mapx) || outside(f.z1, mapDims.mapy) ||
	    outside(f.z2, mapDims.mapy))
		return SQUARE_BLOCKED;

	for (int z = f.z1; z < f.z2; ++z) {
		for (int x = f.x1; x < f.x2; ++x) {
			const BuildSquareStatus s =
			    TestBuildSquare(squarePos(x, z), f.x1, f.x2, f.z1, f.z2, buildInfo, moveDef, outFeature, allyteam, synced);
			store(x, z, s);
			if (s == SQUARE_BLOCKED)
				return result;
		}
	}
	return result;
}

const std::vector<CGameHelper::SearchOffset>& CGameHelper::GetSearchOffsetTable()
{
	static const std::vector<SearchOffset> searchOffsets = [] {
		constexpr int R = 128;
		std::vector<SearchOffset> offsets;
		offsets.reserve(static_cast<std::size_t>(2 * R) * static_cast<std::size_t>(2 * R));
		for (int dz = -R; dz < R; ++dz) {
			for (int dx = -R; dx < R; ++dx)
				offsets.push_back({dx, dz, dx * dx + dz * dz});
		}
		// Stable: equal distances keep the row-by-row order, on every machine, and the
		// entries of any smaller square keep the order a table of that square alone has.
		std::stable_sort(offsets.begin(), offsets.end(),
		                 [](const SearchOffset& a, const SearchOffset& b) { return a.sqDist < b.sqDist; });
		return offsets;
	}();
	return searchOffsets;
}

float3 CGameHelper::ClosestBuildPos(int team, const UnitDef* unitDef, const float3& middle, float searchRadius,
                                    int minDist, int facing, bool synced)
{
	if (unitDef == nullptr || !teamHandler.ValidTeam(team) || !IsFinite(middle) || !math::isfinite(searchRadius))
		return NotFound;
	const int allyTeam = teamHandler.Team(team)->teamAllyteam;
	const int r = MapIndex::FromFloat(searchRadius / 16.0f, 1, 128);
	const BuildInfo shape(unitDef, middle, facing);
	const std::vector<CUnit*>* movers =
	    synced ? &SearchMovers(middle, r, shape.GetXSize(), shape.GetZSize()) : nullptr;

	// No offset of the square lies farther than its corner (-r, -r).
	const int lastSqDist = 2 * r * r;
	for (const SearchOffset& so : GetSearchOffsetTable()) {
		if (so.sqDist > lastSqDist)
			break;
		if (!InSearchSquare(so, r))
			continue;
		const float3 p(middle.x + static_cast<float>(so.dx * 16), 0.0f, middle.z + static_cast<float>(so.dz * 16));
		BuildInfo bi(unitDef, p, facing);
		bi.pos = Pos2BuildPos(bi, false);

		CFeature* feature = nullptr;
		const bool open =
		    TestFootprint(bi, feature, allyTeam, synced, nullptr, nullptr, 0, movers) != SQUARE_BLOCKED;
		if (!open && (feature == nullptr || feature->allyteam != allyTeam))
			continue;
		if (!KeepsSpacing(SquareOfCoord(p.x), SquareOfCoord(p.z), bi.GetXSize(), bi.GetZSize(), minDist))
			continue;
		return bi.pos;
	}
	return NotFound;
}

Command CGameHelper::GetBuildCommand(int team, const float3& start, const float3& dir)
{
	for (const auto& [unitID, cai] : unitHandler->GetBuilderCAIs()) {
		(void)unitID;
		if (cai->owner == nullptr || cai->owner->team != team)
			continue;
		for (const Command& c : cai->commandQue) {
			if (c.GetID() >= 0 || c.GetNumParams() < 3)
				continue;
			BuildInfo bi;
			if (!bi.Parse(c) || bi.def == nullptr)
				continue;
			const float t = (bi.pos.y - start.y) / dir.y;
			const float3 hit = start + dir * t;
			const float halfX = static_cast<float>((bi.GetXSize() / 2) * SQUARE_SIZE);
			const float halfZ = static_cast<float>((bi.GetZSize() / 2) * SQUARE_SIZE);
			if (math::fabs(hit.x - bi.pos.x) < halfX && math::fabs(hit.z - bi.pos.z) < halfZ)
				return c;
		}
	}
	return Command(CMD_STOP);
}
