// The game server's hot paths with 16 participants: checking and relaying an
// order against handing the same message to the same connections unchecked;
// binding a late joiner who gets 100,000 cached messages against copying them
// to a connection; the processor share of an idle server over a minute against
// the same process with no server (a sleeping one) and against a thread that
// waits on a socket every 5 ms; and the round trip of an order from the
// in-process client through the server thread and back.
#include "BenchSmoke.h"
#include "ServerTestSupport.h"

#include "Net/Transport/LocalConnection.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

namespace {
using servertest::CScriptedConnection;
using servertest::PacketPtr;

constexpr int NumPlayers = 16;

/// Counts what the server sends and keeps nothing.
class CSinkConnection : public CScriptedConnection {
public:
	void SendData(PacketPtr packet) override
	{
		++received;
		benchmark::DoNotOptimize(packet->data);
	}
	size_t received = 0;
};

std::string Players16(const std::string& gameKeys)
{
	std::vector<servertest::SPlayer> players;
	std::vector<int> teams;
	for (int i = 0; i < NumPlayers; ++i) {
		players.emplace_back("P" + std::to_string(i), i);
		teams.push_back(i % 2);
	}
	return servertest::Script(players, teams, gameKeys);
}

/// A started game of 16 players bound on sink connections. While spectators may
/// join, every relayed message is also kept for them.
struct SRunningGame {
	explicit SRunningGame(bool spectatorsMayJoin = false)
	{
		world.Set("AllowSpectatorJoin", spectatorsMayJoin);
		CGameServer& server = world.Start(Players16("GameStartDelay=0;"));
		for (int i = 0; i < NumPlayers; ++i) {
			auto conn = std::make_shared<CSinkConnection>();
			const int num = server.BindConnection(conn, "P" + std::to_string(i), "", servertest::Version,
			                                      servertest::Platform, i == 0, false, 0);
			conn->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(num), "P" + std::to_string(i)));
			sinks.push_back(std::move(conn));
		}
		world.Rounds(2);
	}

	servertest::CServerWorld world;
	std::vector<std::shared_ptr<CSinkConnection>> sinks;
};

PacketPtr Order()
{
	const float params[3] = {512.0f, 40.0f, 1024.0f};
	return CBaseNetProtocol::Get().SendCommand(3, 10, 0, 0, 3, params);
}

void BM_RelayOrderTo16(benchmark::State& state)
{
	SRunningGame game(state.range(0) != 0);
	CGameServer& server = *game.world.server;
	if (!server.HasGameStarted())
		state.SkipWithError("the game did not start");
	const PacketPtr order = Order();
	for (auto _ : state)
		server.ProcessPacket(3, order);
	state.counters["sent"] = double(game.sinks[5]->received);
}
BENCHMARK(BM_RelayOrderTo16)->ArgName("spectatorsMayJoin")->Arg(0)->Arg(1);

void BM_HandTo16Unchecked(benchmark::State& state)
{
	SRunningGame game;
	const PacketPtr order = Order();
	std::vector<std::shared_ptr<netcode::CConnection>> links(game.sinks.begin(), game.sinks.end());
	for (auto _ : state) {
		for (const auto& link : links)
			link->SendData(order);
	}
}
BENCHMARK(BM_HandTo16Unchecked);

/// The lobby with 100,000 broadcast messages cached (nobody started the game).
void BM_BindLateJoinerWith100kCached(benchmark::State& state)
{
	for (auto _ : state) {
		state.PauseTiming();
		auto game = std::make_unique<servertest::CServerWorld>();
		CGameServer& server = game->Start(servertest::Script({{"Ann"}, {"Bob", 1}}, {0, 1}));
		const PacketPtr chat = CBaseNetProtocol::Get().SendSystemMessage(255, "cached");
		for (int i = 0; i < 100000; ++i)
			server.Broadcast(chat);
		auto bob = std::make_shared<CSinkConnection>();
		state.ResumeTiming();

		benchmark::DoNotOptimize(
		    server.BindConnection(bob, "Bob", "", servertest::Version, servertest::Platform, false, false, 0));

		state.PauseTiming();
		if (bob->received < 100000)
			state.SkipWithError("the cache was not sent");
		game.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_BindLateJoinerWith100kCached)->Unit(benchmark::kMillisecond)->Iterations(tarnel::bench::Iterations(10));

void BM_Copy100kToAConnection(benchmark::State& state)
{
	const PacketPtr chat = CBaseNetProtocol::Get().SendSystemMessage(255, "cached");
	const std::deque<PacketPtr> cache(100000, chat);
	for (auto _ : state) {
		CSinkConnection bob;
		for (const PacketPtr& p : cache)
			bob.SendData(p);
		benchmark::DoNotOptimize(bob.received);
	}
}
BENCHMARK(BM_Copy100kToAConnection)->Unit(benchmark::kMillisecond);

/// A server on its own thread, the engine clock and a loopback listener: 16 silent sink participants
/// in the lobby, or a game of the host in-process (player 0) and 15 loaded sinks.
struct SThreadedServer {
	explicit SThreadedServer(bool localHost, const std::string& gameKeys)
	{
		auto setup = std::make_shared<CGameSetup>();
		setup->Init(Players16(gameKeys));
		// A real socket: the listener's wait for datagrams is what keeps an idle server idle.
		auto clientSetup = std::make_shared<ClientSetup>();
		clientSetup->hostIP = "127.0.0.1";
		clientSetup->hostPort = 0;
		const SServerSeams seams;
		if (localHost)
			hostEnd = std::make_unique<netcode::CLocalConnection>();
		server = std::make_unique<CGameServer>(clientSetup, std::make_shared<GameData>(setup->setupText), setup, seams);
		if (localHost)
			server->AddLocalClient("P0", servertest::Version, servertest::Platform);
		for (int i = localHost ? 1 : 0; i < NumPlayers; ++i) {
			auto conn = std::make_shared<CSinkConnection>();
			// Queued before the server thread sees the connection: loaded at once.
			if (localHost)
				conn->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(i), "P" + std::to_string(i)));
			server->BindConnection(conn, "P" + std::to_string(i), "", servertest::Version, servertest::Platform, false,
			                       false, 0);
			sinks.push_back(std::move(conn));
		}
	}
	~SThreadedServer() { server->SetReloading(true); }

	servertest::CServerWorld world;
	std::unique_ptr<netcode::CLocalConnection> hostEnd;
	std::vector<std::shared_ptr<CSinkConnection>> sinks;
	std::unique_ptr<CGameServer> server;
};

