// The command AI of mobile builders: the plain order queue, entered in the
// unit handler's builder registry for as long as it exists. Lives in its
// unit's command-AI storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/MobileCAI.h"

class CBuilderCAI : public CMobileCAI {
	CR_DECLARE(CBuilderCAI)
public:
	/// Registers with the unit handler when it has an owner.
	explicit CBuilderCAI(CUnit* owner = nullptr);
	~CBuilderCAI() override;
};
