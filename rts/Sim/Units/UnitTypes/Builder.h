// A mobile unit that builds, repairs and reclaims; the building itself arrives
// with the builders. Synced; main thread only.
#pragma once

#include "Sim/Units/Unit.h"

class CBuilder : public CUnit {
	CR_DECLARE_DERIVED(CBuilder)
};
