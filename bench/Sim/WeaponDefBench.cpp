// Building a game's weapon definitions: a thousand weapons of a made-up
// definitions file turned into WeaponDefs from the parsed table, against the
// stock lua5.1 running the same file and walking every table it returns with
// pairs (in the interpreter's own loop, so its start-up is not counted).
#include "BenchSmoke.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
constexpr int WeaponCount = 1000;
constexpr const char* StockLua = "/usr/bin/lua5.1";

/// Weapons as games write them: a dozen to two dozen keys, a damage table, and now and
/// then a shield, sounds, textures or custom parameters.
std::string DefinitionsFile()
{
	static const char* const types[] = {"Cannon", "BeamLaser", "MissileLauncher", "LaserCannon", "Flame"};
	std::ostringstream out;
	out << "local weapons = {}\n";
	for (int i = 0; i < WeaponCount; ++i) {
		out << "weapons[\"weapon_" << i << "\"] = {\n"
		    << "  name = \"Weapon " << i << "\", weaponType = \"" << types[i % 5] << "\",\n"
		    << "  range = " << 300 + i % 400 << ", reloadTime = " << 0.5 + (i % 7) * 0.25 << ",\n"
		    << "  weaponVelocity = " << 200 + i % 300 << ", areaOfEffect = " << 8 + i % 64 << ",\n"
		    << "  burst = " << 1 + i % 3 << ", burstRate = 0.1, accuracy = " << i % 500 << ",\n"
		    << "  turret = true, tolerance = 2000, explosionGenerator = \"custom:hit_" << i % 10 << "\",\n"
		    << "  soundStart = \"shot" << i % 4 << "\", soundHit = \"hit" << i % 4 << "\",\n"
		    << "  rgbColor = {1, 0." << i % 10 << ", 0}, impulseFactor = 0.4, craterBoost = 0,\n"
		    << "  damage = {default = " << 50 + i << ", tanks = " << 25 + i << ", air = 5},\n";
		if (i % 4 == 0)
			out << "  shield = {radius = 200, power = 1000, powerRegen = 20, repulser = true},\n";
		if (i % 3 == 0)
			out << "  textures = {\"tex_a\", \"tex_b\"}, smokeTrail = true, startVelocity = 100,\n";
		if (i % 5 == 0)
			out << "  customParams = {role = \"aa\", salvo = \"" << i << "\"},\n";
		out << "}\n";
	}
	out << "return {WeaponDefs = weapons, ArmorDefs = {tanks = {}, air = {}}}\n";
	return out.str();
}

void BM_BuildWeaponDefs(benchmark::State& state)
{
	LuaMemPool::InitStatic(true);
	{
		LuaParser parser(DefinitionsFile(), "", 0);
		if (!parser.Execute()) {
			state.SkipWithError(parser.GetErrorLog().c_str());
			return;
		}
		damageArrayHandler.Init(&parser);
		CWeaponDefHandler handler;
		for (auto _ : state) {
			CommonDefHandler::InitStatic();
			handler.Init(&parser);
			benchmark::DoNotOptimize(handler.GetWeaponDefsVec().data());
		}
		state.SetItemsProcessed(state.iterations() * WeaponCount);
		handler.Kill();
		damageArrayHandler.Kill();
	}
	LuaMemPool::KillStatic();
}
BENCHMARK(BM_BuildWeaponDefs)->Unit(benchmark::kMillisecond);

/// The stock interpreter runs the file and walks its tables `runs` times and reports
/// the processor time of one run, which becomes the iteration's time.
void BM_StockLuaRunAndWalk(benchmark::State& state)
{
	if (access(StockLua, X_OK) != 0) {
		state.SkipWithError("no stock lua5.1 interpreter");
		return;
	}
	char dir[] = "/tmp/weapondefbench.XXXXXX";
	if (mkdtemp(dir) == nullptr) {
		state.SkipWithError("no temporary directory");
		return;
	}
	const std::string defsPath = std::string(dir) + "/weapondefs.lua";
	const std::string driverPath = std::string(dir) + "/driver.lua";
	std::ofstream(defsPath) << DefinitionsFile();
	std::ofstream(driverPath) << "local runs = 20\n"
	                             "local function walk(t, n)\n"
	                             "  for k, v in pairs(t) do\n"
	                             "    n = n + 1\n"
	                             "    if type(v) == 'table' then n = walk(v, n) end\n"
	                             "  end\n"
	                             "  return n\n"
	                             "end\n"
	                             "local count = 0\n"
	                             "local t0 = os.clock()\n"
	                             "for i = 1, runs do count = walk(dofile(arg[1]), count) end\n"
	                             "io.write(string.format('%.9f\\n', (os.clock() - t0) / runs))\n";

	const std::string command = std::string(StockLua) + " " + driverPath + " " + defsPath;
	for (auto _ : state) {
		FILE* pipe = popen(command.c_str(), "r");
		double seconds = 0.0;
		const bool ok = (pipe != nullptr) && std::fscanf(pipe, "%lf", &seconds) == 1;
		if (pipe != nullptr)
			pclose(pipe);
		if (!ok) {
			state.SkipWithError("the stock interpreter failed");
			break;
		}
		state.SetIterationTime(seconds);
	}
	state.SetItemsProcessed(state.iterations() * WeaponCount);
	std::remove(defsPath.c_str());
	std::remove(driverPath.c_str());
	rmdir(dir);
}
BENCHMARK(BM_StockLuaRunAndWalk)->UseManualTime()->Iterations(tarnel::bench::Iterations(5))->Unit(benchmark::kMillisecond);
} // namespace
