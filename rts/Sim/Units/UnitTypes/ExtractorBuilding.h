// A building that extracts metal from the squares around it; the extraction
// itself arrives with the economy of buildings. Synced; main thread only.
#pragma once

#include "Sim/Units/UnitTypes/Building.h"

class CExtractorBuilding : public CBuilding {
	CR_DECLARE_DERIVED(CExtractorBuilding)
};
