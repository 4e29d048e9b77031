#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitHandler.h"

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
