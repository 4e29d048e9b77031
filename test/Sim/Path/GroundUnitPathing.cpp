#include "Sim/Path/GroundUnitPathing.h"

#include "Sim/Ecs/Registry.h"
#include "Sim/Misc/YardmapStatusEffectsMap.h"
#include "Sim/Path/IPathManager.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cmath>

namespace {
/// A brisk rover in the tank class (footprint 2 x 2): five elmos a frame.
constexpr const char* RoverDefs = R"(UnitDefs = {
	rover = {name = 'Rover', health = 300, mass = 200, speed = 150, acceleration = 0.5, brakeRate = 0.5,
		turnRate = 1200, movementClass = 'tank2', canMove = true, upright = true, footprintX = 2, footprintZ = 2,
		objectName = 'm.q3o', buildCostMetal = 50},
})";
} // namespace

void CGroundUnitPathingTest::SetUp()
{
	TarnelMath::Init();
	Sim::ClearRegistry();
}

void CGroundUnitPathingTest::StartWorld(const SGridWorldSpec& spec)
{
	world = spec;
	SetUpWorld(GridWorldMapSpec(world), RoverDefs, GridWorldTerrainConfig);
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	moveDefHandler.mdChecksum = 0x6A11u;
	dataDirs = std::make_unique<CScopedDataDirs>(1);
	RestartManager();
}

void CGroundUnitPathingTest::RestartManager()
{
	unitHandler->Kill();
	IPathManager::FreeInstance(pathManager);
	gs->frameNum = 0;
	gsRNG.SetSeed(99, true);
	unitHandler->Init();
	ASSERT_NE(IPathManager::GetInstance(IPathManager::HierarchicalPathFinder), &nullPathManager);
	pathManager->Finalize();
}

void CGroundUnitPathingTest::TearDown()
{
	// The units give their paths back to the manager before it goes.
	unitHandler->Kill();
	IPathManager::FreeInstance(pathManager);
	ThreadPool::SetThreadCount(1);
	CUnitWorldTest::TearDown();
	dataDirs.reset();
	Sim::ClearRegistry();
}

void CGroundUnitPathingTest::Frame()
{
	++gs->frameNum;
	unitHandler->UpdatePreFrame();
	unitHandler->Update();
	unitHandler->UpdatePostAnimation();
	pathManager->Update();
}

CUnit* CGroundUnitPathingTest::Rover(int x, int z)
{
	UnitLoadParams p;
	p.unitDef = Def("rover");
	p.pos = float3(x * 8.0f, CGround::GetHeightReal(x * 8.0f, z * 8.0f), z * 8.0f);
	p.teamID = 0;
	p.beingBuilt = false;
	CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
	EXPECT_NE(u, nullptr);
	EXPECT_NE(u != nullptr ? Mover(u) : nullptr, nullptr);
	return u;
}

bool CGroundUnitPathingTest::OnRock(const float3& pos) const
{
	const int x = std::clamp(static_cast<int>(pos.x / 8.0f), 0, world.mapSize - 1);
	const int z = std::clamp(static_cast<int>(pos.z / 8.0f), 0, world.mapSize - 1);
	const bool drawn = z < static_cast<int>(world.terrain.size()) && x < static_cast<int>(world.terrain[z].size());
	return (drawn ? world.terrain[z][x] : world.fill) == '#';
}

bool CGroundUnitPathingTest::LineHitsRock(const float3& a, const float3& b) const
{
	const float len = (b - a).Length2D();
	const int steps = std::max(1, static_cast<int>(std::ceil(len / 2.0f)));
	for (int i = 0; i <= steps; ++i) {
		if (OnRock(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps))))
			return true;
	}
	return false;
}
