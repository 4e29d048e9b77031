/*
 * Tests how the factory picks a move type for a unit and what the shared base does once it is in
 * place, using units spawned into a small test world. Altered unit definitions drive the factory
 * directly, then units loaded by name confirm the choice. The remaining tests call the base's
 * services: setting members by hashed key, re-filing a moved unit in the quads, re-blocking ground
 * squares, and the braking, goal and turn arithmetic.
 */
#include "Sim/MoveTypes/MoveType.h"

#include "MoveTypeTestUtil.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveTypeFactory.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StaticMoveType.h"
#include "Sim/Rules/ModInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class MoveTypeTest : public CMoveTypeWorldTest {
protected:
	/// Rebuilds the unit's move type from def, as the factory does at creation.
	static AMoveType* Rebuild(CUnit* u, const UnitDef& def)
	{
		// The move type lives in the unit's own amtMemBuffer, so it is ended by an explicit
		// destructor call, not by delete. The factory builds the next one in the same bytes, which
		// invalidates earlier pointers.
		u->moveType->~AMoveType();
		u->moveType = MoveTypeFactory::GetMoveType(u, &def);
		return u->moveType;
	}
	static std::string ClassName(const AMoveType* mt) { return mt->GetClass()->name; }
};
} // namespace

TEST_F(MoveTypeTest, FactoryChoosesTheClassFromTheDefinition)
{
	struct Case {
		const char* what;
		int pathType;
		bool canFly;
		bool builder;
		float workerTime;
		int transportCapacity;
		float transportMass;
		bool hoverAttack;
		const char* expected;
	};
	// Path type -1 means no movement class. A movement class combined with flight gives a static
	// type. Without one, a flyer strafes unless it has a reason to hover: a builder needs work
	// time above zero (10 hovers, 0 strafes), a transport needs both capacity and mass (2 with 100
	// hovers, 2 with 0 strafes), and hoverAttack is enough alone.
	const Case cases[] = {
	    {"ground unit", 0, false, false, 0.0f, 0, 0.0f, false, "CGroundMoveType"},
	    {"move definition and flight", 0, true, false, 0.0f, 0, 0.0f, false, "CStaticMoveType"},
	    {"neither", -1, false, false, 0.0f, 0, 0.0f, false, "CStaticMoveType"},
	    {"plain flyer", -1, true, false, 0.0f, 0, 0.0f, false, "CStrafeAirMoveType"},
	    {"flying builder without work time", -1, true, true, 0.0f, 0, 0.0f, false, "CStrafeAirMoveType"},
	    {"flying builder", -1, true, true, 10.0f, 0, 0.0f, false, "CHoverAirMoveType"},
	    {"flying transport", -1, true, false, 0.0f, 2, 100.0f, false, "CHoverAirMoveType"},
	    {"transport that carries no mass", -1, true, false, 0.0f, 2, 0.0f, false, "CStrafeAirMoveType"},
	    {"hover-attacker", -1, true, false, 0.0f, 0, 0.0f, true, "CHoverAirMoveType"},
	};

	CUnit* u = Spawn("tank", 300.0f, 300.0f);
	ASSERT_NE(u, nullptr);
	for (const Case& c : cases) {
		UnitDef def = *Def("tank");
		def.pathType = c.pathType;
		def.canFly = c.canFly;
		def.builder = c.builder;
		def.buildSpeed = c.workerTime;
		def.buildDistance = 100.0f;
		def.transportCapacity = c.transportCapacity;
		def.transportMass = c.transportMass;
		def.hoverAttack = c.hoverAttack;
		// Cleared so that the moveDef check below sees what the factory stored, not what the
		// spawned tank already had.
		u->moveDef = nullptr;

		const AMoveType* mt = Rebuild(u, def);
		EXPECT_EQ(ClassName(mt), c.expected) << c.what;
		EXPECT_EQ(static_cast<const void*>(mt), static_cast<const void*>(u->amtMemBuffer.data())) << c.what;
		EXPECT_EQ(mt->owner, u) << c.what;
		EXPECT_EQ(u->moveDef != nullptr, std::string(c.expected) == "CGroundMoveType") << c.what;
	}
	// The last row leaves a hovering type and a null moveDef; the tank gets its ground type back
	// before teardown.
	Rebuild(u, *Def("tank"));
}

