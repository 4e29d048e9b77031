/*
 * Runs a client connection against a listener over an in-memory network that drops, doubles and
 * reorders datagrams, and checks that both message streams come through unchanged. Each tick
 * updates the client, then the listener, moves messages in and out at both ends and advances a
 * manual clock. The network and the message contents come from seeded generators, so a failing
 * case can be run again by its seed. The streams are compared after the loop, even when it ran out
 * of ticks.
 */
#include "MemoryNetwork.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/UDPConnection.h"
#include "Net/Transport/UDPListener.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using netcode::UDPConnection;
using netcode::UDPListener;
using nettest::CManualClock;
using nettest::CMemoryNetwork;
using nettest::MakeEndpoint;

namespace {
using PayloadBytes = std::vector<uint8_t>;

/// Messages of 8 to 1500 bytes, a third of them small, each carrying its index.
/// The first fits one chunk, as a connection attempt does: a hello is a datagram
/// whose first chunk is chunk 0, and after a lost first datagram only the newest
/// chunk in flight is sent again.
std::vector<PayloadBytes> MakeStream(size_t count, uint32_t seed)
{
	std::mt19937 rng(seed);
	std::vector<PayloadBytes> stream;
	for (uint32_t i = 0; i < count; ++i) {
		// Small sizes run from 8 to 8 + 19 = 27 bytes, the others from 8 to 8 + 1492 = 1500. For
		// message 0 the || stops early and draws no random number for the choice.
		const size_t size = (i == 0 || rng() % 3 == 0) ? 8 + rng() % 20 : 8 + rng() % 1493;
		// Seven bytes of each size are left for what SendLuaMsg puts around the payload, so the
		// smallest message still has one payload byte to hold the index.
		PayloadBytes payload(size - 7);
		for (uint8_t& b : payload)
			b = static_cast<uint8_t>(rng());
		// Copies a single byte of the index, which tells messages apart up to 256 of them; the
		// streams here have 150.
		std::memcpy(payload.data(), &i, 1);
		const auto packet = CBaseNetProtocol::Get().SendLuaMsg(1, 100, 0, payload);
		stream.emplace_back(packet->data, packet->data + packet->length);
	}
	return stream;
}

/// Sends a stream a few messages per tick and collects what arrives.
struct SEnd {
	std::vector<PayloadBytes> toSend;
	// Index of the first message not yet sent. It lasts between calls, so a tick goes on where the
	// previous one stopped.
	size_t nextToSend = 0;
	std::vector<PayloadBytes> received;

	void SendSome(UDPConnection& conn, size_t perTick)
	{
		for (size_t n = 0; n < perTick && nextToSend < toSend.size(); ++n, ++nextToSend) {
			const PayloadBytes& m = toSend[nextToSend];
			conn.SendData(std::make_shared<netcode::RawPacket>(m.data(), uint32_t(m.size())));
		}
	}
	void Receive(UDPConnection& conn)
	{
		// Drains everything that is ready, in the order delivered and without sorting, so a wrong
		// order shows up in the comparison.
		while (const auto m = conn.GetData())
			received.emplace_back(m->data, m->data + m->length);
	}
};

void ExpectSameStream(const std::vector<PayloadBytes>& received, const std::vector<PayloadBytes>& sent,
                      const char* direction)
{
	SCOPED_TRACE(direction);
	// Does not stop the function: with message 7 of 150 missing, the report gives 149 against 150
	// and then names message 7 as the first that differs.
	EXPECT_EQ(received.size(), sent.size());
	const size_t common = std::min(received.size(), sent.size());
	for (size_t i = 0; i < common; ++i) {
		if (received[i] != sent[i]) {
			ADD_FAILURE() << "message " << i << " differs (" << received[i].size() << " of " << sent[i].size()
			              << " bytes)";
			// One lost message shifts all that follow, so reporting more than the first difference
			// would only add noise.
			return;
		}
	}
}

struct SCase {
	double loss, duplication, reordering;
	int lossFactor;
	uint32_t seed;
};

class UDPStreamProperty : public testing::TestWithParam<SCase> {
protected:
	void SetUp() override
	{
		// The test changes the global configuration; TearDown puts this copy back even after a
		// failed assertion, so the next case starts from the same values.
		savedConfig = globalConfig;
		CBaseNetProtocol::Get();
	}
	void TearDown() override { globalConfig = savedConfig; }

	GlobalConfig savedConfig;
};
} // namespace

