#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"

#include "MoveTypeTestUtil.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/MoveTypes/ScriptMoveType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {
class GeneralMoveSystemTest : public CMoveTypeWorldTest {
protected:
	/// Puts the unit under Lua control with a velocity of `vx` along x.
	static CScriptMoveType* Scripted(CUnit* u, float vx)
	{
		u->EnableScriptMoveType();
		CScriptMoveType* smt = static_cast<CScriptMoveType*>(u->moveType);
		smt->SetVelocity(float3(vx, 0.0f, 0.0f));
		return smt;
	}

	static int CountOf(const std::vector<int>& ids, int id) { return int(std::count(ids.begin(), ids.end(), id)); }

	CMoveEventRecorder events;
};
} // namespace

TEST_F(GeneralMoveSystemTest, UnitsFarOffTheMapDieOnlyAboveTheSpeedLimit)
{
	struct Case {
		const char* what;
		float3 pos;
		float speed;
		bool killed;
	};
	const Case cases[] = {
	    {"off the map at the limit", float3(-100.0f, 50.0f, 300.0f), 1000.0f, false},
	    {"off the map above the limit", float3(-100.0f, 50.0f, 300.0f), 1000.5f, true},
	    {"beyond the far edge above the limit", float3(300.0f, 50.0f, 5000.0f), 4000.0f, true},
	    {"on the map at any speed", float3(300.0f, 50.0f, 300.0f), 5000.0f, false},
	};
	for (const Case& c : cases) {
		events.destroyed.clear();
		// A static unit: it stays where it is put (a landed aircraft would roll off).
		CUnit* u = SpawnAt("post", float3(300.0f, 50.0f, 300.0f));
		u->Move(c.pos, false);
		u->SetVelocityAndSpeed(float3(c.speed, 0.0f, 0.0f));

		GeneralMoveSystem::Update();

		EXPECT_EQ(u->isDead, c.killed) << c.what;
		if (c.killed) {
			ASSERT_EQ(events.destroyed.size(), 1u) << c.what;
			EXPECT_EQ(events.destroyed[0], std::make_pair(u->id, -13)) << c.what;
		} else {
			EXPECT_TRUE(events.destroyed.empty()) << c.what;
		}
	}
}

TEST_F(GeneralMoveSystemTest, OnlyMovingUnitsRaiseTheMovedEventButAllAreChecked)
{
	CUnit* mover = Spawn("tank", 300.0f, 300.0f);
	Scripted(mover, 2.0f);
	CUnit* post = Spawn("post", 600.0f, 600.0f);

	GeneralMoveSystem::Update();
	EXPECT_EQ(CountOf(events.moved, mover->id), 1);
	EXPECT_EQ(CountOf(events.moved, post->id), 0);

	// A static unit never moves by itself, yet leaving the map fast still ends it.
	post->Move(float3(-50.0f, 0.0f, 600.0f), false);
	post->SetVelocityAndSpeed(float3(0.0f, 2000.0f, 0.0f));
	GeneralMoveSystem::Update();
	EXPECT_EQ(CountOf(events.moved, post->id), 0);
	EXPECT_TRUE(post->isDead);
	mover->DisableScriptMoveType();
}

TEST_F(GeneralMoveSystemTest, ComponentsChangedDuringTheLoopNeitherRepeatNorJoin)
{
	// Four units under Lua control, each moving one world unit a frame.
	std::vector<CUnit*> units;
	for (int i = 0; i < 4; ++i) {
		CUnit* u = Spawn("tank", 200.0f + 60.0f * i, 300.0f);
		Scripted(u, 1.0f);
		units.push_back(u);
	}
	CUnit* latecomer = Spawn("tank", 200.0f, 600.0f);
	// Whatever else the world registered, the loop walks the packed array backwards:
	// find which of the four comes first there and which sits in the middle.
	const std::vector<ecs::Entity>& packed = Sim::registry.FindStorage<MoveTypes::GeneralMoveType>()->Packed();
	std::vector<std::pair<size_t, CUnit*>> order;
	for (CUnit* u : units)
		order.emplace_back(std::find(packed.begin(), packed.end(), u->entityReference) - packed.begin(), u);
	std::sort(order.begin(), order.end());
	CUnit* first = order[0].second;  // visited last
	CUnit* middle = order[2].second; // visited second

	// The middle unit's notification makes Lua drop the first unit from the system
	// (its slot is refilled by an already updated unit) and take over a new one.
	static_cast<CScriptMoveType*>(middle->moveType)->scriptNotify = CScriptMoveType::NotifyHitGround;
	events.onNotify = [&](const CUnit* u, int) {
		if (u == middle) {
			first->moveType->Disconnect();
			Scripted(latecomer, 1.0f);
		}
		return false;
	};

	std::map<int, float> xBefore;
	for (CUnit* u : units)
		xBefore[u->id] = u->pos.x;
	const float latecomerX = latecomer->pos.x;

	GeneralMoveSystem::Update();

	for (CUnit* u : units) {
		const int expected = (u == first) ? 0 : 1;
		EXPECT_EQ(CountOf(events.moved, u->id), expected) << u->id;
		EXPECT_FLOAT_EQ(u->pos.x - xBefore[u->id], float(expected)) << u->id;
	}
	EXPECT_EQ(CountOf(events.moved, latecomer->id), 0);
	EXPECT_EQ(latecomer->pos.x, latecomerX);

	// From the next frame on the new member moves and the dropped one stays put.
	events.moved.clear();
	GeneralMoveSystem::Update();
	EXPECT_EQ(CountOf(events.moved, latecomer->id), 1);
	EXPECT_EQ(CountOf(events.moved, first->id), 0);

	first->moveType->Connect();
	for (CUnit* u : units)
		u->DisableScriptMoveType();
	latecomer->DisableScriptMoveType();
}
