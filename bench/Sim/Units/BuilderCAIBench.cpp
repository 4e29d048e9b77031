// The builder command AI's share of a simulation frame: 1,000 builders
// patrolling among 10,000 features and 2,000 damaged buildings, run through
// 450 whole frames of the unit handler, timing only the builder command AIs'
// slow updates (the per-frame figure), beside a plain loop that makes the same
// slices' quad-field queries of the fight's search radius and sums distances;
// and one reclaim search of radius 500 among 20,000 features beside a
// brute-force scan of every feature applying the same rules. One thread.
#include "../BenchMapInfo.h"
#include "../BenchUnitWorld.h"
#include "BenchSmoke.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int Frames = 450;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {rock = {object = 'm.q3o', metal = 20, reclaimTime = 60, health = 100, footprintX = 1,
		footprintZ = 1}},
	UnitDefs = {
		worker = {builder = true, workerTime = 60, buildDistance = 128, speed = 30, turnRate = 1200, canMove = true,
			movementClass = 'tank2', footprintX = 1, footprintZ = 1, health = 500, buildCostMetal = 50,
			objectName = 'm.q3o', moveState = 1},
		pylon = {health = 1000, buildCostMetal = 60, buildTime = 120, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
			objectName = 'm.q3o'},
	},
})";

CStraightLinePathManager straightPaths;

class CBenchScript : public CNullUnitScript {
public:
	explicit CBenchScript(CUnit* u) : CNullUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CBenchScript(u); }
};

/// Time spent in the outermost builder command-AI slow updates (an update that finds work
/// runs the found order's update within its own).
struct SSlowUpdateClock {
	int depth = 0;
	std::chrono::steady_clock::time_point start;
	std::chrono::nanoseconds total{0};
};
SSlowUpdateClock slowUpdateClock;

class CTimedBuilderCAI final : public CBuilderCAI {
public:
	using CBuilderCAI::CBuilderCAI;
	void SlowUpdate() override
	{
		SSlowUpdateClock& c = slowUpdateClock;
		if (c.depth++ == 0)
			c.start = std::chrono::steady_clock::now();
		CBuilderCAI::SlowUpdate();
		if (--c.depth == 0)
			c.total += std::chrono::steady_clock::now() - c.start;
	}
};
static_assert(sizeof(CTimedBuilderCAI) <= CUnit::CommandAIBytes, "the command AI storage is too small");

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		LoadBenchMapInfo("buildercai");
		// team limits that add up to every unit id: the orders name units by id below the sum
		SetUpBenchUnitWorld(MapSquares, 2, CUnitHandler::MaxUnitIDs / 2, Defs, SimServices({ESimService::FeatureDefs}));
		static S3DModel model;
		model.radius = 8.0f;
		model.height = 10.0f;
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec())
			fd.model = &model;
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(1);
	gsRNG.SetSeed(7, true);
	gs->frameNum = 0;
	gs->paused = false;
	SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
	                               ESimService::Features, ESimService::Projectiles, ESimService::GameHelper}));
	CUnitScriptFactory::InitStatic(&CBenchScript::Make);
	pathManager = &straightPaths;
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->resStorage = SResourcePack(1e9f, 1e9f);
		teamHandler.Team(t)->res = SResourcePack(1e6f, 1e6f);
	}
}

CUnit* Spawn(const char* name, float x, float z, int team = 0)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(name);
	p.pos = float3(x, 20.0f, z);
	p.teamID = team;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	for (int a = 0; a < 2; ++a)
		u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	// the null script never reports a build stance
	u->inBuildStance = true;
	return u;
}

