#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Building.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"

CR_BIND_DERIVED(CBuilding, CUnit)
CR_REG_METADATA(CBuilding, )
CR_BIND_DERIVED(CExtractorBuilding, CBuilding)
CR_REG_METADATA(CExtractorBuilding, )
CR_BIND_DERIVED(CBuilder, CUnit)
CR_REG_METADATA(CBuilder, )
CR_BIND_DERIVED(CFactory, CBuilding)
CR_REG_METADATA(CFactory, )

const uint8_t* CBuilding::GetBlockMap() const
{
	if (unitDef == nullptr || unitDef->yardmap.empty())
		return nullptr;
	return reinterpret_cast<const uint8_t*>(unitDef->yardmap.data());
}
