// A building that builds units in its yard; the building itself arrives with
// the factories. Synced; main thread only.
#pragma once

#include "Sim/Units/UnitTypes/Building.h"

class CFactory : public CBuilding {
	CR_DECLARE_DERIVED(CFactory)
};
