/*
 * Forwards to one owned asio socket; failures to receive, send or close come back in the caller's
 * error code instead of as exceptions.
 */
#include "Net/Transport/DatagramSocket.h"

#include <poll.h>

namespace netcode {
CUDPSocket::CUDPSocket(asio::ip::udp::socket socket_) : socket(std::move(socket_))
{
	socket.non_blocking(true);
}

size_t CUDPSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, Endpoint& sender, std::error_code& error)
{
	return socket.receive_from(asio::buffer(buffer, capacity), sender, 0, error);
}

void CUDPSocket::SendTo(const uint8_t* bytes, size_t size, const Endpoint& to, std::error_code& error)
{
	socket.send_to(asio::buffer(bytes, size), to, 0, error);
}

bool CUDPSocket::WaitReadable(int ms)
{
	pollfd fd{socket.native_handle(), POLLIN, 0};
	// A timeout and a failed poll both give false, as does an error state reported without POLLIN.
	return ::poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN) != 0;
}

void CUDPSocket::Close(std::error_code& error)
{
	socket.close(error);
}

CUDPSocket::Endpoint CUDPSocket::LocalEndpoint() const
{
	return socket.local_endpoint();
}
} // namespace netcode
