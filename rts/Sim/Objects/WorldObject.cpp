/*
 * Lists which members of a world object are saved and which are left out, and takes its radii and
 * height from a model.
 */
#include "Sim/Objects/WorldObject.h"

#include "Sim/Models/3DModel.h"

CR_BIND_DERIVED(CWorldObject, CObject)
CR_REG_METADATA(CWorldObject,
                (CR_MEMBER(id), CR_MEMBER(tempNum), CR_IGNORED(mtTempNum), CR_MEMBER(radius), CR_MEMBER(buildeeRadius),
                 CR_MEMBER(height), CR_MEMBER(sqRadius), CR_MEMBER(drawRadius), CR_RETIRED("drawFlag", uint8_t),
                 CR_RETIRED("previousDrawFlag", uint8_t), CR_MEMBER(preFrameTra), CR_MEMBER(pos), CR_MEMBER(speed),
                 CR_MEMBER(useAirLos), CR_MEMBER(alwaysVisible), CR_IGNORED_ADDED(restSleeping), CR_IGNORED(model)))

void CWorldObject::SetRadiusAndHeight(const S3DModel* mdl)
{
	// The setter also updates `sqRadius` and wakes a resting object, which a plain assignment
	// would not.
	SetRadius(mdl->radius);
	height = mdl->height;
	drawRadius = (mdl->maxs - mdl->mins).Length() * 0.5f;
}
