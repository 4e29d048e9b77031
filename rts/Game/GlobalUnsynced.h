// Unsynced process-wide state of the application that more than one subsystem
// reads: for now the quit flag through which any thread (a failing worker, the
// interrupt handling) asks the main loop to end. One static instance reached
// through `gu`; any thread may read or set the flag. Unsynced.
#pragma once

#include <atomic>

class CGlobalUnsynced {
public:
	/// Set to end the main loop; the loop checks it once per iteration.
	std::atomic<bool> globalQuit{false};
};

extern CGlobalUnsynced* gu;
