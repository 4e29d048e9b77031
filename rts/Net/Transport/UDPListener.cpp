/*
 * Runs the server's end of the UDP link on one bound socket that its connections share. Each
 * update drains the socket, hands a datagram to the connection registered for its sender, then
 * lets every live connection flush. An unknown sender must first echo a cookie from a challenge;
 * only then is a connection made and queued until the owner accepts it. The address table holds
 * weak references, so a connection lives as long as the waiting queue or its later owner keeps it.
 */
#include "Net/Transport/UDPListener.h"

#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/Socket.h"
#include "Net/Transport/UDPConnection.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <fmt/printf.h>
#include <utility>

namespace netcode {
namespace {
	// Larger than the biggest UDP payload, so no datagram is cut short by the buffer.
	constexpr size_t ListenerBufferBytes = 65536;
	// The server loop must not stay in here while a sender floods the socket.
	constexpr int64_t ListenerBudgetMs = 10;
	// Bounds the memory spent on counting strangers; addresses beyond it share one counter.
	constexpr size_t MaxDroppedAddresses = 1024;

	// A peer that has received nothing acknowledges -1, the initial lastInOrder, and has no gaps
	// to report, hence code 0.
	bool IsHello(const Packet& datagram)
	{
		return datagram.ackNumber == -1 && datagram.nakCode == 0;
	}

	bool IsLoopback(const asio::ip::address& address)
	{
		if (address.is_v6())
			return address.to_v6() == asio::ip::address_v6::loopback();
		return address.to_v4().to_bytes()[0] == 127;
	}

	void WarnLoopback()
	{
		LOG_L(L_WARNING,
		      "[UDPListener::%s] opening socket on loopback address, other users will not be able to connect!",
		      "TryBindSocket");
	}