/// Features on a grid of `spacing` over the map, in every ally team's sight.
void PlaceRocks(int count, float spacing)
{
	const int perRow = static_cast<int>(float(MapSquares * 8) / spacing);
	FeatureLoadParams p;
	p.featureDef = featureDefHandler->GetFeatureDef("rock", false);
	for (int i = 0; i < count; ++i) {
		p.pos = float3(spacing * 0.5f + spacing * float(i % perRow), 20.0f, spacing * 0.3f + spacing * float(i / perRow));
		CFeature* f = featureHandler->LoadFeature(p);
		f->alwaysVisible = true;
	}
}

/// The builders, each patrolling 600 across from where it stands, among the features and
/// the damaged buildings.
std::vector<CUnit*> PatrolWorld()
{
	SetUpWorld();
	const int numBuilders = tarnel::bench::Size(1000, 20);
	PlaceRocks(tarnel::bench::Size(10000, 200), 40.0f);
	for (int i = 0, n = tarnel::bench::Size(2000, 40); i < n; ++i) {
		CUnit* pylon = Spawn("pylon", 50.0f + float(i % 50) * 80.0f, 70.0f + float(i / 50) * 100.0f);
		pylon->health = pylon->maxHealth * 0.4f;
	}
	std::vector<CUnit*> builders;
	for (int i = 0; i < numBuilders; ++i) {
		const float x = 90.0f + float(i % 40) * 100.0f;
		const float z = 30.0f + float(i / 40) * 160.0f;
		CUnit* u = Spawn("worker", x, z);
		u->commandAI->~CCommandAI();
		u->commandAI = new (u->caiMemBuffer.data()) CTimedBuilderCAI(u);
		const float toX = (x < 2000.0f) ? x + 600.0f : x - 600.0f;
		u->commandAI->GiveCommand(Command(CMD_PATROL, 0, float3(toX, 20.0f, z)));
		builders.push_back(u);
	}
	return builders;
}

void Frame()
{
	++gs->frameNum;
	helper->Update();
	unitHandler->UpdatePreFrame();
	unitHandler->Update();
	unitHandler->UpdatePostAnimation();
	featureHandler->UpdatePreFrame();
	featureHandler->Update();
}

/// The damaged buildings' health, the features left and the builders' distance from their
/// start: what the frames did.
struct SWorldWork {
	double health = 0.0;
	double features = 0.0;
	double travelled = 0.0;
};

SWorldWork MeasureWork(const std::vector<CUnit*>& builders, const std::vector<float3>& starts)
{
	SWorldWork w;
	for (const CUnit* u : unitHandler->GetActiveUnits())
		w.health += (u->unitDef->builder) ? 0.0 : double(u->health);
	for (const CFeature* f : featureHandler->GetFeatures())
		w.features += (f != nullptr) ? 1.0 : 0.0;
	for (std::size_t i = 0; i < builders.size(); ++i)
		w.travelled += double((builders[i]->pos - starts[i]).Length2D());
	return w;
}

/// Per iteration 450 frames; the time is the builder command AIs' slow updates per frame.
void BM_PatrolSlowUpdates(benchmark::State& state)
{
	SWorldWork before;
	SWorldWork after;
	double numBuilders = 1.0;
	for (auto _ : state) {
		state.PauseTiming();
		const std::vector<CUnit*> builders = PatrolWorld();
		numBuilders = std::max(1.0, double(builders.size()));
		std::vector<float3> starts;
		for (const CUnit* u : builders)
			starts.push_back(u->pos);
		before = MeasureWork(builders, starts);
		slowUpdateClock = SSlowUpdateClock();
		const int frames = tarnel::bench::Size(Frames, 30);
		for (int f = 0; f < frames; ++f)
			Frame();
		state.SetIterationTime(std::chrono::duration<double>(slowUpdateClock.total).count() / frames);
		after = MeasureWork(builders, starts);
		state.ResumeTiming();
	}
	state.counters["health repaired"] = after.health - before.health;
	state.counters["features reclaimed"] = before.features - after.features;
	state.counters["mean distance walked"] = after.travelled / numBuilders;
}
BENCHMARK(BM_PatrolSlowUpdates)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(tarnel::bench::Iterations(3));

