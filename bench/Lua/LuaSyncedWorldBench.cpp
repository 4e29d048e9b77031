// The synced API's world functions against plain baselines in the same run:
// one SetHeightMapFunc batch of 1024 x 1024 SetHeightMap calls against a C++
// loop writing the same corners through the height setter (and the same Lua loop
// calling a bare C function, the interpreter's own share), TraceRayInDirection
// through a crowd of 2,000 units against the same quad walk and hit tests in
// C++, and GetAllProjectiles of 10,000 projectiles against a C++ loop pushing
// their ids.
#include "Lua/LuaHostTestUtil.h"
#include "../BenchSmoke.h"
#include "LuaBenchLoop.h"
#include "LuaSyncedBenchApi.h"
#include "../Sim/BenchUnitWorld.h"
#include "Map/MapDamage.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/CollisionHandler.h"
#include "System/HashSet.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
// World() builds, once, a crowd of tanks in the path of a fixed ray, a grid of projectiles and a
// Lua state with full rights, and the benchmarks then share them. RunLua calls its body once per
// iteration, so a reported time is for a whole batch, ray or listing, and the C++ loops likewise
// do one whole batch per iteration. Heights written by one benchmark stay in place for those after
// it, as nothing resets the world in between.
constexpr int MapSquares = 1024;

// Bounds the C++ loop and, through the global SIDE, both Lua loops, so all three make the same
// number of calls: 1024 squared is 1,048,576.
int GridSide()
{
	return tarnel::bench::Size(1024, 16);
}
int CrowdSize()
{
	return tarnel::bench::Size(2000, 50);
}
int ProjectileCount()
{
	return tarnel::bench::Size(10000, 100);
}

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
		objectName = 'm.q3o'}},
})";

/// Deformable terrain whose recalculation costs nothing: the batch is measured alone.
class CBenchMapDamage : public IMapDamage {
public:
	void Explosion(const float3&, float, float, float&) override {}
	void RecalcArea(int, int, int, int) override {}
	void Init() override {}
	void Update() override {}
	bool Disabled() const override { return false; }
};

struct SWorld {
	std::unique_ptr<CEngineLuaState> state;
	CBenchMapDamage damage;
	float3 rayStart;
	float3 rayDir;
};

