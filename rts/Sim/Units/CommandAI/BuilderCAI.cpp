#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"

CR_BIND_DERIVED(CBuilderCAI, CMobileCAI)
CR_REG_METADATA(CBuilderCAI, (CR_MEMBER(buildOptions)))

CBuilderCAI::CBuilderCAI(CUnit* owner) : CMobileCAI(owner)
{
	unitHandler->AddBuilderCAI(this);
}

CBuilderCAI::~CBuilderCAI()
{
	if (owner == nullptr)
		return;
	unitHandler->RemoveBuilderCAI(this);
	CBuilderCaches::RemoveUnitFromReclaimers(owner);
	CBuilderCaches::RemoveUnitFromFeatureReclaimers(owner);
	CBuilderCaches::RemoveUnitFromResurrecters(owner);
}

float CBuilderCAI::GetBuildRange(float targetRadius) const
{
	// The unit loader gives this command AI to builder units only.
	return targetRadius + static_cast<const CBuilder*>(owner)->buildDistance;
}

bool CBuilderCAI::IsInBuildRange(const float3& objPos, float objRadius) const
{
	const CBuilder* builder = static_cast<const CBuilder*>(owner);
	const float3 d = objPos - builder->pos;
	const float sqDist = builder->range3D ? d.SqLength() : d.SqLength2D();
	const float range = GetBuildRange(objRadius);
	return sqDist <= range * range;
}

bool CBuilderCAI::IsInBuildRange(const CWorldObject* obj) const
{
	return IsInBuildRange(obj->pos, obj->buildeeRadius);
}
