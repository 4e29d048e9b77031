// GetVisibleUnits with 5,000 units in view against a bare C function that tests the
// same spheres against the same frustum and fills a Lua array with the ids, in the
// same run: the cost of the grid walk, the filters and the de-duplication.
#include "../Sim/BenchUnitWorld.h"
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Lua/LuaHostTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Map/TerrainView.h"
#include "LuaBenchLoop.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/Config/ConfigHandler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {
constexpr int MapSquares = 512;
constexpr int NumUnits = 5000;
constexpr int CallsPerRun = 10;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
		objectName = 'm.q3o'}},
})";

// A culling camera with no side lines: the grid walk covers every cell of the map.
void ViewWholeMap()
{
	STerrainViewHooks hooks = InstalledHooks<STerrainViewHooks>();
	hooks.cullingGroundLines = [](float, float, float) { return std::optional<STerrainView>(STerrainView()); };
	InstallHooks(hooks);
}

// The baseline: every unit's sphere against the frustum, the ids into a new array.
int BareVisibleUnits(lua_State* L)
{
	const CCamera* cam = CCamera::GetActive();
	const auto& units = unitHandler->GetActiveUnits();
	lua_createtable(L, static_cast<int>(units.size()), 0);
	int n = 0;
	for (const CUnit* u : units) {
		if (!cam->InView(u->midPos, u->GetDrawRadius()))
			continue;
		lua_pushnumber(L, static_cast<float>(u->id));
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

std::unique_ptr<CEngineLuaState>& State()
{
	static std::unique_ptr<CEngineLuaState> state = [] {
		SetUpBenchUnitWorld(MapSquares, 1, NumUnits, Defs);
		CReadMap* memoryMap = readMap;
		readMap = new CMemoryReadMap(MapSquares, MapSquares, 20.0f);
		ViewWholeMap();
		delete memoryMap;
		RestartBenchUnits();
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			p.pos = float3(48.0f + 56.0f * (i % 71), 20.0f, 48.0f + 56.0f * (i / 71));
			p.teamID = 0;
			CUnitLoader::GetInstance()->LoadUnit(p);
		}
		const auto settings = std::filesystem::temp_directory_path() / "tarnel-visible-bench.cfg";
		ConfigHandler::InstantiateWithLocations({settings.string()}, false);
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = 1600;
		globalRendering->viewSizeY = 900;
		globalRendering->aspectRatio = 1600.0f / 900.0f;
		globalRendering->minViewRange = 0.1f;
		globalRendering->maxViewRange = 65536.0f;
		CCameraHandler::InitStatic();
		CCamera& cam = *CCamera::GetActive();
		// High over the middle, looking down: the whole map is in view.
		cam.SetPos(float3(2048.0f, 6000.0f, 2048.0f));
		cam.SetDir(float3(0.0f, -1.0f, 0.001f).SafeNormalize());
		cam.SetVFOV(45.0f);
		cam.Update();
		auto s = std::make_unique<CEngineLuaState>(false);
		s->context.readAllyTeam = -2;
		s->context.fullRead = true;
		s->context.readTeam = -2;
		lua_State* L = s->L;
		lua_newtable(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
		lua_register(L, "BareVisibleUnits", BareVisibleUnits);
		return s;
	}();
	return state;
}

void RunLoop(benchmark::State& bs, const char* call)
{
	lua_State* L = State()->L;
	tarnel::bench::RunLuaLoop(bs, L, std::string("local f = ") + call + " for i = 1, n do f() end", CallsPerRun);
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun);
}

void BM_BareVisibleUnits(benchmark::State& bs)
{
	RunLoop(bs, "BareVisibleUnits");
}
void BM_GetVisibleUnits(benchmark::State& bs)
{
	RunLoop(bs, "Tarnel.GetVisibleUnits");
}
} // namespace

BENCHMARK(BM_BareVisibleUnits);
BENCHMARK(BM_GetVisibleUnits);
