/*
 * Recomputes cookies instead of storing them: Make and IsValid both go through MakeFor, which
 * hashes the key, the window number and the peer's endpoint, so a check needs no record of earlier
 * challenges.
 */
#include "Net/Transport/JoinCookies.h"

#include "System/Sync/SHA512.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace netcode {
namespace {
	int64_t WindowOf(tarnel_time now)
	{
		return now.ToNanoSecsi() / CJoinCookies::Window.ToNanoSecsi();
	}

	void PutLittleEndian(uint8_t* out, uint64_t value, int bytes)
	{
		for (int i = 0; i < bytes; ++i)
			out[i] = static_cast<uint8_t>(value >> (8 * i));
	}
} // namespace

CJoinCookies::CJoinCookies()
{
	std::random_device device;
	// Each draw fills four bytes, so the key's size must stay a multiple of 4.
	for (size_t i = 0; i < key.size(); i += 4) {
		const uint32_t word = device();
		std::memcpy(key.data() + i, &word, 4);
	}
}

CJoinCookies::Cookie CJoinCookies::Make(const Endpoint& peer, tarnel_time now) const
{
	return MakeFor(peer, WindowOf(now));
}

bool CJoinCookies::IsValid(const ChunkRef& chunk, const Endpoint& peer, tarnel_time now) const
{
	if (chunk.number != JoinCookieChunk || chunk.size != JoinCookieBytes)
		return false;
	const int64_t window = WindowOf(now);
	// A cookie made at 19 s (window 1) still passes at 29 s (window 2) but fails from 30 s on
	// (window 3).
	for (const int64_t w : {window, window - 1}) {
		const Cookie expected = MakeFor(peer, w);
		if (std::equal(expected.begin(), expected.end(), chunk.data))
			return true;
	}
	return false;
}

CJoinCookies::Cookie CJoinCookies::MakeFor(const Endpoint& peer, int64_t window) const
{
	// IPv4 takes its v4-mapped IPv6 form, so both families fill the same 16 bytes and a peer's
	// cookie is the same whichever form the socket reports.
	const asio::ip::address_v6 address = peer.address().is_v4()
	                                         ? asio::ip::make_address_v6(asio::ip::v4_mapped, peer.address().to_v4())
	                                         : peer.address().to_v6();
	const asio::ip::address_v6::bytes_type addressBytes = address.to_bytes();

	// The key first: without it nobody can tell the digest of a message of this fixed length.
	std::array<uint8_t, 32 + 8 + 16 + 4 + 2> message{};
	size_t pos = 0;
	const auto put = [&](const void* bytes, size_t count) {
		std::memcpy(message.data() + pos, bytes, count);
		pos += count;
	};
	put(key.data(), key.size());
	PutLittleEndian(message.data() + pos, static_cast<uint64_t>(window), 8);
	pos += 8;
	put(addressBytes.data(), addressBytes.size());
	PutLittleEndian(message.data() + pos, address.scope_id(), 4);
	pos += 4;
	// The last field, at offset 60 of 62; a new one needs a larger array and pos advanced here.
	PutLittleEndian(message.data() + pos, peer.port(), 2);

	sha512::raw_digest digest;
	sha512::calc_digest(message.data(), message.size(), digest.data());
	Cookie cookie;
	std::copy_n(digest.begin(), cookie.size(), cookie.begin());
	return cookie;
}
} // namespace netcode
