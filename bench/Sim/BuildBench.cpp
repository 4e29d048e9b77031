// Builders and factories on a flat in-memory map: 2,000 builders building,
// repairing and reclaiming and 200 factories producing, one frame of their
// updates against the same units' unit part alone; a site search walking
// 10,000 candidates among 500 buildings, synced and as a preview, against a
// plain scan of the same footprints, counting what a repeated search allocates;
// and 100 builders levelling 10 x 10 sites, their terraform steps against a plain
// loop moving the same heights. No job ends while it is measured: build times,
// health and reclaim times are far beyond what the runs use up.
#include "BenchAllocations.h"
#include "BenchSmoke.h"
#include "BenchUnitWorld.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int MapSquares = 512;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {rock = {object = 'm.q3o', footprintX = 1, footprintZ = 1, metal = 10, reclaimTime = 1e9,
		health = 1e9}},
	UnitDefs = {
		mason = {builder = true, workerTime = 300, buildDistance = 200, speed = 20, canMove = true,
			movementClass = 'tank2', buildOptions = {'tower'}, objectName = 'm.q3o', buildCostMetal = 20},
		tower = {footprintX = 1, footprintZ = 1, yardMap = 'o', maxSlope = 60, buildTime = 1e9, health = 1e9,
			objectName = 'm.q3o'},
		block = {footprintX = 5, footprintZ = 5, yardMap = 'ooooo ooooo ooooo ooooo ooooo', maxSlope = 89,
			buildTime = 1e9, objectName = 'm.q3o'},
		hall = {footprintX = 4, footprintZ = 4, yardMap = 'oooooooooooooooo', maxSlope = 60, objectName = 'm.q3o'},
		plant = {builder = true, workerTime = 300, buildDistance = 100, footprintX = 4, footprintZ = 4,
			yardMap = 'oooo cccc cccc cccc', maxSlope = 60, buildOptions = {'tank'}, objectName = 'm.q3o'},
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildTime = 1e9, objectName = 'm.q3o'},
	},
})";

/// Terrain damage that allows levelling and recalculates nothing.
class CLevellingMapDamage : public IMapDamage {
public:
	void Explosion(const float3&, float, float, float&) override {}
	void RecalcArea(int, int, int, int) override {}
	void Init() override {}
	void Update() override {}
	bool Disabled() const override { return false; }
};
CLevellingMapDamage levelling;

const UnitDef* Def(const char* name)
{
	return unitDefHandler->GetUnitDefByName(name);
}

CUnit* Spawn(const char* name, float x, float z, int team = 0, bool beingBuilt = false)
{
	UnitLoadParams p;
	p.unitDef = Def(name);
	p.pos = float3(x, 20.0f, z);
	p.teamID = team;
	p.beingBuilt = beingBuilt;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	// The benchmark's units run the null script, which never reports a build stance.
	u->inBuildStance = true;
	return u;
}

/// The world with fresh units, features and projectiles; resources to spare.
void RestartWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, 20000, Defs, SimServices({ESimService::FeatureDefs}));
		return true;
	}();
	(void)ready;
	gsRNG.SetSeed(7, true);
	gs->frameNum = 0;
	SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
	                               ESimService::Features, ESimService::Projectiles, ESimService::GameHelper}));
	mapDamage = &levelling;
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->resStorage = SResourcePack(1e9f, 1e9f);
		teamHandler.Team(t)->res = SResourcePack(1e9f, 1e9f);
	}
}

