// The command AI of factories: for now the plain order queue. Lives in its
// unit's command-AI storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandAI.h"

class CFactoryCAI : public CCommandAI {
	CR_DECLARE(CFactoryCAI)
public:
	explicit CFactoryCAI(CUnit* owner = nullptr) : CCommandAI(owner) {}
};
