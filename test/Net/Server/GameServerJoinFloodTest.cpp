// 2,000 join attempts of made-up names from 50 loopback addresses while the
// lobby waits for its listed players, on the server's real UDP listener: half
// are lone datagrams that never answer (as from spoofed addresses), half are
// clients that answer the challenge and then fall silent. The listed player's
// join, the start of the game and the memory the process holds are compared
// with the same lobby left alone. Manual rounds on a hand-moved clock, so both
// runs count the same rounds.
#include "PlayingClient.h"
#include "ServerTestSupport.h"

#include "Net/Transport/Socket.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNEL_TEST_HEAP_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNEL_TEST_HEAP_COUNT 1
#endif
#ifdef TARNEL_TEST_HEAP_COUNT
#include <sanitizer/allocator_interface.h>
#endif

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using servertest::CPlayingClient;
using servertest::PacketPtr;

namespace {
constexpr int NumAddresses = 50;
constexpr int AttemptsPerAddress = 40;
constexpr int RoundMs = 20;
// Loopback datagrams reach the server's socket by the kernel's deferred delivery,
// which a loaded machine may put off past a round: either run may see the listed
// player's datagrams a round or two late. A flood that held him or the start back
// would cost seconds: a rate limit's wait or a silent joiner's timeout, hundreds of
// rounds.
constexpr int SlippedRounds = 2;

/// The bytes the process holds: the sanitizer's count of live heap blocks, or else the resident set.
int64_t HeldBytes()
{
#ifdef TARNEL_TEST_HEAP_COUNT
	return int64_t(__sanitizer_get_current_allocated_bytes());
#else
	std::ifstream statm("/proc/self/statm");
	int64_t pages = 0;
	int64_t resident = 0;
	statm >> pages >> resident;
	return resident * int64_t(sysconf(_SC_PAGESIZE));
#endif
}

/// A UDP socket bound to 127.0.0.<host> on a port the system picks.
std::shared_ptr<netcode::CUDPSocket> LoopbackSocket(int host)
{
	asio::ip::udp::socket socket(netcode::netservice);
	socket.open(asio::ip::udp::v4());
	socket.bind({asio::ip::make_address_v4("127.0.0." + std::to_string(host)), 0});
	return std::make_shared<netcode::CUDPSocket>(std::move(socket));
}

/// A client on a socket of its own at 127.0.0.<host>, timed by the test's clock.
struct SLoopbackClient {
	SLoopbackClient(int host, const nettest::CManualClock& clock, const asio::ip::udp::endpoint& server)
	    : conn(LoopbackSocket(host), server, clock, false)
	{
		conn.Unmute();
	}
	netcode::UDPConnection conn;
};

servertest::SLink Over(SLoopbackClient& client)
{
	return {[&client](PacketPtr p) {
		        client.conn.SendData(std::move(p));
		        client.conn.Flush(true);
	        },
	        [&client](int) {
		        client.conn.Update();
		        return client.conn.GetData();
	        }};
}

struct SRunResult {
	int bobJoinRounds = -1;
	int startRounds = -1;
	int bobPlayer = -1;
	int64_t heldGrowth = 0;
};

class CLobby {
public:
	explicit CLobby(servertest::CServerWorld& world_) : world(world_)
	{
		world.loopbackListener = true;
		world.Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}, "GameStartDelay=1;"));
		server = {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(world.server->GetListenerPort())};
		hostLink.InitLocalClient();
		world.server->AddLocalClient("Ann", servertest::Version, servertest::Platform);
	}

	void Round()
	{
		world.clock.AdvanceMs(RoundMs);
		world.server->RunRound(1);
		ann.Pump();
	}

	/// Lone hellos from every address, each with a name of its own, that never answer.
	void Hellos(int wave)
	{
		for (int a = 0; a < NumAddresses; ++a) {
			if (spoofers.size() <= size_t(a))
				spoofers.push_back(LoopbackSocket(2 + a));
			const auto attempt = CBaseNetProtocol::Get().SendAttemptConnect(
			    "h" + std::to_string(a) + "_" + std::to_string(wave), "", servertest::Version, servertest::Platform, 0);
			const std::vector<uint8_t> hello = nettest::MakeDatagram(
			    -1, 0, {}, {{0, std::vector<uint8_t>(attempt->data, attempt->data + attempt->length)}});
			std::error_code error;
			spoofers[a]->SendTo(hello.data(), hello.size(), server, error);
		}
		Round();
	}

	/// A client from every address that answers the challenge, hears the server's answer and falls silent.
	void Joiners(int wave)
	{
		std::vector<std::unique_ptr<SLoopbackClient>> joiners;
		for (int a = 0; a < NumAddresses; ++a) {
			joiners.push_back(std::make_unique<SLoopbackClient>(2 + a, world.clock, server));
			joiners.back()->conn.SendData(
			    CBaseNetProtocol::Get().SendAttemptConnect("j" + std::to_string(a) + "_" + std::to_string(wave), "",
			                                               servertest::Version, servertest::Platform, 0));
			joiners.back()->conn.Flush(true);
		}
		for (int r = 0; r < 3; ++r) {
			Round();
			for (const auto& j : joiners)
				j->conn.Update();
		}
	}

	servertest::CServerWorld& world;
	asio::ip::udp::endpoint server;
	CNetProtocol hostLink;
	CPlayingClient ann{"Ann", servertest::Over(hostLink), 1000};
	std::vector<std::shared_ptr<netcode::CUDPSocket>> spoofers;
};

SRunResult PlayLobby(bool flood)
{
	SRunResult result;
	const int64_t heldBefore = HeldBytes();
	{
		servertest::CServerWorld world;
		CLobby lobby(world);
		for (int wave = 0; flood && wave < AttemptsPerAddress; ++wave) {
			if (wave % 2 == 0)
				lobby.Hellos(wave);
			else
				lobby.Joiners(wave);
		}

		SLoopbackClient bobEnd(200, world.clock, lobby.server);
		CPlayingClient bob("Bob", Over(bobEnd), 1000);
		bob.Send(CBaseNetProtocol::Get().SendAttemptConnect("Bob", "", servertest::Version, servertest::Platform, 0));
		for (int r = 0; r < 500 && !world.server->HasGameStarted(); ++r) {
			lobby.Round();
			bob.Pump();
			if (bob.player >= 0 && result.bobJoinRounds < 0)
				result.bobJoinRounds = r;
			if (world.server->HasGameStarted())
				result.startRounds = r;
		}
		result.bobPlayer = bob.player;
		result.heldGrowth = HeldBytes() - heldBefore;
	}
	return result;
}
} // namespace

TEST(GameServerJoinFlood, ListedPlayersJoinAndTheGameStartsAsIfNobodyElseTried)
{
	const SRunResult control = PlayLobby(false);
	const SRunResult flooded = PlayLobby(true);
	ASSERT_EQ(control.bobPlayer, 1);
	EXPECT_EQ(flooded.bobPlayer, 1) << "the listed player gets his slot";
	ASSERT_GE(control.startRounds, 0);
	EXPECT_NEAR(flooded.bobJoinRounds, control.bobJoinRounds, SlippedRounds);
	EXPECT_NEAR(flooded.startRounds, control.startRounds, SlippedRounds);
	EXPECT_LT(flooded.heldGrowth - control.heldGrowth, int64_t(20) << 20)
	    << "held " << flooded.heldGrowth << " bytes more than before against " << control.heldGrowth;
}