/// 2,000 builders in rows (a third building a tower each, a third repairing one, a third
/// reclaiming a rock) and 200 factories each building a tank.
std::vector<CUnit*> Workers()
{
	RestartWorld();
	std::vector<CUnit*> workers;
	const int numBuilders = tarnel::bench::Size(2000, 30);
	const int numFactories = tarnel::bench::Size(200, 3);
	for (int i = 0; i < numBuilders; ++i) {
		const float x = 40.0f + static_cast<float>(i % 50) * 64.0f;
		const float z = 40.0f + static_cast<float>(i / 50) * 48.0f;
		CBuilder* b = static_cast<CBuilder*>(Spawn("mason", x, z));
		workers.push_back(b);
		if (i % 3 == 0) {
			BuildInfo bi(Def("tower"), float3(x + 24.0f, 0.0f, z), 0);
			CFeature* feature = nullptr;
			bool wait = false;
			bool limit = false;
			b->StartBuild(bi, feature, wait, limit);
		} else if (i % 3 == 1) {
			CUnit* tower = Spawn("tower", x + 24.0f, z);
			tower->health = 1.0f;
			b->SetRepairTarget(tower);
		} else {
			FeatureLoadParams p;
			p.featureDef = featureDefHandler->GetFeatureDef("rock", false);
			p.pos = float3(x + 24.0f, 20.0f, z);
			b->SetReclaimTarget(featureHandler->LoadFeature(p));
		}
	}
	for (int i = 0; i < numFactories; ++i) {
		CFactory* f = static_cast<CFactory*>(Spawn("plant", 100.0f + static_cast<float>(i % 20) * 180.0f,
		                                           2700.0f + static_cast<float>(i / 20) * 120.0f, 1));
		f->QueueBuild(Def("tank"), Command(-Def("tank")->id));
		workers.push_back(f);
	}
	// the factories open their yards and start
	for (CUnit* u : workers)
		u->Update();
	return workers;
}

void BM_BuildersAndFactoriesAtWork(benchmark::State& state)
{
	const std::vector<CUnit*> workers = Workers();
	for (auto _ : state) {
		++gs->frameNum;
		for (CUnit* u : workers)
			u->Update();
	}
	state.counters["units"] = static_cast<double>(workers.size());
	// every builder still at its job and every factory building: the figure is of work done
	int busy = 0;
	for (const CUnit* u : workers) {
		if (const CBuilder* b = dynamic_cast<const CBuilder*>(u); b != nullptr)
			busy += (b->curBuild != nullptr || b->curReclaim != nullptr) ? 1 : 0;
		else
			busy += (static_cast<const CFactory*>(u)->curBuild != nullptr) ? 1 : 0;
	}
	state.counters["busy"] = static_cast<double>(busy);
}
BENCHMARK(BM_BuildersAndFactoriesAtWork)->Unit(benchmark::kMillisecond);

void BM_BuildersAndFactoriesUnitPart(benchmark::State& state)
{
	const std::vector<CUnit*> workers = Workers();
	for (auto _ : state) {
		++gs->frameNum;
		for (CUnit* u : workers)
			u->CUnit::Update();
	}
	state.counters["units"] = static_cast<double>(workers.size());
}
BENCHMARK(BM_BuildersAndFactoriesUnitPart)->Unit(benchmark::kMillisecond);

/// 506 buildings of 8 x 8 squares nine squares apart: every 8 x 8 site of the search area
/// overlaps one of them, so that a search walks all its 10,000 candidates. The middle of
/// the search: the middle of the buildings.
float3 Buildings()
{
	RestartWorld();
	const int rows = tarnel::bench::Size(22, 4);
	for (int i = 0; i < rows * 23; ++i)
		Spawn("hall", 400.0f + static_cast<float>(i % 23) * 72.0f, 400.0f + static_cast<float>(i / 23) * 72.0f);
	return float3(400.0f + 11.0f * 72.0f, 0.0f, 400.0f + static_cast<float>(rows - 1) * 36.0f);
}

