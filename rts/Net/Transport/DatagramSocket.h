// The datagram socket the UDP transport sends and receives through: a real
// non-blocking UDP socket of netcode::netservice in the program, an in-memory
// network in tests. One socket may be shared by the listener and every
// connection it created; all of them run on one thread (the server's), or the
// socket belongs to one client connection. Also the receive loop both use.
// Unsynced.
#pragma once

#include "Net/Transport/Clock.h"
#include "Net/Transport/Socket.h"

#include <asio/error.hpp>
#include <asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

namespace netcode {
class IDatagramSocket {
public:
	using Endpoint = asio::ip::udp::endpoint;

	virtual ~IDatagramSocket() = default;

	/// Takes the next waiting datagram (cut to `capacity` bytes) and its sender;
	/// would_block in `error` when none waits. A datagram of 0 bytes is taken like any other.
	virtual size_t ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error) = 0;
	virtual void SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error) = 0;
	/// Waits up to `ms` milliseconds for a datagram; true when one waits.
	virtual bool WaitReadable(int ms) = 0;
	virtual void Close(std::error_code& error) = 0;
	virtual Endpoint LocalEndpoint() const = 0;
	/// The descriptor a wait may poll beside others; -1 for a socket without one.
	virtual int PollHandle() { return -1; }
};

/// A UDP socket of netcode::netservice, put into non-blocking mode: a receive
/// never waits, so a zero-length datagram cannot hide the ones behind it.
class CUDPSocket : public IDatagramSocket {
public:
	/// Takes an open, bound socket; throws asio's system error naming "non_blocking".
	explicit CUDPSocket(asio::ip::udp::socket socket);

	size_t ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error) override;
	void SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error) override;
	bool WaitReadable(int ms) override;
	void Close(std::error_code& error) override;
	/// Throws asio's system error naming "local_endpoint".
	Endpoint LocalEndpoint() const override;
	int PollHandle() override { return socket.native_handle(); }

private:
	asio::ip::udp::socket socket;
};

/// Takes the waiting datagrams into `buffer` and hands each of at least
/// `minBytes` to `handle(sender, size)`, until none waits, a receive fails
/// (CheckErrorCode logs it) or more than `budgetMs` have passed since `start`:
/// a flood of datagrams must not keep the caller's loop here.
template <typename Handler>
void DrainSocket(IDatagramSocket& socket, std::vector<uint8_t>& buffer, const IClock& clock, tarnel_time start,
                 int64_t budgetMs, size_t minBytes, Handler&& handle)
{
	for (;;) {
		IDatagramSocket::Endpoint sender;
		std::error_code error;
		const size_t received = socket.ReceiveFrom(buffer.data(), buffer.size(), sender, error);
		if (error == asio::error::would_block || CheckErrorCode(error))
			return;
		if (!error && received >= minBytes)
			handle(sender, received);
		if ((clock.Now() - start).ToMilliSecsi() > budgetMs)
			return;
	}
}
} // namespace netcode