TEST_F(MoveTypeTest, UnitsFromContentGetTheirMoveTypes)
{
	const std::pair<const char*, const char*> cases[] = {
	    {"tank", "CGroundMoveType"},           {"post", "CStaticMoveType"},         {"fighter", "CStrafeAirMoveType"},
	    {"idlebuilder", "CStrafeAirMoveType"}, {"flybuilder", "CHoverAirMoveType"},
	};
	for (const auto& [name, expected] : cases) {
		CUnit* u = SpawnAt(name, float3(400.0f, 100.0f, 400.0f));
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(ClassName(u->moveType), expected) << name;
	}

	CUnit* post = SpawnAt("post", float3(600.0f, GroundHeight, 600.0f));
	EXPECT_FALSE(post->moveType->useWantedSpeed[0]);
	EXPECT_FALSE(post->moveType->useWantedSpeed[1]);
	const MoveTypes::GeneralMoveType* c = Sim::registry.TryGet<MoveTypes::GeneralMoveType>(post->entityReference);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->value, post->id);
}

TEST_F(MoveTypeTest, MemberKeysAreTheHashesOfTheNamesLuaUses)
{
	// The constants must equal what MemberKey computes at run time from the same spelling, and the
	// bracketed index is part of the hashed text.
	const std::pair<const char*, uint32_t> keys[] = {
	    {"useWantedSpeed[0]", AMoveType::UseWantedSpeed0Key},
	    {"useWantedSpeed[1]", AMoveType::UseWantedSpeed1Key},
	    {"maxSpeed", AMoveType::MaxSpeedKey},
	    {"maxWantedSpeed", AMoveType::MaxWantedSpeedKey},
	    {"maneuverLeash", AMoveType::ManeuverLeashKey},
	    {"waterline", AMoveType::WaterlineKey},
	};
	for (const auto& [name, key] : keys)
		EXPECT_EQ(AMoveType::MemberKey(name), key) << name;
}

TEST_F(MoveTypeTest, MemberSetterConvertsAndClampsSpeeds)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f);
	AMoveType* mt = u->moveType;

	struct FloatCase {
		uint32_t key;
		float value;
		float AMoveType::*member;
		float expected;
	};
	// Speeds arrive per second and are stored per frame at 30 frames a second: 60 becomes 2 and 90
	// becomes 3. A maximum speed of zero or below is raised to 0.001. The leash and the waterline
	// are stored as given.
	const FloatCase cases[] = {
	    {AMoveType::MaxSpeedKey, 60.0f, &AMoveType::maxSpeed, 2.0f},
	    {AMoveType::MaxSpeedKey, 0.0f, &AMoveType::maxSpeed, 0.001f},
	    {AMoveType::MaxSpeedKey, -30.0f, &AMoveType::maxSpeed, 0.001f},
	    {AMoveType::MaxWantedSpeedKey, 90.0f, &AMoveType::maxWantedSpeed, 3.0f},
	    {AMoveType::ManeuverLeashKey, 250.0f, &AMoveType::maneuverLeash, 250.0f},
	    {AMoveType::WaterlineKey, 7.0f, &AMoveType::waterline, 7.0f},
	};
	for (const FloatCase& c : cases) {
		// The setter reads through a pointer, and the key alone tells it which type lies there: a
		// float here, a bool for the wanted-speed flags.
		float v = c.value;
		EXPECT_TRUE(mt->SetMemberValue(c.key, &v));
		EXPECT_FLOAT_EQ(mt->*c.member, c.expected) << c.key << " " << c.value;
	}

	bool off = false;
	EXPECT_TRUE(mt->SetMemberValue(AMoveType::UseWantedSpeed1Key, &off));
	EXPECT_TRUE(mt->useWantedSpeed[0]);
	EXPECT_FALSE(mt->useWantedSpeed[1]);

	// An unknown key changes nothing, however its value looks.
	float v = 5.0f;
	const float speedBefore = mt->maxSpeed;
	EXPECT_FALSE(mt->SetMemberValue(AMoveType::MemberKey("maxspeed"), &v));
	EXPECT_FALSE(mt->SetMemberValue(0, &v));
	EXPECT_EQ(mt->maxSpeed, speedBefore);
}

