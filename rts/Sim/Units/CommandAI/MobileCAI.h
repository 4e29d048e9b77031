// The command AI of units that move; for now the plain order queue of its
// base. Lives in its unit's command-AI storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandAI.h"

class CMobileCAI : public CCommandAI {
	CR_DECLARE(CMobileCAI)
public:
	explicit CMobileCAI(CUnit* owner = nullptr) : CCommandAI(owner) {}
};
