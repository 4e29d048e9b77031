// Where a transport may set its passengers down: random free spots within an
// area, clear spots, and the row of drop spots of a flying transport. Every
// search is bounded: by its attempt count, or by the length of the row.
#include "Map/Ground.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"

#include <algorithm>
#include <cmath>

namespace {
/// Positions a drop row may test at most: a row of tiny passengers must end too.
constexpr int MaxDropRowSteps = 4096;

/// A point within radius of centre, uniform over the disc, from two draws of rng.
template <typename RNG> float3 RandomPointInDisc(RNG& rng, const float3& centre, float radius)
{
	const float u = rng.NextFloat();
	const float v = rng.NextFloat();
	const float angle = math::TWOPI * v;
	const float dist = math::sqrt(u) * radius;
	return {centre.x + math::cos(angle) * dist, centre.y, centre.z + math::sin(angle) * dist};
}

/// Up to `draws` points, the first inside the map.
template <typename RNG> bool PickPointInMap(RNG& rng, const float3& centre, float radius, int draws, float3& outPoint)
{
	for (int i = 0; i < draws; ++i) {
		outPoint = RandomPointInDisc(rng, centre, radius);
		if (outPoint.IsInMap())
			return true;
	}
	return false;
}

bool NoObjectsNear(const float3& pos, float radius, const CUnit* ignoredTransport)
{
	QuadFieldQuery qfq;
	quadField.GetSolidsExact(qfq, pos, radius, ~0u, CSolidObject::COLL_SOLID_OBJECTS);
	return std::all_of(qfq.solids->begin(), qfq.solids->end(),
	                   [ignoredTransport](const CSolidObject* o) { return o == ignoredTransport; });
}

float ClearanceRadius(const CUnit* unit)
{
	return std::max(std::ceil(unit->radius / 8.0f), 1.0f) * 8.0f;
}
} // namespace

bool CMobileCAI::FindEmptySpot(const CUnit* unit, const float3& centre, float radius, float spread, float3& outSpot,
                               bool fromSynced) const
{
	// a spread that is no distance (Lua may set radii and spreads) searches as the smallest
	if (!std::isfinite(spread) || spread < 0.0f)
		spread = 0.0f;
	const int attempts = int(std::clamp(spread * spread / 100.0f, 100.0f, 1000.0f));
	const float searchRadius = std::max(radius, 8.0f);
	const float clearance = std::min(std::max(spread, 8.0f), searchRadius);
	const UnitDef* ud = owner->unitDef;
	const CUnit* ignored = (ud->pathType == -1 && ud->canFly) ? owner : nullptr;

	for (int j = 0; j < attempts; ++j) {
		const int draws = (j > 109) ? (j / 10) : 10;
		float3 point;
		const bool inMap = fromSynced ? PickPointInMap(gsRNG, centre, searchRadius, draws, point)
		                              : PickPointInMap(guRNG, centre, searchRadius, draws, point);
		if (!inMap)
			continue;
		float wantedHeight = 0.0f;
		if (!owner->CanLoadUnloadAtPos(point, unit, &wantedHeight))
			continue;
		point.y = wantedHeight - unit->radius;
		if (!NoObjectsNear(point, clearance, ignored))
			continue;
		outSpot = point;
		return true;
	}
	return false;
}

bool CMobileCAI::SpotIsClear(const float3& pos, const CUnit* unit) const
{
	if (!owner->CanLoadUnloadAtPos(pos, unit))
		return false;
	return quadField.NoSolidsExact(pos, ClearanceRadius(unit), ~0u, CSolidObject::COLL_SOLID_OBJECTS);
}

bool CMobileCAI::SpotIsClearIgnoreSelf(const float3& pos, const CUnit* unit) const
{
	if (!owner->CanLoadUnloadAtPos(pos, unit))
		return false;
	QuadFieldQuery qfq;
	quadField.GetSolidsExact(qfq, pos, ClearanceRadius(unit), ~0u, CSolidObject::COLL_SOLID_OBJECTS);
	return std::all_of(qfq.solids->begin(), qfq.solids->end(), [this](const CSolidObject* o) {
		if (o == owner)
			return true;
		const CUnit* u = dynamic_cast<const CUnit*>(o);
		return u != nullptr && u->transporter == owner;
	});
}

bool CMobileCAI::FindEmptyDropSpots(const float3& startPos, const float3& endPos, std::vector<float3>& outSpots) const
{
	if (dynamic_cast<const CHoverAirMoveType*>(owner->moveType) == nullptr)
		return false;
	const float3 dir = (endPos - startPos).SafeNormalize();
	const float rowSqLength = (endPos - startPos).SqLength2D();
	const float spread = owner->unitDef->unloadSpread;
	const std::vector<CUnit::TransportedUnit>& carried = owner->transportedUnits;

	float3 pos = startPos;
	std::size_t next = 0;
	bool first = true;
	for (int step = 0; step < MaxDropRowSteps && next < carried.size(); ++step) {
		const float advance = spread * carried[next].unit->radius;
		if (!first)
			pos += dir * advance;
		first = false;
		if (!((pos - startPos).SqLength2D() <= rowSqLength))
			break;
		pos.y = CGround::GetHeightAboveWater(pos.x, pos.z, true);
		const bool clear = SpotIsClear(pos, carried[next].unit);
		// a step that is no distance would test the same place forever
		if (!(advance > 0.0f) || dir.SqLength() <= 1e-12f) {
			if (clear)
				outSpots.push_back(pos);
			break;
		}
		if (clear) {
			outSpots.push_back(pos);
			pos += dir * advance;
			++next;
		}
	}
	return !outSpots.empty();
}