TEST_F(MoveTypeTest, MemberSetterKnowsKeysThatAClassIgnores)
{
	CUnit* post = Spawn("post", 600.0f, 600.0f);
	CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	tank->EnableScriptMoveType();

	for (CUnit* u : {post, tank}) {
		AMoveType* mt = u->moveType;
		const float speed = mt->maxSpeed;
		const float wanted = mt->maxWantedSpeed;
		float zero = 0.0f;
		// True means that the key is known, not that the value was taken: static and script move
		// types accept the key and keep their speed.
		EXPECT_TRUE(mt->SetMemberValue(AMoveType::MaxSpeedKey, &zero)) << ClassName(mt);
		EXPECT_EQ(mt->maxSpeed, speed) << ClassName(mt);
		if (u == tank) {
			EXPECT_TRUE(mt->SetMemberValue(AMoveType::MaxWantedSpeedKey, &zero));
			EXPECT_EQ(mt->maxWantedSpeed, wanted);
		}
	}
	tank->DisableScriptMoveType();
}

TEST_F(MoveTypeTest, CollisionMapRefreshFollowsTheRateAndMovement)
{
	CUnit* u = Spawn("tank", 120.0f, 300.0f);
	AMoveType* mt = u->moveType;
	const int realId = u->id;
	// A unit's turn comes when frame + id divides by the rate: with id 7 and rate 3, frames 2, 5
	// and 8 give 9, 12 and 15. Fixing the id makes those frames predictable; the real one is put
	// back at the end.
	u->id = 7;
	modInfo.unitQuadPositionUpdateRate = 3;

	// The unit moves every frame; only its share of the frames re-files it. Crossing
	// x = 128 moves it into the next column of quads.
	std::vector<int> refreshFrames;
	for (int frame = 0; frame < 10; ++frame) {
		gs->frameNum = frame;
		u->Move(float3(1.0f, 0.0f, 0.0f), true);
		mt->UpdateCollisionMap(false);
		if (mt->oldCollisionUpdatePos == float3(u->pos))
			refreshFrames.push_back(frame);
	}
	EXPECT_EQ(refreshFrames, (std::vector<int>{2, 5, 8}));

	// Standing still since its last refresh: its frame comes round, nothing is re-filed.
	gs->frameNum = 11;
	// 11 + 7 = 18 is its turn again, and the unit has gone from x = 129 to 130 since frame 8, so
	// this call does re-file it.
	mt->UpdateCollisionMap(false);
	const float3 refiledAt = mt->oldCollisionUpdatePos;
	const std::vector<int> quadsAtFrame11 = u->quads;
	gs->frameNum = 14;
	mt->UpdateCollisionMap(false);
	EXPECT_EQ(mt->oldCollisionUpdatePos, refiledAt);

	// Forced: any frame, as soon as it moved.
	gs->frameNum = 12;
	// 12 + 7 = 19 is not its turn, so the unforced call leaves the unit in its old quads although
	// it is now 300 units away.
	u->Move(float3(300.0f, 0.0f, 0.0f), true);
	mt->UpdateCollisionMap(false);
	EXPECT_EQ(u->quads, quadsAtFrame11);
	mt->UpdateCollisionMap(true);
	EXPECT_EQ(mt->oldCollisionUpdatePos, float3(u->pos));
	EXPECT_NE(u->quads, quadsAtFrame11);

	// A rate below 1 refreshes on every frame instead of dividing by zero.
	for (const int rate : {0, -4}) {
		modInfo.unitQuadPositionUpdateRate = rate;
		gs->frameNum = 13;
		u->Move(float3(1.0f, 0.0f, 0.0f), true);
		mt->UpdateCollisionMap(false);
		EXPECT_EQ(mt->oldCollisionUpdatePos, float3(u->pos)) << rate;
	}
	u->id = realId;
}

TEST_F(MoveTypeTest, GroundBlockMapFollowsGroundUnitsAcrossSquares)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	AMoveType* mt = tank->moveType;
	mt->UpdateGroundBlockMap();
	const float3 blockedAt = tank->groundBlockPos;

	// Within the same square: no re-blocking.
	tank->Move(float3(0.5f, 0.0f, 0.0f), true);
	// Squares are 8 wide: x goes from 300 to 300.5, still inside the square from 296 to 304.
	mt->UpdateGroundBlockMap();
	EXPECT_EQ(tank->groundBlockPos, blockedAt);

	// Into another square: blocked where it now stands.
	tank->Move(float3(16.0f, 0.0f, 0.0f), true);
	mt->UpdateGroundBlockMap();
	EXPECT_EQ(tank->groundBlockPos, float3(tank->pos));
	EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(tank->pos), tank);
}

