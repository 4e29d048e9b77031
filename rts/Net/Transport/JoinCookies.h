// The listener's join cookies: a keyed digest of a sender's address, its port
// and a ten-second window, which the listener's challenge gives a new client
// and the client's hello must bring back before the server keeps any state for
// it. A spoofed address never sees its cookie, so it costs the server one
// challenge no larger than its own datagram. The key is random per listener.
// Owned by the listener; one thread at a time. Unsynced.
#pragma once

#include "Net/Transport/Packet.h"
#include "System/Misc/TarnelTime.h"

#include <asio/ip/udp.hpp>

#include <array>
#include <cstdint>

namespace netcode {
class CJoinCookies {
public:
	using Endpoint = asio::ip::udp::endpoint;
	using Cookie = std::array<uint8_t, JoinCookieBytes>;

	/// A window lasts this long; a cookie is good in its own window and the next.
	static constexpr tarnel_time Window = tarnel_time::FromSecs(10);

	/// Draws a fresh key.
	CJoinCookies();

	/// The peer's cookie at `now`.
	Cookie Make(const Endpoint& peer, tarnel_time now) const;
	/// Whether the chunk is a cookie chunk holding the peer's cookie of the window of `now` or the one before.
	bool IsValid(const ChunkRef& chunk, const Endpoint& peer, tarnel_time now) const;

private:
	Cookie MakeFor(const Endpoint& peer, int64_t window) const;

	std::array<uint8_t, 32> key;
};
} // namespace netcode