void MakeCrowd(SWorld& w)
{
	const int n = CrowdSize();
	// Rows of 200, 20 apart: 2,000 units fill x = 200 to 4180 in ten rows, z = 3900 to 4080.
	// Indices 1000 to 1199 form the row at z = 4000, right on the ray's line.
	for (int i = 0; i < n; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		// a band 50 units wide along the ray, 40 rows deep
		p.pos = float3(200.0f + 20.0f * static_cast<float>(i % 200), 20.0f, 3900.0f + 20.0f * static_cast<float>(i / 200));
		p.teamID = 0;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
	w.rayStart = float3(100.0f, 28.0f, 4000.0f);
	w.rayDir = float3(1.0f, 0.0f, 0.0f);
}

void MakeProjectiles()
{
	ProjectileParams p;
	p.weaponDef = weaponDefHandler->GetWeaponDef("gun");
	p.speed = float3(1.0f, 0.0f, 0.0f);
	p.ttl = 1000;
	for (int i = 0; i < ProjectileCount(); ++i) {
		// Rows of 100, 40 apart: index 250 sits at x = 2100, z = 180. The other parameters are
		// shared by all.
		p.pos = float3(100.0f + static_cast<float>(i % 100) * 40.0f, 50.0f, 100.0f + static_cast<float>(i / 100) * 40.0f);
		WeaponProjectileFactory::LoadProjectile(p);
	}
}

SWorld& World()
{
	static SWorld world = [] {
		SWorld w;
		SetUpBenchUnitWorld(MapSquares, 1, CrowdSize() + 10, Defs,
		                    SimServices({ESimService::Features, ESimService::Projectiles}));
		RestartBenchUnits();
		mapDamage = &w.damage;
		MakeCrowd(w);
		MakeProjectiles();
		w.state = std::make_unique<CEngineLuaState>(true);
		tarnel::bench::GrantAll(w.state->context);
		lua_State* L = w.state->L;
		tarnel::bench::InstallSyncedApi(L);
		lua_pushnumber(L, static_cast<float>(GridSide()));
		lua_setglobal(L, "SIDE");
		return w;
	}();
	return world;
}

void RunLua(benchmark::State& bs, const std::string& body)
{
	// None of the bodies here uses n; each does its whole work in one call.
	tarnel::bench::RunLuaLoop(bs, World().state->L, body, 1);
}

void BM_HeightSetterLoop(benchmark::State& bs)
{
	// Called for its effect: the map has to be ready before the loop, and its setup must not be
	// timed in it.
	World();
	const int side = GridSide();
	float h = 20.0f;
	for (auto _ : bs) {
		h += 0.25f;
		for (int z = 0; z < side; ++z) {
			for (int x = 0; x < side; ++x)
				readMap->SetCornerHeightSynced(x, z, h);
		}
		benchmark::ClobberMemory();
	}
}
void BM_SetHeightMapBatch(benchmark::State& bs)
{
	// SetHeightMap is given world positions, 8 per square, where the C++ setter takes corner
	// indices: corner 3 is passed as 24.
	RunLua(bs, "local set, h = Tarnel.SetHeightMap, 20 "
	           "Tarnel.SetHeightMapFunc(function() h = h + 0.25 for z = 0, SIDE - 1 do local wz = z * 8 "
	           "for x = 0, SIDE - 1 do set(x * 8, wz, h) end end end)");
}

/// The interpreter's own floor for the batch: the same Lua loop calling a C function that
/// reads the same three numbers and returns one, writing nothing.
int BareSetter(lua_State* L)
{
	const lua_Number sum = lua_tonumber(L, 1) + lua_tonumber(L, 2) + lua_tonumber(L, 3);
	lua_pushnumber(L, sum);
	return 1;
}
void BM_BareCallLoop(benchmark::State& bs)
{
	lua_State* L = World().state->L;
	lua_pushcfunction(L, BareSetter);
	lua_setglobal(L, "BareSetter");
	RunLua(bs, "local set, h = BareSetter, 20 "
	           "h = h + 0.25 for z = 0, SIDE - 1 do local wz = z * 8 "
	           "for x = 0, SIDE - 1 do set(x * 8, wz, h) end end");
}

struct SHit {
	float distance;
	int id;
};

void BM_RayCrowdInCpp(benchmark::State& bs)
{
	const SWorld& w = World();
	const float length = 999999.0f;
	const float3 end = w.rayStart + w.rayDir * length;
	std::size_t tested = 0, hit = 0;
	for (auto _ : bs) {
		QuadFieldQuery qfq;
		quadField.GetQuadsOnRay(qfq, w.rayStart, w.rayDir, length);
		// Made afresh for each ray: a set kept from the last one would reject the units as already
		// seen.
		emilib::HashSet<int> seen;
		std::vector<SHit> hits;
		for (const int qi : *qfq.quads) {
			for (const CUnit* u : quadField.GetQuad(qi).units) {
				// A unit can be listed in more than one quad; `second` is false for a repeat, so
				// each is tested once. The flag is checked first, so units that do not take ray
				// traces never enter the set.
				if ((u->collidableState & CSolidObject::COLL_RAY_TRACES) == 0 || !seen.insert(u->id).second)
					continue;
				CollisionQuery cq;
				++tested;
				// The distance is the entry point's offset projected on the ray: an entry at x =
				// 190 gives 90 from the start at 100. A negative value, with the entry behind the
				// start, becomes 0.
				if (CCollisionHandler::DetectHit(u, u->GetTransformMatrix(), w.rayStart, end, &cq, true))
					hits.push_back({std::max(0.0f, (cq.entryPos - w.rayStart).dot(w.rayDir)), u->id});
			}
		}
		// Stable, so units at equal distance keep the order of the quad walk.
		std::stable_sort(hits.begin(), hits.end(), [](const SHit& a, const SHit& b) { return a.distance < b.distance; });
		hit += hits.size();
		benchmark::DoNotOptimize(hits.data());
	}
	// Averages per ray, which show how much work one iteration stands for.
	bs.counters["tested"] = double(tested) / double(bs.iterations());
	bs.counters["hits"] = double(hit) / double(bs.iterations());
}
void BM_TraceRayInDirectionCrowd(benchmark::State& bs)
{
	const SWorld& w = World();
	// The direction and length are written out as text and must match rayDir and `length` in the
	// C++ loop, or the two would trace different rays.
	const std::string args = std::to_string(w.rayStart.x) + ", " + std::to_string(w.rayStart.y) + ", " +
	                         std::to_string(w.rayStart.z) + ", 1, 0, 0, 999999, 'unit'";
	RunLua(bs, "return Tarnel.TraceRayInDirection(" + args + ")");
}

void BM_ProjectileIdsInCpp(benchmark::State& bs)
{
	lua_State* L = World().state->L;
	for (auto _ : bs) {
		const ProjectileMap& registry = projectileHandler.GetRegistry(true);
		// Sized in advance, so the array does not regrow while the ids go in.
		lua_createtable(L, static_cast<int>(registry.size()), 0);
		int n = 0;
		for (const CProjectile* p : registry) {
			lua_pushnumber(L, static_cast<float>(p->id));
			lua_rawseti(L, -2, ++n);
		}
		lua_pop(L, 1);
	}
}
void BM_GetAllProjectiles(benchmark::State& bs)
{
	// RunLuaLoop asks for no results, so the returned table is dropped and left to the collector.
	RunLua(bs, "return Tarnel.GetAllProjectiles()");
}
} // namespace

BENCHMARK(BM_HeightSetterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHeightMapBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayCrowdInCpp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceRayInDirectionCrowd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectileIdsInCpp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllProjectiles)->Unit(benchmark::kMicrosecond);