TEST_F(MoveTypeTest, GroundBlockMapLeavesOthersAlone)
{
	struct Case {
		const char* what;
		const char* def;
		bool scriptControl;
		uint32_t physicalState;
	};
	const Case cases[] = {
	    {"under Lua control", "tank", true, CSolidObject::PHYS_ON_GROUND},
	    {"aircraft", "fighter", false, CSolidObject::PHYS_ON_GROUND},
	    {"neither on the ground nor in water", "tank", false, CSolidObject::PHYS_IN_AIR},
	};
	float z = 200.0f;
	for (const Case& c : cases) {
		CUnit* u = SpawnAt(c.def, float3(300.0f, GroundHeight, z += 100.0f));
		// Taken before script control begins, so it still points at the unit's normal move type,
		// the one asked to update below.
		AMoveType* mt = u->moveType;
		if (c.scriptControl)
			u->EnableScriptMoveType();
		const float3 before = u->groundBlockPos;
		// Keeps the blocking bit and replaces the other state bits. The fighter and the scripted
		// tank thus count as on the ground, which leaves the reason under test as the one that
		// holds them back.
		u->physicalState = (u->physicalState & CSolidObject::PHYS_BLOCKING) | c.physicalState;
		u->Move(float3(24.0f, 0.0f, 0.0f), true);
		mt->UpdateGroundBlockMap();
		EXPECT_EQ(u->groundBlockPos, before) << c.what;
		// The square is tracked all the same.
		EXPECT_EQ(u->mapSquare, CGround::GetSquare(u->pos)) << c.what;
		if (c.scriptControl)
			u->DisableScriptMoveType();
	}
}

TEST_F(MoveTypeTest, BrakingGoalAndTurnGeometry)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f);
	AMoveType* mt = u->moveType;

	// Speed squared over twice the rate: 3 at 0.5 gives 9 / 1 = 9, and 2 at 1 gives 4 / 2 = 2. A
	// zero rate gives 0 instead of dividing by zero.
	const float braking[][3] = {{3.0f, 0.5f, 9.0f}, {3.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 2.0f}, {0.0f, 0.5f, 0.0f}};
	for (const auto& b : braking)
		EXPECT_FLOAT_EQ(mt->BrakingDistance(b[0], b[1]), b[2]) << b[0] << " at " << b[1];

	// Height is ignored and the distance must be below the radius: exactly 10 away fails, 9.9 away
	// passes even 500 up.
	mt->goalPos = float3(100.0f, 0.0f, 100.0f);
	EXPECT_FALSE(mt->IsAtGoalPos(float3(110.0f, 0.0f, 100.0f), 10.0f));
	EXPECT_TRUE(mt->IsAtGoalPos(float3(109.9f, 500.0f, 100.0f), 10.0f));

	// The base's own answer: a ground move type overrides it with its goal radius.
	mt->progressState = AMoveType::Active;
	EXPECT_TRUE(mt->AMoveType::IsMovingTowards(float3(100.0f, 0.0f, 100.0f), 0.0f, false));
	// One unit off the goal fails in spite of the radius of 50, because the base compares
	// positions and ignores the radius.
	EXPECT_FALSE(mt->AMoveType::IsMovingTowards(float3(101.0f, 0.0f, 100.0f), 50.0f, false));
	mt->progressState = AMoveType::Done;
	EXPECT_FALSE(mt->AMoveType::IsMovingTowards(float3(100.0f, 0.0f, 100.0f), 0.0f, false));

	// turnRate 0.5 counts as 1: a full turn takes 65536 frames at 1 world unit a frame.
	EXPECT_FLOAT_EQ(mt->maxSpeedDef, 1.0f);
	// The circumference is 65536, so the radius is about 10430. Using the raw rate of 0.5 would
	// double it.
	EXPECT_FLOAT_EQ(mt->CalcStaticTurnRadius(), 65536.0f / 6.2831855f);
}
