#include "Sim/Units/CommandAI/CommandAI.h"

#include "Sim/Units/CommandAI/AirCAI.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"

CR_BIND_DERIVED(CCommandAI, CObject)
CR_REG_METADATA(CCommandAI, (CR_MEMBER(owner), CR_IGNORED(commandQue)))
CR_BIND_DERIVED(CMobileCAI, CCommandAI)
CR_REG_METADATA(CMobileCAI, )
CR_BIND_DERIVED(CAirCAI, CMobileCAI)
CR_REG_METADATA(CAirCAI, )
CR_BIND_DERIVED(CBuilderCAI, CMobileCAI)
CR_REG_METADATA(CBuilderCAI, )
CR_BIND_DERIVED(CFactoryCAI, CCommandAI)
CR_REG_METADATA(CFactoryCAI, )

void CCommandAI::GiveCommand(const Command& c, bool fromSynced)
{
	(void)fromSynced;
	commandQue.push_back(c);
}

bool CCommandAI::CanChangeFireState() const
{
	return owner != nullptr && owner->unitDef != nullptr && owner->unitDef->canFireControl;
}

CBuilderCAI::CBuilderCAI(CUnit* owner) : CMobileCAI(owner)
{
	if (owner != nullptr)
		unitHandler->AddBuilderCAI(this);
}

CBuilderCAI::~CBuilderCAI()
{
	if (owner != nullptr)
		unitHandler->RemoveBuilderCAI(this);
}
