// Effects: 100,000 quads through the effect quad writer beside copying the
// same vertex bytes with memcpy; the handler's unsynced update of 100,000 live
// mixed effects on 1 and 8 threads (the one-thread run is the baseline); and
// 10,000 flying pieces of 8 shards each; the same 100,000 effects listed and drawn
// as the translucent pass draws them, beside the quad writer they all end in; a custom explosion's member programs,
// decoded as explosions run them, over 100 preallocated objects beside a loop
// storing the same values at the same offsets; and 100 standard explosions of
// effective damage 200 on the ground beside making as many heat clouds.
#include "BenchMapInfo.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Map/Ground.h"
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectilePrefetch.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Rendering/Env/Particles/ProjectileTextures.h"
#include "TestEffectAtlas.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int NumQuads = 100000;
constexpr int NumEffects = 100000;
constexpr int NumPieces = 10000;

constexpr const char* Defs = R"(return {
	WeaponDefs = {},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {},
})";

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		LoadBenchMapInfo("effects");
		SetUpBenchUnitWorld(256, 2, 10, Defs, SimServices({ESimService::Projectiles}));
		return true;
	}();
	(void)ready;
}

std::vector<VA_TYPE_TC> QuadCorners()
{
	std::vector<VA_TYPE_TC> corners(static_cast<std::size_t>(NumQuads) * 4);
	for (std::size_t i = 0; i < corners.size(); ++i) {
		const float f = static_cast<float>(i);
		corners[i] = {float3(f, f * 0.5f, -f), 0.25f + (i % 2) * 0.25f, 0.5f + ((i / 2) % 2) * 0.25f, SColor()};
	}
	return corners;
}

void BM_EffectsQuadWriter(benchmark::State& state)
{
	const std::vector<VA_TYPE_TC> c = QuadCorners();
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	rb.vertices.reserve(c.size());
	rb.indices.reserve(c.size() / 4 * 6);
	for (auto _ : state) {
		rb.Clear();
		for (std::size_t q = 0; q < c.size(); q += 4)
			CExpGenSpawnable::AddEffectsQuadImpl(2, c[q], c[q + 1], c[q + 2], c[q + 3]);
		benchmark::DoNotOptimize(rb.vertices.data());
	}
	rb.Clear();
}
BENCHMARK(BM_EffectsQuadWriter)->Unit(benchmark::kMicrosecond);

/// The baseline: the same number of effect vertices and indices copied as plain bytes.
void BM_EffectsQuadMemcpyBaseline(benchmark::State& state)
{
	const std::vector<VA_TYPE_PROJ> src(static_cast<std::size_t>(NumQuads) * 4);
	const std::vector<std::uint32_t> srcIndices(static_cast<std::size_t>(NumQuads) * 6);
	std::vector<VA_TYPE_PROJ> dst(src.size());
	std::vector<std::uint32_t> dstIndices(srcIndices.size());
	for (auto _ : state) {
		std::memcpy(dst.data(), src.data(), src.size() * sizeof(VA_TYPE_PROJ));
		std::memcpy(dstIndices.data(), srcIndices.data(), srcIndices.size() * sizeof(std::uint32_t));
		benchmark::DoNotOptimize(dst.data());
		benchmark::DoNotOptimize(dstIndices.data());
	}
}
BENCHMARK(BM_EffectsQuadMemcpyBaseline)->Unit(benchmark::kMicrosecond);

