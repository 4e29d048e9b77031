// The features' share of a simulation frame: 20,000 features at rest (trees
// and rocks spread over a flat in-memory map) through the feature handler's
// per-frame preparation and update, and the same with 1,000 of them moving.
// Features are created and settled before timing starts.
#include "BenchMapInfo.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
constexpr int MapSquares = 1024;
constexpr int NumFeatures = 20000;

constexpr const char* Defs = R"(return {FeatureDefs = {
	rock = {object = 'm.q3o', metal = 20, health = 100, footprintX = 2, footprintZ = 2},
	tree = {drawType = 1, health = 5, mass = 20, footprintX = 1, footprintZ = 1},
}})";

void SetUpWorld()
{
	// The initialiser of a function-local static runs once per process, so both benchmark
	// arguments share one map and one set of definitions; PlaceFeatures renews only the features
	// between them.
	static const bool ready = [] {
		LoadBenchMapInfo("features");
		readMap = new CMemoryReadMap(MapSquares, MapSquares, 20.0f);
		mapDims.Derive();
		// The last valid coordinate: 1024 squares of 8 units give 8192, less 1 is 8191.
		float3::maxxpos = float3::maxzpos = MapSquares * 8.0f - 1.0f;

		// Static because gameSetup keeps pointing at it after this lambda has returned.
		static CGameSetup setup;
		setup.useLuaGaia = false;
		setup.teamStartingData.assign(2, TeamBase());
		setup.allyStartingData.assign(2, AllyTeam());
		for (int a = 0; a < 2; ++a) {
			setup.teamStartingData[a].teamAllyteam = a;
			// Each team gets an ally team of its own, allied with nobody but itself.
			setup.allyStartingData[a].allies.assign(2, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		gameSetup = &setup;

		LuaMemPool::InitStatic(true);
		LuaParser parser(Defs, "", 0);
		parser.Execute();
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Teams, ESimService::Map,
		                              ESimService::QuadField, ESimService::FeatureDefs});
		world.setup = &setup;
		world.defs = &parser;
		// The parser is a local that world.defs points to, so the definitions have to be read
		// here, before the lambda ends.
		SimWorld::Build(world);
		// One model serves every definition that names one; it is static because the definitions
		// hold its address for the rest of the process.
		static S3DModel model;
		model.radius = 10.0f;
		model.height = 12.0f;
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		return true;
	}();
	(void)ready;
}

/// 20,000 features, alternately rocks and trees on a 50-unit grid, settled at rest.
void PlaceFeatures()
{
	SetUpWorld();
	// Seed, frame number and feature handler are all reset, so each run starts from the same state
	// whatever ran before it.
	gsRNG.SetSeed(99, true);
	gs->frameNum = 0;
	SimWorld::Rebuild(SimServices({ESimService::Features}));
	const FeatureDef* defs[2] = {featureDefHandler->GetFeatureDef("rock"), featureDefHandler->GetFeatureDef("tree")};
	for (int i = 0; i < NumFeatures; ++i) {
		FeatureLoadParams p;
		p.featureDef = defs[i & 1];
		// Rows of 160 along x: i = 161 stands at x = 70, z = 70. The last column is at x = 7970
		// and the last of the 125 rows at z = 6220, both inside the map. As 160 is even, a whole
		// column holds one kind.
		p.pos = float3(20.0f + (i % 160) * 50.0f, 20.0f, 20.0f + (i / 160) * 50.0f);
		featureHandler->LoadFeature(p);
	}
	for (int f = 0; f < 4; ++f) {
		++gs->frameNum;
		featureHandler->UpdatePreFrame();
		featureHandler->Update();
	}
}

void BM_RestingFeaturesFrame(benchmark::State& state)
{
	PlaceFeatures();
	const int moving = static_cast<int>(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		// Keep `moving` features falling so they stay in the update list.
		for (int id = 0, n = 0; n < moving && id < CFeatureHandler::MaxFeatures; ++id) {
			// Ids without a feature are passed over and not counted in n, so gaps do not lower the
			// number moved. With an argument of 0 the loop body never runs.
			if (CFeature* f = featureHandler->GetFeature(id); f != nullptr) {
				f->Move(float3(0.0f, 1.0f, 0.0f), true);
				featureHandler->SetFeatureUpdateable(f);
				++n;
			}
		}
		state.ResumeTiming();
		// The same order as in the settling frames: frame number first, then the preparation, then
		// the update.
		++gs->frameNum;
		featureHandler->UpdatePreFrame();
		featureHandler->Update();
	}
	state.counters["features"] = static_cast<double>(featureHandler->GetActiveFeatureIDs().size());
	// The number asked for by the argument, not one measured from the handler.
	state.counters["updated"] = static_cast<double>(moving);
}
BENCHMARK(BM_RestingFeaturesFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
