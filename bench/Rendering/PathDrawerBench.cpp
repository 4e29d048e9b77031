// The quad-tree path overlay's leaf walk on a generated 1024 x 1024 map: with
// a camera that sees a quarter of the map (subtrees outside it culled) beside
// a walk over every leaf of the same layer in the same run. The figure is the
// ratio of the two times.
#include "BenchSmoke.h"
#include "Rendering/Path/QTPFSPathDrawer.h"
#include "Sim/BenchMapInfo.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
struct SWorldOnce {
	qtpfs_test::CWorld world;
	std::unique_ptr<QTPFS::PathManager> manager;
	std::unique_ptr<QTPFSPathDrawer> drawer;
	float mapWorldSize = 0.0f;
};

SWorldOnce& WorldOnce()
{
	static SWorldOnce* w = [] {
		LoadBenchMapInfo("pathdrawer");
		auto* once = new SWorldOnce;
		const int size = tarnel::bench::Size(1024, 128);
		qtpfs_test::SWorldSpec spec = qtpfs_test::GeneratedWorld(size, size, 3);
		spec.moveDefs = {qtpfs_test::EightMoveDefs()[0]};
		once->world.Build(spec);
		once->manager = qtpfs_test::BuildManager();
		once->drawer = std::make_unique<QTPFSPathDrawer>(once->manager.get());
		once->mapWorldSize = float(size * 8);
		return once;
	}();
	return *w;
}

void BM_LeafWalkEveryLeaf(benchmark::State& state)
{
	SWorldOnce& w = WorldOnce();
	w.drawer->SetView(SOverlayView{});
	const QTPFS::NodeLayer& layer = w.manager->GetNodeLayer(0);
	for (auto _ : state)
		benchmark::DoNotOptimize(w.drawer->CollectVisibleNodes(layer).size());
	state.counters["leaves"] = double(w.drawer->CollectVisibleNodes(layer).size());
}
BENCHMARK(BM_LeafWalkEveryLeaf)->Unit(benchmark::kMicrosecond);

void BM_LeafWalkQuarterView(benchmark::State& state)
{
	SWorldOnce& w = WorldOnce();
	SOverlayView view;
	const float half = w.mapWorldSize * 0.5f;
	view.boxInView = [half](const float3& mins, const float3&) { return mins.x < half && mins.z < half; };
	w.drawer->SetView(view);
	const QTPFS::NodeLayer& layer = w.manager->GetNodeLayer(0);
	for (auto _ : state)
		benchmark::DoNotOptimize(w.drawer->CollectVisibleNodes(layer).size());
	state.counters["leaves"] = double(w.drawer->CollectVisibleNodes(layer).size());
}
BENCHMARK(BM_LeafWalkQuarterView)->Unit(benchmark::kMicrosecond);
} // namespace
