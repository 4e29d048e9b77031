// Fixture of the move type tests: the unit world of the unit tests on a map
// with a strip of sea (squares x < 32 lie at -20, the rest at +10), unit
// definitions for every move type the factory chooses, the entity registry the
// world empties, and an event client that records moves, deaths and move-control
// notifications. Main test thread only.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/TarnelMath.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

inline constexpr const char* MoveTypeTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, speed = 30, turnRate = 0.5, movementClass = 'tank2', canMove = true,
		objectName = 'm.q3o', buildCostMetal = 20},
	post = {name = 'Post', health = 1000, footprintX = 2, footprintZ = 1, yardMap = 'oo', objectName = 'm.q3o', buildCostMetal = 20,
		blocking = true},
	buoy = {name = 'Buoy', health = 100, floater = true, waterline = 5, objectName = 'm.q3o', buildCostMetal = 20},
	fighter = {name = 'Fighter', canFly = true, canMove = true, speed = 300, objectName = 'm.q3o', buildCostMetal = 20},
	idlebuilder = {name = 'IdleBuilder', canFly = true, canMove = true, speed = 100, builder = true, workerTime = 0,
		objectName = 'm.q3o', buildCostMetal = 20},
	flybuilder = {name = 'FlyBuilder', canFly = true, canMove = true, speed = 100, builder = true, workerTime = 10,
		buildDistance = 100, objectName = 'm.q3o', buildCostMetal = 20},
})";

/// Records the events the move types raise.
class CMoveEventRecorder : public CEventClient {
public:
	CMoveEventRecorder() : CEventClient("MoveEventRecorder", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CMoveEventRecorder() override { eventHandler.RemoveClient(this); }

	bool WantsEvent(const std::string& name) override
	{
		return name == "UnitMoved" || name == "UnitDestroyed" || name == "MoveCtrlNotify";
	}
	void UnitMoved(const CUnit* unit) override { moved.push_back(unit->id); }
	void UnitDestroyed(const CUnit* unit, const CUnit*, int weaponDefID) override
	{
		destroyed.emplace_back(unit->id, weaponDefID);
	}
	bool MoveCtrlNotify(const CUnit* unit, int data) override
	{
		notified.emplace_back(unit->id, data);
		return onNotify ? onNotify(unit, data) : false;
	}

	std::vector<int> moved;
	std::vector<std::pair<int, int>> destroyed;
	std::vector<std::pair<int, int>> notified;
	/// The answer to a notification; false when unset.
	std::function<bool(const CUnit*, int)> onNotify;
};

class CMoveTypeWorldTest : public CUnitWorldTest {
protected:
	static constexpr float SeaDepth = 20.0f;
	/// Squares with x below this lie under water.
	static constexpr int SeaSquares = 32;

	void SetUp() override
	{
		TarnelMath::Init();
		// Corner heights span [-20, +10]: 0 is the sea floor, 65535 the land.
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int x, int) { return uint16_t(x <= SeaSquares ? 0 : 65535); },
		               -SeaDepth, GroundHeight),
		           MoveTypeTestDefs);
	}

	void TearDown() override
	{
		for (const auto& o : structures) {
			if ((o->physicalState & CSolidObject::PHYS_BLOCKING) != 0)
				groundBlockingObjectMap.RemoveGroundBlockingObject(o.get());
		}
		structures.clear();
		CUnitWorldTest::TearDown();
	}

	/// An immobile object covering size x size squares from square (sx, sz), on the
	/// blocking map; it blocks every class unless crushable and weaker than it.
	CSolidObject* AddStructure(int sx, int sz, int size, bool crushable = false, float crushResistance = 0.0f)
	{
		auto o = std::make_unique<sim_world_test::CPlainSolidObject>();
		o->pos = float3(sx * 8.0f + size * 4.0f, GroundHeight, sz * 8.0f + size * 4.0f);
		o->xsize = o->zsize = size;
		o->footprint = int2(size, size);
		o->immobile = true;
		o->crushable = crushable;
		o->crushResistance = crushResistance;
		o->collidableState = CSolidObject::COLL_SOLID_OBJECTS;
		groundBlockingObjectMap.AddGroundBlockingObject(o.get());
		structures.push_back(std::move(o));
		return structures.back().get();
	}

	/// A ground class with a 3 x 3 footprint.
	static MoveDef TankClass(float crushStrength = 10.0f)
	{
		MoveDef md;
		md.name = "testtank";
		md.speedModClass = MoveDef::Tank;
		md.xsize = md.zsize = 3;
		md.xsizeh = md.zsizeh = 1;
		md.depth = 5.0f;
		md.height = 12.0f;
		md.crushStrength = crushStrength;
		md.followGround = true;
		md.waterline = 2147483648.0f;
		return md;
	}

	/// Marks the squares x0..x1 by z0..z1 exit-only, as a factory's yard does.
	static void MarkExitOnly(int x0, int z0, int x1, int z1)
	{
		for (int z = z0; z <= z1; ++z)
			for (int x = x0; x <= x1; ++x)
				yardmapStatusEffectsMap.SetMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_EXIT_ONLY);
	}

	/// The terrain height at (x, z): the map stores heights quantised.
	static float Ground(float x, float z) { return CGround::GetHeightReal(x, z); }

	/// World position of the centre of square (x, z) at ground height.
	static float3 SquareCentre(int x, int z) { return float3(x * 8.0f + 4.0f, GroundHeight, z * 8.0f + 4.0f); }

	std::vector<std::unique_ptr<sim_world_test::CPlainSolidObject>> structures;

	/// A finished unit of the named definition at (x, y, z).
	CUnit* SpawnAt(const std::string& name, const float3& pos, int team = 0)
	{
		UnitLoadParams p;
		p.unitDef = Def(name);
		p.pos = pos;
		p.teamID = team;
		p.beingBuilt = false;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		EXPECT_NE(u, nullptr) << name;
		return u;
	}
};
