/*
 * Checks CLosHandler, which turns the sensors of units into one raster of counts per sensor type
 * and ally team. The tests place units on a small synthetic map, advance the game frame and call
 * Update, then compare rasters, the instances that units point to, the cache and queues, or the
 * answers of the visibility queries. Events such as a unit's death or a terrain change are sent by
 * hand between updates, so their order relative to Frame is part of each test. The handler,
 * modInfo, teamHandler, eventHandler, gs and readMap are globals, which the fixture resets around
 * each test. The later tests compare whole runs: across thread counts, against casts made from
 * scratch, and after saving and loading.
 */
#include "Sim/Sight/LosHandler.h"

#include "LosTestMap.h"
#include "Map/MapDamage.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Threading/ThreadPool.h"
#include "System/creg/RuntimeTest.h"
#include "TestGolden.h"
#include "TestSaveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
// The hash of every sensor map after the moving-units run (TestGolden.h): the same in every build.
constexpr uint64_t GoldenSensorMaps = 0x303E3F20820B3DEAull;

/// A 64 x 64 square map (512 world units a side) and three ally teams; sight at
/// mip 1 (16-unit cells), radar at mip 2 (32-unit cells).
class LosHandlerTest : public testing::Test {
protected:
	LosHandlerTest()
	{
		// All of these are globals that an earlier test may have used, so they are reset before
		// the three ally teams are set up. Teams 0 to 2 are therefore the only valid ones.
		modInfo.ResetState();
		teamHandler.ResetState();
		teamHandler.allyTeams.resize(3);
		eventHandler.ResetState();
		gs->ResetState();
		gs->frameNum = 0;
		def.sightEmitHeight = 20.0f;
		def.radarEmitHeight = 20.0f;
	}
	~LosHandlerTest() override
	{
		// The handler goes first, while the map still exists. The map is a member and is destroyed
		// only after this body, so the global pointer to it is cleared here.
		CLosHandler::KillStatic(false);
		readMap = nullptr;
		modInfo.ResetState();
		teamHandler.ResetState();
		eventHandler.ResetState();
		gs->ResetState();
	}

	// Creates the map and then the handler, in that order, so that the handler starts on the new
	// map. A test that changes modInfo does so before calling this.
	void Load(const std::function<float(int, int)>& height = [](int, int) { return 0.0f; })
	{
		map = std::make_unique<CLosTestReadMap>(64, 64, height);
		readMap = map.get();
		CLosHandler::InitStatic();
		// Ally team 0's sight also goes the way that reports newly seen squares to the map.
		map->SetViewer({0, false});
	}
	CUnit& AddUnit(int allyTeam, float x, float z, int losRadius)
	{
		CUnit& u = units.emplace_back();
		// The id is the unit's index in the deque: the first unit makes the size 1 and gets id 0.
		// SlotIds and the code that restores its list both walk the units in this order.
		u.id = static_cast<int>(units.size()) - 1;
		u.allyteam = allyTeam;
		u.pos = u.midPos = float3(x, 0.0f, z);
		u.losRadius = losRadius;
		u.beingBuilt = false;
		u.activated = true;
		u.unitDef = &def;
		active.push_back(&u);
		return u;
	}
	// Takes the unit out of the list given to Update but keeps the object, so its sensor pointers
	// can still be examined and events can still name it.
	void Forget(const CUnit& u) { std::erase(active, &u); }
	void Frame()
	{
		// The frame number moves on before the update, so the first update of a test runs in frame
		// 1.
		++gs->frameNum;
		losHandler->Update(active);
	}
	/// Reads the sight saved in `bytes` into a fresh handler, which must refuse it with `why`.
	static void ExpectRefused(const std::string& bytes, const char* why)
	{
		// The bytes are read into a new, empty handler. This destroys the one that wrote them, so
		// references into the old handler are dead when this returns.
		CLosHandler::KillStatic(false);
		CLosHandler::InitStatic();
		CSaveBytes reader(bytes);
		try {
			losHandler->los.Serialize(&reader);
			ADD_FAILURE() << "read as sound";
		} catch (const content_error& e) {
			EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
		}
	}
	static uint16_t Count(const ILosType& type, int allyTeam, float x, float z)
	{
		// A raster cell holds the number of instances that cover it, not a yes or no. At the
		// 16-unit cells of sight, x = 200 falls into cell 12 (200 / 16 = 12.5).
		const int2 c = type.PosToCell(float3(x, 0.0f, z));
		return type.losMaps[allyTeam].At(c.x, c.y);
	}

	UnitDef def;
	std::unique_ptr<CLosTestReadMap> map;
	// A deque keeps its elements in place when it grows at the end, so the references from AddUnit
	// and the pointers in active stay valid as more units are added.
	std::deque<CUnit> units;
	std::vector<CUnit*> active;
};
} // namespace

TEST_F(LosHandlerTest, EqualSensorsInOneCellShareOneInstance)
{
	Load();
	CUnit& a = AddUnit(0, 200.0f, 200.0f, 80);
	// The counter is static and not tied to this handler, so the test compares only how far it
	// moves.
	const unsigned hits = ILosType::cacheHits;
	CUnit& b = AddUnit(0, 203.0f, 205.0f, 80); // same 16-unit cell
	CUnit& c = AddUnit(1, 200.0f, 200.0f, 80); // another ally team
	Frame();

	ASSERT_NE(a.los[ILosType::LOS_TYPE_LOS], nullptr);
	EXPECT_EQ(a.los[ILosType::LOS_TYPE_LOS], b.los[ILosType::LOS_TYPE_LOS]);
	EXPECT_NE(a.los[ILosType::LOS_TYPE_LOS], c.los[ILosType::LOS_TYPE_LOS]);
	// Units a and b hold this instance together. Unit c stands in the same place but belongs to
	// another ally team, so it has an instance and a raster of its own.
	EXPECT_EQ(a.los[ILosType::LOS_TYPE_LOS]->refCount, 2);
	EXPECT_EQ(ILosType::cacheHits, hits + 1);
	EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 1) << "stamped once, not twice";
	// The radius of 80 is 5 cells. From cell 12, x = 250 lies in cell 15 and is covered, while x =
	// 300 lies in cell 18, 6 cells away.
	EXPECT_EQ(Count(losHandler->los, 0, 250.0f, 200.0f), 1);
	EXPECT_EQ(Count(losHandler->los, 0, 300.0f, 200.0f), 0) << "beyond 5 cells";
}

