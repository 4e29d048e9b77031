// One player's input counters, sent by the client in NETMSG_PLAYERSTAT and
// written to replay trailers byte for byte. A plain record owned by its
// player; used on the main thread. Unsynced.
#pragma once

#include <cstdint>

struct PlayerStatistics {
	int32_t numCommands = 0;
	int32_t unitCommands = 0;
	int32_t mousePixels = 0;
	int32_t mouseClicks = 0;
	int32_t keyPresses = 0;

	/// The byte-order step of files and messages: nothing on little-endian machines.
	void swab() {}
};
static_assert(sizeof(PlayerStatistics) == 20, "the wire and replay layout is 20 bytes without gaps");
