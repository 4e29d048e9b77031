// A unit that stands on the map with a yard map: its block map is its
// definition's yard map. Allocated in the unit pool like every unit. Synced;
// main thread only.
#pragma once

#include "Sim/Units/Unit.h"

class CBuilding : public CUnit {
	CR_DECLARE_DERIVED(CBuilding)
public:
	const uint8_t* GetBlockMap() const override;
};
