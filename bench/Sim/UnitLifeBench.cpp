// The helper's hot paths among 5,000 armed units of two ally teams and 2,000
// features on a flat in-memory map: 500 explosions of radius 64 against a
// brute-force pass over every object, one slow-update slice of weapon target
// lists (333 weapons) and 10,000 ray traces of length 500 through units and
// features, each against a plain loop over every object. Nobody dies: health is
// far above the damage dealt.
#include "BenchUnitWorld.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/TraceRay.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
// Every pair of benchmarks runs on one shared world, which the first benchmark to call TheWorld()
// builds and the later ones reuse with whatever damage it has taken. Points() reseeds the
// generator on each call, so a benchmark and its brute-force partner get identical explosion
// centres or rays. Call TheWorld() before Points() or Rays(), since building the world sets up the
// map whose extent they read. World, points and weapon slices are prepared ahead of the timed
// loops, and no simulation frame runs, so units and features stay where they were placed.
constexpr int MapSquares = 512;
// Also passed to the setup as each team's unit limit; the two teams alternate, so each uses at
// most 2,500 of it.
constexpr int NumUnits = 5000;
constexpr int NumFeatures = 2000;

// The tank needs its gun because the slices below read weapons[0] unchecked. Health of 1e9 lets
// the same objects take 1 damage per hit through all iterations of both explosion benchmarks.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300, damage = {default = 20}, reloadTime = 1, weaponVelocity = 300, myGravity = 0.144}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {rock = {object = 'm.q3o', footprintX = 2, footprintZ = 2, health = 1e9}},
	UnitDefs = {
		tank = {name = 'Tank', health = 1e9, speed = 30, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', weapons = {'gun'},
			-- without a category every candidate fails the weapons' category test and the
			-- target search measures nothing
			category = 'ground'},
	},
})";

struct World {
	std::vector<CUnit*> units;
	std::vector<CFeature*> features;
};

// Maps a 24-bit draw, which a float holds exactly, to a coordinate at least 8 inside both edges.
// With a span of 4096, a draw of 2^23 gives 8 + 4080 / 2 = 2048.
float Draw(float span)
{
	return 8.0f + static_cast<float>(gsRNG.NextInt(1u << 24)) * ((span - 16.0f) / (1u << 24));
}

/// Built once: 5,000 tanks of two ally teams, each seen by the other, and 2,000 rocks.
World& TheWorld()
{
	static World w = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, NumUnits, Defs, SimServices({ESimService::FeatureDefs}));
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units,
		                               ESimService::Features, ESimService::Projectiles, ESimService::GameHelper}));
		// The rocks share the tanks' small model.
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec())
			fd.model = unitDefHandler->GetUnitDefByName("tank")->model;

		World made;
		gsRNG.SetSeed(7, true);
		const float span = float3::maxxpos;
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			// Two statements rather than two arguments of float3, because C++ leaves the order of
			// argument evaluation open and the layout could then differ between compilers.
			const float x = Draw(span);
			const float z = Draw(span);
			p.pos = float3(x, 20.0f, z);
			p.teamID = i % 2;
			if (CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p); u != nullptr) {
				// 1 - allyteam names the other side only while there are exactly two ally teams, 0
				// and 1.
				u->StoreLosStatus(1 - u->allyteam, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
				// With no frames running, nothing else here would bring the weapons' vectors in
				// line with the spawn position before the target searches and traces.
				for (CWeapon* wpn : u->weapons)
					wpn->UpdateWeaponVectors();
				made.units.push_back(u);
			}
		}
		for (int i = 0; i < NumFeatures; ++i) {
			FeatureLoadParams p;
			p.featureDef = featureDefHandler->GetFeatureDef("rock", false);
			const float x = Draw(span);
			const float z = Draw(span);
			p.pos = float3(x, 20.0f, z);
			if (CFeature* f = featureHandler->LoadFeature(p); f != nullptr)
				made.features.push_back(f);
		}
		return made;
	}();
	return w;
}

// Returns n points at height 28, which is 8 above the height the objects are placed at. The fixed
// seed makes a shorter list a prefix of a longer one.
std::vector<float3> Points(int n)
{
	gsRNG.SetSeed(11, true);
	std::vector<float3> points;
	const float span = float3::maxxpos;
	for (int i = 0; i < n; ++i) {
		const float x = Draw(span);
		const float z = Draw(span);
		points.emplace_back(x, 28.0f, z);
	}
	return points;
}

void BM_Explosions(benchmark::State& state)
{
	// Called for its effect alone: the world has to exist before helper is used, and building it
	// here keeps that cost out of the timing.
	TheWorld();
	const std::vector<float3> points = Points(500);
	DamageArray damages(1.0f);
	for (auto _ : state) {
		for (const float3& p : points)
			helper->Explosion(CExplosionParams{p, float3(), damages, nullptr, nullptr, ExplosionHitObject(), 0.0f, 64.0f,
			                                   1.0f, 0.0f, 1.0f, 0.0f, false, false, false, -1});
	}
}
BENCHMARK(BM_Explosions)->Unit(benchmark::kMillisecond);

/// The plain baseline: every explosion measures every unit and feature.
void BM_ExplosionsBruteForce(benchmark::State& state)
{
	World& w = TheWorld();
	const std::vector<float3> points = Points(500);
	DamageArray damages(1.0f);
	for (auto _ : state) {
		for (const float3& p : points) {
			for (CUnit* u : w.units) {
				// The distance is to the volume's surface, so an object whose centre lies beyond
				// 64 can still be hit. Each hit deals the full damage whatever the distance.
				if (u->collisionVolume.GetPointSurfaceDistance(u, nullptr, p) <= 64.0f)
					u->DoDamage(damages, float3(), nullptr, -1, -1);
			}
			for (CFeature* f : w.features) {
				if (f->collisionVolume.GetPointSurfaceDistance(f, nullptr, p) <= 64.0f)
					f->DoDamage(damages, float3(), nullptr, -1, -1);
			}
		}
	}
}
BENCHMARK(BM_ExplosionsBruteForce)->Unit(benchmark::kMillisecond);

