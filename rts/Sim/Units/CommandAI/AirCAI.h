// The command AI of aircraft that do not hover: for now the mobile command AI
// unchanged, whose repair level and idle mode it takes as every aircraft does.
// Lives in its unit's command-AI storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/MobileCAI.h"

class CAirCAI : public CMobileCAI {
	CR_DECLARE_DERIVED(CAirCAI)
public:
	CAirCAI() = default;
	explicit CAirCAI(CUnit* owner) : CMobileCAI(owner) {}
};
