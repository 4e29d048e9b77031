// What the simulation tells the server through this client's link: a line for
// the server's log, the progress of the path costs computed while the game
// loads, and a team's death as this client saw it. The link, which knows the
// local player it speaks for, belongs to
// networking, above the simulation: the client's network protocol installs
// these while the program starts (NetProtocol.cpp), and they send only while
// a link exists. Until then, and in programs without networking, nothing is
// sent. Read from the main thread, and from the path cost pass's first worker
// while the game loads; installed before either runs.
#pragma once

#include "System/InstalledHooks.h"

#include <cstdint>

struct SClientLinkHooks {
	/// A line for the server's log at the level, sent as the local player.
	void (*sendLogMessage)(uint8_t logLevel, const char* text) = [](uint8_t, const char*) {};
	/// The load progress, packed into the value of the CPU usage message.
	void (*sendLoadProgress)(float packed) = [](float) {};
	/// The local player saw the team die.
	void (*sendTeamDied)(uint8_t teamNum) = [](uint8_t) {};
};
