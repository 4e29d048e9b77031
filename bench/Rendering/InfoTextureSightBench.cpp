// The sight, air-sight and radar info textures of a 512 x 512-square map at the
// usual sight resolution (256 x 256 cells): one update of the three (16-bit
// uploads, the thresholding passes and the mip chains, finished with glFinish on
// Mesa's software renderer) against a plain copy of the four maps they upload.
#include "BenchSmoke.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Los.h"
#include "Rendering/Map/InfoTexture/Modern/Radar.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "TestBaseContent.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {
// Sight cells along each side of a map; the scene gives the map twice as many squares, so one cell
// covers 2 x 2 of the 512 x 512 squares.
constexpr int Cells = 256;

// Owns the GL context and all that is drawn from in it. The constructor returns early without a
// context, leaving ok false and the three texture pointers null.
struct SSightScene {
	SSightScene()
	{
		ok = OffscreenEGL::CreateContext({3, 0}, {16, 16});
		if (!ok)
			return;
		GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
		mapDims.mapx = mapDims.mapy = 2 * Cells;
		mapDims.Derive();
		// The fixed seed gives the same maps in each run; counts run from 0 to 3, so about a
		// quarter of the cells are zero.
		std::mt19937 rng(9);
		std::uniform_int_distribution<int> count(0, 3);
		for (ILosType* type : {&sight.los, &sight.airLos, &sight.radar, &sight.jammer}) {
			type->size = int2(Cells, Cells);
			type->losMaps.resize(1);
			type->losMaps[0].size = type->size;
			type->losMaps[0].losmap.resize(size_t(Cells) * Cells);
			for (uint16_t& c : type->losMaps[0].losmap)
				c = uint16_t(count(rng));
		}
		sight.radarErrorSizes.assign(1, 1.0f);
		losHandler = &sight;
		handler.Update({0, false});
		los = std::make_unique<CLosTexture>(handler);
		airLos = std::make_unique<CAirLosTexture>(handler);
		radar = std::make_unique<CRadarTexture>(handler);
	}
	~SSightScene()
	{
		// The textures go by hand while the context is still current: as members they would be
		// destroyed only after this body, once DestroyContext has run.
		los.reset();
		airLos.reset();
		radar.reset();
		losHandler = nullptr;
		CShaderHandler::FreeInstance();
		if (ok)
			OffscreenEGL::DestroyContext(false);
	}
	bool ok = false;
	CTestBaseContent content;
	CLosHandler sight;
	CNullInfoTextureHandler handler;
	std::unique_ptr<CLosTexture> los;
	std::unique_ptr<CAirLosTexture> airLos;
	std::unique_ptr<CRadarTexture> radar;
};

SSightScene& Scene()
{
	// Built on the first call and shared by the benchmarks here, so GL state changed by one is
	// seen by the next.
	static SSightScene scene;
	return scene;
}

void BM_SightUpdates(benchmark::State& state)
{
	SSightScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	for (auto _ : state) {
		s.los->Update();
		s.airLos->Update();
		s.radar->Update();
		// GL calls may return before their work is done; waiting here keeps that work inside the
		// timed iteration.
		glFinish();
	}
	// Four maps of 256 x 256 cells at 2 bytes each: 524,288 bytes an iteration.
	state.SetBytesProcessed(state.iterations() * 4 * int64_t(Cells) * Cells * 2);
}
BENCHMARK(BM_SightUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// Where the time goes: only the four 16-bit uploads the updates make, finished.
void BM_UploadsOnly(benchmark::State& state)
{
	SSightScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	// Storage is allocated once, without data, so the loop times only the transfers; all four maps
	// overwrite this one texture.
	glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, Cells, Cells, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	for (auto _ : state) {
		for (const ILosType* type : {&s.sight.los, &s.sight.airLos, &s.sight.radar, &s.sight.jammer})
			glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Cells, Cells, GL_RED, GL_UNSIGNED_SHORT,
			                type->losMaps[0].losmap.data());
		glFinish();
	}
	// Back to GL's default, as the context outlives this benchmark.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	glBindTexture(GL_TEXTURE_2D, 0);
	glDeleteTextures(1, &tex);
	state.SetBytesProcessed(state.iterations() * 4 * int64_t(Cells) * Cells * 2);
}
BENCHMARK(BM_UploadsOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCopyOfTheMaps(benchmark::State& state)
{
	SSightScene& s = Scene();
	std::vector<uint16_t> dst(size_t(Cells) * Cells);
	for (auto _ : state) {
		for (const ILosType* type : {&s.sight.los, &s.sight.airLos, &s.sight.radar, &s.sight.jammer}) {
			std::memcpy(dst.data(), type->losMaps[0].losmap.data(), dst.size() * sizeof(uint16_t));
			benchmark::DoNotOptimize(dst.data());
			// Makes the compiler treat the copied bytes as read, so no memcpy is dropped though
			// the next one overwrites the same buffer.
			benchmark::ClobberMemory();
		}
	}
	state.SetBytesProcessed(state.iterations() * 4 * int64_t(Cells) * Cells * 2);
}
BENCHMARK(BM_PlainCopyOfTheMaps)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
