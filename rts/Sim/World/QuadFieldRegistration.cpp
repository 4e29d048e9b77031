// The quad field in the class registry. Its lists point at units, features,
// projectiles and shields, whose classes live in the units' library: the
// registration is built there, so that the world's library needs none of them.
#include "Sim/World/QuadField.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "System/Exceptions.h"

#include <string>

void CQuadField::Quad::_ConstructInstance(void* memory)
{
	::new (memory) Quad();
}
void CQuadField::Quad::_DestructInstance(void* instance)
{
	static_cast<Quad*>(instance)->~Quad();
}
CR_BIND_REGISTRY(CQuadField::Quad, nullptr, creg::CF_None, &CQuadField::Quad::_ConstructInstance,
                 &CQuadField::Quad::_DestructInstance)
CR_REG_METADATA(CQuadField::Quad, (CR_MEMBER(units), CR_IGNORED(flyers), CR_IGNORED(teamUnits), CR_MEMBER(features), CR_MEMBER(projectiles),
                                   CR_MEMBER(repulsers), CR_IGNORED(allyTeamsPresent), CR_IGNORED_ADDED(unitRays),
                                   CR_IGNORED_ADDED(featureRays), CR_IGNORED_ADDED(flyerSlots),
                                   CR_IGNORED_ADDED(flyerRays), CR_IGNORED_ADDED(flyerOfEntry),
                                   CR_IGNORED_ADDED(groundTop)))

CR_BIND(CQuadField)
CR_REG_METADATA(CQuadField,
                (CR_MEMBER(baseQuads), CR_IGNORED(tempUnits), CR_IGNORED(tempFeatures), CR_IGNORED(tempProjectiles),
                 CR_IGNORED(tempSolids), CR_IGNORED(tempQuads), CR_MEMBER(invQuadSize), CR_MEMBER(numQuadsX),
                 CR_MEMBER(numQuadsZ), CR_MEMBER(quadSizeX), CR_MEMBER(quadSizeZ), CR_IGNORED(numAllyTeams),
                 CR_IGNORED(packed), CR_IGNORED_ADDED(unitListStamps),
                 CR_IGNORED_ADDED(unitListSlots), CR_IGNORED_ADDED(unitFlies), CR_IGNORED_ADDED(unitCoverStamps),
                 CR_IGNORED_ADDED(lastUnitCoverStamp),
                 CR_IGNORED_ADDED(moveWatch), CR_IGNORED_ADDED(packedFill),
                 CR_LOADCHECK(CheckLoaded), CR_POSTLOAD(PostLoad)))

void CQuadField::CheckLoaded() const
{
	// The ally-team count is the running game's; the grid must be the one it was sized to.
	if (numQuadsX <= 0 || numQuadsZ <= 0 || std::size_t(numQuadsX) * std::size_t(numQuadsZ) != baseQuads.size())
		throw content_error("[QuadField] saved grid of " + std::to_string(numQuadsX) + "x" +
		                    std::to_string(numQuadsZ) + " quads holds " + std::to_string(baseQuads.size()));
	for (const Quad& q : baseQuads) {
		for (const CUnit* u : q.units) {
			if (u == nullptr || u->allyteam < 0 || u->allyteam >= numAllyTeams)
				throw content_error("[QuadField] a saved quad lists a unit of no known ally team");
		}
	}
}

void CQuadField::PostLoad()
{
	DropPackedUnits();
	for (Quad& q : baseQuads)
		q.PostLoad(numAllyTeams);
	StampAllUnitLists();
	// The loaded lists were never added to: what the hints say of flying may be of other units.
	for (const Quad& q : baseQuads) {
		for (const CUnit* u : q.units)
			NoteListed(u);
	}
}
