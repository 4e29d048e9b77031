// Map marks and command queues. An erase among 20,000 marks over a map of 1024
// x 1024 squares beside a scan testing every mark (budget: 1/10 of the scan);
// the queues of 1,000 units with 10 orders each collected into the line drawer
// (moves touch no GL; the batch that would draw them is not part of it) beside
// a plain loop appending the same vertices and colours (budget 2x).
#include "../Sim/BenchUnitWorld.h"
#include "BenchSmoke.h"
#include "Game/InMapDrawModel.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Map/MemoryReadMap.h"
#include "Interface/CommandDrawer.h"
#include "Rendering/LineDrawer.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/TarnelMath.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {
constexpr int MarkMapSquares = 1024;

/// The store with marks of players 0 and 1; player 2 is a spectator, whose erases
/// test every nearby mark and take none, so each pass meets the same marks.
CInMapDrawModel& MarkStore()
{
	static CInMapDrawModel* store = [] {
		readMap = new CMemoryReadMap(MarkMapSquares, MarkMapSquares, 10.0f);
		teamHandler.teams.resize(2);
		teamHandler.allyTeams.resize(1);
		teamHandler.allyTeams[0].allies = {true};
		for (CTeam& t : teamHandler.teams)
			t.teamAllyteam = 0;
		for (int p = 0; p < 3; ++p) {
			CPlayer player;
			player.playerNum = p;
			player.team = p % 2;
			player.spectator = (p == 2);
			playerHandler.AddPlayer(player);
		}
		auto* m = new CInMapDrawModel();
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> at(0.0f, MarkMapSquares * 8.0f);
		const SMapDrawViewer viewer{0, 0, true};
		for (int i = 0; i < tarnel::bench::Size(20000, 200); ++i) {
			const float x = at(rng);
			const float z = at(rng);
			m->AddPoint(float3(x, 0.0f, z), "", i % 2, viewer);
		}
		return m;
	}();
	return *store;
}

std::vector<float3> ErasePositions()
{
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> at(0.0f, MarkMapSquares * 8.0f);
	std::vector<float3> positions(256);
	for (float3& p : positions) {
		p.x = at(rng);
		p.z = at(rng);
	}
	return positions;
}

void BM_EraseNear(benchmark::State& state)
{
	CInMapDrawModel& store = MarkStore();
	const std::vector<float3> positions = ErasePositions();
	const SMapDrawViewer viewer{2, 0, true};
	size_t i = 0;
	for (auto _ : state) {
		store.EraseNear(positions[i++ % positions.size()], 2, false, viewer);
		benchmark::ClobberMemory();
	}
	if (store.numPoints != uint64_t(tarnel::bench::Size(20000, 200)))
		state.SkipWithError("the spectator's erases took marks");
}
BENCHMARK(BM_EraseNear)->Iterations(tarnel::bench::Iterations(20000));

/// The same test on every mark of every quad.
void BM_EraseScanBaseline(benchmark::State& state)
{
	const CInMapDrawModel& store = MarkStore();
	const std::vector<float3> positions = ErasePositions();
	size_t i = 0;
	for (auto _ : state) {
		const float3& p = positions[i++ % positions.size()];
		int hits = 0;
		for (const CInMapDrawModel::DrawQuad& q : store.quads) {
			for (const CInMapDrawModel::MapPoint& m : q.points) {
				const float dx = m.pos.x - p.x;
				const float dz = m.pos.z - p.z;
				hits += (dx * dx + dz * dz < 10000.0f && m.fromSpectator) ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(hits);
	}
}
BENCHMARK(BM_EraseScanBaseline)->Iterations(tarnel::bench::Iterations(2000));

constexpr const char* QueueDefs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 2, footprintZ = 2,
			buildCostMetal = 50, objectName = 'm.q3o'},
	},
})";
constexpr int QueueUnits = 1000;
constexpr int Orders = 10;

std::vector<const CUnit*>& QueueWorld()
{
	static std::vector<const CUnit*> units = [] {
		TarnelMath::Init();
		SetUpBenchUnitWorld(256, 1, QueueUnits + 10, QueueDefs);
		RestartBenchUnits();
		std::vector<const CUnit*> made;
		for (int i = 0; i < tarnel::bench::Size(QueueUnits, 10); ++i) {
			UnitLoadParams p;
			p.unitDef = unitDefHandler->GetUnitDefByName("tank");
			p.pos = float3(100.0f + 20.0f * (i % 90), 20.0f, 100.0f + 20.0f * (i / 90));
			p.teamID = 0;
			CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
			if (u == nullptr)
				continue;
			for (int k = 0; k < Orders; ++k)
				u->commandAI->commandQue.push_back(Command(CMD_MOVE, 0, float3(p.pos.x + 10.0f * k, 20.0f, p.pos.z)));
			made.push_back(u);
		}
		lineDrawer.SetSegmentStyle(true, true, std::array<float, 4>{0.4f, 0.4f, 0.4f, 0.7f}.data(), 0.25f);
		return made;
	}();
	return units;
}

void BM_DrawQueues(benchmark::State& state)
{
	const std::vector<const CUnit*>& units = QueueWorld();
	const CommandDrawer* drawer = CommandDrawer::GetInstance();
	for (auto _ : state) {
		for (const CUnit* u : units)
			drawer->Draw(u->commandAI, -1);
		benchmark::DoNotOptimize(lineDrawer.solidStrips.data());
		// The batch empties the lists; its GL calls are not what is measured.
		lineDrawer.solidStrips.clear();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(units.size()) * Orders);
}
BENCHMARK(BM_DrawQueues)->Unit(benchmark::kMicrosecond)->Iterations(tarnel::bench::Iterations(200));

/// The same segments appended by hand: a start vertex and an end vertex per order.
void BM_DrawQueuesBaseline(benchmark::State& state)
{
	const std::vector<const CUnit*>& units = QueueWorld();
	std::vector<CLineDrawer::LinePair> strips;
	strips.reserve(32);
	const float start[4] = {0.4f, 0.4f, 0.4f, 0.7f};
	const float move[4] = {0.5f, 1.0f, 0.5f, 0.7f};
	for (auto _ : state) {
		for (const CUnit* u : units) {
			CLineDrawer::LinePair& s = strips.emplace_back();
			s.primitive = CLineDrawer::LINES;
			float3 last = u->midPos;
			for (const Command& c : u->commandAI->commandQue) {
				const float3 p = c.GetPos(0);
				s.vertices.insert(s.vertices.end(), {last.x, last.y, last.z, p.x, p.y, p.z});
				s.colours.insert(s.colours.end(), start, start + 4);
				s.colours.insert(s.colours.end(), move, move + 4);
				last = p;
			}
		}
		benchmark::DoNotOptimize(strips.data());
		strips.clear();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(units.size()) * Orders);
}
BENCHMARK(BM_DrawQueuesBaseline)->Unit(benchmark::kMicrosecond)->Iterations(tarnel::bench::Iterations(200));
} // namespace
