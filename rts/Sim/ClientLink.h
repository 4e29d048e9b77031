// What the simulation tells the server through this client's link while the game
// loads: a line for the server's log and the progress of the path costs. The link,
// which knows the local player it speaks for, belongs to networking, above the
// simulation: whoever builds the world hands one to the path finder (the game hands
// the client's, NetProtocol.h). Without one, as in programs without networking,
// nothing is sent. Called from the main thread, and from the path cost pass's first
// worker while the game loads. A team's death as this client saw it reaches the link
// as the event TeamDeathSeen.
#pragma once

#include <cstdint>

struct SClientLink {
	/// A line for the server's log at the level, sent as the local player.
	void (*sendLogMessage)(uint8_t logLevel, const char* text) = [](uint8_t, const char*) {};
	/// The load progress, packed into the value of the CPU usage message.
	void (*sendLoadProgress)(float packed) = [](float) {};
};
