// One player's input counters, sent by the client in NETMSG_PLAYERSTAT, written
// to replay trailers byte for byte and kept in saved games. A plain record
// owned by its player; counted on the local player's record only, on the main
// thread. Unsynced.
#pragma once

#include "System/creg/Creg.h"

#include <bit>
#include <cstdint>

struct PlayerStatistics {
	CR_DECLARE_STRUCT(PlayerStatistics)

	/// Commands the user gave through the selection, each once.
	int32_t numCommands = 0;
	/// The units those commands went to, summed.
	int32_t unitCommands = 0;
	int32_t mousePixels = 0;
	int32_t mouseClicks = 0;
	int32_t keyPresses = 0;

	/// The byte-order step of replay files, which store the counters little-endian:
	/// nothing on little-endian machines.
	void swab()
	{
		if constexpr (std::endian::native == std::endian::big) {
			for (int32_t* v : {&numCommands, &unitCommands, &mousePixels, &mouseClicks, &keyPresses})
				*v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(*v)));
		}
	}
};
static_assert(sizeof(PlayerStatistics) == 20, "the wire and replay layout is 20 bytes without gaps");
