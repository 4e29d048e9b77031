// The input layout of the network fuzz programs: records of a flag byte, a u16
// length (host order) and that many bytes, the last one cut short by the end
// of the input; the datagram checksum the fuzzer could not find itself; and the
// join cookies of a listener's challenges, which it could not guess either.
#pragma once

#include "Net/Transport/Packet.h"

#include <asio/ip/udp.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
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

/// The cookie of the last challenge the listener sent to each address.
class CCookieJar {
public:
	using Endpoint = asio::ip::udp::endpoint;

	/// Looks at a datagram the listener sent and keeps the cookie of a challenge.
	void Note(const uint8_t* bytes, size_t size, const Endpoint& to)
	{
		if (size < netcode::Packet::HeaderSize)
			return;
		const netcode::Packet sent(bytes, size);
		if (netcode::IsJoinChallenge(sent))
			std::copy_n(sent.chunks[0].data, netcode::JoinCookieBytes, cookies[to].begin());
	}

	/// Puts the sender's cookie chunk before the datagram's chunks, as a client brings it back;
	/// nothing when the sender got no challenge yet.
	void Insert(std::vector<uint8_t>& datagram, const Endpoint& from) const
	{
		const auto it = cookies.find(from);
		if (it == cookies.end() || datagram.size() < netcode::Packet::HeaderSize)
			return;
		const auto nak = static_cast<int8_t>(datagram[4]);
		const size_t at = netcode::Packet::HeaderSize +
		                  std::min<size_t>(nak > 0 ? size_t(nak) : 0, datagram.size() - netcode::Packet::HeaderSize);
		std::vector<uint8_t> chunk(netcode::Packet::ChunkHeaderSize);
		std::memcpy(chunk.data(), &netcode::JoinCookieChunk, 4);
		chunk[4] = netcode::JoinCookieBytes;
		chunk.insert(chunk.end(), it->second.begin(), it->second.end());
		datagram.insert(datagram.begin() + ptrdiff_t(at), chunk.begin(), chunk.end());
	}

private:
	std::map<Endpoint, std::array<uint8_t, netcode::JoinCookieBytes>> cookies;
};
} // namespace netfuzz
