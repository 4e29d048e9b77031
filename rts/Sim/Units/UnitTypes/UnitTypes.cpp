#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Building.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Units/UnitTypes/Factory.h"

CR_BIND_DERIVED(CBuilding, CUnit)
CR_REG_METADATA(CBuilding, )
CR_BIND_DERIVED(CExtractorBuilding, CBuilding)
CR_REG_METADATA(CExtractorBuilding, (CR_MEMBER(extractionRange), CR_MEMBER(extractionDepth)))
CR_BIND_DERIVED(CBuilder, CUnit)
CR_REG_METADATA(CBuilder, (CR_MEMBER(buildSpeed), CR_MEMBER(repairSpeed), CR_MEMBER(reclaimSpeed),
                            CR_MEMBER(resurrectSpeed), CR_MEMBER(captureSpeed), CR_MEMBER(terraformSpeed),
                            CR_MEMBER(buildDistance), CR_MEMBER(range3D), CR_MEMBER(nanoPieceCache)))
CR_BIND_DERIVED(CFactory, CBuilding)
CR_REG_METADATA(CFactory, (CR_MEMBER(buildSpeed), CR_MEMBER(nanoPieceCache), CR_MEMBER(boPerform), CR_MEMBER(boOffset),
                            CR_MEMBER(boRadius), CR_MEMBER(boRelHeading), CR_MEMBER(boSherical), CR_MEMBER(boForced)))

const uint8_t* CBuilding::GetBlockMap() const
{
	if (unitDef == nullptr || unitDef->yardmap.empty())
		return nullptr;
	return reinterpret_cast<const uint8_t*>(unitDef->yardmap.data());
}
