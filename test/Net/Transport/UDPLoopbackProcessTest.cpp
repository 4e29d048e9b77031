/*
 * Starts a second program as a child process and exchanges numbered messages with it over a real
 * UDP socket on the loopback address. One loop drives the listener, accepts the peer, sends it a
 * full stream, checks the stream coming back and polls the child for its exit. The verdict needs
 * both sides: the child's exit code and the count kept here.
 */
#include "LoopbackMessages.h"
#include "TestProcess.h"

#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UDPListener.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

TEST(UDPLoopbackProcess, TwoProcessesExchangeStreamsOverRealSockets)
{
	const GlobalConfig saved = globalConfig;
	globalConfig.linkOutgoingBandwidth = 0;
	CLogCapture quiet;

	// Port 0 lets the system pick a free port, which the next line reads back for the child's
	// command line.
	netcode::UDPListener listener(0, "127.0.0.1");
	std::string port = std::to_string(listener.GetLocalEndpoint().port());
	std::string program = NET_LOOPBACK_PEER;
	char* argv[] = {program.data(), port.data(), nullptr};
	CChildProcess peerProcess([&] {
		execv(program.c_str(), argv);
		// Reached only when execv fails, since a successful call does not return.
		return 127;
	});
	ASSERT_GT(peerProcess.Pid(), 0);

	std::shared_ptr<netcode::UDPConnection> peer;
	int received = 0;
	bool matching = true;
	std::optional<SProcessResult> ended;
	// Bounded: the peer gives up after 30 seconds itself.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
	while (!ended && std::chrono::steady_clock::now() < deadline) {
		listener.Update(10);
		if (peer == nullptr && listener.HasWaitingConnection()) {
			peer = listener.AcceptConnection();
			peer->Unmute();
			// Takes the connection attempt off the queue, so the count below starts at the first
			// numbered message.
			ASSERT_EQ(peer->GetData()->data[0], NETMSG_ATTEMPTCONNECT);
			for (int i = 0; i < nettest::LoopbackMessageCount; ++i) {
				const std::vector<uint8_t> m = nettest::LoopbackMessage(i, 2);
				peer->SendData(std::make_shared<netcode::RawPacket>(m.data(), uint32_t(m.size())));
			}
		}
		if (peer != nullptr) {
			// After a mismatch the && skips the comparison and its received++, so the count stops.
			while (const auto m = peer->GetData())
				matching = matching && std::vector<uint8_t>(m->data, m->data + m->length) ==
				                           nettest::LoopbackMessage(received++, 1);
			if (received == nettest::LoopbackMessageCount) {
				peer->SendData(CBaseNetProtocol::Get().SendQuit("done"));
				// Moves the count past the total, so the quit is sent once; a further message
				// would raise it again and fail the check at the end.
				++received;
			}
		}
		ended = peerProcess.TryWait();
	}
	// Restored before the assertion below, which leaves the test when it fails.
	globalConfig = saved;

	// A peer still running is killed and reaped when peerProcess goes.
	ASSERT_TRUE(ended) << "the peer did not finish";
	EXPECT_TRUE(ended->exited && ended->exitCode == 0)
	    << "peer exit code " << ended->exitCode << ", signal " << ended->signal;
	EXPECT_EQ(received, nettest::LoopbackMessageCount + 1);
	EXPECT_TRUE(matching);
}
