// The input layout of the network fuzz programs: records of a flag byte, a u16
// length (host order) and that many bytes, the last one cut short by the end
// of the input; and the datagram checksum the fuzzer could not find itself.
#pragma once

#include "Net/Transport/Packet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace netfuzz {
/// Calls visit(flags, bytes, size) for each record, in order.
template <typename Visit> void ForEachRecord(const uint8_t* data, size_t size, Visit&& visit)
{
	size_t pos = 0;
	while (size - pos >= 3) {
		const uint8_t flags = data[pos];
		uint16_t length;
		std::memcpy(&length, data + pos + 1, 2);
		pos += 3;
		const size_t n = std::min<size_t>(length, size - pos);
		visit(flags, data + pos, n);
		pos += n;
	}
}

/// Writes the datagram's correct checksum over whatever the fuzzer put there.
inline void FixChecksum(std::vector<uint8_t>& datagram)
{
	if (datagram.size() < netcode::Packet::HeaderSize)
		return;
	const netcode::Packet parsed(datagram.data(), datagram.size());
	datagram[5] = parsed.GetChecksum();
}
} // namespace netfuzz
