// The orders' share of a simulation frame: one slice of command-AI slow updates
// of 5,000 units of two armies under fight orders (each one looks for an enemy
// near its line), an area unload of 20 passengers by a hovering transport (the
// acceptance's and the order's spot searches, landing and dropping), and the
// wait manager's update of 1,000 gather waits of 10 units. Each beside a plain
// loop over the same objects for the ratio; one thread.
#include "../BenchMapInfo.h"
#include "../BenchUnitWorld.h"
#include "BenchSmoke.h"
#include "Interface/WaitCommands.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

namespace {
constexpr int MapSquares = 512;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, shell = {weaponType = 'Cannon', range = 300, weaponVelocity = 300, reloadTime = 1,
		damage = {default = 10}}, picky = {weaponType = 'Cannon', range = 300, weaponVelocity = 300, reloadTime = 1,
		damage = {default = 10}}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	UnitDefs = {
		tank = {name = 'Tank', health = 300, speed = 30, turnRate = 1024, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', weapons = {'shell'},
			category = 'ground', fireState = 2, moveState = 1},
		picker = {name = 'Picker', health = 300, speed = 30, turnRate = 1024, canMove = true, movementClass = 'tank2',
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o',
			weapons = {{name = 'picky', onlyTargetCategory = 'ground'}}, category = 'ground', fireState = 2, moveState = 1},
		post = {name = 'Post', health = 300, footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o',
			category = 'post'},
		lifter = {name = 'Lifter', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', transportCapacity = 20,
			transportMass = 100000, unloadSpread = 2},
		dropper = {name = 'Dropper', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
			footprintX = 1, footprintZ = 1, buildCostMetal = 50, objectName = 'm.q3o', transportCapacity = 20,
			transportMass = 100000, unloadSpread = 2, transportUnloadMethod = 1},
	},
})";

CStraightLinePathManager straightPaths;

class CBenchScript : public CNullUnitScript {
public:
	explicit CBenchScript(CUnit* u) : CNullUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CBenchScript(u); }
};

void SetUpWorld()
{
	static const bool ready = [] {
		TarnelMath::Init();
		LoadBenchMapInfo("commandai");
		SetUpBenchUnitWorld(MapSquares, 2, 10000, Defs);
		return true;
	}();
	(void)ready;
	ThreadPool::SetThreadCount(1);
	gsRNG.SetSeed(7, true);
	gs->frameNum = 0;
	gs->paused = false;
	RestartBenchUnits();
	CUnitScriptFactory::InitStatic(&CBenchScript::Make);
	pathManager = &straightPaths;
}

