// The wait objects behind TIMEWAIT, DEATHWAIT, SQUADWAIT and GATHERWAIT. The
// command AI tells it when WAIT commands leave a queue; until wait objects
// exist there is nothing to release. One instance, `waitCommandsAI`. Synced;
// main thread only.
#pragma once

#include "Sim/Units/CommandAI/CommandQueue.h"

class CUnit;

class CWaitCommandsAI {
public:
	/// Releases the unit from the wait object a two-parameter WAIT names.
	void RemoveWaitCommand(CUnit* unit, const Command& cmd) { (void)unit, (void)cmd; }
	/// The same for every such WAIT of the queue.
	void ClearUnitQueue(CUnit* unit, const CCommandQueue& queue) { (void)unit, (void)queue; }
	/// Registers a unit a factory finished with the keyed waits of its queue.
	void AddLocalUnit(CUnit* unit, const CUnit* builder) { (void)unit, (void)builder; }
};

inline CWaitCommandsAI waitCommandsAI;