TEST_F(LosHandlerTest, MovingWithinACellKeepsTheInstanceAndCrossingReplacesIt)
{
	Load();
	CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
	Frame();
	SLosInstance* first = u.los[ILosType::LOS_TYPE_LOS];
	// Both coordinates change but stay in cell 12: 207 / 16 = 12.9 and 199 / 16 = 12.4. The
	// instance depends on the cell and not on the exact position.
	u.pos = u.midPos = float3(207.0f, 0.0f, 199.0f);
	Frame();
	EXPECT_EQ(u.los[ILosType::LOS_TYPE_LOS], first);

	u.pos = u.midPos = float3(330.0f, 0.0f, 200.0f);
	Frame();
	EXPECT_NE(u.los[ILosType::LOS_TYPE_LOS], first);
	// The unit now stands in cell 20 and covers cells 15 to 25 on its row. x = 130 is cell 8,
	// which only the old disc covered, and x = 400 is cell 25, the new edge.
	EXPECT_EQ(Count(losHandler->los, 0, 130.0f, 200.0f), 0) << "the old disc is removed";
	EXPECT_EQ(Count(losHandler->los, 0, 400.0f, 200.0f), 1);
	EXPECT_TRUE(first->isCache) << "a released raycast is kept for reuse";

	u.pos = u.midPos = float3(200.0f, 0.0f, 200.0f);
	// Taking an instance back from the cache is counted here, apart from cacheHits, which rose
	// when a second unit shared an instance in use.
	const unsigned refs = ILosType::cacheRefs;
	Frame();
	EXPECT_EQ(u.los[ILosType::LOS_TYPE_LOS], first) << "coming back finds the cached instance";
	EXPECT_EQ(ILosType::cacheRefs, refs + 1);
}

TEST_F(LosHandlerTest, CastsTakenBackLeaveTheCacheAndTheRestKeepTheirOrder)
{
	Load();
	// a mover leaves one cached cast in each cell it passes; units placed later on those cells
	// take them back: the head, one from the middle, the tail, then a cast cached anew
	const std::vector<float> cellX = {40.0f, 104.0f, 168.0f, 232.0f, 296.0f, 360.0f, 424.0f};
	CUnit& mover = AddUnit(0, cellX[0], 200.0f, 40);
	std::vector<const SLosInstance*> left;
	// Each pass records the cast made at cellX[i - 1] and then moves the unit on. After the loop
	// the list holds six casts, for cellX[0] to cellX[5]; the Frame that follows releases the last
	// of them while the mover stands at cellX[6].
	for (std::size_t i = 1; i < cellX.size(); ++i) {
		Frame();
		left.push_back(mover.los[ILosType::LOS_TYPE_LOS]);
		mover.pos = mover.midPos = float3(cellX[i], 0.0f, 200.0f);
	}
	Frame();
	const auto cached = [] {
		std::vector<const SLosInstance*> out;
		for (const SLosInstance* in : losHandler->los.losCache)
			out.push_back(in);
		return out;
	};
	ASSERT_EQ(cached(), left) << "cached in the order they were left";

	struct Step {
		const char* what;
		std::size_t cell;
	};
	const Step steps[] = {{"the oldest", 0}, {"one in the middle", 3}, {"the newest", 5}, {"a neighbour of a gap", 2}};
	// By index into left, the expected cache shrinks from 0 1 2 3 4 5 to 1 2 3 4 5, then 1 2 4 5,
	// then 1 2 4 and finally 1 4. Every step checks the whole order, so a broken link on either
	// side of a removed entry shows up.
	std::vector<const SLosInstance*> expected = left;
	for (const Step& step : steps) {
		CUnit& u = AddUnit(0, cellX[step.cell], 200.0f, 40);
		Frame();
		EXPECT_EQ(u.los[ILosType::LOS_TYPE_LOS], left[step.cell]) << step.what;
		std::erase(expected, left[step.cell]);
		EXPECT_EQ(cached(), expected) << "after taking back " << step.what;
		EXPECT_FALSE(left[step.cell]->isCache) << step.what;
	}

	// the mover's cast goes to the end; one taken back and left again goes to the end too
	const SLosInstance* last = mover.los[ILosType::LOS_TYPE_LOS];
	// The column is one of the old ones, but no unit has stood at z = 400, so the mover needs a
	// new cast and does not take left[1] out of the cache.
	mover.pos = mover.midPos = float3(cellX[1], 0.0f, 400.0f);
	Frame();
	expected.push_back(last);
	EXPECT_EQ(cached(), expected);
	// The newest unit is the one from the last step, standing at cellX[2] and holding left[2].
	CUnit& again = units[units.size() - 1];
	const SLosInstance* taken = again.los[ILosType::LOS_TYPE_LOS];
	// The unit leaves the active list before the next Frame; if it stayed, the update would give
	// it its sensors again and the cast would not remain in the cache.
	Forget(again);
	eventHandler.UnitReverseBuilt(&again);
	Frame();
	expected.push_back(taken);
	EXPECT_EQ(cached(), expected);
	EXPECT_EQ(losHandler->los.losCache.size(), expected.size());

	// a terrain change drops the casts it reaches (only the one at x = 104) and keeps the
	// others in order
	ASSERT_NE(std::find(expected.begin(), expected.end(), left[1]), expected.end());
	// Height-map squares are 8 units wide, so square 13, 25 starts at x = 104, z = 200, the place
	// of left[1]. Of the cached casts 1, 4, the mover's and the returned 2, only the first is
	// dropped.
	losHandler->UpdateHeightMapSynced(SRectangle(13, 25, 13, 25));
	std::erase(expected, left[1]);
	EXPECT_EQ(cached(), expected);
}

TEST_F(LosHandlerTest, DestroyedUnitKeepsSeeingFor45Frames)
{
	Load();
	CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
	Frame();
	const int deathFrame = gs->frameNum;
	// The event clears the unit's own pointer at once, but the instance stays in use until its
	// delay has passed, so the raster keeps its count.
	eventHandler.UnitDestroyed(&u, nullptr, -1);
	u.isDead = true;
	Forget(u);
	EXPECT_EQ(u.los[ILosType::LOS_TYPE_LOS], nullptr);

	// The unit dies in frame 1. Its sight must still be there in frames 2 to 46 and be gone in
	// frame 47, which is the 46th frame after the death.
	while (gs->frameNum < deathFrame + 45) {
		Frame();
		ASSERT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 1) << "frame " << gs->frameNum;
	}
	Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 0) << "released at death + 46";
}