CUnit* Spawn(const char* name, float x, float z, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(name);
	p.pos = float3(x, 20.0f, z);
	p.teamID = team;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	for (int a = 0; a < 2; ++a)
		u->StoreLosStatus(a, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	return u;
}

/// Two armies in blocks 500 apart, every unit fighting its way to the other side.
const std::vector<CUnit*>& SpawnArmies()
{
	SetUpWorld();
	const int numUnits = tarnel::bench::Size(5000, 60);
	const int perRow = 50;
	for (int i = 0; i < numUnits; ++i) {
		const int team = i % 2;
		const int k = i / 2;
		const float x = 100.0f + float(k % perRow) * 60.0f;
		const float z = (team == 0) ? 200.0f + float(k / perRow) * 15.0f : 2200.0f + float(k / perRow) * 15.0f;
		CUnit* u = Spawn("tank", x, z, team);
		u->commandAI->GiveCommand(Command(CMD_FIGHT, 0, float3(x, 20.0f, (team == 0) ? 3800.0f : 100.0f)));
	}
	return unitHandler->GetActiveUnits();
}

void BM_FightSlowUpdates(benchmark::State& state)
{
	const std::vector<CUnit*>& units = SpawnArmies();
	const std::size_t slice = units.size() / 15 + 1;
	std::size_t next = 0;
	for (auto _ : state) {
		++gs->frameNum;
		for (std::size_t i = 0; i < slice; ++i) {
			units[next]->commandAI->SlowUpdate();
			next = (next + 1) % units.size();
		}
	}
	state.counters["units"] = double(units.size());
	state.counters["per frame"] = double(slice);
}
BENCHMARK(BM_FightSlowUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The plain loop: the same slice's closest points on their fight lines.
void BM_FightSlowUpdatesBaseline(benchmark::State& state)
{
	const std::vector<CUnit*>& units = SpawnArmies();
	const std::size_t slice = units.size() / 15 + 1;
	std::size_t next = 0;
	for (auto _ : state) {
		float sum = 0.0f;
		for (std::size_t i = 0; i < slice; ++i) {
			const CMobileCAI* ai = static_cast<const CMobileCAI*>(units[next]->commandAI);
			sum += ClosestPointOnLine(ai->commandPos1, ai->commandPos2, units[next]->pos).z;
			next = (next + 1) % units.size();
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_FightSlowUpdatesBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// Plays whole unit frames for the benchmark's iterations and counts the slow update's
/// share of each, in microseconds.
void TimeSlowUpdates(benchmark::State& state)
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	const auto frame = [] {
		++gs->frameNum;
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
	};
	// One frame first registers every pass's timer.
	frame();
	profiler.ResetState();
	profiler.enabled = true;
	std::int64_t frames = 0;
	for (auto _ : state) {
		frame();
		++frames;
	}
	profiler.enabled = false;
	const double ns = static_cast<double>(profiler.GetTimeRecord("Sim::Unit::SlowUpdate").total);
	state.counters["slow_update_us"] = (frames > 0) ? ns * 1e-3 / static_cast<double>(frames) : 0.0;
	profiler.ResetState();
}

/// Whole frames of 2,500 fighters walking their fight lines through 2,500 enemy posts that
/// their weapons may not take: every fighter searches at each of its slow updates and finds
/// nothing. The slow update's share of a frame, on 1 thread and on 4 (whose pool makes the
/// slice's searches before its turns); the same 60 frames from the same start each run.
void BM_FightSlowUpdateSlices(benchmark::State& state)
{
	SetUpWorld();
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	const int pairs = tarnel::bench::Size(2500, 30);
	const int perRow = 50;
	for (int i = 0; i < pairs; ++i) {
		const float x = 100.0f + float(i % perRow) * 60.0f;
		const float z = 200.0f + float(i / perRow) * 30.0f;
		Spawn("post", x + 30.0f, z + 15.0f, 1);
		CUnit* u = Spawn("picker", x, z, 0);
		u->commandAI->GiveCommand(Command(CMD_FIGHT, 0, float3(x, 20.0f, z + 1500.0f)));
	}
	TimeSlowUpdates(state);
	ThreadPool::SetThreadCount(1);
}
BENCHMARK(BM_FightSlowUpdateSlices)->Arg(1)->Arg(4)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Whole frames of 2,560 idle tanks holding position in clusters of 40, each cluster 420 from
/// an enemy one: beyond their cannons' 300, inside the quads each search walks. Every tank's
/// command AI and then its weapon look for a target at each of its slow updates and find
/// nothing. The slow update's share of a frame on one thread; the same 60 frames from the
/// same start each run.
void BM_IdleAttackSlowUpdates(benchmark::State& state)
{
	SetUpWorld();
	const int cells = tarnel::bench::Size(32, 2);
	for (int c = 0; c < cells; ++c) {
		const float cx = 100.0f + float(c % 4) * 1000.0f;
		const float cz = 200.0f + float(c / 4) * 500.0f;
		for (int i = 0; i < 80; ++i) {
			const int team = i % 2;
			const int k = i / 2;
			const float x = cx + float(k % 5) * 24.0f + ((team == 0) ? 0.0f : 420.0f + 96.0f);
			CUnit* u = Spawn("tank", x, cz + float(k / 5) * 24.0f, team);
			u->moveState = CUnit::MOVESTATE_HOLDPOS;
		}
	}
	TimeSlowUpdates(state);
}
BENCHMARK(BM_IdleAttackSlowUpdates)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A hovering transport far from an open area, carrying 20 walkers.
CUnit* SpawnLoadedTransport(const char* def)
{
	SetUpWorld();
	CUnit* transport = Spawn(def, 500.0f, 500.0f, 0);
	for (int i = 0; i < 20; ++i)
		transport->AttachUnit(Spawn("tank", 100.0f + 30.0f * float(i), 100.0f, 0), -1, true);
	return transport;
}

Command AreaUnload()
{
	Command c(CMD_UNLOAD_UNITS, 0, float3(2000.0f, 20.0f, 2000.0f));
	c.PushParam(200.0f);
	return c;
}

void BM_AreaUnload(benchmark::State& state)
{
	CUnit* transport = SpawnLoadedTransport((state.range(0) == 0) ? "lifter" : "dropper");
	CCommandAI* ai = transport->commandAI;
	for (auto _ : state) {
		++gs->frameNum;
		ai->commandQue.clear();
		ai->GiveCommand(AreaUnload());
		benchmark::DoNotOptimize(ai->commandQue.size());
	}
	// the orders the area unload left: one landing at a time, or every drop at once
	state.counters["unloads queued"] = double(ai->commandQue.size());
	state.SetLabel((state.range(0) == 0) ? "land" : "drop");
}
BENCHMARK(BM_AreaUnload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The plain loop: one random point in the area per passenger, from the synced generator.
void BM_AreaUnloadBaseline(benchmark::State& state)
{
	const CUnit* transport = SpawnLoadedTransport("lifter");
	const float3 centre(2000.0f, 20.0f, 2000.0f);
	for (auto _ : state) {
		float sum = 0.0f;
		for (const CUnit::TransportedUnit& tu : transport->transportedUnits) {
			const float u = gsRNG.NextFloat();
			const float v = gsRNG.NextFloat();
			const float d = math::sqrt(u) * 200.0f;
			sum += centre.x + math::cos(math::TWOPI * v) * d + tu.unit->radius;
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_AreaUnloadBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// 1,000 gather waits of 10 units each: nine stand at the wait, the tenth is still on its way,
/// so every update walks the group and keeps it.
std::vector<CUnit*> SpawnGatherings()
{
	SetUpWorld();
	const int numWaits = tarnel::bench::Size(1000, 10);
	std::vector<CUnit*> units;
	for (int w = 0; w < numWaits; ++w) {
		auto* wait = new CWaitCommandsAI::GatherWait();
		wait->valid = true;
		wait->key = wait->commandKey = CWaitCommandsAI::Wait::GetNewKey(0);
		const Command tagged = wait->MakeWaitCommand(SHIFT_KEY);
		for (int i = 0; i < 10; ++i) {
			CUnit* u = Spawn("tank", 50.0f + float(w % 60) * 60.0f, 50.0f + float(w / 60) * 200.0f + 15.0f * float(i),
			                 w % 2);
			u->commandAI->commandQue.clear();
			if (i == 9)
				u->commandAI->commandQue.push_back(Command(CMD_MOVE, 0, float3(100.0f, 20.0f, 100.0f)));
			u->commandAI->commandQue.push_back(tagged);
			wait->waitUnits.insert(u->id);
			units.push_back(u);
		}
		waitCommandsAI.waitMap[wait->key] = wait;
	}
	return units;
}

void DropGatherings()
{
	while (!waitCommandsAI.waitMap.empty())
		delete waitCommandsAI.waitMap.begin()->second;
}

void BM_WaitManagerUpdate(benchmark::State& state)
{
	const std::vector<CUnit*> units = SpawnGatherings();
	for (auto _ : state) {
		gs->frameNum += 3;
		waitCommandsAI.Update();
	}
	state.counters["waits"] = double(waitCommandsAI.waitMap.size());
	DropGatherings();
}
BENCHMARK(BM_WaitManagerUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The plain loop: whether each unit's front order is a WAIT.
void BM_WaitManagerUpdateBaseline(benchmark::State& state)
{
	const std::vector<CUnit*> units = SpawnGatherings();
	for (auto _ : state) {
		int waiting = 0;
		for (const CUnit* u : units)
			waiting += (u->commandAI->commandQue.front().GetID() == CMD_WAIT) ? 1 : 0;
		benchmark::DoNotOptimize(waiting);
	}
	DropGatherings();
}
BENCHMARK(BM_WaitManagerUpdateBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
