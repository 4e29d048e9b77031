// The cost of an AI event on its way into the plug-ins, each beside a plain form
// in the same run: an event while no AI is hosted, as the simulation raises it, against an
// empty virtual call,
// and one delivery into each of four AIs' empty libraries through the engine's
// library object against calling their handleEvent pointer directly.
#include "BenchSmoke.h"
#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/Interface/SSkirmishAILibrary.h"
#include "ExternalAI/SkirmishAILibrary.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {
constexpr int EventsPerIteration = 1000;
constexpr int NumAIs = 4;

struct IEmpty {
	virtual ~IEmpty() = default;
	virtual void Call() = 0;
};
struct CEmpty : IEmpty {
	void Call() override {}
};

extern "C" int EmptyHandleEvent(int, int, const void*)
{
	return 0;
}

void BM_EventWithoutAIs(benchmark::State& state)
{
	CEngineOutHandler* eoh = CEngineOutHandler::GetInstance();
	for (auto _ : state) {
		for (int i = 0; i < EventsPerIteration; ++i) {
			// as the simulation's calls make it
			benchmark::DoNotOptimize(eoh);
			if (CEngineOutHandler::IsDelivering())
				eoh->UnitIdle(nullptr);
		}
	}
}
BENCHMARK(BM_EventWithoutAIs)->Iterations(tarnel::bench::Iterations(20000));

void BM_EmptyVirtualCall(benchmark::State& state)
{
	CEmpty empty;
	IEmpty* target = &empty;
	for (auto _ : state) {
		for (int i = 0; i < EventsPerIteration; ++i) {
			benchmark::DoNotOptimize(target);
			target->Call();
		}
	}
}
BENCHMARK(BM_EmptyVirtualCall)->Iterations(tarnel::bench::Iterations(20000));

void BM_DeliveryToFourAIs(benchmark::State& state)
{
	SSkirmishAILibrary table{};
	table.handleEvent = &EmptyHandleEvent;
	const CSkirmishAILibrary library(table, {"Empty", "1"});
	const int frame = 1;
	for (auto _ : state) {
		for (int i = 0; i < EventsPerIteration; ++i) {
			for (int ai = 0; ai < NumAIs; ++ai)
				benchmark::DoNotOptimize(library.HandleEvent(ai, 3, &frame));
		}
	}
}
BENCHMARK(BM_DeliveryToFourAIs)->Iterations(tarnel::bench::Iterations(5000));

void BM_DirectHandleEventOfFourAIs(benchmark::State& state)
{
	std::array<int (*)(int, int, const void*), NumAIs> handlers;
	handlers.fill(&EmptyHandleEvent);
	const int frame = 1;
	for (auto _ : state) {
		for (int i = 0; i < EventsPerIteration; ++i) {
			for (int ai = 0; ai < NumAIs; ++ai) {
				benchmark::DoNotOptimize(handlers[static_cast<size_t>(ai)]);
				benchmark::DoNotOptimize(handlers[static_cast<size_t>(ai)](ai, 3, &frame));
			}
		}
	}
}
BENCHMARK(BM_DirectHandleEventOfFourAIs)->Iterations(tarnel::bench::Iterations(5000));
} // namespace