/// The plain loop: per frame the slice of builders the unit handler slow-updates, each
/// querying units and features within the fight's search radius (build distance + 300)
/// and summing their squared distances.
void BM_PatrolSlowUpdatesBaseline(benchmark::State& state)
{
	const std::vector<CUnit*> builders = PatrolWorld();
	const std::size_t slice = builders.size() / 15 + 1;
	const float radius = 128.0f + 300.0f;
	std::size_t next = 0;
	for (auto _ : state) {
		float sum = 0.0f;
		for (std::size_t i = 0; i < slice; ++i) {
			const float3 pos = builders[next]->pos;
			QuadFieldQuery qfq;
			quadField.GetUnitsExact(qfq, pos, radius, false);
			for (const CUnit* u : *qfq.units)
				sum += (u->pos - pos).SqLength2D();
			QuadFieldQuery fq;
			quadField.GetFeaturesExact(fq, pos, radius, false);
			for (const CFeature* f : *fq.features)
				sum += (f->pos - pos).SqLength2D();
			next = (next + 1) % builders.size();
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_PatrolSlowUpdatesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One builder in the middle of 20,000 features on a 28-unit grid.
CBuilderCAI* ReclaimSearchWorld()
{
	SetUpWorld();
	PlaceRocks(tarnel::bench::Size(20000, 400), 28.0f);
	return static_cast<CBuilderCAI*>(Spawn("worker", 2000.0f, 1500.0f)->commandAI);
}

const float3 SearchCentre(2100.0f, 20.0f, 1400.0f);
constexpr float SearchRadius = 500.0f;

void BM_FindReclaimTarget(benchmark::State& state)
{
	const CBuilderCAI* ai = ReclaimSearchWorld();
	int found = -1;
	for (auto _ : state) {
		found = ai->FindReclaimTarget(SearchCentre, SearchRadius, 0, CBuilderCAI::RECLAIM_NONE);
		benchmark::DoNotOptimize(found);
	}
	state.counters["found"] = found;
}
BENCHMARK(BM_FindReclaimTarget)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The brute force: every feature of the handler through the same rules of a fight's
/// reclaim search (reclaimable and auto-reclaimable, within the circle, room in storage,
/// in sight, nobody resurrecting it), the nearest to the builder kept.
void BM_FindReclaimTargetBruteForce(benchmark::State& state)
{
	const CBuilderCAI* ai = ReclaimSearchWorld();
	const CUnit* owner = ai->owner;
	const CTeam* team = teamHandler.Team(owner->team);
	int found = -1;
	for (auto _ : state) {
		float best = 1.0e30f;
		const CFeature* chosen = nullptr;
		for (const CFeature* f : featureHandler->GetFeatures()) {
			if (f == nullptr || !f->def->reclaimable || !f->def->autoreclaim)
				continue;
			const float reach = SearchRadius + f->radius;
			if ((f->pos - SearchCentre).SqLength2D() >= reach * reach)
				continue;
			const float d = ai->range3D ? f->pos.SqDistance(owner->pos) : (f->pos - owner->pos).SqLength2D();
			if (d >= best)
				continue;
			const bool metalRoom = f->defResources.metal > 0.0f && team->res.metal < team->resStorage.metal;
			const bool energyRoom = f->defResources.energy > 0.0f && team->res.energy < team->resStorage.energy;
			if ((!metalRoom && !energyRoom) || !f->IsInLosForAllyTeam(owner->allyteam) ||
			    CBuilderCaches::IsFeatureBeingResurrected(f->id, owner))
				continue;
			chosen = f;
			best = d;
		}
		found = (chosen != nullptr) ? chosen->id + unitHandler->MaxUnits() : -1;
		benchmark::DoNotOptimize(found);
	}
	state.counters["found"] = found;
}
BENCHMARK(BM_FindReclaimTargetBruteForce)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
