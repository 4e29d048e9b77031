// The game's message loop on non-frame messages: a COMMAND to an empty
// selection goes through the budget, the dispatch, the handler and the
// traffic count; the plain baseline only takes and frees the same messages
// from the link. Both deliver their 1000 messages through the in-process
// connection first. Targets: under 1 us a message and at most twice the
// baseline; counting 1000 buffered frames under 20 us, beside a walk that
// only peeks at them.
#include "Game/Game.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int Messages = 1000;

class CBenchGame : public CGame {
public:
	CBenchGame() : CGame(SCallerWorld{}) {}
};

/// A game with one player, its link and the server's end of the link.
struct SLinkedGame {
	SLinkedGame()
	{
		log_filter_global_setMinLevel(LOG_LEVEL_ERROR);
		CBaseNetProtocol::Get();
		playerHandler.ResetState();
		CPlayer p;
		p.playerNum = 0;
		p.active = true;
		playerHandler.AddPlayer(p);
		gu->myPlayerNum = 0;
		gu->avgDrawFrameTime = 100.0f;
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
		game = std::make_unique<CBenchGame>();
	}
	~SLinkedGame()
	{
		game.reset();
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		playerHandler.ResetState();
	}
	void Deliver(const std::shared_ptr<const netcode::RawPacket>& packet)
	{
		for (int i = 0; i < Messages; ++i)
			server->SendData(packet);
	}

	std::unique_ptr<netcode::CLocalConnection> server;
	std::unique_ptr<CBenchGame> game;
};

std::shared_ptr<const netcode::RawPacket> Order()
{
	const float params[3] = {100.0f, 0.0f, 200.0f};
	return CBaseNetProtocol::Get().SendCommand(0, 10, 1000, 0, 3, params);
}

void BM_LoopTakesCommands(benchmark::State& state)
{
	SLinkedGame linked;
	const auto packet = Order();
	for (auto _ : state) {
		linked.Deliver(packet);
		linked.game->lastQueuedFramesUpdateTime = tarnel_time::GetTime();
		linked.game->msgProcTimeLeft = 1.0e9f;
		linked.game->ClientReadNet();
	}
	state.SetItemsProcessed(state.iterations() * Messages);
}
BENCHMARK(BM_LoopTakesCommands)->Unit(benchmark::kMicrosecond);

void BM_PlainTakeAndFree(benchmark::State& state)
{
	SLinkedGame linked;
	const auto packet = Order();
	for (auto _ : state) {
		linked.Deliver(packet);
		while (auto taken = clientNet->GetData(0))
			benchmark::DoNotOptimize(taken);
	}
	state.SetItemsProcessed(state.iterations() * Messages);
}
BENCHMARK(BM_PlainTakeAndFree)->Unit(benchmark::kMicrosecond);

void BM_CountQueuedFrames(benchmark::State& state)
{
	SLinkedGame linked;
	linked.Deliver(CBaseNetProtocol::Get().SendNewFrame());
	for (auto _ : state)
		benchmark::DoNotOptimize(linked.game->GetNumQueuedSimFrameMessages(~0u));
}
BENCHMARK(BM_CountQueuedFrames)->Unit(benchmark::kMicrosecond);

void BM_PlainPeekWalk(benchmark::State& state)
{
	SLinkedGame linked;
	linked.Deliver(CBaseNetProtocol::Get().SendNewFrame());
	for (auto _ : state) {
		unsigned n = 0;
		while (clientNet->Peek(n) != nullptr)
			++n;
		benchmark::DoNotOptimize(n);
	}
}
BENCHMARK(BM_PlainPeekWalk)->Unit(benchmark::kMicrosecond);
} // namespace