TEST_P(UDPStreamProperty, EveryStreamArrivesCompleteOnceAndInOrder)
{
	const SCase c = GetParam();
	globalConfig.networkLossFactor = c.lossFactor;

	CManualClock clock;
	CMemoryNetwork network(clock, c.seed);
	network.faults = {c.loss, c.duplication, c.reordering};
	const auto clientAt = MakeEndpoint("10.0.0.1", 40000);
	const auto serverAt = MakeEndpoint("10.0.0.2", 8452);
	auto clientSocket = network.Bind(clientAt);
	auto serverSocket = network.Bind(serverAt);
	clientSocket->keepSent = serverSocket->keepSent = false;

	// Repeated hellos and the like are logged; that is expected here.
	CLogCapture quiet;
	UDPListener listener(serverSocket, clock);
	UDPConnection client(clientSocket, serverAt, clock, false);
	client.Unmute();
	std::shared_ptr<UDPConnection> server;

	SEnd clientEnd;
	SEnd serverEnd;
	// Gives every stream its own seed across the cases: case seed 1 uses 3 and 4, case seed 2 uses
	// 5 and 6.
	clientEnd.toSend = MakeStream(150, c.seed * 2 + 1);
	serverEnd.toSend = MakeStream(150, c.seed * 2 + 2);

	constexpr int MaxTicks = 60000; // ten virtual minutes
	int tick = 0;
	// Like a joining client: one connection attempt, the rest once the server has answered.
	clientEnd.SendSome(client, 1);
	for (; tick < MaxTicks; ++tick) {
		// Holds the stream back until something has come from the server; until then only the
		// connection attempt is under way.
		if (client.dataRecv > 0)
			clientEnd.SendSome(client, 3);
		client.Update();
		clientEnd.Receive(client);

		listener.Update(0);
		// Takes one connection only; the null check keeps a later one from replacing the server
		// end in mid-stream.
		if (server == nullptr && listener.HasWaitingConnection()) {
			server = listener.AcceptConnection();
			server->Unmute();
		}
		if (server != nullptr) {
			serverEnd.SendSome(*server, 3);
			serverEnd.Receive(*server);
		}

		// Uses >= so that surplus messages also end the loop; the size check then reports them.
		if (clientEnd.received.size() >= serverEnd.toSend.size() &&
		    serverEnd.received.size() >= clientEnd.toSend.size())
			break;
		// Time moves only here, so a timeout in either end costs ticks and no real waiting.
		clock.AdvanceMs(10);
	}

	// A break leaves tick below MaxTicks; running out leaves it equal.
	EXPECT_LT(tick, MaxTicks) << "streams did not complete";
	ExpectSameStream(serverEnd.received, clientEnd.toSend, "client to server");
	ExpectSameStream(clientEnd.received, serverEnd.toSend, "server to client");
}

// Starts with a clean network, then has each fault alone, then mixtures under different loss
// factors.
INSTANTIATE_TEST_SUITE_P(LossyNetworks, UDPStreamProperty,
                         testing::Values(SCase{0.0, 0.0, 0.0, 0, 1}, SCase{0.3, 0.0, 0.0, 0, 2},
                                         SCase{0.0, 0.3, 0.0, 0, 3}, SCase{0.0, 0.0, 0.3, 0, 4},
                                         SCase{0.3, 0.3, 0.3, 0, 5}, SCase{0.3, 0.3, 0.3, 0, 6},
                                         SCase{0.3, 0.3, 0.3, 1, 7}, SCase{0.3, 0.3, 0.3, 2, 8},
                                         SCase{0.1, 0.1, 0.1, 1, 9}, SCase{0.2, 0.05, 0.3, 2, 10}),
                         [](const testing::TestParamInfo<SCase>& info) {
	                         // Test names may hold only letters, digits and underscores and must
	                         // be unique, so fractions become whole percentages. The last case is
	                         // loss20_dup5_reorder30_factor2_seed10; the seed separates cases that
	                         // are otherwise equal, such as seeds 5 and 6.
	                         const SCase& c = info.param;
	                         return "loss" + std::to_string(int(c.loss * 100)) + "_dup" +
	                                std::to_string(int(c.duplication * 100)) + "_reorder" +
	                                std::to_string(int(c.reordering * 100)) + "_factor" + std::to_string(c.lossFactor) +
	                                "_seed" + std::to_string(c.seed);
                         });