/// One slow-update slice: the target lists of a fifteenth of the armed units.
void BM_WeaponTargetsSlice(benchmark::State& state)
{
	World& w = TheWorld();
	std::vector<const CWeapon*> slice;
	// Indices 0, 15, ... 4980 give the 333 weapons that the counter below divides by, so at least
	// 4,981 units must have loaded. The odd step alternates between the two teams while no load
	// fails.
	for (std::size_t i = 0; i < w.units.size() && slice.size() < 333; i += 15)
		slice.push_back(w.units[i]->weapons[0]);
	std::size_t found = 0;
	for (auto _ : state) {
		for (const CWeapon* wpn : slice)
			found += CGameHelper::GenerateWeaponTargets(wpn, nullptr, helper->weaponTargets);
	}
	// found adds up over all iterations, hence the division by their number as well.
	state.counters["targets/weapon"] = static_cast<double>(found) / static_cast<double>(state.iterations() * 333);
}
BENCHMARK(BM_WeaponTargetsSlice)->Unit(benchmark::kMillisecond);

/// The plain baseline: each weapon measures every enemy unit.
void BM_WeaponTargetsSliceBruteForce(benchmark::State& state)
{
	World& w = TheWorld();
	std::vector<const CWeapon*> slice;
	for (std::size_t i = 0; i < w.units.size() && slice.size() < 333; i += 15)
		slice.push_back(w.units[i]->weapons[0]);
	std::vector<std::pair<float, CUnit*>> targets;
	for (auto _ : state) {
		for (const CWeapon* wpn : slice) {
			// clear() keeps the capacity, so after the first few weapons the loop hardly
			// allocates.
			targets.clear();
			for (CUnit* u : w.units) {
				if (u->allyteam != wpn->owner->allyteam && (u->pos - wpn->owner->pos).SqLength2D() <= 400.0f * 400.0f)
					targets.emplace_back((u->pos - wpn->owner->pos).SqLength2D(), u);
			}
			benchmark::DoNotOptimize(targets.data());
		}
	}
}
BENCHMARK(BM_WeaponTargetsSliceBruteForce)->Unit(benchmark::kMillisecond);

// Each ray turns 0.61803 of a circle further than the last, which spreads the directions evenly:
// ray 1 points at about 222 degrees, ray 2 at 85. The directions are horizontal and of unit
// length, so distances along them are in map units.
std::vector<std::pair<float3, float3>> Rays()
{
	const std::vector<float3> starts = Points(10000);
	std::vector<std::pair<float3, float3>> rays;
	for (std::size_t i = 0; i < starts.size(); ++i) {
		const float a = static_cast<float>(i) * 0.61803f * 6.2831853f;
		rays.emplace_back(starts[i], float3(math::cos(a), 0.0f, math::sin(a)));
	}
	return rays;
}

void BM_TraceRays(benchmark::State& state)
{
	World& w = TheWorld();
	const auto rays = Rays();
	const CUnit* owner = w.units[0];
	// Counted once, outside the timing. An object listed in several quads on a ray counts once for
	// each of them, so the figure is list entries visited, not distinct objects.
	std::size_t candidates = 0;
	for (const auto& [start, dir] : rays) {
		QuadFieldQuery qfq;
		quadField.GetQuadsOnRay(qfq, start, dir, 500.0f);
		for (const int qi : *qfq.quads)
			candidates += quadField.GetQuad(qi).units.size() + quadField.GetQuad(qi).features.size();
	}
	state.counters["objects/ray"] = static_cast<double>(candidates) / static_cast<double>(rays.size());
	for (auto _ : state) {
		for (const auto& [start, dir] : rays) {
			CUnit* hitUnit = nullptr;
			CFeature* hitFeature = nullptr;
			benchmark::DoNotOptimize(
			    TraceRay::TraceRay(start, dir, 500.0f, TraceRay::noGround, owner, hitUnit, hitFeature));
		}
	}
}
BENCHMARK(BM_TraceRays)->Unit(benchmark::kMillisecond);

/// The plain baseline: each ray measures its distance to every unit and feature centre.
void BM_TraceRaysBruteForce(benchmark::State& state)
{
	World& w = TheWorld();
	const auto rays = Rays();
	for (auto _ : state) {
		for (const auto& ray : rays) {
			// Named copies: clang 14 cannot capture structured bindings.
			const float3& start = ray.first;
			const float3& dir = ray.second;
			float best = 500.0f;
			// Projects the centre onto the ray and compares the remaining offset with the radius.
			// For a ray along x, a centre at (100, 0, 6) from the start and a radius of 8, along
			// is 100 and 36 < 64, so best drops from 500 to 100. Objects behind the start or past
			// the current best are rejected before the offset is computed.
			const auto offer = [&](const CSolidObject* o) {
				const float3 d = o->midPos - start;
				const float along = d.dot(dir);
				if (along > 0.0f && along < best && (d - dir * along).SqLength() < o->radius * o->radius)
					best = along;
			};
			for (const CUnit* u : w.units)
				offer(u);
			for (const CFeature* f : w.features)
				offer(f);
			benchmark::DoNotOptimize(best);
		}
	}
}
BENCHMARK(BM_TraceRaysBruteForce)->Unit(benchmark::kMillisecond);
} // namespace