TEST_F(LosHandlerTest, ReloadDoesNotSubscribeTwice)
{
	Load();
	// One kill for a reload followed by two starts is the sequence that could register the handler
	// twice with the event handler.
	CLosHandler::KillStatic(true);
	CLosHandler::InitStatic();
	CLosHandler::InitStatic();
	const auto& clients = eventHandler.GetClients();
	EXPECT_EQ(std::count(clients.begin(), clients.end(), losHandler), 1);
	CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
	u.radarRadius = 200;
	Frame();
	eventHandler.UnitDestroyed(&u, nullptr, -1);
	// A handler registered twice would receive the death twice and put the same instance on the
	// delay queue two times, releasing it once too often.
	EXPECT_EQ(losHandler->los.delayQueue.size(), 1u);
	EXPECT_EQ(losHandler->radar.delayQueue.size(), 1u);
	u.isDead = true;
	Forget(u);
	// Fifty frames are enough for the release at 46 frames after the death, for sight and radar
	// alike.
	for (int i = 0; i < 50; ++i)
		Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 0);
	EXPECT_EQ(Count(losHandler->radar, 0, 200.0f, 200.0f), 0);
}

TEST_F(LosHandlerTest, StunnedOrDeactivatedUnitsLoseRadarAndJammersButKeepSight)
{
	struct Case {
		bool stunned, activated;
		const char* why;
	};
	const Case cases[] = {{true, true, "stunned"}, {false, false, "deactivated"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Load();
		CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
		u.airLosRadius = u.radarRadius = u.jammerRadius = u.sonarRadius = u.seismicRadius = u.sonarJamRadius = 160;
		Frame();
		// All sensors must be on first; otherwise the zeros checked below would prove nothing. The
		// type doubles as the index into the unit's array of instances.
		for (const ILosType* t : losHandler->losTypes)
			ASSERT_EQ(Count(*t, 0, 200.0f, 200.0f), 1) << t->type;

		u.stunned = c.stunned;
		u.activated = c.activated;
		Frame();
		EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 1);
		EXPECT_EQ(Count(losHandler->airLos, 0, 200.0f, 200.0f), 1);
		for (const ILosType* t : {&losHandler->radar, &losHandler->sonar, &losHandler->seismic, &losHandler->jammer,
		                          &losHandler->sonarJammer}) {
			EXPECT_EQ(Count(*t, 0, 200.0f, 200.0f), 0) << t->type;
			EXPECT_EQ(u.los[t->type], nullptr);
		}
		// Each case ends without handler or units, so the next Load starts from nothing and the
		// new units get ids from 0 again.
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
	}
}