/// Long-lived effects of every kind that updates in parallel (no wreck fragments:
/// their smoke would grow the population).
void MakeEffects()
{
	for (int i = 0; i < NumEffects; ++i) {
		const float3 p(50.0f + static_cast<float>(i % 300) * 6.0f, 40.0f, 50.0f + static_cast<float>(i / 300) * 6.0f);
		const float3 v(0.001f, 0.001f, 0.0f);
		switch (i % 8) {
		case 0: NewProjectile<CSmokeProjectile>(nullptr, p, v, 1e9f, 4.0f, 0.0f, 0.5f); break;
		case 1: NewProjectile<CSmokeProjectile2>(nullptr, p, p, v, 1e9f, 4.0f, 0.0f, 0.5f); break;
		case 2: NewProjectile<CBubbleProjectile>(nullptr, p - float3(0.0f, 1e6f, 0.0f), v, 1 << 30, 4.0f, 0.0f, 1.0f); break;
		case 3: NewProjectile<CDirtProjectile>(nullptr, p, float3(), 1e9f, 3.0f, 0.0f, 1.0f, float3(0.5f, 0.5f, 0.5f))->mygravity = 0.0f; break;
		case 4: NewProjectile<CHeatCloudProjectile>(nullptr, p, v, 1e9f, 8.0f); break;
		case 5: NewProjectile<CWakeProjectile>(nullptr, p, v, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f)->alpha = 1.0f; break;
		case 6: NewProjectile<CExploSpikeProjectile>(nullptr, p, v, 3.0f, 1.0f, 1.0f, 1e-9f); break;
		default: NewProjectile<CSpherePartProjectile>(nullptr, p, (i % 8) * 4, 0, 0.0f, 1.0f, 1 << 30, float3(1, 1, 1)); break;
		}
	}
}

