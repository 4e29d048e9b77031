// Each frame the Lua object drawer puts every object with a Lua material into
// the bin of its material and empties the bins after drawing: binning 10^5
// objects into 1,000 bins and clearing them must cost about what pushing the same
// pointers into 1,000 plain vectors and clearing those costs (the baseline, in
// the same run). No GL: bins are only filled and emptied.
#include "LuaUnsynced/LuaMaterial.h"

#include "../BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
const int Objects = tarnel::bench::Size(100000, 100);
constexpr int Bins = 1000;

std::vector<const CSolidObject*> FakeObjects()
{
	std::vector<const CSolidObject*> objects;
	for (int i = 0; i < Objects; ++i)
		objects.push_back(reinterpret_cast<const CSolidObject*>(static_cast<std::uintptr_t>(0x1000 + 64 * i)));
	return objects;
}

void BM_PlainVectors(benchmark::State& state)
{
	const std::vector<const CSolidObject*> objects = FakeObjects();
	std::vector<std::vector<const CSolidObject*>> lists(Bins);
	for (auto _ : state) {
		for (int i = 0; i < Objects; ++i)
			lists[static_cast<std::size_t>(i % Bins)].push_back(objects[static_cast<std::size_t>(i)]);
		benchmark::DoNotOptimize(lists.data());
		for (auto& list : lists)
			list.clear();
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * Objects);
}

void BM_MaterialBins(benchmark::State& state)
{
	const std::vector<const CSolidObject*> objects = FakeObjects();
	std::vector<LuaMatRef> refs;
	for (int b = 0; b < Bins; ++b) {
		LuaMaterial mat(LUAMAT_OPAQUE);
		mat.order = b;
		refs.push_back(LuaMatHandler::handler.GetRef(mat));
	}
	for (auto _ : state) {
		for (int i = 0; i < Objects; ++i)
			refs[static_cast<std::size_t>(i % Bins)].AddUnit(objects[static_cast<std::size_t>(i)]);
		benchmark::DoNotOptimize(refs.data());
		LuaMatHandler::handler.ClearBins(LUAOBJ_UNIT, LUAMAT_OPAQUE);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * Objects);
}

BENCHMARK(BM_PlainVectors)->Iterations(tarnel::bench::Iterations(200))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaterialBins)->Iterations(tarnel::bench::Iterations(200))->Unit(benchmark::kMicrosecond);
} // namespace