double ProcessSeconds()
{
	timespec ts{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/// Processor time of the whole process per wall second while something else
/// runs; the benchmark's thread sleeps a minute (a second in the smoke run).
void MeasureCorePercent(benchmark::State& state)
{
	double cpu = 0.0;
	double wall = 0.0;
	const auto span = std::chrono::seconds(tarnel::bench::Size(60, 1));
	for (auto _ : state) {
		const double cpuBefore = ProcessSeconds();
		const auto wallBefore = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(span);
		cpu += ProcessSeconds() - cpuBefore;
		wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
	}
	state.counters["core_percent"] = 100.0 * cpu / wall;
}

/// The server in its lobby with 16 silent participants.
void BM_IdleServerCpu(benchmark::State& state)
{
	SThreadedServer game(false, "");
	MeasureCorePercent(state);
}
BENCHMARK(BM_IdleServerCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The same process without a server: what sleeping costs here (timers, the harness).
void BM_SleepingProcessCpu(benchmark::State& state)
{
	MeasureCorePercent(state);
}
BENCHMARK(BM_SleepingProcessCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The least an idle server thread does: wait up to 5 ms for a datagram on a
/// loopback UDP socket and try to read one, over and over.
void BM_IdleWaitBaseline(benchmark::State& state)
{
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
	std::atomic<bool> stop{false};
	std::thread waiter([&] {
		uint8_t buffer[1500];
		while (!stop) {
			pollfd entry{fd, POLLIN, 0};
			poll(&entry, 1, 5);
			benchmark::DoNotOptimize(recv(fd, buffer, sizeof(buffer), 0));
		}
	});
	MeasureCorePercent(state);
	stop = true;
	waiter.join();
	close(fd);
}
BENCHMARK(BM_IdleWaitBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

/// An order from the in-process host to the server thread and back, in a running game.
void BM_LocalRelayRoundTrip(benchmark::State& state)
{
	SThreadedServer game(true, "GameStartDelay=0;");
	game.hostEnd->SendData(CBaseNetProtocol::Get().SendPlayerName(0, "P0"));
	std::vector<double> trips;
	const float params[3] = {1.0f, 2.0f, 3.0f};
	std::mt19937 rng(5);
	for (auto _ : state) {
		// A host's orders come at any moment of the server's round.
		state.PauseTiming();
		std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(rng)));
		state.ResumeTiming();
		const auto order = CBaseNetProtocol::Get().SendCommand(0, 10, 0, 0, 3, params);
		const auto sent = std::chrono::steady_clock::now();
		game.hostEnd->SendData(order);
		bool back = false;
		while (!back) {
			while (PacketPtr p = game.hostEnd->GetData()) {
				// The frame clock keeps talking; the echo of this order ends the trip.
				if (p->data[0] == NETMSG_COMMAND)
					back = true;
			}
			if (!back)
				std::this_thread::sleep_for(std::chrono::microseconds(20));
		}
		trips.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
	}
	std::sort(trips.begin(), trips.end());
	state.counters["p50_ms"] = trips[trips.size() / 2];
	state.counters["p99_ms"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
}
BENCHMARK(BM_LocalRelayRoundTrip)->Iterations(tarnel::bench::Iterations(1000))->Unit(benchmark::kMillisecond);
} // namespace
