// The command AI of mobile builders as far as the base command AI needs it:
// its set of build-option command ids, and its entry in the unit handler's
// builder registry for as long as it exists. Lives in its unit's command-AI
// storage. Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/MobileCAI.h"

#include "System/HashSet.h"
#include "System/SyncedHash.h"

class CBuilderCAI : public CMobileCAI {
	CR_DECLARE_DERIVED(CBuilderCAI)
public:
	CBuilderCAI() = default;
	/// Registers with the unit handler.
	explicit CBuilderCAI(CUnit* owner);
	~CBuilderCAI() override;

	/// The (negative) command ids of the build options in the menu.
	emilib::HashSet<int32_t, tarnel::synced_hash<int32_t>> buildOptions;
};