	asio::ip::address ResolveBindAddress(const std::string& ip, int port, bool supportsIPv6)
	{
		// An empty address means listening on all interfaces.
		if (ip.empty())
			return GetAnyAddress(supportsIPv6);
		std::error_code error;
		const asio::ip::udp::endpoint endpoint = ResolveAddr(ip, port, &error);
		// Thrown as runtime_error so that the handler in TryBindSocket turns it into the returned
		// text.
		if (error)
			throw std::runtime_error(
			    fmt::sprintf("[UDPListener] failed to parse hostname \"%s\": %s", ip, error.message()));
		return endpoint.address();
	}
} // namespace

UDPListener::UDPListener(int port, const std::string& ip) : clock(&SystemClock())
{
	const std::string error = TryBindSocket(port, socket, ip);
	if (!error.empty())
		throw network_error(error);

	acceptNewPeers = true;
	recvBuffer.resize(ListenerBufferBytes);
	LOG_L(L_NOTICE, "[%s] successfully bound socket on port %i", "UDPListener", int(socket->LocalEndpoint().port()));
}

// Takes a ready socket and clock, so nothing is bound here and peers are accepted at once.
UDPListener::UDPListener(std::shared_ptr<IDatagramSocket> socket_, const IClock& clock_)
    : clock(&clock_), acceptNewPeers(true), socket(std::move(socket_))
{
	recvBuffer.resize(ListenerBufferBytes);
}

UDPListener::~UDPListener()
{
	std::vector<std::pair<std::string, uint64_t>> dropped;
	for (const auto& [address, count] : droppedPackets)
		dropped.emplace_back(address.to_string(), count);
	std::sort(dropped.begin(), dropped.end());
	for (const auto& [text, count] : dropped)
		LOG_L(L_NOTICE, "[%s] dropped %lu packets from unknown IP %s", "~UDPListener",
		      static_cast<unsigned long>(count), text.c_str());
	if (droppedFromOthers > 0)
		LOG_L(L_NOTICE, "[%s] dropped %lu packets from further unknown IPs", "~UDPListener",
		      static_cast<unsigned long>(droppedFromOthers));
}

// Returns an empty string on success and the error text on failure; `socket` is set only on
// success and is null otherwise.
std::string UDPListener::TryBindSocket(int port, std::shared_ptr<IDatagramSocket>& socket, const std::string& ip)
{
	socket.reset();
	std::string error;
	try {
		// The cast folds both bounds into one test: -1 becomes 4294967295 and is rejected as well.
		if (static_cast<unsigned>(port) > 65535)
			throw std::runtime_error("Port is out of range [0, 65535]: " + std::to_string(port));

		asio::ip::udp::socket raw(netservice);
		std::error_code openError;
		// Opening for IPv6 doubles as the support probe; the same socket is bound below if the
		// address is IPv6.
		raw.open(asio::ip::udp::v6(), openError);
		const bool supportsIPv6 = !openError;

		const asio::ip::address address = ResolveBindAddress(ip, port, supportsIPv6);
		if (address.is_v6()) {
			if (!supportsIPv6)
				throw std::runtime_error("[UDPListener] IPv6 not supported, can not use address " + ip);
			if (IsLoopback(address))
				WarnLoopback();
		} else {
			if (IsLoopback(address))
				WarnLoopback();
			// An open socket cannot be opened again, so the IPv6 one is closed before switching to
			// IPv4.
			if (raw.is_open())
				raw.close();
			raw.open(asio::ip::udp::v4(), openError);
			if (openError)
				throw std::runtime_error("[UDPListener] failed to open IPv4 socket: " + openError.message());
		}

		// A failed bind throws asio's system error, which derives from runtime_error and is caught
		// below.
		raw.bind(asio::ip::udp::endpoint(address, static_cast<unsigned short>(port)));
		LOG_L(L_NOTICE, "[UDPListener::%s] binding UDP socket to IPv%d-address %s (%s) on port %i", "TryBindSocket",
		      address.is_v6() ? 6 : 4, address.to_string().c_str(), ip.c_str(), port);
		socket = std::make_shared<CUDPSocket>(std::move(raw));
		return "";
	} catch (const std::runtime_error& e) {
		error = e.what();
	}

	socket.reset();
	// An exception without text must not be returned as "", which callers read as success.
	if (error.empty())
		error = "Unknown problem";
	LOG_L(L_ERROR, "[UDPListener::%s] binding UDP socket to IP %s failed: %s", "TryBindSocket", ip.c_str(),
	      error.c_str());
	return error;
}

void UDPListener::Update(int ms)
{
	if (ms != 0)
		socket->WaitReadable(ms);

	// Reading comes before the connection updates, so acknowledgements for what just arrived can
	// leave in the same pass.
	ReceiveDatagrams(clock->Now());

	for (auto it = connections.begin(); it != connections.end();) {
		if (const std::shared_ptr<UDPConnection> conn = it->second.lock()) {
			conn->Update();
			++it;
		} else {
			it = connections.erase(it);
		}
	}
}

void UDPListener::ReceiveDatagrams(tarnel_time start)
{
	DrainSocket(*socket, recvBuffer, *clock, start, ListenerBudgetMs, Packet::HeaderSize,
	            [this](const Endpoint& sender, size_t size) {
		            const auto known = connections.find(sender);
		            if (known == connections.end()) {
			            datagram.Read(recvBuffer.data(), size);
			            HandleUnknownSender(sender, datagram, size);
			            return;
		            }
		            // A connection the server has let go of is forgotten at the end of this update.
		            if (const std::shared_ptr<UDPConnection> conn = known->second.lock()) {
			            datagram.Read(recvBuffer.data(), size);
			            conn->ProcessRawPacket(datagram);
		            }
	            });
}

void UDPListener::HandleUnknownSender(const Endpoint& sender, const Packet& hello, size_t size)
{
	// Datagrams that are no hello, such as late ones from a forgotten connection, are only
	// counted.
	if (!acceptNewPeers || !IsHello(hello)) {
		CountDropped(sender.address());
		return;
	}
	if (hello.chunks.empty())
		return;
	// A first hello starts with chunk 0; one that brings the cookie back leads with that, and
	// its chunk 0 may come after chunks the client queued meanwhile.
	const bool withCookie = hello.chunks.front().number == JoinCookieChunk;
	// With the cookie in front, chunks numbered cookie, 5, 0 pass; without it, 5, 0 is ignored
	// because chunk 0 must lead.
	const auto streamStart = hello.chunks.begin() + (withCookie ? 1 : 0);
	const bool startsStream =
	    withCookie ? std::any_of(streamStart, hello.chunks.end(), [](const ChunkRef& c) { return c.number == 0; })
	               : hello.chunks.front().number == 0;
	if (!startsStream)
		return;
	// Only a sender that got the challenge at its address can have the cookie: until then
	// nothing is kept for it and it costs one datagram no larger than its own.
	if (withCookie && cookies.IsValid(hello.chunks.front(), sender, clock->Now()))
		OpenWaitingConnection(sender, hello);
	else
		SendChallenge(sender, size);
}

void UDPListener::OpenWaitingConnection(const Endpoint& sender, const Packet& hello)
{
	auto conn = std::make_shared<UDPConnection>(socket, sender, *clock, true);
	// This queue holds the owning reference; the table entry below alone would let the connection
	// die on return. That entry routes the sender's next datagrams to it instead of to another
	// challenge.
	waitingConnections.push_back(conn);
	connections[sender] = conn;
	// The client's first messages are queued by the time the game server looks at it.
	conn->ProcessRawPacket(hello);
}

void UDPListener::SendChallenge(const Endpoint& sender, size_t receivedBytes)
{
	const CJoinCookies::Cookie cookie = cookies.Make(sender, clock->Now());
	challenge.Reset(-1, 0);
	// The chunk refers to the local cookie's bytes, so the datagram has to be serialized before
	// this function returns.
	challenge.chunks.push_back({JoinCookieChunk, JoinCookieBytes, cookie.data()});
	// Computed once the chunk is in place; the client takes a challenge only if the checksum
	// matches.
	challenge.checksum = challenge.GetChecksum();
	// A forged sender address must not turn the server into a megaphone.
	if (challenge.GetSize() > receivedBytes)
		return;
	challenge.Serialize(challengeBytes);
	std::error_code error;
	// A send error is dropped, as no state was kept for this sender that would need undoing.
	socket->SendTo(challengeBytes.data(), challengeBytes.size(), sender, error);
}

void UDPListener::CountDropped(const asio::ip::address& address)
{
	// Addresses already listed go on counting even when the table is full.
	const auto it = droppedPackets.find(address);
	if (it != droppedPackets.end())
		++it->second;
	else if (droppedPackets.size() < MaxDroppedAddresses)
		droppedPackets.emplace(address, 1);
	else
		++droppedFromOthers;
}

// Needs at least one waiting connection, since the front is taken without a check. Ownership
// passes to the caller, and once it lets go, the next Update erases the table entry.
std::shared_ptr<UDPConnection> UDPListener::AcceptConnection()
{
	std::shared_ptr<UDPConnection> conn = std::move(waitingConnections.front());
	waitingConnections.pop_front();
	connections[conn->GetEndpoint()] = conn;
	return conn;
}

// Moves entries whose connection now has another peer address to that address, because incoming
// datagrams are matched by sender. Until this has run, datagrams from the new address are handled
// as coming from a stranger.
void UDPListener::UpdateConnections()
{
	for (auto it = connections.begin(); it != connections.end();) {
		const std::shared_ptr<UDPConnection> conn = it->second.lock();
		// Expired entries are left alone here; Update erases them.
		if (conn == nullptr || conn->GetEndpoint() == it->first) {
			++it;
			continue;
		}
		// Replaces an entry already held by the new address, so its datagrams go to the moved
		// connection from now on.
		connections[conn->GetEndpoint()] = conn;
		it = connections.erase(it);
	}
}
} // namespace netcode
