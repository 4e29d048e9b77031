// The game server's per-step checks: judging the clients' checksums with 32
// participants while one has stalled (300 frames pending) against looking up
// the same answers in plain maps, and in steady state (every frame answered)
// against answering and broadcasting the frame without any judging; lag
// protection with 250 players against broadcasting their 250 reports alone.
#include "ServerTestSupport.h"

#include <benchmark/benchmark.h>

#include <span>
#include <unordered_map>

namespace {
using servertest::CScriptedConnection;
using servertest::PacketPtr;

/// Keeps nothing of what the server sends.
class CDropConnection : public CScriptedConnection {
public:
	void SendData(PacketPtr packet) override { benchmark::DoNotOptimize(packet->data); }
	void SendPackets(std::span<const PacketPtr> packets) override { benchmark::DoNotOptimize(packets.data()); }
};

/// A started game of `count` players on their own teams, bound on dropping connections.
struct SGame {
	explicit SGame(int count)
	{
		std::vector<servertest::SPlayer> players;
		std::vector<int> teams;
		for (int i = 0; i < count; ++i) {
			players.emplace_back("P" + std::to_string(i), i);
			teams.push_back(i % 2);
		}
		world.Set("AllowSpectatorJoin", false);
		server = &world.Start(servertest::Script(players, teams, "GameStartDelay=0;"));
		for (int i = 0; i < count; ++i) {
			auto conn = std::make_shared<CDropConnection>();
			server->BindConnection(conn, "P" + std::to_string(i), "", servertest::Version, servertest::Platform, false,
			                       false, 0);
			conn->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(i), "P" + std::to_string(i)));
		}
		world.Rounds(2);
	}

	/// Everyone from `first` on answers the server's newest frame.
	void Answer(int first, int count)
	{
		const int frame = server->GetServerFrame();
		for (int i = first; i < count; ++i)
			server->ProcessPacket(unsigned(i), CBaseNetProtocol::Get().SendSyncResponse(uint8_t(i), frame, 0x5eedu));
	}

	servertest::CServerWorld world;
	CGameServer* server = nullptr;
};

constexpr int SyncPlayers = 32;
constexpr int PendingFrames = 300;

void BM_CheckSync32With300Pending(benchmark::State& state)
{
	SGame game(SyncPlayers);
	if (!game.server->HasGameStarted())
		state.SkipWithError("the game did not start");
	// Player 0 has stalled: nothing settles for 300 frames.
	for (int f = 0; f < PendingFrames; ++f) {
		game.server->CreateNewFrame(true, true);
		game.Answer(1, SyncPlayers);
	}
	for (auto _ : state)
		game.server->CheckSync();
}
BENCHMARK(BM_CheckSync32With300Pending)->Unit(benchmark::kMicrosecond);

void BM_LookUp32x300Answers(benchmark::State& state)
{
	std::vector<std::unordered_map<int32_t, uint32_t>> answers(SyncPlayers);
	for (int p = 1; p < SyncPlayers; ++p) {
		for (int f = 0; f < PendingFrames; ++f)
			answers[p][f] = 0x5eedu;
	}
	for (auto _ : state) {
		uint32_t sum = 0;
		for (int f = 0; f < PendingFrames; ++f) {
			for (const auto& a : answers) {
				const auto it = a.find(f);
				sum += (it != a.end()) ? it->second : 0u;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_LookUp32x300Answers)->Unit(benchmark::kMicrosecond);

void BM_FrameStepWith32Answering(benchmark::State& state)
{
	SGame game(SyncPlayers);
	for (auto _ : state) {
		game.server->CreateNewFrame(true, true);
		game.Answer(0, SyncPlayers);
	}
}
BENCHMARK(BM_FrameStepWith32Answering);

void BM_AnswerAndBroadcastUnjudged(benchmark::State& state)
{
	SGame game(SyncPlayers);
	const PacketPtr frame = CBaseNetProtocol::Get().SendNewFrame();
	for (auto _ : state) {
		game.server->Broadcast(frame);
		game.Answer(0, SyncPlayers);
	}
}
BENCHMARK(BM_AnswerAndBroadcastUnjudged);

constexpr int LagPlayers = 250;

void BM_LagProtection250(benchmark::State& state)
{
	SGame game(LagPlayers);
	for (int i = 0; i < LagPlayers; ++i)
		game.server->ProcessPacket(unsigned(i), CBaseNetProtocol::Get().SendCPUUsage(0.01f * float(i % 100)));
	for (auto _ : state)
		game.server->LagProtection();
}
BENCHMARK(BM_LagProtection250)->Unit(benchmark::kMicrosecond);

void BM_Broadcast250Reports(benchmark::State& state)
{
	SGame game(LagPlayers);
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	for (auto _ : state) {
		for (int i = 0; i < LagPlayers; ++i)
			game.server->Broadcast(proto.SendPlayerInfo(uint8_t(i), 0.5f, 0));
	}
}
BENCHMARK(BM_Broadcast250Reports)->Unit(benchmark::kMicrosecond);
} // namespace
