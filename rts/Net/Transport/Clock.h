// The time source of the UDP transport. Connections and the listener read
// engine time through it, so that tests drive every timer (resends, keep-
// alives, timeouts, reconnection) with a clock of their own instead of
// sleeping. Implementations must allow reads from the thread driving the
// connection. Unsynced.
#pragma once

#include "System/Misc/TarnelTime.h"

namespace netcode {
class IClock {
public:
	virtual ~IClock() = default;
	virtual tarnel_time Now() const = 0;
};

/// Engine time (tarnel_time::GetTime); lives for the whole run.
const IClock& SystemClock();
} // namespace netcode