TEST_F(LosHandlerTest, SeparateJammersDecideWhoseJammersHideAUnit)
{
	struct Case {
		bool separate;
		int jammerAllyTeam;
		bool seenByEnemy;
		const char* why;
	};
	const Case cases[] = {
	    {true, 1, false, "separate: the unit's own jammer hides it"},
	    {true, 2, true, "separate: a third ally team's jammer does not"},
	    {false, 2, false, "shared: any jammer hides it"},
	    {false, 0, false, "shared: even the viewer's own jammer"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The rule is set before Load, so the handler of this case is created with it.
		modInfo.separateJammers = c.separate;
		Load();
		// The radar reaches far past the target, which is 60 units away, and the jammer stands 10
		// units from the target with a radius of 100. Only the ownership of the jammer can decide
		// the outcome.
		CUnit& viewer = AddUnit(0, 100.0f, 100.0f, 0);
		viewer.radarRadius = 400;
		CUnit& target = AddUnit(1, 160.0f, 100.0f, 0);
		CUnit& jam = AddUnit(c.jammerAllyTeam, 170.0f, 100.0f, 0);
		jam.jammerRadius = 100;
		Frame();
		EXPECT_EQ(losHandler->InRadar(&target, 0), c.seenByEnemy);
		// A bare position has no owner, so separate jammers cannot be matched to it and it stays
		// on radar. With shared jammers it is hidden like the unit.
		EXPECT_EQ(losHandler->InRadar(target.pos, 0), c.separate || c.seenByEnemy)
		    << "a position is jammed only by shared jammers";
		EXPECT_FALSE(losHandler->InRadar(&target, 1)) << "ally team 1 has no radar";
		EXPECT_EQ(losHandler->InJammer(&target, 0), !c.seenByEnemy);
		EXPECT_EQ(losHandler->InJammer(&target, 1), false) << "never jammed for its own ally team";
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
	}
}

TEST_F(LosHandlerTest, SonarStealthAndWaterDecideRadarContact)
{
	// A submerged unit carries both flags, while one at the surface carries only the first. The
	// first row of the table depends on this difference: radar still finds the unit there although
	// its sonar contact is jammed.
	constexpr uint32_t InWater = CSolidObject::PHYS_IN_WATER;
	constexpr uint32_t UnderWater = CSolidObject::PHYS_IN_WATER | CSolidObject::PHYS_UNDER_WATER;
	struct Case {
		uint32_t state;
		bool sonarJammed, stealth, sonarStealth, beingBuilt, expected;
		const char* why;
	};
	const Case cases[] = {
	    {InWater, true, false, false, false, true, "sonar jammed, but on radar and not under water"},
	    {UnderWater, false, false, false, false, true, "under water on sonar"},
	    {UnderWater, true, false, false, false, false, "under water and sonar jammed"},
	    {UnderWater, false, false, true, false, false, "sonar stealth"},
	    {UnderWater, false, false, true, true, true, "a nanoframe has no sonar stealth"},
	    {CSolidObject::PHYS_ON_GROUND, false, true, false, false, false, "radar stealth"},
	    {CSolidObject::PHYS_ON_GROUND, false, true, false, true, true, "a nanoframe has no radar stealth"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Load();
		CUnit& viewer = AddUnit(0, 100.0f, 100.0f, 0);
		viewer.radarRadius = viewer.sonarRadius = 400;
		if (c.sonarJammed)
			AddUnit(1, 180.0f, 100.0f, 0).sonarJamRadius = 100;
		CUnit& target = AddUnit(1, 160.0f, 100.0f, 0);
		Frame();
		// These fields are set after the update, so the query has to read them from the unit
		// itself. The rasters were made before and are the same for rows that agree on the sonar
		// jammer.
		target.physicalState = c.state;
		target.stealth = c.stealth;
		target.sonarStealth = c.sonarStealth;
		target.beingBuilt = c.beingBuilt;
		EXPECT_EQ(losHandler->InRadar(&target, 0), c.expected);
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
	}
}

TEST_F(LosHandlerTest, TakenUnitLosesItsSensorsAndGetsThemBackForTheNewAllyTeam)
{
	Load();
	CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
	u.radarRadius = 160;
	Frame();
	// The event is sent while the unit still has its old ally team, and all its instances must be
	// released within the call. The new team is written afterwards, and the next update builds the
	// sensors for it.
	eventHandler.UnitTaken(&u, 0, 1);
	for (SLosInstance* i : u.los)
		EXPECT_EQ(i, nullptr);
	u.allyteam = 1;
	Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 0);
	EXPECT_EQ(Count(losHandler->radar, 0, 200.0f, 200.0f), 0);
	EXPECT_EQ(Count(losHandler->los, 1, 200.0f, 200.0f), 1);
	EXPECT_EQ(Count(losHandler->radar, 1, 200.0f, 200.0f), 1);
}

TEST_F(LosHandlerTest, ReleasedAndTakenAgainBeforeTheUpdateChangesNothing)
{
	Load();
	CUnit& a = AddUnit(0, 200.0f, 200.0f, 80);
	Frame();
	SLosInstance* shared = a.los[ILosType::LOS_TYPE_LOS];
	// The last user lets go and a new unit takes the same cell before any update runs. The removal
	// and the addition have to cancel out: the instance stays the same and its count is neither
	// lost nor doubled.
	eventHandler.UnitReverseBuilt(&a);
	Forget(a);
	CUnit& b = AddUnit(0, 200.0f, 200.0f, 80);
	Frame();
	EXPECT_EQ(b.los[ILosType::LOS_TYPE_LOS], shared);
	EXPECT_EQ(Count(losHandler->los, 0, 200.0f, 200.0f), 1);
	EXPECT_EQ(Count(losHandler->los, 0, 260.0f, 200.0f), 1);
}

TEST_F(LosHandlerTest, TerrainChangeRecastsAfterTheDelayAndDropsCachedCasts)
{
	Load();
	// The radius of 160 is 10 cells, so from cell 6 the sight reaches cell 16 and x = 220 in cell
	// 13 is covered. The wall fills cell 9, between the two.
	AddUnit(0, 100.0f, 200.0f, 160);
	CUnit& mover = AddUnit(0, 400.0f, 400.0f, 80);
	Frame();
	// Moving away leaves a cast at the old place in the cache, around x = 400, z = 400. Squares 48
	// to 52, raised below, are world units 384 to 416 and lie under it.
	mover.pos = mover.midPos = float3(400.0f, 0.0f, 40.0f);
	Frame();
	ASSERT_EQ(losHandler->los.losCache.size(), 1u);
	ASSERT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 1);

	// a wall across the map at x = 144..160 world units, in front of the unit, and under the cached cast
	const SRectangle wall(18, 0, 20, 64);
	map->SetHeights(wall, 300.0f);
	map->SetHeights({48, 48, 52, 52}, 5.0f);
	// terrain damage reaches the handler through the map damage hooks
	MapDamageHooks().losTerrainChanged(wall);
	losHandler->UpdateHeightMapSynced({48, 48, 52, 52});
	EXPECT_TRUE(losHandler->los.losCache.empty()) << "a cached cast under changed terrain is dropped";

	const int changeFrame = gs->frameNum;
	// The change comes in frame 2, so the old sight must hold in frames 3 to 62 and the recast
	// must show in frame 63. The cached cast has no such delay: nobody sees through it, so it is
	// dropped at once.
	while (gs->frameNum < changeFrame + 60) {
		Frame();
		ASSERT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 1) << "not yet recast at " << gs->frameNum;
	}
	Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 0) << "hidden behind the wall";
	EXPECT_EQ(Count(losHandler->los, 0, 60.0f, 200.0f), 1) << "the open side stays";
}

TEST_F(LosHandlerTest, ARecastWaitsItsWholeDelayWhenItsSlotsLastHolderLeftWhileWaiting)
{
	// A cast waiting for its recast is dropped when its unit moves on; the sensor that takes
	// its slot afterwards waits for a recast of its own, which the dropped one's may not
	// bring forward.
	Load();
	CUnit& first = AddUnit(0, 100.0f, 200.0f, 160);
	Frame();
	const SLosInstance* dropped = first.los[ILosType::LOS_TYPE_LOS];
	const SRectangle wall(18, 0, 20, 64);
	map->SetHeights(wall, 300.0f);
	MapDamageHooks().losTerrainChanged(wall);
	// This update lets the marked cast start waiting. Only then does the unit move on, so the
	// entry that waits outlives the user of its slot.
	Frame();
	first.pos = first.midPos = float3(400.0f, 0.0f, 40.0f);
	Frame();
	// The gap separates the two recasts. The first change was in frame 1, so its recast would fall
	// in frame 62; the second change comes in frame 21, so its recast belongs in frame 82.
	while (gs->frameNum < 20)
		Frame();
	CUnit& second = AddUnit(0, 100.0f, 200.0f, 160);
	Frame();
	ASSERT_EQ(second.los[ILosType::LOS_TYPE_LOS], dropped) << "the slot is taken again";
	ASSERT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 0) << "cast behind the wall";

	map->SetHeights(wall, 0.0f);
	MapDamageHooks().losTerrainChanged(wall);
	const int changeFrame = gs->frameNum;
	// These frames run from 22 to 81 and include frame 62. If the entry of the dropped cast were
	// still obeyed, the wall would vanish from the raster there, 20 frames early.
	while (gs->frameNum < changeFrame + 60) {
		Frame();
		ASSERT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 0) << "recast early at " << gs->frameNum;
	}
	Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 1) << "the wall is gone";
}

