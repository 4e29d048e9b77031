#include "Records/Setup/GlobalUnsynced.h"

CR_BIND(CGlobalUnsynced)
// The timing averages are not kept: a loaded game measures its own.
CR_REG_METADATA(CGlobalUnsynced,
                (CR_IGNORED(simFPS), CR_IGNORED(avgSimFrameTime), CR_IGNORED(avgDrawFrameTime),
                 CR_IGNORED(avgFrameTime), CR_MEMBER(modGameTime), CR_MEMBER(gameTime), CR_MEMBER(startTime),
                 CR_MEMBER(myPlayerNum), CR_MEMBER(myTeam), CR_MEMBER(myAllyTeam), CR_MEMBER(myPlayingTeam),
                 CR_MEMBER(myPlayingAllyTeam), CR_MEMBER(spectating), CR_MEMBER(spectatingFullView),
                 CR_MEMBER(spectatingFullSelect), CR_MEMBER(fpsMode), CR_IGNORED(globalQuit), CR_IGNORED(globalReload)))

namespace {
CGlobalUnsynced globalUnsynced;
}

CGlobalUnsynced* gu = &globalUnsynced;

int64_t CGlobalUnsynced::RNGSeed(int64_t t, int64_t e)
{
	// Unsigned, so a huge engine time wraps instead of overflowing.
	const int64_t divisor = static_cast<int64_t>((static_cast<uint64_t>(e) + 1u) * 9007u);
	if (divisor == 0)
		return t;
	// The one quotient that does not fit: its remainder is 0.
	if (divisor == -1)
		return 0;
	return t % divisor;
}
