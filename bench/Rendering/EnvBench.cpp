// The environment's CPU hot paths, each beside a plain loop of the same
// arithmetic in the same run (the ratio of the two is the figure): two texel rows
// of the specular cube map at face size 128 against the bare normalise, dot and
// pow of 256 texels, and the reflective water's grid at the horizon (96 strips)
// against writing the same vertices into a preallocated array. Both count heap
// allocations, which should be none.
#include "BenchAllocations.h"
#include "BenchSmoke.h"
#include "Rendering/Env/AdvWater.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/MapRendering.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
constexpr std::uint32_t FaceSize = 128;

void BM_SpecularRowsPlain(benchmark::State& state)
{
	std::vector<std::uint8_t> row(FaceSize * 4);
	const float3 light(0.3f, 0.9f, 0.3f);
	const float3 c(1.0f, 1.0f, 1.0f);
	const float3 dx(0.0f, 0.0f, -2.0f);
	const float3 dy(0.0f, -2.0f, 0.0f);
	std::uint32_t y = 0;
	for (auto _ : state) {
		for (int pair = 0; pair < 2; ++pair) {
			const float3 start = c + dy * ((float(y) + 0.5f) / float(FaceSize));
			for (std::uint32_t x = 0; x < FaceSize; ++x) {
				float3 v = start + dx * ((float(x) + 0.5f) / float(FaceSize));
				v /= std::sqrt(v.dot(v));
				const float d = std::max(v.dot(light), 0.0f);
				const float s = std::min(std::pow(d, 16.0f) + 0.25f * d * d * d, 1.0f);
				row[x * 4] = std::uint8_t(s * 255.0f);
				row[x * 4 + 1] = std::uint8_t(s * 200.0f);
				row[x * 4 + 2] = std::uint8_t(s * 100.0f);
				row[x * 4 + 3] = 255;
			}
		}
		y = (y + 1) % FaceSize;
		benchmark::DoNotOptimize(row.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * FaceSize);
}

void BM_SpecularRows(benchmark::State& state)
{
	sunLightingInst->specularExponent = 16.0f;
	sunLightingInst->modelSpecularColor = float4(1.0f, 0.8f, 0.4f, 1.0f);
	std::vector<std::uint8_t> row(FaceSize * 4);
	const auto& faces = CubeMapHandler::specularFaces;
	std::uint32_t y = 0;
	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	for (auto _ : state) {
		for (std::uint32_t f = 0; f < 2; ++f)
			cubeMapHandler.CreateSpecularFacePart(f, FaceSize, faces[f].c, faces[f].x, faces[f].y, y, row.data());
		y = (y + 1) % FaceSize;
		benchmark::DoNotOptimize(row.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 2 * FaceSize);
	state.counters["allocations_per_call"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(state.iterations());
}

CAdvWater::SGridInput HorizonView()
{
	CAdvWater::SGridInput in;
	in.camPos = float3(1000.0f, 80.0f, 1000.0f);
	// a view whose top edge lies just under the horizon: every refinement level is used (96 strips)
	in.bottomLeft = float3(-0.5f, -0.215f, 1.0f);
	in.topLeft = float3(-0.5f, -0.102f, 1.0f);
	in.topRight = float3(0.5f, -0.102f, 1.0f);
	in.frame = 300;
	in.rgb[0] = 190;
	in.rgb[1] = 200;
	in.rgb[2] = 215;
	return in;
}

void BM_HorizonGridPlain(benchmark::State& state)
{
	const CAdvWater::SGridInput in = HorizonView();
	CAdvWater::SGrid reference;
	reference.Reserve();
	CAdvWater::BuildGrid(in, reference);
	// the same directions in a flat list, so that only the per-vertex work remains
	std::vector<float3> dirs;
	for (const CAdvWater::SGridVertex& v : reference.vertices)
		dirs.push_back(v.pos - in.camPos);
	std::vector<CAdvWater::SGridVertex> out(dirs.size());
	for (auto _ : state) {
		for (size_t i = 0; i < dirs.size(); ++i) {
			const float3 d = dirs[i] / std::sqrt(dirs[i].dot(dirs[i]));
			float3 p = in.camPos + d * (-in.camPos.y / d.y);
			p.y = 0.05f + 0.06f * std::sin(0.06f * float(in.frame) + 0.1f * p.z);
			out[i] = {p, float(i % 21) / 20.0f, 1.0f, {190, 200, 215, std::uint8_t((d.y * 0.7f + 0.8f) * 255.0f)}};
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["strips"] = double(reference.starts.size());
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dirs.size()));
}

void BM_HorizonGrid(benchmark::State& state)
{
	const CAdvWater::SGridInput in = HorizonView();
	CAdvWater::SGrid grid;
	grid.Reserve();
	CAdvWater::BuildGrid(in, grid);
	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	for (auto _ : state) {
		CAdvWater::BuildGrid(in, grid);
		benchmark::DoNotOptimize(grid.vertices.data());
	}
	state.counters["strips"] = double(grid.starts.size());
	state.counters["allocations_per_call"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.vertices.size()));
}
} // namespace

BENCHMARK(BM_SpecularRowsPlain);
BENCHMARK(BM_SpecularRows);
BENCHMARK(BM_HorizonGridPlain);
BENCHMARK(BM_HorizonGrid);
