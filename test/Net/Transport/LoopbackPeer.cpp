// The client half of the two-process loopback test: connects to the port given
// as its argument on 127.0.0.1, sends its messages once the server answered,
// checks the server's and ends with 0 after the server's closing message.
// 1: a message differed; 2: the 30-second deadline passed.
#include "LoopbackMessages.h"

#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/Socket.h"
#include "Net/Transport/UDPConnection.h"
#include "System/Config/GlobalConfig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
	if (argc != 2)
		return 3;
	globalConfig.linkOutgoingBandwidth = 0;

	const asio::ip::address loopback = asio::ip::make_address("127.0.0.1");
	asio::ip::udp::socket raw(netcode::netservice, asio::ip::udp::endpoint(loopback, 0));
	auto socket = std::make_shared<netcode::CUDPSocket>(std::move(raw));
	const asio::ip::udp::endpoint server(loopback, static_cast<unsigned short>(std::atoi(argv[1])));
	netcode::UDPConnection conn(socket, server, netcode::SystemClock(), false);
	conn.Unmute();
	conn.SendData(CBaseNetProtocol::Get().SendAttemptConnect("peer", "", "test", "test", 0));
	conn.Flush(true);

	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	bool sent = false;
	int received = 0;
	while (std::chrono::steady_clock::now() < deadline) {
		socket->WaitReadable(10);
		conn.Update();
		if (!sent && conn.dataRecv > 0) {
			for (int i = 0; i < nettest::LoopbackMessageCount; ++i) {
				const std::vector<uint8_t> m = nettest::LoopbackMessage(i, 1);
				conn.SendData(std::make_shared<netcode::RawPacket>(m.data(), uint32_t(m.size())));
			}
			sent = true;
		}
		while (const auto m = conn.GetData()) {
			if (m->data[0] == NETMSG_QUIT) {
				conn.Close(true);
				return (received == nettest::LoopbackMessageCount) ? 0 : 1;
			}
			const std::vector<uint8_t> expected = nettest::LoopbackMessage(received++, 2);
			if (std::vector<uint8_t>(m->data, m->data + m->length) != expected) {
				std::fprintf(stderr, "message %d from the server differs\n", received - 1);
				return 1;
			}
		}
	}
	std::fprintf(stderr, "deadline passed with %d messages received\n", received);
	return 2;
}
