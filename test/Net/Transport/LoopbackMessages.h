// The messages both ends of the two-process loopback test send: deterministic,
// of sizes from 8 bytes to several chunks, each carrying its index and side.
#pragma once

#include "Net/Protocol/BaseNetProtocol.h"

#include <cstdint>
#include <vector>

namespace nettest {
constexpr int LoopbackMessageCount = 80;

inline std::vector<uint8_t> LoopbackMessage(int index, uint8_t side)
{
	std::vector<uint8_t> payload(1 + (index * 97) % 1800);
	for (size_t k = 0; k < payload.size(); ++k)
		payload[k] = static_cast<uint8_t>(index * 31 + k + side);
	payload[0] = static_cast<uint8_t>(index);
	const auto packet = CBaseNetProtocol::Get().SendLuaMsg(side, 100, 0, payload);
	return {packet->data, packet->data + packet->length};
}
} // namespace nettest
