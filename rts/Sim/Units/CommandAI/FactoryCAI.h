// The command AI of factories as far as the base command AI needs it: the
// build queue (its commandQue), the orders for the units it builds and the
// build counts by build option. Lives in its unit's command-AI storage.
// Synced; main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandAI.h"

#include <map>

class CFactoryCAI : public CCommandAI {
	CR_DECLARE_DERIVED(CFactoryCAI)
public:
	CFactoryCAI();
	explicit CFactoryCAI(CUnit* owner);

	/// Inserts a build, STOP or WAIT into the build queue, counting builds.
	void InsertBuildCommand(CCommandQueue::iterator it, const Command& c);
	/// Uncounts the build; the front one is stopped and removed here (true), any other
	/// becomes an empty STOP for the caller to erase (false).
	bool RemoveBuildCommand(CCommandQueue::iterator it);
	/// The factory finished the unit of this build order: the order leaves the queue front.
	void FactoryFinishBuild(const Command& command);

	CCommandQueue newUnitCommands;
	/// Build command id -> queued count.
	std::map<int32_t, int32_t> buildOptions;
};
