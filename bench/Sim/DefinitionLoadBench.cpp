// Building a game's unit and feature definitions: two thousand units and five
// hundred features of a made-up definitions file turned into UnitDefs and
// FeatureDefs from the parsed table, as the game load does after the weapons
// and move classes exist. Parsing the file is not counted.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "World/SimWorld.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Log/ILog.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {
// A wreck names a unit by its own number and a unit names a wreck by its number modulo
// FeatureCount, so every reference resolves only while FeatureCount is no larger than UnitCount.
constexpr int UnitCount = 2000;
constexpr int FeatureCount = 500;

/// Units and features as games write them: a few dozen keys each, weapons, build
/// options, wrecks that name features, and now and then custom parameters.
std::string DefinitionsFile()
{
	// These names must match the MoveDefs entries written at the end of the script, since mobile
	// units refer to their class by name.
	static const char* const moveClasses[] = {"tank2", "bot1", "hover3", "boat4"};
	std::ostringstream out;
	out << "local units, features = {}, {}\n";
	for (int i = 0; i < UnitCount; ++i) {
		// Every fifth unit is a building, 400 of the 2,000. Its two build options are the next two
		// numbers, so unit_5 offers unit_6 and unit_7, both mobile; the modulo keeps the names
		// inside the table.
		const bool building = (i % 5 == 0);
		// Four units share each wreck: unit_3, unit_503, unit_1003 and unit_1503 all leave
		// wreck_3.
		out << "units[\"unit_" << i << "\"] = {\n"
		    << "  name = \"Unit " << i << "\", description = \"Unit number " << i << "\",\n"
		    << "  health = " << 200 + i % 900 << ", buildCostMetal = " << 50 + i % 300
		    << ", buildCostEnergy = " << 500 + i % 3000 << ", buildTime = " << 1000 + i << ",\n"
		    << "  footprintX = " << 1 + i % 4 << ", footprintZ = " << 1 + i % 4 << ", sightDistance = 400,\n"
		    << "  corpse = \"wreck_" << i % FeatureCount << "\", category = \"" << (building ? "BUILDING" : "TANK")
		    << " ALL\",\n"
		    << "  objectName = \"unit_" << i << ".q3o\", collisionVolumeType = \"box\",\n"
		    << "  collisionVolumeScales = {20, 15, 30}, canGuard = true, canPatrol = true,\n";
		if (building)
			out << "  yardMap = \"oooo oyyo oyyo oooo\", buildOptions = {\"unit_" << (i + 1) % UnitCount
			    << "\", \"unit_" << (i + 2) % UnitCount << "\"}, workerTime = 100,\n";
		else
			out << "  speed = " << 30 + i % 60
			    << ", turnRate = 500, canMove = true, acceleration = 0.2, brakeRate = 0.5,\n"
			    << "  movementClass = \"" << moveClasses[i % 4] << "\",\n";
		out << "  weapons = {{name = \"gun\", onlyTargetCategory = \"TANK\"}"
		    << ((i % 3 == 0) ? ", {name = \"laser\"}" : "") << "},\n";
		if (i % 4 == 0)
			out << "  customParams = {role = \"assault\", tier = \"" << i % 3 << "\"},\n";
		out << "}\n";
	}
	for (int i = 0; i < FeatureCount; ++i) {
		// The volume scales are a string here but a table in the units, so the input holds both
		// notations. Even wrecks turn into heap, which is added after this loop.
		out << "features[\"wreck_" << i << "\"] = {\n"
		    << "  description = \"Wreck " << i << "\", metal = " << 10 + i % 100 << ", damage = " << 100 + i
		    << ",\n  footprintX = " << 1 + i % 3 << ", footprintZ = " << 1 + i % 3 << ", object = \"wreck_" << i
		    << ".q3o\",\n  featureDead = \"" << ((i % 2 == 0) ? "heap" : "") << "\", reclaimable = true,\n"
		    << "  collisionVolumeType = \"cylY\", collisionVolumeScales = \"20 10 20\",\n";
		// Here i is a multiple of five, so the unit named is one of the buildings.
		if (i % 5 == 0)
			out << "  customParams = {fromunit = \"unit_" << i << "\"},\n";
		out << "}\n";
	}
	out << "features.heap = {metal = 5}\n"
	    << "return {UnitDefs = units, FeatureDefs = features,\n"
	    << "  WeaponDefs = {gun = {range = 300}, laser = {range = 500, weaponType = \"LaserCannon\"}},\n"
	    << "  MoveDefs = {{name = \"tank2\", footprintX = 2, speedModClass = 0},\n"
	    << "    {name = \"bot1\", footprintX = 1, speedModClass = 1},\n"
	    << "    {name = \"hover3\", footprintX = 3, speedModClass = 2},\n"
	    << "    {name = \"boat4\", footprintX = 4, speedModClass = 3}}}\n";
	return out.str();
}

void BM_BuildUnitAndFeatureDefs(benchmark::State& state)
{
	LuaMemPool::InitStatic(true);
	log_enable_and_disable(false);
	{
		// The script is generated and parsed once, ahead of the timed loop. The inner block
		// destroys the parser before KillStatic ends the Lua memory pools.
		LuaParser parser(DefinitionsFile(), "", 0);
		if (!parser.Execute()) {
			state.SkipWithError(parser.GetErrorLog().c_str());
			return;
		}
		// The move classes by name only: the water constants that need a map's information
		// play no part in unit definitions.
		SSimWorldSpec world;
		// Unit and feature definitions are left out of the services because the timed loop
		// initialises those two handlers itself.
		world.services = SimServices({ESimService::Globals, ESimService::MoveDefs, ESimService::DamageArrays,
		                              ESimService::CommonDefs, ESimService::WeaponDefs});
		world.defs = &parser;
		// The lambda holds the parser by reference, so it must not run after this block. It passes
		// no limit of one class, as the units name all four.
		world.replacements[ESimService::MoveDefs] = [&parser] {
			moveDefHandler.Kill();
			LoadMoveClasses(parser.GetRoot().SubTable("MoveDefs"));
		};
		SimWorld::Build(world);

		for (auto _ : state) {
			// Kill comes only after the loop, so from the second iteration on each Init meets the
			// definitions of the one before.
			unitDefHandler->Init(&parser);
			featureDefHandler->Init(&parser);
			unitDefHandler->SanitizeUnitDefs();
			benchmark::DoNotOptimize(unitDefHandler->GetUnitDefsVec().data());
			benchmark::DoNotOptimize(featureDefHandler->GetFeatureDefsVec().data());
		}
		state.counters["units"] = static_cast<double>(unitDefHandler->NumUnitDefs());
		// One entry of the vector is not counted. The script itself defines 501 features: 500
		// wrecks and heap.
		state.counters["features"] = static_cast<double>(featureDefHandler->GetFeatureDefsVec().size() - 1);

		// Both handlers were initialised by hand, so they are ended by hand, in reverse order and
		// before the world whose weapons and move classes they were built on.
		featureDefHandler->Kill();
		unitDefHandler->Kill();
		SimWorld::Kill();
	}
	LuaMemPool::KillStatic();
}
BENCHMARK(BM_BuildUnitAndFeatureDefs)->Unit(benchmark::kMillisecond);
} // namespace