TEST_F(LosHandlerTest, AllyTeamsShareACastUntilTheTerrainChanges)
{
	Load();
	AddUnit(0, 100.0f, 200.0f, 160);
	Frame();
	AddUnit(1, 100.0f, 200.0f, 160);
	Frame();
	// Two ally teams with equal sensors in the same place must end up with equal rasters, even
	// though each has its own.
	EXPECT_EQ(losHandler->los.losMaps[1].losmap, losHandler->los.losMaps[0].losmap);

	// a wall across the map at x = 144..160 world units, in front of the sensors
	const SRectangle wall(18, 0, 20, 64);
	map->SetHeights(wall, 300.0f);
	MapDamageHooks().losTerrainChanged(wall);
	// The third sensor has the same cell and radius as the older two, but they still show the
	// ground before the change. It must be cast anew and may not copy either of them.
	AddUnit(2, 100.0f, 200.0f, 160);
	Frame();
	EXPECT_EQ(Count(losHandler->los, 0, 220.0f, 200.0f), 1) << "the older sensors wait for their recast";
	EXPECT_EQ(Count(losHandler->los, 1, 220.0f, 200.0f), 1);
	EXPECT_EQ(Count(losHandler->los, 2, 220.0f, 200.0f), 0) << "a sensor placed after the change sees the wall";
	EXPECT_EQ(Count(losHandler->los, 2, 60.0f, 200.0f), 1) << "and the open side";
}

TEST_F(LosHandlerTest, TerrainChangeInAnyEdgeCellOfADiscMarksItsCast)
{
	// A sensor in cell (12, 12) (world 192..208) seeing 5 cells: its disc ends in cells 7 and 17 on
	// each axis. A change of one height-map square inside each far cell must reach it; the far
	// cells on the +x and +z sides are the ones a reach measured from the cell's corner missed.
	struct Case {
		SRectangle rect;
		bool affected;
		const char* where;
	};
	// Two height-map squares make up one sight cell: square 35 lies in cell 17, square 14 in cell
	// 7, and square 25 in the sensor's own cell 12. Each row moves along one axis only.
	const Case cases[] = {
	    {{35, 25, 36, 26}, true, "last cell towards +x"},
	    {{25, 35, 26, 36}, true, "last cell towards +z"},
	    {{14, 25, 15, 26}, true, "last cell towards -x"},
	    {{25, 14, 26, 15}, true, "last cell towards -z"},
	    {{42, 25, 43, 26}, false, "three cells beyond +x"},
	    {{25, 6, 26, 7}, false, "three cells beyond -z"},
	};
	for (const Case& c : cases) {
		Load();
		CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
		Frame();
		// x = 284 lies in cell 17 and x = 116 in cell 7. This confirms the extent of the disc that
		// the table relies on before the change is sent.
		ASSERT_EQ(Count(losHandler->los, 0, 284.0f, 200.0f), 1) << "the disc reaches cell 17";
		ASSERT_EQ(Count(losHandler->los, 0, 116.0f, 200.0f), 1) << "the disc reaches cell 7";
		const SLosInstance* instance = u.los[ILosType::LOS_TYPE_LOS];
		losHandler->UpdateHeightMapSynced(c.rect);
		// The mark is set during the call itself, so no Frame is needed before reading it.
		EXPECT_EQ((instance->status & SLosInstance::STATUS_RECALC) != 0, c.affected) << c.where;
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
	}
}