void Search(benchmark::State& state, bool synced)
{
	const float3 middle = Buildings();
	const float radius = tarnel::bench::Size(800.0f, 64.0f);
	// the first search grows the offset table; the measured ones reuse it
	float3 found = CGameHelper::ClosestBuildPos(0, Def("hall"), middle, radius, 0, 0, synced);
	// counted around each search alone: the benchmark's own bookkeeping stays out
	uint64_t allocated = 0;
	for (auto _ : state) {
		const uint64_t before = tarnel::bench::AllocationCount();
		found = CGameHelper::ClosestBuildPos(0, Def("hall"), middle, radius, 0, 0, synced);
		allocated += tarnel::bench::AllocationCount() - before;
		benchmark::DoNotOptimize(found);
	}
	state.counters["found_x"] = found.x;
	state.counters["allocs/search"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

void BM_ClosestBuildPosSynced(benchmark::State& state)
{
	Search(state, true);
}
BENCHMARK(BM_ClosestBuildPosSynced)->Unit(benchmark::kMillisecond);

void BM_ClosestBuildPosPreview(benchmark::State& state)
{
	Search(state, false);
}
BENCHMARK(BM_ClosestBuildPosPreview)->Unit(benchmark::kMillisecond);

/// The plain baseline: the same candidates, each footprint scanned square by square for
/// anything on the blocking map.
void BM_ClosestBuildPosPlainScan(benchmark::State& state)
{
	const float3 middle = Buildings();
	const int r = static_cast<int>(tarnel::bench::Size(800.0f, 64.0f) / 16.0f);
	std::vector<CGameHelper::SearchOffset> offsets;
	for (const CGameHelper::SearchOffset& so : CGameHelper::GetSearchOffsetTable()) {
		if (CGameHelper::InSearchSquare(so, r))
			offsets.push_back(so);
	}
	for (auto _ : state) {
		int blocked = 0;
		for (const CGameHelper::SearchOffset& so : offsets) {
			const int cx = static_cast<int>((middle.x + static_cast<float>(so.dx * 16)) / 8.0f) - 4;
			const int cz = static_cast<int>((middle.z + static_cast<float>(so.dz * 16)) / 8.0f) - 4;
			bool hit = false;
			for (int z = cz; z < cz + 8 && !hit; ++z) {
				for (int x = cx; x < cx + 8 && !hit; ++x)
					hit = groundBlockingObjectMap.GroundBlocked(x, z) != nullptr;
			}
			blocked += hit ? 1 : 0;
		}
		benchmark::DoNotOptimize(blocked);
	}
}
BENCHMARK(BM_ClosestBuildPosPlainScan)->Unit(benchmark::kMillisecond);

/// 100 builders, each levelling a 10 x 10 site on ground made uneven, the work left kept
/// far from done.
std::vector<CBuilder*> Levellers()
{
	RestartWorld();
	for (int z = 0; z <= mapDims.mapy; ++z) {
		for (int x = 0; x <= mapDims.mapx; ++x)
			readMap->SetCornerHeightSynced(z * mapDims.mapxp1 + x, 20.0f + static_cast<float>((x * 7 + z * 3) % 11));
	}
	std::vector<CBuilder*> builders;
	const int count = tarnel::bench::Size(100, 4);
	for (int i = 0; i < count; ++i) {
		const float x = 200.0f + static_cast<float>(i % 10) * 160.0f;
		const float z = 200.0f + static_cast<float>(i / 10) * 160.0f;
		CBuilder* b = static_cast<CBuilder*>(Spawn("mason", x - 80.0f, z));
		BuildInfo bi(Def("block"), float3(x, 0.0f, z), 0);
		CFeature* feature = nullptr;
		bool wait = false;
		bool limit = false;
		b->StartBuild(bi, feature, wait, limit);
		builders.push_back(b);
	}
	return builders;
}

void BM_TerraformSteps(benchmark::State& state)
{
	const std::vector<CBuilder*> builders = Levellers();
	const Command stop(CMD_STOP);
	for (auto _ : state) {
		for (CBuilder* b : builders) {
			b->curBuild->terraformLeft = 1e9f;
			b->UpdateTerraform(stop);
		}
	}
	state.counters["sites"] = static_cast<double>(builders.size());
}
BENCHMARK(BM_TerraformSteps)->Unit(benchmark::kMicrosecond);

/// The plain baseline: each site's vertices moved towards the build height by the same share.
void BM_TerraformPlainLoop(benchmark::State& state)
{
	const std::vector<CBuilder*> builders = Levellers();
	for (auto _ : state) {
		for (const CBuilder* b : builders) {
			const float target = b->curBuild->pos.y;
			const float scale = b->terraformSpeed / 1e9f;
			for (int z = b->tz1; z <= b->tz2; ++z) {
				for (int x = b->tx1; x <= b->tx2; ++x) {
					const int i = z * mapDims.mapxp1 + x;
					const float h = readMap->GetCornerHeightMapSynced()[i];
					readMap->SetCornerHeightSynced(i, h + (target - h) * scale);
				}
			}
		}
	}
}
BENCHMARK(BM_TerraformPlainLoop)->Unit(benchmark::kMicrosecond);
} // namespace
