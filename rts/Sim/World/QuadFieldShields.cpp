// The quad field's part that reads shields: their registration in the quads
// their sphere covers and the search of units, features and shields whose
// volumes reach a sphere. Shields are weapons, so this part is built with the
// weapons rather than with the world index below them (whose programs need no
// weapon class). Main thread.
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/QuadFieldDetail.h"

#include <cstddef>

using quadfield::EraseSwapLast;
using quadfield::NearVolume;
using quadfield::PrefetchAhead;
using quadfield::PrefetchVolumeLines;
using quadfield::Visit;

void CQuadField::MovedRepulser(CPlasmaRepulser* repulser)
{
	QuadFieldQuery qfq;
	GetQuads(qfq, repulser->weaponMuzzlePos, repulser->radius);
	if (*qfq.quads == repulser->quads)
		return;
	for (int qi : repulser->quads)
		EraseSwapLast(baseQuads[qi].repulsers, repulser);
	for (int qi : *qfq.quads)
		baseQuads[qi].repulsers.push_back(repulser);
	repulser->quads.assign(qfq.quads->begin(), qfq.quads->end());
}

void CQuadField::RemoveRepulser(CPlasmaRepulser* repulser)
{
	for (int qi : repulser->quads)
		EraseSwapLast(baseQuads[qi].repulsers, repulser);
	repulser->quads.clear();
}

void CQuadField::GetUnitsAndFeaturesColVol(const float3& pos, float radius, std::vector<CUnit*>& units,
                                           std::vector<CFeature*>& features, std::vector<CPlasmaRepulser*>* shields)
{
	QuadFieldQuery qfq;
	GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextTempNum();
	for (int qi : *qfq.quads) {
		const Quad& q = baseQuads[qi];
		for (std::size_t i = 0; i < q.units.size(); ++i) {
			if (i + PrefetchAhead < q.units.size())
				PrefetchVolumeLines(q.units[i + PrefetchAhead]);
			CUnit* u = q.units[i];
			const CollisionVolume& cv = u->collisionVolume;
			if (Visit(u, tag) && NearVolume(pos, radius, cv.GetWorldSpacePos(u), cv.GetBoundingRadius()))
				units.push_back(u);
		}
		for (std::size_t i = 0; i < q.features.size(); ++i) {
			if (i + PrefetchAhead < q.features.size())
				PrefetchVolumeLines(q.features[i + PrefetchAhead]);
			CFeature* f = q.features[i];
			const CollisionVolume& cv = f->collisionVolume;
			if (Visit(f, tag) && NearVolume(pos, radius, cv.GetWorldSpacePos(f), cv.GetBoundingRadius()))
				features.push_back(f);
		}
		if (shields == nullptr)
			continue;
		for (CPlasmaRepulser* r : q.repulsers) {
			if (Visit(r, tag) && NearVolume(pos, radius, r->weaponMuzzlePos, r->collisionVolume.GetBoundingRadius()))
				shields->push_back(r);
		}
	}
}