TEST_F(LosHandlerTest, CloakAlwaysVisibleAndGlobalSight)
{
	struct Case {
		bool cloaked, alwaysVisible, overrides, inSight, global;
		int viewer;
		bool expected;
		const char* why;
	};
	const Case cases[] = {
	    {false, false, false, true, false, 0, true, "plain unit in sight"},
	    {false, false, false, false, false, 0, false, "out of sight"},
	    {true, false, false, true, false, 0, false, "cloaked enemy"},
	    {true, false, false, true, false, 1, true, "own cloaked unit"},
	    {true, true, false, true, false, 0, false, "cloak beats always visible"},
	    {true, true, true, true, false, 0, true, "unless always visible overrides cloak"},
	    {false, true, false, false, false, 0, true, "always visible out of sight"},
	    {false, false, false, false, true, 0, true, "global sight"},
	    {true, false, false, false, true, 0, false, "global sight does not see cloaked enemies"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		modInfo.alwaysVisibleOverridesCloaked = c.overrides;
		Load();
		AddUnit(0, 100.0f, 100.0f, 120);
		// At x = 140 the target is well inside the viewer's 120 units, and at 450 it is far
		// outside. When ally team 1 is the viewer the target needs some sight of its own, since no
		// other unit of that team could see it.
		CUnit& target = AddUnit(1, c.inSight ? 140.0f : 450.0f, 100.0f, c.viewer == 1 ? 40 : 0);
		target.isCloaked = c.cloaked;
		target.alwaysVisible = c.alwaysVisible;
		losHandler->SetGlobalLOS(0, c.global);
		Frame();
		EXPECT_EQ(losHandler->InLos(&target, c.viewer), c.expected);
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
	}
}

TEST_F(LosHandlerTest, QueriesRejectAllyTeamsOutsideTheGame)
{
	Load();
	CUnit& u = AddUnit(0, 200.0f, 200.0f, 80);
	u.radarRadius = u.jammerRadius = u.sonarJamRadius = 160;
	Frame();
	ASSERT_TRUE(losHandler->InLos(u.pos, 0));
	// The game has ally teams 0 to 2, so 3 is the first index past the end. The unit has sight,
	// radar and jammers switched on, so a false here comes from the ally team number and not from
	// an empty raster.
	for (const int a : {-2, -1, 3, 254, 255, 100000}) {
		SCOPED_TRACE(a);
		EXPECT_FALSE(losHandler->InLos(u.pos, a));
		EXPECT_FALSE(losHandler->InAirLos(u.pos, a));
		EXPECT_FALSE(losHandler->InLos(&u, a));
		EXPECT_FALSE(losHandler->InAirLos(&u, a));
		EXPECT_FALSE(losHandler->InRadar(&u, a));
		EXPECT_FALSE(losHandler->InRadar(u.pos, a));
		EXPECT_FALSE(losHandler->InJammer(u.pos, a));
		EXPECT_FALSE(losHandler->InJammer(&u, a));
		EXPECT_FALSE(losHandler->InSonarJammer(u.pos, a));
		EXPECT_FALSE(losHandler->InSonarJammer(&u, a));
	}
	// These calls only have to return without harm; their effect is not read back.
	losHandler->SetGlobalLOS(-1, true);
	losHandler->SetGlobalLOS(255, true);

	// a unit whose own ally team is outside the game gets no sensors
	CUnit& stray = AddUnit(7, 300.0f, 300.0f, 80);
	// The update has to pass over the unit with ally team 7, because there is no raster to stamp
	// its sight into.
	Frame();
	EXPECT_EQ(stray.los[ILosType::LOS_TYPE_LOS], nullptr);
}

TEST_F(LosHandlerTest, HugeRadiiAreClampedToTheMap)
{
	// Mip 0 makes a sight cell one height-map square of 8 units, which gives 64 cells a side. The
	// diagonal is 64 * 1.414 = 90.5, rounded up to 91, so no useful radius is lost by the clamp.
	modInfo.losMipLevel = 0;
	Load();
	CUnit& u = AddUnit(0, 256.0f, 256.0f, INT_MAX);
	u.radarRadius = 10000;
	u.seismicRadius = INT_MAX;
	// 64 x 64 cells at mip 0: the diagonal is 90.5 cells
	EXPECT_EQ(losHandler->los.GetRadius(&u), 91.0f);
	EXPECT_LE(losHandler->radar.GetRadius(&u), 91.0f);
	// Seismic is not held to the map's diagonal but to the largest radius of the table helper,
	// first turned into squares of 8 units and then into cells at mip 2.
	EXPECT_EQ(losHandler->seismic.GetRadius(&u), float((CLosTableHelper::MaxRadius / 8) >> 2));
	u.losRadius = -5;
	EXPECT_EQ(losHandler->los.GetRadius(&u), 0.0f);
	// The huge radius is put back after the check of a negative one, since the update below is to
	// cast with it and cover all four corners.
	u.losRadius = INT_MAX;
	Frame();
	for (const float x : {0.0f, 511.0f})
		for (const float z : {0.0f, 511.0f})
			EXPECT_EQ(Count(losHandler->los, 0, x, z), 1) << x << "," << z;
}

TEST_F(LosHandlerTest, SameMapsForOneTwoAndEightWorkers)
{
	const auto run = [this](int threads) {
		// The thread count is the only thing that differs between runs. Positions, radii and
		// speeds all follow from the unit's index, so the runs can be compared bit for bit.
		ThreadPool::SetThreadCount(threads);
		Load([](int x, int z) { return 60.0f * math::sin(x * 0.21f) * math::cos(z * 0.17f) + 10.0f; });
		for (int i = 0; i < 160; ++i) {
			CUnit& u = AddUnit(i % 3, float((i * 97) % 500) + 4.0f, float((i * 53) % 500) + 4.0f, 48 + (i % 5) * 40);
			u.radarRadius = (i % 4 == 0) ? 300 : 0;
			u.jammerRadius = (i % 7 == 0) ? 120 : 0;
			u.sonarRadius = u.seismicRadius = (i % 6 == 0) ? 150 : 0;
			u.airLosRadius = (i % 2 == 0) ? 200 : 0;
			u.speed = float4(float(i % 9) - 4.0f, 0.0f, float(i % 5) - 2.0f, 0.0f);
		}
		for (int frame = 0; frame < 300; ++frame) {
			for (CUnit* u : active) {
				float3 p = u->pos + float3(u->speed.x, 0.0f, u->speed.z);
				// A unit that would leave the map turns round for the next frame, and the clamp
				// below keeps it on the map in this one.
				if (p.x < 0.0f || p.x > 511.0f)
					u->speed.x = -u->speed.x;
				if (p.z < 0.0f || p.z > 511.0f)
					u->speed.z = -u->speed.z;
				p.x = std::clamp(p.x, 0.0f, 511.0f);
				p.z = std::clamp(p.z, 0.0f, 511.0f);
				u->pos = u->midPos = float3(p.x, 12.0f * math::sin(p.x * 0.01f), p.z);
				// Each unit is stunned in one of every eleven blocks of 20 frames, at a time that
				// depends on its id, so some sensors switch off and on throughout the run.
				u->stunned = ((frame / 20 + u->id) % 11 == 0);
			}
			// Both events come early enough to finish within 300 frames: the recast follows 61
			// frames after the crater, and the dead unit's sight ends 46 frames after frame 200's
			// death.
			if (frame == 150) {
				map->SetHeights({20, 20, 30, 30}, 120.0f);
				losHandler->UpdateHeightMapSynced({20, 20, 30, 30});
			}
			if (frame == 200) {
				eventHandler.UnitDestroyed(active.front(), nullptr, -1);
				active.front()->isDead = true;
				active.erase(active.begin());
			}
			Frame();
		}
		// Every count of every type and ally team enters the hash in a fixed order, and each step
		// multiplies the result so far, so equal counts in different cells give different input.
		uint64_t hash = 1469598103934665603ull;
		for (const ILosType* t : losHandler->losTypes)
			for (const CLosMap& m : t->losMaps)
				for (const uint16_t c : m.losmap)
					hash = (hash ^ c) * 1099511628211ull;
		CLosHandler::KillStatic(false);
		units.clear();
		active.clear();
		// The next run must see the same frame numbers, as the delays are measured with them.
		gs->frameNum = 0;
		return hash;
	};
	ThreadPool::SetMaxThreadsOverride(8);
	const uint64_t one = run(1);
	const uint64_t two = run(2);
	const uint64_t eight = run(8);
	// The thread pool is shared by the whole process, so both settings are put back before the
	// results are judged.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	EXPECT_EQ(one, two);
	EXPECT_EQ(one, eight);
	// Equal runs could still all be wrong in the same way; the stored hash also catches a change
	// that affects every thread count alike.
	EXPECT_GOLDEN(GoldenSensorMaps, one);
}

TEST_F(LosHandlerTest, SightMapsEqualAFreshCastEveryFrameWhileCratersChangeTheGround)
{
	// 500 units of three ally teams on a 128 x 128 square map, with a crater every few frames
	map = std::make_unique<CLosTestReadMap>(128, 128, [](int x, int z) {
		return 40.0f * math::sin(x * 0.09f) * math::cos(z * 0.07f) + 25.0f;
	});
	readMap = map.get();
	CLosHandler::InitStatic();
	map->SetViewer({0, false});
	for (int i = 0; i < 500; ++i) {
		CUnit& u = AddUnit(i % 3, float((i * 211) % 1000) + 8.0f, float((i * 137) % 1000) + 8.0f, 64 + (i % 4) * 48);
		u.speed = float4(float(i % 7) - 3.0f, 0.0f, float(i % 5) - 2.0f, 0.0f);
	}
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(4);

	const ILosType& sight = losHandler->los;
	const auto crater = [&](int cx, int cz, int radius, float depth) {
		const SRectangle rect(std::max(cx - radius, 0), std::max(cz - radius, 0), std::min(cx + radius, 128),
		                      std::min(cz + radius, 128));
		for (int z = rect.y1; z <= rect.y2; ++z)
			for (int x = rect.x1; x <= rect.x2; ++x) {
				// The crater is deepest in the middle and fades to nothing at the rim. With a
				// depth of 30, a corner at half the radius sinks by 30 * (1 - 0.25) = 22.5. A row
				// has 129 corners for its 128 squares, hence the factor in the index.
				const float d2 = float((x - cx) * (x - cx) + (z - cz) * (z - cz));
				if (d2 < float(radius * radius))
					map->AddCornerHeightSynced(z * 129 + x, -depth * (1.0f - d2 / float(radius * radius)));
			}
		map->UpdateHeightMapSynced(rect);
		// The squares whose heights follow from the changed corners, as terrain damage hands
		// them over.
		losHandler->UpdateHeightMapSynced({std::max(rect.x1 - 1, 0), std::max(rect.y1 - 1, 0),
		                                   std::min(rect.x2 + 1, 128), std::min(rect.y2 + 1, 128)});
	};
	// Every ally team's map from scratch: one fresh cast per distinct instance its units
	// hold, on the ground as it is now; an instance that waits for its delayed recast after
	// a crater keeps the cast it has (the delay is the rule, not a fault).
	const auto fromScratch = [&](int allyTeam) {
		std::vector<uint16_t> counts(sight.losMaps[allyTeam].losmap.size(), 0);
		// A set, because units in the same cell share one instance, which is stamped into the
		// raster only once however many units hold it.
		std::set<const SLosInstance*> held;
		for (const CUnit* u : active)
			if (u->allyteam == allyTeam && u->los[ILosType::LOS_TYPE_LOS] != nullptr)
				held.insert(u->los[ILosType::LOS_TYPE_LOS]);
		for (const SLosInstance* instance : held) {
			// The cast is made on a copy, so the handler's own instance, and with it the rest of
			// the run, is not changed by the check.
			SLosInstance fresh = *instance;
			const bool waiting = instance->isQueuedForRecalc || (instance->status & SLosInstance::STATUS_RECALC) != 0;
			if (!waiting) {
				fresh.squares.clear();
				sight.losMaps[allyTeam].PrepareRaycast(&fresh);
			}
			// A first run of length 0 stands for a cast that covers no cell, so there is nothing
			// to count.
			if (fresh.squares.front().count == 0)
				continue;
			for (const SLosRun& run : fresh.squares)
				for (int i = run.start; i < run.start + run.count; ++i)
					++counts[i];
		}
		return counts;
	};

	int waitingSeen = 0;
	for (int frame = 0; frame < 160; ++frame) {
		for (CUnit* u : active) {
			float3 p = u->pos + float3(u->speed.x, 0.0f, u->speed.z);
			if (p.x < 0.0f || p.x > 1023.0f)
				u->speed.x = -u->speed.x;
			if (p.z < 0.0f || p.z > 1023.0f)
				u->speed.z = -u->speed.z;
			p.x = std::clamp(p.x, 0.0f, 1023.0f);
			p.z = std::clamp(p.z, 0.0f, 1023.0f);
			u->pos = u->midPos = float3(p.x, 30.0f + 20.0f * math::sin(p.z * 0.02f), p.z);
		}
		// Craters come in frames 3, 8, 13 and so on, before the update, with radii from 4 to 12
		// squares. The run of 160 frames is long enough for the early ones to be recast.
		if (frame % 5 == 3)
			crater((frame * 37) % 128, (frame * 61) % 128, 4 + frame % 9, 30.0f);
		Frame();
		for (int allyTeam = 0; allyTeam < 3; ++allyTeam) {
			ASSERT_EQ(sight.losMaps[allyTeam].losmap, fromScratch(allyTeam))
			    << "ally team " << allyTeam << ", frame " << gs->frameNum;
		}
		for (const CUnit* u : active) {
			const SLosInstance* instance = u->los[ILosType::LOS_TYPE_LOS];
			// Counts the instances met while waiting. If there were none, the comparison would
			// have passed without ever testing the delay.
			waitingSeen += (instance != nullptr && instance->isQueuedForRecalc) ? 1 : 0;
		}
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	EXPECT_GT(waitingSeen, 0) << "the craters never reached a sensor";
}

namespace {
/// Every type's instance of each unit, by instance id (what a saved game keeps of a unit's sensors).
std::vector<int> SlotIds(const std::deque<CUnit>& units)
{
	// One entry for each unit and sensor type, with -1 for no instance. The nesting, units outside
	// and types inside, must match the loop that turns the ids back into pointers.
	std::vector<int> ids;
	for (const CUnit& u : units)
		for (const ILosType* lt : losHandler->losTypes)
			ids.push_back((u.los[lt->type] != nullptr) ? u.los[lt->type]->id : -1);
	return ids;
}

std::vector<uint16_t> AllRasters()
{
	std::vector<uint16_t> cells;
	for (const ILosType* lt : losHandler->losTypes)
		for (const CLosMap& m : lt->losMaps)
			cells.insert(cells.end(), m.losmap.begin(), m.losmap.end());
	return cells;
}
} // namespace

TEST_F(LosHandlerTest, SensorsSavedMidGameGoOnAsTheyWouldHave)
{
	// Casts in the cache, a dead unit's sight on its delay, a recast waiting for its
	// terrain change and fresh instances queued: a loaded game that cast afresh would see
	// what the saving game did not yet (or no longer) see.
	Load();
	CUnit& mover = AddUnit(0, 400.0f, 400.0f, 80);
	CUnit& doomed = AddUnit(1, 100.0f, 100.0f, 120);
	AddUnit(2, 250.0f, 300.0f, 160).radarRadius = 200;
	Frame();
	mover.pos = mover.midPos = float3(400.0f, 0.0f, 40.0f);
	Frame();
	eventHandler.UnitDestroyed(&doomed, nullptr, -1);
	doomed.isDead = true;
	Forget(doomed);
	map->SetHeights({18, 0, 20, 64}, 300.0f);
	losHandler->UpdateHeightMapSynced({18, 0, 20, 64});
	CUnit& late = AddUnit(0, 300.0f, 120.0f, 100);
	// The saved state is only worth testing if all of these hold something at this moment, so the
	// test stops if one is empty.
	ASSERT_FALSE(losHandler->los.losCache.empty());
	ASSERT_FALSE(losHandler->los.delayQueue.empty());
	ASSERT_FALSE(losHandler->los.recalcQueue.empty());

	std::vector<CSaveBytes> saved(losHandler->losTypes.size());
	for (size_t t = 0; t < saved.size(); ++t)
		losHandler->losTypes[t]->Serialize(&saved[t]);
	const std::vector<int> slots = SlotIds(units);
	const int savedFrame = gs->frameNum;
	// Seventy frames outlast both delays that are running: the dead unit's sight goes 46 frames
	// after its death and the terrain change is recast after 61. The unit that moves 3 units a
	// frame adds new casts throughout.
	const auto play = [&] {
		std::vector<std::vector<uint16_t>> frames;
		for (int i = 0; i < 70; ++i) {
			late.pos = late.midPos = float3(300.0f + 3.0f * i, 0.0f, 120.0f);
			Frame();
			frames.push_back(AllRasters());
		}
		return frames;
	};
	const std::vector<std::vector<uint16_t>> played = play();

	CLosHandler::KillStatic(false);
	CLosHandler::InitStatic();
	// The first play moved the frame number and one unit. Both go back to where they were at the
	// save, otherwise the waiting entries would fall due at other times.
	gs->frameNum = savedFrame;
	late.pos = late.midPos = float3(300.0f, 0.0f, 120.0f);
	for (size_t t = 0; t < saved.size(); ++t) {
		CSaveBytes reader(saved[t].bytes);
		losHandler->losTypes[t]->Serialize(&reader);
		// A loader that stops short of the end or reads past it does not match the writer, even if
		// the values look right.
		EXPECT_EQ(reader.pos, reader.bytes.size());
	}
	size_t next = 0;
	// The units still point into the handler that was destroyed. The ids serve as indices into the
	// loaded instances, and -1 becomes null again.
	for (CUnit& u : units) {
		for (ILosType* lt : losHandler->losTypes) {
			const int id = slots[next++];
			u.los[lt->type] = (id < 0) ? nullptr : &lt->instances[size_t(id)];
		}
	}
	const std::vector<std::vector<uint16_t>> loaded = play();
	ASSERT_EQ(loaded.size(), played.size());
	for (size_t f = 0; f < loaded.size(); ++f)
		ASSERT_TRUE(loaded[f] == played[f]) << "the rasters part at frame " << savedFrame + 1 + int(f);
}

TEST_F(LosHandlerTest, DamagedSavedSensorsAreRefused)
{
	const struct {
		const char* why;
		void (*spoil)(ILosType& lt);
	} cases[] = {
	    {"a run past the raster's end",
	     [](ILosType& lt) {
		     SLosInstance& in = lt.instances.front();
		     // The run starts 2 cells before the end of the raster and is 5 long, so it passes the
		     // end by 3.
		     in.squares = {{int(lt.losMaps[0].losmap.size()) - 2, 5}};
	     }},
	    {"a run across the end of its row",
	     [](ILosType& lt) {
		     // This run lies inside the raster, but it covers the last cell of the first row and
		     // the first cell of the second.
		     lt.instances.front().squares = {{lt.size.x - 1, 2}};
	     }},
	    {"runs out of order",
	     [](ILosType& lt) {
		     lt.instances.front().squares = {{400, 3}, {100, 3}};
	     }},
	    {"an instance in use without an ally team", [](ILosType& lt) { lt.instances.front().allyteam = -1; }},
	    {"a radius past the clamp", [](ILosType& lt) { lt.instances.front().radius = INT_MAX; }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Load();
		units.clear();
		active.clear();
		AddUnit(0, 200.0f, 200.0f, 80);
		Frame();
		ILosType& sight = losHandler->los;
		ASSERT_FALSE(sight.instances.empty());
		// The live instance is spoiled and then saved in the normal way. The bytes therefore have
		// the right layout and only one wrong value, so the refusal must come from checking that
		// value.
		c.spoil(sight);
		CSaveBytes writer;
		sight.Serialize(&writer);
		ExpectRefused(writer.bytes, "the saved sensors are damaged");
		CLosHandler::KillStatic(false);
	}
}

TEST_F(LosHandlerTest, ASavedCacheNamingAnInstanceTwiceIsRefused)
{
	// the cache list runs through its instances: read twice, one would link to itself
	Load();
	CUnit& mover = AddUnit(0, 40.0f, 200.0f, 40);
	// The mover leaves one cast at x = 40 and one at x = 104 and ends at 168, which gives the two
	// cache entries the test needs.
	for (const float x : {104.0f, 168.0f}) {
		Frame();
		mover.pos = mover.midPos = float3(x, 0.0f, 200.0f);
	}
	Frame();
	ILosType& sight = losHandler->los;
	ASSERT_EQ(sight.losCache.size(), 2u);
	const std::int32_t first = sight.losCache.front()->id;
	CSaveBytes writer;
	sight.Serialize(&writer);
	// the cache's ids come last: the newest one's id becomes the oldest one's
	std::int32_t last = 0;
	ASSERT_GE(writer.bytes.size(), sizeof(last));
	std::memcpy(&last, writer.bytes.data() + writer.bytes.size() - sizeof(last), sizeof(last));
	ASSERT_NE(last, first);
	// Only the last four bytes change, so the list keeps its length and both ids name existing
	// instances. The repetition alone is what the reader has to notice.
	std::memcpy(writer.bytes.data() + writer.bytes.size() - sizeof(first), &first, sizeof(first));
	ExpectRefused(writer.bytes, "cached twice");
}

TEST(LosHandlerRegistry, SavedClassCoversEveryByte)
{
	// The lines are collected instead of printed, so that a failure shows all findings at once.
	std::vector<std::string> findings;
	const bool ok =
	    creg::RuntimeTest({&CLosHandler::creg_class}, [&](int, const std::string& line) { findings.push_back(line); });
	EXPECT_TRUE(ok) << testing::PrintToString(findings);
}
