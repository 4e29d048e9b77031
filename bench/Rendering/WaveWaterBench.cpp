// The two water modes' CPU hot paths, each beside a plain loop in the same run
// (the ratio of the two is the figure): the dynamic water's near surface for a
// camera over open water (about 450,000 vertices in 4,400 strips) against writing
// as many float3 into a preallocated array, and the CPU half of a coast-map upload
// of a 512 x 512 batch (classifying the corner heights into the update atlas and
// packing it) against reading the same heights and writing 4 bytes a texel. Both
// count heap allocations per call.
#include "BenchAllocations.h"
#include "BenchSmoke.h"
#include "Rendering/Env/BumpWater.h"
#include "Rendering/Env/DynWater.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "System/Config/ConfigHandler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {
const float3 OpenWaterCamera(5000.0f, 300.0f, 5000.0f);
constexpr int SurfaceMap = 2048;

std::size_t SurfaceVertices()
{
	CVertexArray va(4096);
	CDynWater::BuildSurface(va, OpenWaterCamera, SurfaceMap, SurfaceMap);
	return va.NumFloats() / 3;
}

void BM_DynSurfacePlain(benchmark::State& state)
{
	const std::size_t n = SurfaceVertices();
	std::vector<float3> out(n);
	for (auto _ : state) {
		for (std::size_t i = 0; i < n; ++i)
			out[i] = float3(float(i & 1023) * 5.0f, 0.0f, float(i >> 10) * 5.0f);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_DynSurface(benchmark::State& state)
{
	CVertexArray va(4096);
	CDynWater::BuildSurface(va, OpenWaterCamera, SurfaceMap, SurfaceMap);
	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	for (auto _ : state) {
		CDynWater::BuildSurface(va, OpenWaterCamera, SurfaceMap, SurfaceMap);
		benchmark::DoNotOptimize(va.StripEnds());
	}
	state.counters["strips"] = double(va.NumStrips());
	state.counters["vertices"] = double(va.NumFloats() / 3);
	state.counters["allocations_per_call"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(va.NumFloats() / 3));
}

/// A 512 x 512 batch (widened by the margin) over a map of 1024 squares whose ground rises through the water.
struct SCoastInput {
	static constexpr int MapSize = 1024;
	std::vector<float> heights;
	CBumpWater::CoastAtlasRect rect{SRectangle(256, 256, 768, 768), MapSize, MapSize};
	SCoastInput()
	{
		heights.resize(std::size_t(MapSize + 1) * (MapSize + 1));
		for (int z = 0; z <= MapSize; ++z)
			for (int x = 0; x <= MapSize; ++x)
				heights[std::size_t(z) * (MapSize + 1) + std::size_t(x)] =
				    float(x - 512) * 0.1f + 8.0f * std::sin(float(z) * 0.05f);
	}
};

void BM_CoastUploadPlain(benchmark::State& state)
{
	const SCoastInput in;
	const CBumpWater::CoastAtlasRect& r = in.rect;
	std::vector<std::uint8_t> out(std::size_t(r.sqWidth) * std::size_t(r.sqHeight) * 4);
	for (auto _ : state) {
		for (int y = 0; y < r.sqHeight; ++y) {
			const float* row = in.heights.data() + std::size_t(r.sqY1 + y) * (SCoastInput::MapSize + 1) + r.sqX1;
			std::uint8_t* o = out.data() + std::size_t(y) * std::size_t(r.sqWidth) * 4;
			for (int x = 0; x < r.sqWidth; ++x) {
				const std::uint8_t v = (row[x] > 0.0f) ? 255 : 0;
				o[x * 4 + 0] = v;
				o[x * 4 + 1] = v;
				o[x * 4 + 2] = v;
				o[x * 4 + 3] = 0;
			}
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * r.sqWidth * r.sqHeight);
}

/// The atlas reads its size limits from the settings, which the benchmark program has to make.
class CBenchSettings {
public:
	CBenchSettings()
	{
		std::ofstream(path).flush();
		ConfigHandler::InstantiateWithLocations({path.string()}, false);
	}
	~CBenchSettings()
	{
		ConfigHandler::Deallocate();
		std::filesystem::remove(path);
	}
	CBenchSettings(const CBenchSettings&) = delete;
	CBenchSettings& operator=(const CBenchSettings&) = delete;

private:
	std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_wavewater_settings.cfg";
};

void BM_CoastUpload(benchmark::State& state)
{
	const CBenchSettings settings;
	// the CPU half only: without GL hooks the atlas places and composes its page but uploads nothing
	const STextureAtlasHooks glHooks = InstalledHooks<STextureAtlasHooks>();
	InstallHooks(STextureAtlasHooks{});
	const SCoastInput in;
	const CBumpWater::CoastAtlasRect& r = in.rect;
	const uint64_t allocationsBefore = tarnel::bench::AllocationCount();
	int land = 0;
	for (auto _ : state) {
		CTextureAtlas atlas(CTextureAtlas::AllocLegacy, 0, 0, "", false);
		const std::size_t index = atlas.AddTex("0", r.sqWidth, r.sqHeight, CTextureAtlas::PixelRGBA8);
		land = CBumpWater::FillCoastTile(in.heights.data(), SCoastInput::MapSize + 1, r,
		                                 atlas.GetPendingTexture(index).pixels.data());
		benchmark::DoNotOptimize(atlas.Finalize());
	}
	InstallHooks(glHooks);
	state.counters["land"] = double(land);
	state.counters["allocations_per_call"] =
	    double(tarnel::bench::AllocationCount() - allocationsBefore) / double(state.iterations());
	state.SetItemsProcessed(int64_t(state.iterations()) * r.sqWidth * r.sqHeight);
}
} // namespace

BENCHMARK(BM_DynSurfacePlain);
BENCHMARK(BM_DynSurface);
BENCHMARK(BM_CoastUploadPlain);
BENCHMARK(BM_CoastUpload);
