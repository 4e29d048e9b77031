// The CPU side of one model pass: 5,000 instances of 19 models collected and
// turned into one indirect command per model with the instances behind them
// (what Submit does before its one buffer write and multi-draw), against a
// plain loop (the *_PlainGrouping baseline, in the same run) that groups the
// same instances by model index into per-model lists and writes the same
// commands. Budget: within 2x.
#include "BenchSmoke.h"
#include "Sim/Models/3DModelVAO.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {
using tarnel::bench::Size;
constexpr int ModelCount = 19;

struct SBenchInstance {
	int model;
	std::uint32_t transformOffset;
	std::uint32_t team;
};

/// Models in index order 300 indices apart; instances in a scrambled model order.
struct SBenchScene {
	explicit SBenchScene(int count)
	{
		for (int m = 0; m < ModelCount; ++m) {
			models[m].indxStart = m * 300;
			models[m].indxCount = 300;
			models[m].numPieces = 4 + m % 5;
			models[m].transformsOffset = 1000u + std::uint64_t(m) * 16;
		}
		std::uint32_t x = 88172645u;
		for (int i = 0; i < count; ++i) {
			x ^= x << 13;
			x ^= x >> 17;
			x ^= x << 5;
			instances.push_back({int(x % ModelCount), 20000u + std::uint32_t(i) * 10, x % 8});
		}
	}
	std::array<S3DModel, ModelCount> models;
	std::vector<SBenchInstance> instances;
};

void BM_ModelSubmitCpu(benchmark::State& state)
{
	SBenchScene scene(Size(5000, 200));
	S3DModelVAO vao;
	for (auto _ : state) {
		for (const SBenchInstance& i : scene.instances)
			vao.AddStaticInstance(&scene.models[std::size_t(i.model)], i.transformOffset, i.team);
		vao.BuildSubmission();
		benchmark::DoNotOptimize(vao.GetSubmitCommands().data());
		benchmark::DoNotOptimize(vao.GetSubmitInstances().data());
		vao.ClearSubmission();
	}
}
BENCHMARK(BM_ModelSubmitCpu)->Unit(benchmark::kMicrosecond);

void BM_ModelSubmitCpu_PlainGrouping(benchmark::State& state)
{
	SBenchScene scene(Size(5000, 200));
	std::array<std::vector<SInstanceData>, ModelCount> lists;
	std::vector<int> order;
	std::vector<SDrawElementsIndirectCommand> commands;
	std::vector<SInstanceData> all;
	all.reserve(S3DModelVAO::InstanceSubmitRecords);
	for (auto _ : state) {
		for (const SBenchInstance& i : scene.instances) {
			const S3DModel& m = scene.models[std::size_t(i.model)];
			std::vector<SInstanceData>& list = lists[std::size_t(i.model)];
			if (list.empty())
				order.push_back(i.model);
			list.push_back({i.transformOffset, 0, std::uint16_t(i.team), std::uint16_t(m.numPieces),
			                std::uint32_t(m.transformsOffset)});
		}
		commands.clear();
		all.clear();
		for (const int m : order) {
			std::vector<SInstanceData>& list = lists[std::size_t(m)];
			commands.push_back({300, std::uint32_t(list.size()), std::uint32_t(scene.models[std::size_t(m)].indxStart),
			                    0, std::uint32_t(all.size())});
			all.insert(all.end(), list.begin(), list.end());
			list.clear();
		}
		order.clear();
		benchmark::DoNotOptimize(commands.data());
		benchmark::DoNotOptimize(all.data());
	}
}
BENCHMARK(BM_ModelSubmitCpu_PlainGrouping)->Unit(benchmark::kMicrosecond);
} // namespace
