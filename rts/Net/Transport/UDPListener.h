// The game server's one UDP socket: it receives every datagram, hands each to
// its sender's connection, answers the first datagram of a new client with a
// challenge and turns the client's hello that returns the challenge's cookie
// into a waiting connection, counts datagrams from unknown senders, and updates
// every connection it knows. All connections it makes send through its socket.
// Owned by the game server and used only on the server thread; no lock. Unsynced.
#pragma once

#include "Net/Transport/Clock.h"
#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/JoinCookies.h"
#include "Net/Transport/Packet.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace netcode {
class UDPConnection;

class UDPListener {
public:
	using Endpoint = asio::ip::udp::endpoint;

	/// Binds to `ip` (empty: every address) and `port`; throws network_error
	/// with the reason when binding fails.
	UDPListener(int port, const std::string& ip = "");
	/// Listens on a socket made elsewhere (an in-memory network in tests).
	UDPListener(std::shared_ptr<IDatagramSocket> socket, const IClock& clock);
	/// Logs the datagrams dropped per unknown address.
	~UDPListener();

	UDPListener(const UDPListener&) = delete;
	UDPListener& operator=(const UDPListener&) = delete;

	/// Creates and binds a socket; returns the reason on failure (and leaves
	/// `socket` empty), an empty text on success.
	static std::string TryBindSocket(int port, std::shared_ptr<IDatagramSocket>& socket, const std::string& ip);

	/// Waits up to `ms` milliseconds for a datagram (0: not at all), takes the
	/// waiting ones (for at most about 10 ms), then updates every connection.
	void Update(int ms);
	/// Only the wait of Update: the game server waits without its lock and
	/// takes the datagrams under it, where other threads may send too.
	bool WaitForDatagrams(int ms) { return socket->WaitReadable(ms); }
	/// The socket's descriptor for a wait on several; -1 when it has none.
	int PollHandle() { return socket->PollHandle(); }

	/// Hands the front waiting connection to the caller, which keeps it alive.
	/// Only while HasWaitingConnection().
	std::shared_ptr<UDPConnection> AcceptConnection();
	/// Files every connection under its current peer address (after ReconnectTo).
	void UpdateConnections();
	bool HasWaitingConnection() const { return !waitingConnections.empty(); }
	std::weak_ptr<UDPConnection> PeekWaitingConnection() const { return waitingConnections.front(); }
	void DropWaitingConnection() { waitingConnections.pop_front(); }
	void SetAcceptNewPeers(bool accept) { acceptNewPeers = accept; }

	Endpoint GetLocalEndpoint() const { return socket->LocalEndpoint(); }

private:
	void ReceiveDatagrams(tarnel_time start);
	/// `size`: the bytes the datagram had on the wire.
	void HandleUnknownSender(const Endpoint& sender, const Packet& datagram, size_t size);
	void OpenWaitingConnection(const Endpoint& sender, const Packet& hello);
	/// Sends the sender its cookie, unless the challenge would be larger than what came.
	void SendChallenge(const Endpoint& sender, size_t receivedBytes);
	void CountDropped(const asio::ip::address& address);

	const IClock* clock;
	bool acceptNewPeers = false;
	std::shared_ptr<IDatagramSocket> socket;
	std::vector<uint8_t> recvBuffer;
	Packet datagram;
	std::map<Endpoint, std::weak_ptr<UDPConnection>> connections;
	/// Bounded: a flood from ever new addresses must not grow it without end.
	std::map<asio::ip::address, uint64_t> droppedPackets;
	uint64_t droppedFromOthers = 0;
	std::deque<std::shared_ptr<UDPConnection>> waitingConnections;
	CJoinCookies cookies;
	Packet challenge;
	std::vector<uint8_t> challengeBytes;
};
} // namespace netcode
