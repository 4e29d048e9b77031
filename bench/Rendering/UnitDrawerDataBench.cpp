// The unit drawer data's per-frame update over 10,000 units of 20 pieces, all in
// the viewer's sight and moved since the last frame: draw position, icon state,
// draw flags and transform slots of every unit, on 1 and on 4 worker threads
// (the figure is the ratio of the two). The models lock is in its no-op form.
// On a machine shared with other work the 4-thread wall time depends on how many
// cores the workers get; the counter cpu_ms (the process's CPU time per update,
// every thread's) tells the work added by the split apart from that.
#include "BenchSmoke.h"
#include "Sim/Models/ModelTestTree.h"
#include "Sim/Models/ModelsLock.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {
double ProcessCpuMs()
{
	timespec t{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

const int UnitCount = tarnel::bench::IsSmokeRun() ? 300 : 10000;
constexpr int PiecesPerUnit = 20;

struct SScene {
	SScene() : data(mtFlag)
	{
		CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
		S3DModelPiece* parent = nullptr;
		for (int i = 0; i < PiecesPerUnit; ++i)
			parent = tree.Add("p" + std::to_string(i), (i % 4 == 0) ? tree.root : parent, {0.1f * i, 1.0f, 0.0f});
		tree.Finish();
		units.reserve(UnitCount);
		for (int i = 0; i < UnitCount; ++i) {
			CUnit* u = units.emplace_back(std::make_unique<CUnit>()).get();
			u->id = i;
			u->model = &tree.model;
			u->localModel.SetModel(&tree.model);
			u->pos = float3(float(i % 100) * 20.0f, 10.0f, float(i / 100) * 20.0f);
			u->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
			data.RenderUnitPreCreated(u);
		}
	}
	void Move()
	{
		++frame;
		for (auto& u : units) {
			u->preFrameTra = Transform::FromMatrix(u->GetTransformMatrix());
			u->pos = float3(u->pos) + float3(0.0f, 0.0f, 1.0f);
			for (LocalModelPiece& p : u->localModel.pieces) {
				p.prevModelSpaceTra = p.modelSpaceTra;
				p.modelSpaceTra.t.y = static_cast<float>(frame);
			}
		}
	}

	bool mtFlag = true;
	model_test::ModelTree tree;
	std::vector<std::unique_ptr<CUnit>> units;
	CUnitDrawerData data;
	int frame = 0;
};

SScene& Scene()
{
	// never destroyed: the units would leave through handlers a benchmark does not have
	static SScene* scene = new SScene();
	return *scene;
}

void BM_UnitDrawerDataUpdate(benchmark::State& state)
{
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	SScene& scene = Scene();
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.drawShadows = true;
	frame.cameraPos = float3(1000.0f, 500.0f, 1000.0f);
	double cpuMs = 0.0;
	for (auto _ : state) {
		state.PauseTiming();
		scene.Move();
		frame.frameNum = scene.frame;
		state.ResumeTiming();
		const double before = ProcessCpuMs();
		scene.data.Update(frame);
		cpuMs += ProcessCpuMs() - before;
	}
	state.SetItemsProcessed(state.iterations() * UnitCount);
	state.counters["cpu_ms"] = benchmark::Counter(cpuMs / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UnitDrawerDataUpdate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
