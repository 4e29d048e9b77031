// What the simulation tells the server through this client's link: a line for
// the server's log, the progress of the path costs computed while the game
// loads, and a team's death as the local player saw it. The link belongs to
// networking, above the simulation: the client's network protocol installs
// these while the program starts (NetProtocol.cpp), and they send only while
// a link exists. Until then, and in programs without networking, nothing is
// sent. Read from the main thread, and from the path cost pass's first worker
// while the game loads; installed before either runs.
#pragma once

#include "System/InstalledHooks.h"

#include <cstdint>

struct SClientLinkHooks {
	/// A line for the server's log, sent as the player at the level.
	void (*sendLogMessage)(uint8_t playerNum, uint8_t logLevel, const char* text) = [](uint8_t, uint8_t, const char*) {};
	/// The load progress, packed into the value of the CPU usage message.
	void (*sendLoadProgress)(float packed) = [](float) {};
	/// The player saw the team die.
	void (*sendTeamDied)(uint8_t playerNum, uint8_t teamNum) = [](uint8_t, uint8_t) {};
};
