// What every controller of a team shares, players and skirmish AIs alike: the
// team it controls and its display name. Copied with the records that derive
// from it; main thread only.
#pragma once

#include "System/creg/Creg.h"

#include <string>

class TeamController {
	CR_DECLARE(TeamController)

	virtual ~TeamController() = default;

	/// The team number; -1 for none.
	int team = -1;
	/// Unique among the players and AIs of a start script once it is read.
	std::string name = "no name";
};
