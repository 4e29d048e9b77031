// Test support for the UDP transport: a clock the test moves by hand and an
// in-memory network of datagram sockets with scripted loss, duplication and
// reordering (random extra delay), driven by a seeded generator so that every
// run of a seed is the same, and datagrams made byte for byte (hellos with the
// cookie of a listener's challenge among them). Also used by the benchmarks and
// the fuzz seeds. One thread at a time.
#pragma once

#include "Net/Transport/Clock.h"
#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/Packet.h"

#include <asio/error.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace nettest {
using Endpoint = asio::ip::udp::endpoint;

inline Endpoint MakeEndpoint(const char* address, unsigned short port)
{
	return {asio::ip::make_address(address), port};
}

using ChunkList = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;

/// The wire bytes of a datagram, with its correct checksum unless told otherwise.
inline std::vector<uint8_t> MakeDatagram(int32_t ack, int8_t nak, std::vector<uint8_t> offsets, const ChunkList& chunks,
                                         bool goodChecksum = true)
{
	netcode::Packet packet(ack, nak);
	packet.nakOffsets = std::move(offsets);
	for (const auto& [number, bytes] : chunks)
		packet.chunks.push_back({number, uint8_t(bytes.size()), bytes.data()});
	packet.checksum = packet.GetChecksum() + (goodChecksum ? 0 : 1);
	std::vector<uint8_t> wire;
	packet.Serialize(wire);
	return wire;
}

struct SDatagram;

/// The cookie of the last challenge among `sent` that went to `to`; empty when there is none.
inline std::vector<uint8_t> ChallengeCookie(const std::vector<SDatagram>& sent, const Endpoint& to);

/// A hello as a client sends it once it has the cookie: the cookie chunk, then the chunks.
inline std::vector<uint8_t> CookiedHello(const std::vector<uint8_t>& cookie, ChunkList chunks, bool goodChecksum = true)
{
	chunks.insert(chunks.begin(), {netcode::JoinCookieChunk, cookie});
	return MakeDatagram(-1, 0, {}, chunks, goodChecksum);
}

class CManualClock : public netcode::IClock {
public:
	tarnel_time Now() const override
	{
		now += stepPerRead;
		return now;
	}
	void AdvanceMs(int64_t ms) { now += tarnel_time::FromMilliSecs(ms); }
	void AdvanceNs(int64_t ns) { now += tarnel_time::FromNanoSecs(ns); }

	/// Added on every read: lets a test see a time budget run out.
	tarnel_time stepPerRead;

private:
	mutable tarnel_time now = tarnel_time::FromSecs(1000);
};

class CMemoryNetwork;

struct SDatagram {
	/// The sender of a received datagram, the destination of a sent one.
	Endpoint peer;
	std::vector<uint8_t> bytes;
};

/// A socket on the in-memory network. Every datagram it sends is also kept in
/// `sent`, and tests may put datagrams straight into its inbox.
class CMemorySocket : public netcode::IDatagramSocket {
public:
	CMemorySocket(CMemoryNetwork* network_, const Endpoint& local_) : network(network_), local(local_) {}

	size_t ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error) override;
	void SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error) override;
	bool WaitReadable(int) override;
	void Close(std::error_code&) override { closed = true; }
	Endpoint LocalEndpoint() const override { return local; }

	void Inject(const Endpoint& from, std::vector<uint8_t> bytes) { inbox.push_back({from, std::move(bytes)}); }
	/// The sent datagrams, emptied.
	std::vector<SDatagram> TakeSent()
	{
		std::vector<SDatagram> taken;
		taken.swap(sent);
		return taken;
	}

	std::deque<SDatagram> inbox;
	std::vector<SDatagram> sent;
	bool keepSent = true;
	bool closed = false;

private:
	CMemoryNetwork* network;
	Endpoint local;
};

/// Datagrams between memory sockets, each delivered after a fixed latency,
/// some lost, duplicated or held back by a random delay (which reorders them).
class CMemoryNetwork {
public:
	struct SFaults {
		double loss = 0.0;
		double duplication = 0.0;
		double reordering = 0.0;
	};

	CMemoryNetwork(const CManualClock& clock_, uint32_t seed) : clock(clock_), rng(seed) {}

	std::shared_ptr<CMemorySocket> Bind(const Endpoint& local)
	{
		auto socket = std::make_shared<CMemorySocket>(this, local);
		sockets[local] = socket;
		return socket;
	}

	void Send(const Endpoint& from, const Endpoint& to, const uint8_t* bytes, size_t size)
	{
		++datagramsSent;
		if (Chance(faults.loss))
			return;
		const int copies = Chance(faults.duplication) ? 2 : 1;
		for (int i = 0; i < copies; ++i) {
			int64_t delayMs = latencyMs;
			if (Chance(faults.reordering))
				delayMs += std::uniform_int_distribution<int64_t>(1, 60)(rng);
			inFlight.push_back({clock.Now() + tarnel_time::FromMilliSecs(delayMs), sequence++, to,
			                    SDatagram{from, std::vector<uint8_t>(bytes, bytes + size)}});
		}
	}

	/// Moves every datagram whose time has come into its socket's inbox, in due order.
	void Deliver()
	{
		const tarnel_time now = clock.Now();
		std::stable_sort(inFlight.begin(), inFlight.end(), [](const SInFlight& a, const SInFlight& b) {
			return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
		});
		while (!inFlight.empty() && inFlight.front().due <= now) {
			SInFlight& next = inFlight.front();
			if (const auto it = sockets.find(next.to); it != sockets.end()) {
				if (const auto socket = it->second.lock(); socket != nullptr && !socket->closed)
					socket->inbox.push_back(std::move(next.datagram));
			}
			inFlight.pop_front();
		}
	}

	SFaults faults;
	int64_t latencyMs = 5;
	uint64_t datagramsSent = 0;

private:
	struct SInFlight {
		tarnel_time due;
		uint64_t sequence;
		Endpoint to;
		SDatagram datagram;
	};

	bool Chance(double p) { return p > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

	const CManualClock& clock;
	std::mt19937 rng;
	uint64_t sequence = 0;
	std::deque<SInFlight> inFlight;
	std::map<Endpoint, std::weak_ptr<CMemorySocket>> sockets;
};

inline std::vector<uint8_t> ChallengeCookie(const std::vector<SDatagram>& sent, const Endpoint& to)
{
	std::vector<uint8_t> cookie;
	for (const SDatagram& d : sent) {
		if (d.peer != to || d.bytes.size() < netcode::Packet::HeaderSize)
			continue;
		const netcode::Packet packet(d.bytes.data(), d.bytes.size());
		if (netcode::IsJoinChallenge(packet))
			cookie.assign(packet.chunks[0].data, packet.chunks[0].data + packet.chunks[0].size);
	}
	return cookie;
}

inline size_t CMemorySocket::ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error)
{
	if (network != nullptr)
		network->Deliver();
	if (inbox.empty()) {
		error = asio::error::would_block;
		return 0;
	}
	SDatagram next = std::move(inbox.front());
	inbox.pop_front();
	sender = next.peer;
	const size_t size = std::min(capacity, next.bytes.size());
	std::copy_n(next.bytes.begin(), size, buffer);
	error = {};
	return size;
}

inline void CMemorySocket::SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error)
{
	error = {};
	if (keepSent)
		sent.push_back({to, std::vector<uint8_t>(bytes, bytes + size)});
	if (network != nullptr)
		network->Send(local, to, bytes, size);
}

inline bool CMemorySocket::WaitReadable(int)
{
	if (network != nullptr)
		network->Deliver();
	return !inbox.empty();
}
} // namespace nettest
