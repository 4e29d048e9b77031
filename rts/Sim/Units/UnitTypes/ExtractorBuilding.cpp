/*
 * Claims depth on metal-map squares for an extractor and turns the shares it gets into a metal
 * rate. Activation passes the stored range and depth to SetExtractionRangeAndDepth, which links
 * overlapping extractors both ways before claiming squares. Deactivation and destruction both go
 * through ResetExtraction, which returns the shares, unlinks the neighbours and has each one claim
 * again. The metal map is shared by all extractors, so each share must be given back exactly once,
 * and before anyone requests it anew.
 */
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"

#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/World/QuadField.h"
#include "System/ContainerUtil.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <typeinfo>

void CExtractorBuilding::MetalSquareOfControl::_ConstructInstance(void* memory)
{
	::new (memory) MetalSquareOfControl();
}
void CExtractorBuilding::MetalSquareOfControl::_DestructInstance(void* instance)
{
	// Ends the object's lifetime only; the storage stays with the caller, matching the placement
	// new above.
	static_cast<MetalSquareOfControl*>(instance)->~MetalSquareOfControl();
}
CR_BIND_REGISTRY(CExtractorBuilding::MetalSquareOfControl, nullptr, creg::CF_None, &CExtractorBuilding::MetalSquareOfControl::_ConstructInstance, &CExtractorBuilding::MetalSquareOfControl::_DestructInstance)
CR_REG_METADATA(CExtractorBuilding::MetalSquareOfControl, (CR_MEMBER(x), CR_MEMBER(z), CR_MEMBER(extractionDepth)))

CR_BIND_DERIVED(CExtractorBuilding, CBuilding)
CR_REG_METADATA(CExtractorBuilding, (CR_MEMBER(extractionRange), CR_MEMBER(extractionDepth),
                                     CR_MEMBER(metalAreaOfControl), CR_MEMBER(neighbours), CR_POSTLOAD(PostLoad)))

namespace {
/// Metal-map squares are two height-map squares wide.
constexpr float MetalSquareSize = 16.0f;

/// The metal-map column or row of a world coordinate, within [0, last]; clamped as a float
/// first, so that no range converts out of the int range.
int MetalSquareOf(float worldCoord, int last)
{
	// A coordinate of 1000 gives 62.5 and so square 62; -20 clamps to 0. The inner max keeps the
	// upper bound from falling below the lower one, which std::clamp does not allow.
	const float s = std::clamp(worldCoord / MetalSquareSize, 0.0f, static_cast<float>(std::max(last, 0)));
	return static_cast<int>(s);
}

float Sq(float v)
{
	return v * v;
}
} // namespace

CExtractorBuilding::~CExtractorBuilding()
{
	// Needed for an inactive extractor too: it can still have neighbours, whose lists hold raw
	// pointers to it.
	ResetExtraction();
}

void CExtractorBuilding::PreInit(const UnitLoadParams& params)
{
	CBuilding::PreInit(params);
	extractionRange = unitDef->extractRange;
	extractionDepth = unitDef->extractsMetal;
}

void CExtractorBuilding::PostLoad()
{
	maxExtractionRange = std::max(maxExtractionRange, extractionRange);
}

void CExtractorBuilding::Activate()
{
	if (activated)
		return;
	// Must come before the claim, which is skipped while `activated` is false.
	CUnit::Activate();
	SetExtractionRangeAndDepth(extractionRange, extractionDepth);
}

void CExtractorBuilding::Deactivate()
{
	if (!activated)
		return;
	CUnit::Deactivate();
	ResetExtraction();
}

bool CExtractorBuilding::IsNeighbour(const CExtractorBuilding* other) const
{
	const float dx = other->pos.x - pos.x;
	const float dz = other->pos.z - pos.z;
	return (dx * dx + dz * dz) < Sq(extractionRange + other->extractionRange);
}

void CExtractorBuilding::AddNeighbour(CExtractorBuilding* other)
{
	tarnel::VectorInsertUnique(neighbours, other);
}

void CExtractorBuilding::RemoveNeighbour(CExtractorBuilding* other)
{
	tarnel::VectorEraseUnordered(neighbours, other);
}

