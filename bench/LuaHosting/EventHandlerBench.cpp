// The simulation raises per-object events (UnitMoved for every moving unit)
// every frame, and many events nobody subscribes to; both must stay close to
// the cost of the calls themselves.
#include "LuaHosting/EventHandler.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Units/Unit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
class Counter : public CEventClient {
public:
	explicit Counter(int i) : CEventClient("counter" + std::to_string(i), i, false)
	{
		// Half read the unit's ally team, half read everything: both filter paths pass.
		SetReadAllyTeam((i % 2 == 0) ? 1 : CEventClient::AllAccessTeam);
	}
	void UnitMoved(const CUnit*) override { ++calls; }
	long calls = 0;
};

std::vector<std::unique_ptr<Counter>> MakeClients(int n)
{
	std::vector<std::unique_ptr<Counter>> clients;
	for (int i = 0; i < n; ++i)
		clients.push_back(std::make_unique<Counter>(i));
	return clients;
}

void BM_UnsubscribedEvent(benchmark::State& state)
{
	eventHandler.ResetState();
	CUnit unit;
	for (auto _ : state) {
		eventHandler.UnitMoved(&unit);
		// forces the list to be read again, as it is from a real raising site
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_UnsubscribedEvent);

void BM_PerObjectEventBus(benchmark::State& state)
{
	eventHandler.ResetState();
	auto clients = MakeClients(static_cast<int>(state.range(0)));
	for (auto& c : clients) {
		eventHandler.AddClient(c.get());
		eventHandler.InsertEvent(c.get(), "UnitMoved");
	}
	CUnit unit;
	unit.allyteam = 1;
	for (auto _ : state) {
		eventHandler.UnitMoved(&unit);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PerObjectEventBus)->Arg(8);

// The floor: the same virtual calls in a plain loop, without order, filter or removal safety.
void BM_PerObjectPlainVirtualLoop(benchmark::State& state)
{
	auto clients = MakeClients(static_cast<int>(state.range(0)));
	std::vector<CEventClient*> list;
	for (auto& c : clients)
		list.push_back(c.get());
	CUnit unit;
	unit.allyteam = 1;
	for (auto _ : state) {
		for (CEventClient* c : list)
			c->UnitMoved(&unit);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PerObjectPlainVirtualLoop)->Arg(8);
} // namespace