void BM_EffectsUnsyncedUpdate(benchmark::State& state)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	projectileHandler.Kill();
	projectileHandler.Init();
	MakeEffects();
	for (auto _ : state)
		projectileHandler.Update();
	state.counters["effects"] = static_cast<double>(projectileHandler.GetRegistry(false).size());
	projectileHandler.Kill();
	ThreadPool::SetThreadCount(1);
}
BENCHMARK(BM_EffectsUnsyncedUpdate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Both effect atlases with every entry the effects draw with, each on its own page.
void InstallEffectAtlases(CProjectileTextures& textures)
{
	auto atlas = std::make_unique<CTestEffectAtlas>("ExplosFXAtlas");
	auto ground = std::make_unique<CTestEffectAtlas>("GroundFXAtlas");
	int page = 1;
	for (const char* name : {"bubbletexture", "laserend", "randdots", "heatcloud", "muzzleflametexture", "wake",
	                         "sphereparttexture", "wrecktexture", "ismoke00", "ismoke01", "ismoke02", "smoketrail"})
		atlas->AddEntry(name, {0.25f, 0.5f, 0.5f, 0.75f, page++});
	for (const char* name : {"groundflash", "groundring", "seismic"})
		ground->AddEntry(name, {0.0f, 0.25f, 0.5f, 1.0f, page++});
	textures.Install(std::move(atlas), std::move(ground));
	CProjectileTextures::SetCamera(float3(900.0f, 300.0f, 0.0f), float3(0.0f, 0.0f, 1.0f), float3(1.0f, 0.0f, 0.0f),
	                               float3(0.0f, 1.0f, 0.0f), 0);
}

/// The effects of the update above listed as the drawer lists them and drawn at their
/// positions, each picked by its kind, as the passes walk them: with 1 as the translucent
/// pass does, in an order all over memory (as its distance sort leaves them), with each
/// projectile's and record's first lines asked for a few entries ahead; with 0 as the
/// shadow pass does, in list order, asking for the projectiles' lines ahead.
/// BM_EffectsQuadWriter, which every effect's drawing ends in, is the plain reference.
void BM_EffectsDrawListed(benchmark::State& state)
{
	SetUpWorld();
	projectileHandler.Kill();
	projectileHandler.Init();
	CProjectileTextures textures;
	InstallEffectAtlases(textures);
	MakeEffects();
	CProjectileRenderList list;
	for (const CProjectile* p : projectileHandler.GetRegistry(false))
		list.Add(p);
	std::vector<std::size_t> order(list.Size());
	for (std::size_t i = 0; i < list.Size(); ++i) {
		list.Record(i).drawPos = list.Projectiles()[i]->pos;
		order[i] = i;
	}
	const bool sorted = state.range(0) != 0;
	if (sorted)
		std::shuffle(order.begin(), order.end(), std::mt19937(7));
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	for (auto _ : state) {
		rb.Clear();
		for (std::size_t k = 0; k < order.size(); ++k) {
			if (k + ProjectileDraw::PrefetchAhead < order.size()) {
				const std::size_t ahead = order[k + ProjectileDraw::PrefetchAhead];
				ProjectileDraw::PrefetchProjectile(list.Projectiles()[ahead]);
				if (sorted)
					ProjectileDraw::PrefetchRecord(list.Record(ahead));
			}
			const std::size_t i = order[k];
			ProjectileDraw::DrawProjectile(*list.Projectiles()[i], list.Record(i));
		}
		benchmark::DoNotOptimize(rb.vertices.data());
	}
	state.counters["quads"] = static_cast<double>(rb.NumVertices() / 4);
	rb.Clear();
	list.Clear();
	projectileHandler.Kill();
	textures.Kill(nullptr);
}
BENCHMARK(BM_EffectsDrawListed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// The same effects announced to a render list and dropped again, as the drawer lists
/// what the handler makes: each listing takes the hints and the drawing of its class.
void BM_EffectsListed(benchmark::State& state)
{
	SetUpWorld();
	projectileHandler.Kill();
	projectileHandler.Init();
	CProjectileTextures textures;
	InstallEffectAtlases(textures);
	MakeEffects();
	const auto& all = projectileHandler.GetRegistry(false);
	CProjectileRenderList list;
	list.Reserve(all.size());
	for (auto _ : state) {
		for (const CProjectile* p : all)
			list.Add(p);
		benchmark::DoNotOptimize(list.Record(0));
		list.Clear();
	}
	projectileHandler.Kill();
	textures.Kill(nullptr);
}
BENCHMARK(BM_EffectsListed)->Unit(benchmark::kMicrosecond);

void BM_FlyingPiecesUpdate(benchmark::State& state)
{
	SetUpWorld();
	projectileHandler.Kill();
	projectileHandler.Init();
	static S3DModelPiece piece;
	for (auto& groups : piece.shatterGroups) {
		groups.clear();
		for (std::uint32_t g = 0; g < 8; ++g)
			groups.push_back(ShatterGroup{float3(0.0f, 1.0f, 0.0f), g * 3, 3});
	}
	for (int i = 0; i < NumPieces; ++i) {
		CMatrix44f m;
		// High enough never to land while measured, low enough that every shard is tested
		// below its piece at times: half the pieces start under the ground.
		const float y = ((i % 2) == 0) ? 1e6f : -1e6f;
		const float3 pos(100.0f + static_cast<float>(i % 100) * 10.0f, y, 100.0f + static_cast<float>(i / 100) * 10.0f);
		m.SetPos(pos);
		projectileHandler.AddFlyingPiece(1, &piece, m, pos, float3(), float2(4.0f, 1.0f), int2(i % 3, i % 4));
	}
	std::vector<FlyingPiece>& pieces = projectileHandler.flyingPieces[1];
	const std::vector<FlyingPiece> start = pieces;
	for (auto _ : state) {
		projectileHandler.Update();
		state.PauseTiming();
		// Pieces under the ground end; the next frame measures the same set again.
		if (pieces.size() != start.size())
			pieces = start;
		state.ResumeTiming();
	}
	state.counters["pieces"] = static_cast<double>(pieces.size());
	projectileHandler.Kill();
}
BENCHMARK(BM_FlyingPiecesUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int NumObjects = 100;
constexpr int NumMembers = 10;
constexpr std::size_t ObjectBytes = 1152;

/// Ten float members 8 bytes apart, each set to a constant as a definition would.
std::vector<std::pair<std::uint16_t, float>> MemberValues()
{
	std::vector<std::pair<std::uint16_t, float>> members;
	for (int m = 0; m < NumMembers; ++m)
		members.emplace_back(static_cast<std::uint16_t>(64 + 8 * m), 0.5f + static_cast<float>(m));
	return members;
}

void BM_ExplosionCodeExecute(benchmark::State& state)
{
	std::string code;
	for (const auto& [offset, value] : MemberValues()) {
		SExpGenSpawnableMemberInfo info;
		info.offset = offset;
		info.size = 4;
		info.length = 1;
		info.type = SExpGenSpawnableMemberInfo::TYPE_FLOAT;
		CCustomExplosionGenerator::ParseExplosionCode(nullptr, std::to_string(value), info, code);
	}
	code += static_cast<char>(CCustomExplosionGenerator::OpEnd);
	const CCustomExplosionGenerator::CompiledProgram program(std::vector<char>(code.begin(), code.end()));
	std::vector<char> objects(NumObjects * ObjectBytes);
	for (auto _ : state) {
		for (int i = 0; i < NumObjects; ++i)
			program.Execute(100.0f, objects.data() + i * ObjectBytes, i, float3(0.0f, 1.0f, 0.0f));
		benchmark::DoNotOptimize(objects.data());
	}
}
BENCHMARK(BM_ExplosionCodeExecute)->Unit(benchmark::kMicrosecond);

/// The baseline: the same values stored at the same offsets from a plain table.
void BM_ExplosionCodeStoreBaseline(benchmark::State& state)
{
	const std::vector<std::pair<std::uint16_t, float>> members = MemberValues();
	std::vector<char> objects(NumObjects * ObjectBytes);
	for (auto _ : state) {
		for (int i = 0; i < NumObjects; ++i) {
			char* object = objects.data() + i * ObjectBytes;
			for (const auto& [offset, value] : members)
				std::memcpy(object + offset, &value, sizeof(value));
		}
		benchmark::DoNotOptimize(objects.data());
	}
}
BENCHMARK(BM_ExplosionCodeStoreBaseline)->Unit(benchmark::kMicrosecond);

constexpr int NumExplosions = 100;

/// The explosions of one frame, each at its own place on the ground; the effects they
/// made are cleared between iterations, outside the timing.
void BM_StandardExplosions(benchmark::State& state)
{
	SetUpWorld();
	projectileHandler.Kill();
	projectileHandler.Init();
	projectileHandler.maxParticles = 1 << 30;
	CStdExplosionGenerator standard;
	const int explosions = tarnel::bench::Size(NumExplosions, 2);
	// Damage 4000 at radius 200: the effective damage is 200.
	for (auto _ : state) {
		for (int i = 0; i < explosions; ++i) {
			float3 pos(100.0f + static_cast<float>(i % 10) * 150.0f, 0.0f,
			           100.0f + static_cast<float>(i / 10) * 150.0f);
			pos.y = CGround::GetHeightReal(pos.x, pos.z, true);
			standard.Explosion(pos, float3(0.0f, 1.0f, 0.0f), 4000.0f, 200.0f, 1.0f, nullptr, ExplosionHitObject(),
			                   false);
		}
		state.PauseTiming();
		state.counters["effects"] = static_cast<double>(projectileHandler.GetRegistry(false).size());
		projectileHandler.Kill();
		projectileHandler.Init();
		projectileHandler.maxParticles = 1 << 30;
		state.ResumeTiming();
	}
	projectileHandler.Kill();
}
BENCHMARK(BM_StandardExplosions)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The baseline: as many plain heat clouds as the explosions make effects.
void BM_StandardExplosionsBaseline(benchmark::State& state)
{
	SetUpWorld();
	projectileHandler.Kill();
	projectileHandler.Init();
	const int effects = tarnel::bench::Size(NumExplosions * 211, 400);
	for (auto _ : state) {
		for (int i = 0; i < effects; ++i)
			NewProjectile<CHeatCloudProjectile>(nullptr, float3(100.0f + static_cast<float>(i % 1000), 10.0f, 100.0f),
			                                    float3(0.0f, 0.3f, 0.0f), 8.0f, 7.0f);
		state.PauseTiming();
		projectileHandler.Kill();
		projectileHandler.Init();
		state.ResumeTiming();
	}
	projectileHandler.Kill();
}
BENCHMARK(BM_StandardExplosionsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
