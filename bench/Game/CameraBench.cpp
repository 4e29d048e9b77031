// Frustum culling of the camera beside plain loops measured in the same run:
// InView of a million boxes (about half outside) against a loop that tests each
// box's positive vertex against all six planes, and InView of a million spheres
// against a plain six-plane sphere loop. The camera is a free-standing one with
// a fixed view; no window, map or settings are needed.
#include "BenchSmoke.h"
#include "Game/Camera.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {
CCamera& BenchCamera()
{
	static CCamera* cam = [] {
		auto* c = new CCamera();
		c->pos = float3(2048.0f, 900.0f, 3000.0f);
		c->rot = float3(2.4f, 0.3f, 0.0f);
		c->UpdateDirsFromRot(c->rot);
		c->aspectRatio = 16.0f / 9.0f;
		c->frustum.scales.z = 1.0f;
		c->frustum.scales.w = 6000.0f;
		c->UpdateFrustum();
		return c;
	}();
	return *cam;
}

struct SObjects {
	std::vector<AABB> boxes;
	std::vector<float4> spheres;
};

// Positions spread over twice the view's footprint, so that about half are culled.
const SObjects& Objects()
{
	static const SObjects objects = [] {
		const CCamera& cam = BenchCamera();
		const std::size_t n = tarnel::bench::Size<std::size_t>(1'000'000, 1000);
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
		std::uniform_real_distribution<float> size(2.0f, 40.0f);
		const float3 centre = cam.pos + cam.forward * 2200.0f;
		SObjects o;
		o.boxes.reserve(n);
		o.spheres.reserve(n);
		for (std::size_t i = 0; i < n; ++i) {
			// One draw per statement: the order of draws within one call's arguments is the compiler's.
			const float cx = spread(rng) * 2400.0f;
			const float cy = spread(rng) * 300.0f;
			const float cz = spread(rng) * 2400.0f;
			const float hx = size(rng);
			const float hy = size(rng);
			const float hz = size(rng);
			const float3 c = centre + float3(cx, cy, cz);
			const float3 h(hx, hy, hz);
			o.boxes.push_back({c - h, c + h});
			o.spheres.emplace_back(c, h.x);
		}
		return o;
	}();
	return objects;
}

void BM_InViewBoxes(benchmark::State& state)
{
	const CCamera& cam = BenchCamera();
	const SObjects& o = Objects();
	std::size_t seen = 0;
	for (auto _ : state) {
		seen = 0;
		for (const AABB& b : o.boxes)
			seen += cam.InView(b) ? 1 : 0;
		benchmark::DoNotOptimize(seen);
	}
	state.counters["visible"] = static_cast<double>(seen) / static_cast<double>(o.boxes.size());
}
BENCHMARK(BM_InViewBoxes)->Unit(benchmark::kMillisecond);

void BM_PlainBoxLoop(benchmark::State& state)
{
	const CCamera& cam = BenchCamera();
	const SObjects& o = Objects();
	std::size_t seen = 0;
	for (auto _ : state) {
		seen = 0;
		for (const AABB& b : o.boxes) {
			bool inside = true;
			for (const float4& p : cam.frustum.planes) {
				const float3 v(p.x >= 0.0f ? b.maxs.x : b.mins.x, p.y >= 0.0f ? b.maxs.y : b.mins.y,
				               p.z >= 0.0f ? b.maxs.z : b.mins.z);
				inside &= (p.x * v.x + p.y * v.y + p.z * v.z + p.w >= 0.0f);
			}
			seen += inside ? 1 : 0;
		}
		benchmark::DoNotOptimize(seen);
	}
	state.counters["visible"] = static_cast<double>(seen) / static_cast<double>(o.boxes.size());
}
BENCHMARK(BM_PlainBoxLoop)->Unit(benchmark::kMillisecond);

void BM_InViewSpheres(benchmark::State& state)
{
	const CCamera& cam = BenchCamera();
	const SObjects& o = Objects();
	std::size_t seen = 0;
	for (auto _ : state) {
		seen = 0;
		for (const float4& s : o.spheres)
			seen += cam.InView(s, s.w) ? 1 : 0;
		benchmark::DoNotOptimize(seen);
	}
	state.counters["visible"] = static_cast<double>(seen) / static_cast<double>(o.spheres.size());
}
BENCHMARK(BM_InViewSpheres)->Unit(benchmark::kMillisecond);

void BM_PlainSphereLoop(benchmark::State& state)
{
	const CCamera& cam = BenchCamera();
	const SObjects& o = Objects();
	std::size_t seen = 0;
	for (auto _ : state) {
		seen = 0;
		for (const float4& s : o.spheres) {
			bool inside = true;
			for (const float4& p : cam.frustum.planes)
				inside &= (p.x * s.x + p.y * s.y + p.z * s.z + p.w >= -s.w);
			seen += inside ? 1 : 0;
		}
		benchmark::DoNotOptimize(seen);
	}
	state.counters["visible"] = static_cast<double>(seen) / static_cast<double>(o.spheres.size());
}
BENCHMARK(BM_PlainSphereLoop)->Unit(benchmark::kMillisecond);
} // namespace