void CExtractorBuilding::SetExtractionRangeAndDepth(float range, float depth)
{
	extractionRange = math::isfinite(range) ? std::max(range, MinExtractionRange) : MinExtractionRange;
	extractionDepth = math::isfinite(depth) ? std::max(depth, 0.0f) : 0.0f;
	// Raised before the search, whose radius depends on it.
	maxExtractionRange = std::max(maxExtractionRange, extractionRange);

	FindNeighbours();
	if (!activated)
		return;
	ClaimSquares();
	script->ExtractionRateChanged(metalExtract);
}

void CExtractorBuilding::FindNeighbours()
{
	QuadFieldQuery qfq;
	// The other ranges are unknown here, so the largest is assumed: range 80 with a maximum of 200
	// searches 280, and IsNeighbour then drops those that do not overlap.
	quadField.GetUnits(qfq, pos, extractionRange + maxExtractionRange);
	for (CUnit* u : *qfq.units) {
		// An exact type match, so classes derived from this one are not linked either.
		if (u == this || typeid(*u) != typeid(CExtractorBuilding))
			continue;
		CExtractorBuilding* other = static_cast<CExtractorBuilding*>(u);
		if (!IsNeighbour(other))
			continue;
		AddNeighbour(other);
		other->AddNeighbour(this);
	}
}

void CExtractorBuilding::ClaimSquares()
{
	metalExtract = 0.0f;
	const int lastX = mapDims.hmapx - 1;
	const int lastZ = mapDims.hmapy - 1;
	const int x1 = MetalSquareOf(pos.x - extractionRange, lastX);
	const int x2 = MetalSquareOf(pos.x + extractionRange, lastX);
	const int z1 = MetalSquareOf(pos.z - extractionRange, lastZ);
	const int z2 = MetalSquareOf(pos.z + extractionRange, lastZ);
	metalAreaOfControl.reserve(metalAreaOfControl.size() + static_cast<std::size_t>(x2 - x1 + 1) * (z2 - z1 + 1));

	const float rangeSq = Sq(extractionRange);
	for (int x = x1; x <= x2; ++x) {
		for (int z = z1; z <= z2; ++z) {
			const float dx = (static_cast<float>(x) + 0.5f) * MetalSquareSize - pos.x;
			const float dz = (static_cast<float>(z) + 0.5f) * MetalSquareSize - pos.z;
			// The square's centre decides. With pos.x 100 and range 40 the columns run from 3 to
			// 8, but column 3 has its centre at 56, 44 away, and is skipped.
			if (!(dx * dx + dz * dz < rangeSq))
				continue;
			const float share = metalMap.RequestExtraction(x, z, extractionDepth);
			// Kept even when the share is 0, since ReCalculateMetalExtraction visits only listed
			// squares and could not pick up depth freed later.
			metalAreaOfControl.push_back({x, z, share});
			metalExtract += share * metalMap.GetMetalAmount(x, z);
		}
	}
}

void CExtractorBuilding::ReCalculateMetalExtraction()
{
	metalExtract = 0.0f;
	for (MetalSquareOfControl& msqr : metalAreaOfControl) {
		// Returned before the new request, so that the extractor's own old claim does not reduce
		// what it gets.
		metalMap.RemoveExtraction(msqr.x, msqr.z, msqr.extractionDepth);
		// A share given back is not held any more: removing it twice would eat another
		// extractor's claim.
		msqr.extractionDepth = 0.0f;
		if (!activated)
			continue;
		msqr.extractionDepth = metalMap.RequestExtraction(msqr.x, msqr.z, extractionDepth);
		metalExtract += msqr.extractionDepth * metalMap.GetMetalAmount(msqr.x, msqr.z);
	}
	if (script != nullptr)
		script->ExtractionRateChanged(metalExtract);
}

void CExtractorBuilding::ResetExtraction()
{
	metalExtract = 0.0f;
	// A save that failed half-way through its load tears down extractors it gave no script yet.
	if (script != nullptr)
		script->ExtractionRateChanged(0.0f);
	for (const MetalSquareOfControl& msqr : metalAreaOfControl)
		metalMap.RemoveExtraction(msqr.x, msqr.z, msqr.extractionDepth);
	metalAreaOfControl.clear();

	// In list order: earlier neighbours take the freed depth first.
	for (CExtractorBuilding* n : neighbours) {
		if (n == nullptr)
			continue;
		// Changes the neighbour's list, not the one being iterated.
		n->RemoveNeighbour(this);
		n->ReCalculateMetalExtraction();
	}
	neighbours.clear();
}
