// The mouse's drag box over 5,000 units of the local team with about 1,000
// inside: the press, the motion and the release that builds the four planes
// and selects, beside a plain loop that projects every unit to the screen,
// tests the pixel box and inserts the inside ids into a hash set (budget 1.5x).
#include "../Sim/BenchUnitWorld.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/MouseHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/InstalledHooks.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <unordered_set>
#include <vector>

namespace {
constexpr int MapSquares = 512;
constexpr int NumUnits = 5000;
constexpr float CamHeight = 3000.0f;
constexpr float Ground = 20.0f;
// The box corners below are computed from this at start-up, so it must stay defined above them:
// constants of one source file are initialised in order.
const float3 CamPos(1850.0f, CamHeight, 1200.0f);

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 2, footprintZ = 2,
			buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";

// The view's centre is pixel (400, 300), straight down, and 400 pixels off centre is 45 degrees:
// pixel (800, 300) gives (1, -1, 0) before normalising. Project undoes this mapping, so the 400s
// and the 300 must change in both.
float3 PixelDir(int x, int y)
{
	return float3(float(x - 400) / 400.0f, -1.0f, float(y - 300) / 400.0f).SafeNormalize();
}
/// The pixel over a world point, by the same pinhole.
int2 Project(const float3& p)
{
	// Points must lie below the camera, or this is zero or negative and the division fails or
	// mirrors the pixel. On the ground it is 3000 - 20 = 2980, so one pixel spans 2980 / 400 =
	// 7.45 world units.
	const float depth = CamPos.y - p.y;
	return {int(400.0f + (p.x - CamPos.x) / depth * 400.0f), int(300.0f + (p.z - CamPos.z) / depth * 400.0f)};
}
int2 GroundPixel(float x, float z)
{
	return Project(float3(x, Ground, z));
}

class CMenuDouble : public CInputReceiver {
public:
	CMenuDouble() : CInputReceiver(UNLISTED) {}
};

// The world, units and hooks are built on the first call and shared, so each benchmark here calls
// this before its timed loop, even without needing the handler.
CMouseHandler& Mouse()
{
	static CMouseHandler* handler = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(MapSquares, 2, NumUnits, Defs);
		RestartBenchUnits();
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		for (int i = 0; i < NumUnits; ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			// Rows of 90, 40 units apart: unit 95 is column 5 of row 1, at x = 300, z = 140.
			p.pos = float3(100.0f + 40.0f * float(i % 90), Ground, 100.0f + 40.0f * float(i / 90));
			p.teamID = 0;
			CUnitLoader::GetInstance()->LoadUnit(p);
		}
		SMouseHooks h;
		h.gameRunning = [] { return true; };
		// These axes have to agree with PixelDir: right is +x and up is -z, so going down the
		// screen goes toward +z in both.
		h.camera = [] {
			SMouseCamera c;
			c.valid = true;
			c.pos = CamPos;
			c.forward = float3(0.0f, -1.0f, 0.0f);
			c.right = float3(1.0f, 0.0f, 0.0f);
			c.up = float3(0.0f, 0.0f, -1.0f);
			c.nearDist = 1.0f;
			c.farDist = 8000.0f;
			return c;
		};
		h.pixelDir = &PixelDir;
		InstallHooks(h);
		// Static because the hook hands out its address after this lambda has returned.
		static CMenuDouble menu;
		SMouseMenuHooks m;
		m.menu = []() -> CInputReceiver* { return &menu; };
		InstallHooks(m);
		auto* made = new CMouseHandler();
		made->ShowMouse();
		return made;
	}();
	return *handler;
}

// 25 columns by 40 rows of the grid: about 1,000 units
const int2 BoxFrom = GroundPixel(880.0f, 480.0f);
// The corners become pixels (269, 203) and (404, 418). Cutting to whole pixels moves an edge by
// less than 7.45 units, while the edges run 20 units from the nearest grid positions, so columns
// 20 to 44 and rows 10 to 49 stay inside.
const int2 BoxTo = GroundPixel(1880.0f, 2080.0f);

void BM_MouseDragBox(benchmark::State& state)
{
	CMouseHandler& mouseHandler = Mouse();
	for (auto _ : state) {
		mouseHandler.MousePress(BoxFrom.x, BoxFrom.y, 1);
		mouseHandler.MouseMove(BoxTo.x, BoxTo.y, BoxTo.x - BoxFrom.x, BoxTo.y - BoxFrom.y);
		mouseHandler.MouseRelease(BoxTo.x, BoxTo.y, 1);
		benchmark::DoNotOptimize(selectedUnitsHandler.selectedUnits.size());
	}
	state.counters["selected"] = double(selectedUnitsHandler.selectedUnits.size());
}
BENCHMARK(BM_MouseDragBox)->Unit(benchmark::kMicrosecond);

// where the drag box's time goes: the coefficients alone (two ground hits), and the
// selection's own box call with the same planes
void BM_MouseDragBoxCoefficients(benchmark::State& state)
{
	CMouseHandler& mouseHandler = Mouse();
	for (auto _ : state) {
		float2 tr, bl;
		mouseHandler.GetSelectionBoxCoeff(CamPos, PixelDir(BoxFrom.x, BoxFrom.y), CamPos, PixelDir(BoxTo.x, BoxTo.y),
		                                  tr, bl);
		benchmark::DoNotOptimize(tr);
		benchmark::DoNotOptimize(bl);
	}
}
BENCHMARK(BM_MouseDragBoxCoefficients)->Unit(benchmark::kMicrosecond);

void BM_SelectionBoxCallOnly(benchmark::State& state)
{
	(void)Mouse();
	const float3 lo = float3(880.0f, 0.0f, 480.0f);
	const float3 hi = float3(1880.0f, 0.0f, 2080.0f);
	for (auto _ : state) {
		selectedUnitsHandler.ClearSelected();
		// Each plane is negative on its inner side. For x = 1000, z = 1000 the four give 1000 -
		// 2080 = -1080, 480 - 1000 = -520, 1000 - 1880 = -880 and 880 - 1000 = -120. Height has no
		// weight, so the walls are vertical.
		selectedUnitsHandler.HandleUnitBoxSelection(float4(0, 0, 1, -hi.z), float4(0, 0, -1, lo.z),
		                                            float4(1, 0, 0, -hi.x), float4(-1, 0, 0, lo.x));
		benchmark::DoNotOptimize(selectedUnitsHandler.selectedUnits.size());
	}
	state.counters["selected"] = double(selectedUnitsHandler.selectedUnits.size());
}
BENCHMARK(BM_SelectionBoxCallOnly)->Unit(benchmark::kMicrosecond);

void BM_ProjectEveryUnitBaseline(benchmark::State& state)
{
	(void)Mouse();
	const int x0 = std::min(BoxFrom.x, BoxTo.x);
	const int x1 = std::max(BoxFrom.x, BoxTo.x);
	const int y0 = std::min(BoxFrom.y, BoxTo.y);
	const int y1 = std::max(BoxFrom.y, BoxTo.y);
	std::unordered_set<int> inside;
	for (auto _ : state) {
		inside.clear();
		for (const CUnit* u : unitHandler->GetUnitsByTeamAndDef(0, 0)) {
			const int2 p = Project(u->midPos);
			if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
				inside.insert(u->id);
		}
		benchmark::DoNotOptimize(inside.size());
	}
	state.counters["selected"] = double(inside.size());
}
BENCHMARK(BM_ProjectEveryUnitBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
