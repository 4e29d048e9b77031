// The command menu's hot paths, each beside a plain baseline in the same run:
// the fast sine of its circles, one and four at a time, against the C
// library's sinf (3 times faster at least); a frame's 10,000 cursor icons
// sorted, deduplicated and turned into quads against a plain sort of them (3
// times at most); the positions of a 50 by 50 filled build rectangle against
// snapping the same 2,500 positions (2 times at most).
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/GuiHandler.h"
#include "Records/Keys/KeyInput.h"
#include "Sim/Units/UnitDef.h"
#include "System/FastMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {
std::vector<float> Angles()
{
	std::vector<float> angles(4096);
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> dist(-20.0f, 20.0f);
	for (float& a : angles)
		a = dist(rng);
	return angles;
}

void BM_FastSin(benchmark::State& state)
{
	const std::vector<float> angles = Angles();
	std::vector<float> out(angles.size());
	const float* __restrict in = angles.data();
	float* __restrict o = out.data();
	for (auto _ : state) {
		for (size_t i = 0; i < angles.size(); ++i)
			o[i] = fastmath::sin(in[i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}
BENCHMARK(BM_FastSin);

/// The same sines four at a time, as the circles take them.
void BM_FastSin4(benchmark::State& state)
{
	const std::vector<float> angles = Angles();
	std::vector<float> out(angles.size());
	for (auto _ : state) {
		for (size_t i = 0; i < angles.size(); i += 4)
			fastmath::sin4(angles.data() + i, out.data() + i);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}
BENCHMARK(BM_FastSin4);

void BM_Sinf(benchmark::State& state)
{
	const std::vector<float> angles = Angles();
	std::vector<float> out(angles.size());
	const float* __restrict in = angles.data();
	float* __restrict o = out.data();
	for (auto _ : state) {
		for (size_t i = 0; i < angles.size(); ++i)
			o[i] = sinf(in[i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(angles.size()));
}
BENCHMARK(BM_Sinf);

/// A frame's icons: a few commands, many waypoints shared by several units.
std::vector<CCursorIcons::Icon> FrameIcons()
{
	static const int Commands[] = {10, 16, 15, 20, 25, 90, 5};
	std::vector<CCursorIcons::Icon> icons;
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> cell(0, 2000);
	for (int i = 0; i < 10000; ++i) {
		const float x = static_cast<float>(cell(rng)) * 8.0f;
		const float z = static_cast<float>(cell(rng) % 300) * 8.0f;
		icons.push_back({Commands[i % 7], float3(x, 0.0f, z)});
	}
	return icons;
}

class CFlatPainter : public CCursorIcons::IPainter {
public:
	CCursorIcons::SScreenPos Project(const float3& pos) const override { return {pos.x, pos.z, 0.5f}; }
	bool CursorFrame(const std::string&, const CCursorIcons::SScreenPos& at, float scale,
	                 CCursorIcons::SQuad& outQuad) const override
	{
		outQuad = {at.x * 0.001f, at.y * 0.001f, 0.02f * scale, 0.02f * scale};
		return true;
	}
	void DrawCursorBatch(const CCursorIcons::SBatch& batch, float) override { quads += batch.quads.size(); }
	void DrawTexts(const std::vector<CCursorIcons::IconText>&) override {}
	void DrawBuilds(const std::vector<CCursorIcons::BuildIcon>&) override {}
	size_t quads = 0;
};

void BM_CursorIconsDraw(benchmark::State& state)
{
	const std::vector<CCursorIcons::Icon> frame = FrameIcons();
	CCursorIcons icons;
	CFlatPainter painter;
	for (auto _ : state) {
		icons.icons = frame;
		icons.Draw(painter, true, 0.5f, 1.0f);
		benchmark::DoNotOptimize(painter.quads);
	}
}
BENCHMARK(BM_CursorIconsDraw);

void BM_CursorIconsSortBaseline(benchmark::State& state)
{
	const std::vector<CCursorIcons::Icon> frame = FrameIcons();
	std::vector<CCursorIcons::Icon> icons;
	for (auto _ : state) {
		icons = frame;
		std::sort(icons.begin(), icons.end());
		benchmark::DoNotOptimize(icons.data());
	}
}
BENCHMARK(BM_CursorIconsSortBaseline);

/// Flat ground: a snap to the build grid of 16 units, as an odd-sized footprint has.
class CFlatBuildPeers : public IGuiHandlerPeers {
public:
	float3 Pos2BuildPos(const BuildInfo& build) override { return Snap(build.pos); }
	static float3 Snap(const float3& p)
	{
		return {std::floor(p.x / 16.0f) * 16.0f + 8.0f, 0.0f, std::floor(p.z / 16.0f) * 16.0f + 8.0f};
	}
};

void BM_FilledBuildRectangle(benchmark::State& state)
{
	UnitDef def;
	def.id = 5;
	def.xsize = 2;
	def.zsize = 2;
	CFlatBuildPeers peers;
	CGuiHandler menu(peers);
	KeyInput::SetKeyModState(KeyInput::AltMask, true);
	const BuildInfo start(&def, float3(0, 0, 0), 0);
	const BuildInfo end(&def, float3(49 * 16, 0, 49 * 16), 0);
	for (auto _ : state) {
		const size_t n = menu.GetBuildPositions(start, end, float3(), float3(0, -1, 0));
		benchmark::DoNotOptimize(n);
	}
	KeyInput::SetKeyModState(KeyInput::AltMask, false);
	state.counters["positions"] = static_cast<double>(menu.buildInfos.size());
}
BENCHMARK(BM_FilledBuildRectangle);

void BM_SnapBaseline(benchmark::State& state)
{
	UnitDef def;
	def.id = 5;
	def.xsize = 2;
	def.zsize = 2;
	CFlatBuildPeers peers;
	std::vector<BuildInfo> infos;
	for (auto _ : state) {
		infos.clear();
		for (int z = 0; z < 50; ++z) {
			for (int x = 0; x < 50; ++x) {
				BuildInfo bi(&def, float3(static_cast<float>(x * 16), 0.0f, static_cast<float>(z * 16)), 0);
				bi.pos = peers.Pos2BuildPos(bi);
				infos.push_back(bi);
			}
		}
		benchmark::DoNotOptimize(infos.data());
	}
}
BENCHMARK(BM_SnapBaseline);
} // namespace
