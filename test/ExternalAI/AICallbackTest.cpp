// An AI's view of a small world through the C functions AI plug-ins call: what
// its team's ally team may see of units (line of sight, radar, decoys, one-sided
// alliances), the unit lists' counting rule, orders and shares leaving as network
// messages, the economy, the map arrays, and the failure values of bad ids.
#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICheats.h"
#include "ExternalAI/AIUnitVisibility.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Net/Transport/RawPacket.h"
#include "Records/Command.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
/// Units seen by ally team 0: its own and allied ones, and enemies of ally team 1 in
/// line of sight, in radar, typed, hidden, and a decoy that shows as a tank.
constexpr const char* CallbackTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, power = 60, speed = 30, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 50, weapons = {'gun'}},
	fake = {name = 'Fake', health = 100, power = 20, footprintX = 1, footprintZ = 1, objectName = 'm.q3o',
		buildCostMetal = 5, decoyFor = 'tank'},
})";

// The expected log text of the cheat test spells out this number, and the bad-id test relies on
// slot AIId + 1 being unbound, so a change here reaches both.
constexpr int AIId = 7;

// Binds one AI slot to team 0 in a flat world with three teams. Tests place units, set what ally
// team 0 sees of them directly, and then compare the callbacks' answers with the unit's own
// fields. Cheats belong to the binding, so a test that enables them leaves nothing behind once
// TearDown releases the slot.
class AICallbackTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           CallbackTestDefs);
		BindAI();
	}
	// Kept apart from SetUp because the map fixture binds after building a different world and the
	// cheat test binds a second time after a release.
	void BindAI()
	{
		// teams 0 and 1 in ally team 0, team 2 in ally team 1
		ASSERT_TRUE(skirmishAiCallback_BindSlot(AIId, 0));
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(AIId);
		CUnitWorldTest::TearDown();
	}

	// Spawns for team 2 and then stores the given sight bits for ally team 0, so a test chooses
	// what the AI sees instead of arranging sensors. All such units stand at z = 300.
	CUnit* Enemy(const char* def, uint8_t losBits, float x = 300.0f)
	{
		CUnit* u = Spawn(def, x, 300.0f, 2);
		u->StoreLosStatus(0, losBits);
		return u;
	}
	float3 Pos(int unitId) const
	{
		// The -1 start differs from the zero vector a failed query must write, so a call that left
		// the array alone would be noticed.
		float pos[3] = {-1, -1, -1};
		skirmishAiCallback_Unit_getPos(AIId, unitId, pos);
		return {pos[0], pos[1], pos[2]};
	}
};

// Added to the radar bit, these two bits make a contact whose definition the AI may know; a
// contact with the radar bit alone answers -1 for it.
constexpr uint8_t Typed = CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR;
} // namespace

TEST_F(AICallbackTest, ARadarContactShowsItsPositionWithTheRadarErrorAndNothingElse)
{
	CUnit* blip = Enemy("tank", CUnit::LOS_INRADAR);
	CUnit* typed = Enemy("fake", CUnit::LOS_INRADAR | Typed, 400.0f);
	for (CUnit* u : {blip, typed}) {
		// Fixed error parameters and a mask with every bit set give both units a known radar
		// error, while the delta keeps its value.
		u->SetPosErrorParams(float3(1.0f, 0.0f, -1.0f), u->GetPosErrorDelta());
		u->posErrorMask.fill(~0u);
		u->speed = float4(2.0f, 0.0f, 3.0f, 0.0f);
	}
	const float3 error = blip->GetErrorVector(0);
	ASSERT_NE(error, float3()) << "the fixture needs a radar error to tell";

	EXPECT_EQ(Pos(blip->id), float3(blip->midPos) + error);
	// The velocity comes back exactly as set: the radar error applies to the position only.
	float vel[3];
	skirmishAiCallback_Unit_getVel(AIId, blip->id, vel);
	EXPECT_EQ(float3(vel[0], vel[1], vel[2]), float3(2.0f, 0.0f, 3.0f));
	EXPECT_EQ(skirmishAiCallback_Unit_getTeam(AIId, blip->id), -1);
	EXPECT_EQ(skirmishAiCallback_Unit_getHealth(AIId, blip->id), -1.0f);
	EXPECT_EQ(skirmishAiCallback_Unit_getDef(AIId, blip->id), -1);
	EXPECT_EQ(skirmishAiCallback_Unit_getDef(AIId, typed->id), Def("tank")->id) << "typed: the decoy it shows";

	// the same units with cheats: where they are, and what they are
	skirmishAiCallback_Cheats_setEnabled(AIId, true);
	EXPECT_EQ(Pos(blip->id), float3(blip->midPos));
	EXPECT_EQ(skirmishAiCallback_Unit_getTeam(AIId, blip->id), 2);
	EXPECT_EQ(skirmishAiCallback_Unit_getDef(AIId, typed->id), Def("fake")->id);
}

TEST_F(AICallbackTest, ADecoyInSightShowsTheDefinitionItImitatesWithScaledValues)
{
	// The enemy decoy belongs to team 2 and the other to team 1, which shares the AI's ally team.
	// Both get the same health, so a difference in the answers comes from the alliance.
	CUnit* decoy = Enemy("fake", CUnit::LOS_INLOS);
	CUnit* ownDecoy = Spawn("fake", 200.0f, 200.0f, 1);
	decoy->health = 50.0f;
	ownDecoy->health = 50.0f;

	const float fakePower = Def("fake")->power;
	// a definition power of 0 counts as 1: the decoy shows a number, not infinity
	const float powerRatio = Def("tank")->power / ((fakePower != 0.0f) ? fakePower : 1.0f);
	// The factor of 3 is the tank's health of 300 over the decoy's 100: 50 of 100 is shown as 150
	// of 300. Power is scaled by its own ratio, 60 over 20.
	struct Case {
		const CUnit* unit;
		int def;
		float health, maxHealth, power;
		const char* why;
	} const cases[] = {
	    {decoy, Def("tank")->id, 50.0f * 3.0f, 100.0f * 3.0f, decoy->power * powerRatio, "an enemy decoy"},
	    {ownDecoy, Def("fake")->id, 50.0f, 100.0f, ownDecoy->power, "an allied decoy shows what it is"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(skirmishAiCallback_Unit_getDef(AIId, c.unit->id), c.def);
		EXPECT_FLOAT_EQ(skirmishAiCallback_Unit_getHealth(AIId, c.unit->id), c.health);
		EXPECT_FLOAT_EQ(skirmishAiCallback_Unit_getMaxHealth(AIId, c.unit->id), c.maxHealth);
		EXPECT_FLOAT_EQ(skirmishAiCallback_Unit_getPower(AIId, c.unit->id), c.power);
		EXPECT_TRUE(std::isfinite(skirmishAiCallback_Unit_getPower(AIId, c.unit->id)));
	}
}

TEST(AIUnitVisibility, ADecoyRatioOverARealValueOfZeroStaysFinite)
{
	// A divisor of zero counts as 1, so 60 over 0 answers 60.
	EXPECT_EQ(AIUnitVisibility::DecoyRatio(60.0f, 0.0f), 60.0f);
	EXPECT_EQ(AIUnitVisibility::DecoyRatio(300.0f, 100.0f), 3.0f);
}

TEST_F(AICallbackTest, OneSidedAlliancesDecideFriendAndFoeFromEachSide)
{
	// Without any sight bits, whatever the AI learns about this unit must come from the alliance
	// flags.
	CUnit* unseen = Enemy("tank", 0);
	unseen->health = 123.0f;
	std::vector<int> ids(8, -1);

	// the unit's ally team counts the AI's as an ally: friendly, shown as it is
	teamHandler.SetAllied(1, 0, true);
	EXPECT_EQ(skirmishAiCallback_getEnemyUnits(AIId, ids.data(), 8), 0);
	const int friends = skirmishAiCallback_getFriendlyUnits(AIId, ids.data(), 8);
	EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + friends), std::vector<int>{unseen->id});
	EXPECT_EQ(skirmishAiCallback_Unit_getHealth(AIId, unseen->id), 123.0f);

	// only the AI's side counts the other as an ally: an enemy, listed without being seen
	teamHandler.SetAllied(1, 0, false);
	teamHandler.SetAllied(0, 1, true);
	EXPECT_EQ(skirmishAiCallback_getFriendlyUnits(AIId, nullptr, 8), 0);
	ASSERT_EQ(skirmishAiCallback_getEnemyUnits(AIId, ids.data(), 8), 1);
	EXPECT_EQ(ids[0], unseen->id);
	// Being listed as an enemy does not reveal the unit: its health still answers the failure
	// value.
	EXPECT_EQ(skirmishAiCallback_Unit_getHealth(AIId, unseen->id), -1.0f);
}

TEST_F(AICallbackTest, UnitListsCountByTheirOwnRule)
{
	// The world holds 12 enemies in sight, one in radar, one hidden and one neutral in radar. The
	// neutral one is left out of the enemy lists, which gives 12 in sight, 13 with radar and 14
	// with cheats.
	std::vector<int> expected;
	for (int i = 0; i < 12; ++i)
		expected.push_back(Enemy("tank", CUnit::LOS_INLOS, 100.0f + 50.0f * static_cast<float>(i % 6))->id);
	Enemy("tank", CUnit::LOS_INRADAR);
	Enemy("tank", 0);
	CUnit* neutral = Enemy("tank", CUnit::LOS_INRADAR);
	neutral->neutral = true;

	std::vector<int> ids(40, -1);
	EXPECT_EQ(skirmishAiCallback_getEnemyUnits(AIId, ids.data(), -1), 12);
	EXPECT_EQ(ids, std::vector<int>(40, -1)) << "a negative maximum writes nothing";
	// A null buffer is still subject to the maximum: 12 units are in sight, but the answer is 10.
	EXPECT_EQ(skirmishAiCallback_getEnemyUnits(AIId, nullptr, 10), 10);
	EXPECT_EQ(skirmishAiCallback_getEnemyUnits(AIId, ids.data(), 5), 5);
	EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), std::vector<int>(expected.begin(), expected.begin() + 5));
	// The entry just past the maximum keeps its filler, so exactly five ids were written.
	EXPECT_EQ(ids[5], -1);
	EXPECT_EQ(skirmishAiCallback_getEnemyUnitsInRadarAndLos(AIId, nullptr, -1), 13);
	EXPECT_EQ(skirmishAiCallback_getNeutralUnits(AIId, ids.data(), 40), 1);
	EXPECT_EQ(ids[0], neutral->id);

	skirmishAiCallback_Cheats_setEnabled(AIId, true);
	EXPECT_EQ(skirmishAiCallback_getEnemyUnits(AIId, nullptr, -1), 14) << "cheats see the hidden ones";
}

TEST_F(AICallbackTest, BadIdsAnswerFailureValues)
{
	CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	// A bad AI id still writes a position: zeros replace the 5s the buffer starts with.
	float pos[3] = {5, 5, 5};
	// Covers a negative slot, the number BindSlot refuses below, one far too large, and a slot
	// that could be bound but is not.
	for (const int ai : {-1, 255, 100000, AIId + 1}) {
		SCOPED_TRACE(ai);
		EXPECT_EQ(skirmishAiCallback_Unit_getTeam(ai, own->id), -1);
		EXPECT_EQ(skirmishAiCallback_Unit_getHealth(ai, own->id), -1.0f);
		EXPECT_EQ(skirmishAiCallback_getFriendlyUnits(ai, nullptr, -1), 0);
		EXPECT_EQ(skirmishAiCallback_Economy_getCurrent(ai, 0), -1.0f);
		EXPECT_FALSE(skirmishAiCallback_Cheats_setEnabled(ai, true));
		EXPECT_EQ(skirmishAiCallback_Map_getHeightMap(ai, nullptr, 0), 0);
		skirmishAiCallback_Unit_getPos(ai, own->id, pos);
		EXPECT_EQ(pos[0], 0.0f);
	}
	// With a single unit spawned, the id after it is empty; MaxUnits() is the first id past the
	// valid range.
	for (const int unit : {-1, own->id + 1, unitHandler->MaxUnits(), std::numeric_limits<int>::max()}) {
		SCOPED_TRACE(unit);
		EXPECT_EQ(skirmishAiCallback_Unit_getTeam(AIId, unit), -1);
		EXPECT_EQ(skirmishAiCallback_Unit_getDef(AIId, unit), -1);
		EXPECT_EQ(Pos(unit), float3());
	}
	// The same unit answers through the bound slot, so the failures above come from the ids and
	// not from the unit.
	EXPECT_EQ(skirmishAiCallback_Unit_getTeam(AIId, own->id), 0);
	EXPECT_FALSE(skirmishAiCallback_BindSlot(255, 0));
	// Team numbers start at 0, so the team count is the first number without a team.
	EXPECT_FALSE(skirmishAiCallback_BindSlot(0, teamHandler.TeamCount()));
}

TEST_F(AICallbackTest, ResourcesOfTheOwnAndOtherTeams)
{
	teamHandler.Team(0)->res = SResourcePack(200.0f, 50.0f);
	teamHandler.Team(1)->res = SResourcePack(7.0f, 8.0f);
	teamHandler.Team(2)->res = SResourcePack(30.0f, 40.0f);
	// Resource 0 is metal and 1 is energy; 2 and -1 name no resource and fail for every team, even
	// with cheats. An enemy's stock is readable only while cheats are on.
	struct Case {
		int resource;
		float own, ally, enemy, enemyCheating;
	} const cases[] = {
	    {0, 200.0f, 7.0f, -1.0f, 30.0f},
	    {1, 50.0f, 8.0f, -1.0f, 40.0f},
	    {2, -1.0f, -1.0f, -1.0f, -1.0f},
	    {-1, -1.0f, -1.0f, -1.0f, -1.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.resource);
		// Each pass ends with cheats on, so they are switched off again before the enemy's plain
		// answer is checked.
		skirmishAiCallback_Cheats_setEnabled(AIId, false);
		EXPECT_EQ(skirmishAiCallback_Economy_getCurrent(AIId, c.resource), c.own);
		EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceCurrent(AIId, 1, c.resource), c.ally);
		EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceCurrent(AIId, 2, c.resource), c.enemy);
		skirmishAiCallback_Cheats_setEnabled(AIId, true);
		EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceCurrent(AIId, 2, c.resource), c.enemyCheating);
	}
	// Cheats are still on from the last pass, yet team 3 does not exist and fails all the same.
	EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceCurrent(AIId, 3, 0), -1.0f);
}

TEST_F(AICallbackTest, CheatsAreNoticedOnceAndEventsNeedThem)
{
	CLogCapture log;
	// Cheat events are refused until cheats themselves are enabled.
	EXPECT_FALSE(skirmishAiCallback_Cheats_setEventsEnabled(AIId, true));
	EXPECT_TRUE(skirmishAiCallback_Cheats_setEnabled(AIId, true));
	EXPECT_TRUE(skirmishAiCallback_Cheats_setEnabled(AIId, true));
	EXPECT_TRUE(skirmishAiCallback_Cheats_setEventsEnabled(AIId, true));
	EXPECT_TRUE(skirmishAiCallback_GetCheats(AIId)->CheatEventsEnabled());
	// Cheats were enabled twice, but the log must hold this one line and nothing else.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{"[skirmishAiCallback_Cheats_setEnabled] SkirmishAI (id 7, "
	                                                 "team 0) is using cheats!"}));
	skirmishAiCallback_Release(AIId);
	BindAI();
	EXPECT_FALSE(skirmishAiCallback_Cheats_isEnabled(AIId)) << "a new binding starts without cheats";
}

namespace {
/// The world with the client's connection to a local server, whose side reads what it sent.
class AIOrdersTest : public AICallbackTest {
protected:
	void SetUp() override
	{
		AICallbackTest::SetUp();
		// The client's connection is the global one the callbacks send through; the server object
		// is the other end of it, from which the tests read.
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
		// A number other than the default makes the sender recognisable in the message bytes.
		gu->myPlayerNum = 3;
	}
	void TearDown() override
	{
		// The player number and the connection are globals that outlive the fixture, so both are
		// reset before the base class takes the world down.
		gu->myPlayerNum = 0;
		delete clientNet;
		clientNet = nullptr;
		server.reset();
		AICallbackTest::TearDown();
	}
	// Drains the server's queue, so each call returns only what was sent since the previous one. A
	// test can therefore check for silence several times in a row.
	std::vector<std::shared_ptr<const netcode::RawPacket>> Sent()
	{
		std::vector<std::shared_ptr<const netcode::RawPacket>> sent;
		while (auto p = server->GetData())
			sent.push_back(p);
		return sent;
	}
	CAICallback& Own() { return *skirmishAiCallback_GetLegacyCallback(AIId); }

	std::unique_ptr<netcode::CLocalConnection> server;
};

// Copies the bytes because a payload float may start at an unaligned offset such as 7. The caller
// must leave four bytes from that offset on.
float FloatAt(const netcode::RawPacket& packet, size_t at)
{
	float value;
	std::memcpy(&value, packet.data + at, sizeof(value));
	return value;
}
} // namespace

TEST_F(AIOrdersTest, OrdersAreCheckedBeforeAnyMessageLeaves)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* ally = Spawn("tank", 220.0f, 200.0f, 1);
	const Command move(10, 0, float3(1.0f, 2.0f, 3.0f));
	Command broken(10, 0, float3(1.0f, 2.0f, 3.0f));
	// Only one of the three parameters is NaN, so a single bad value has to be enough to refuse
	// the command.
	broken.SetParam(1, std::numeric_limits<float>::quiet_NaN());
	const Command infinite(10, 0, std::numeric_limits<float>::infinity());

	// Each row breaks one condition and names its code. An id outside the range gives -1, like a
	// missing command, while an id inside the range that no unit holds gives -3.
	struct Case {
		int unit;
		const Command* command;
		int expected;
		const char* why;
	} const cases[] = {
	    {own->id, nullptr, -1, "no command"},
	    {unitHandler->MaxUnits(), &move, -1, "an id at the unit limit"},
	    {-1, &move, -1, "a negative id"},
	    {own->id + 5, &move, -3, "no unit holds the id"},
	    {ally->id, &move, -5, "an allied team's unit"},
	    {own->id, &broken, -4, "a NaN parameter"},
	    {own->id, &infinite, -4, "an infinite parameter"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Own().GiveOrder(c.unit, c.command), c.expected);
	}
	// Checked once after the loop: none of the refused orders may have left a message in the
	// queue.
	EXPECT_TRUE(Sent().empty());

	EXPECT_EQ(Own().GiveOrder(own->id, &move), 0);
	const auto sent = Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0]->data[0], NETMSG_AICOMMAND);

	// The order accepted a moment ago is now refused with a code of its own, and nothing is sent.
	skirmishAiCallback_BlockOrders(AIId);
	EXPECT_EQ(Own().GiveOrder(own->id, &move), -2);
	EXPECT_TRUE(Sent().empty());
}

TEST_F(AIOrdersTest, SharesSendAtMostWhatTheTeamHolds)
{
	teamHandler.Team(0)->res = SResourcePack(200.0f, 50.0f);
	// Finite amounts are clamped to between 0 and the team's stock, so 1000 metal becomes 200 and
	// -5 becomes 0. NaN and infinity refuse the whole share, even when the other amount is usable.
	struct Case {
		float metal, energy;
		int toTeam;
		bool expected;
		float sentMetal, sentEnergy;
		const char* why;
	} const cases[] = {
	    {1000.0f, 1000.0f, 2, true, 200.0f, 50.0f, "limited to what the team holds"},
	    {-5.0f, 10.0f, 1, true, 0.0f, 10.0f, "a negative amount sends nothing of it"},
	    {10.0f, 10.0f, 0, false, 0, 0, "the AI's own team"},
	    {10.0f, 10.0f, 3, false, 0, 0, "no such team"},
	    {10.0f, 10.0f, -1, false, 0, 0, "a negative team"},
	    {std::numeric_limits<float>::quiet_NaN(), 10.0f, 1, false, 0, 0, "a NaN amount"},
	    {10.0f, -std::numeric_limits<float>::infinity(), 1, false, 0, 0, "an infinite amount"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Own().SendResources(c.metal, c.energy, c.toTeam), c.expected);
		const auto sent = Sent();
		// Stops the test on a wrong count, as the lines below index the first packet.
		ASSERT_EQ(sent.size(), c.expected ? 1u : 0u);
		if (!c.expected)
			continue;
		EXPECT_EQ(sent[0]->data[0], NETMSG_AISHARE);
		EXPECT_EQ(sent[0]->data[3], 3) << "the local player";
		EXPECT_EQ(sent[0]->data[5], 0);
		EXPECT_EQ(sent[0]->data[6], c.toTeam);
		// The amounts follow the target team's byte as two packed floats, metal at offset 7 and
		// energy at 11.
		EXPECT_EQ(FloatAt(*sent[0], 7), c.sentMetal);
		EXPECT_EQ(FloatAt(*sent[0], 11), c.sentEnergy);
	}
	// The amounts and the target would be accepted for a living team, so only the death flag
	// explains the refusal.
	teamHandler.Team(2)->isDead = true;
	EXPECT_FALSE(Own().SendResources(1.0f, 1.0f, 2));
}

namespace {
// Builds its own world in place of the base fixture's, so it must bind the slot itself. The map is
// twice as wide as it is high, and its heights differ between neighbours, so swapped axes or a
// shifted copy would show.
class AIMapTest : public AICallbackTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               512, 256, [](int x, int z) { return uint16_t(x + 3 * z); }, 0.0f, 100.0f),
		           CallbackTestDefs);
		BindAI();
	}
};
} // namespace

TEST_F(AIMapTest, MapArraysFollowTheCopyRule)
{
	EXPECT_EQ(skirmishAiCallback_Map_getWidth(AIId), 512);
	EXPECT_EQ(skirmishAiCallback_Map_getHeight(AIId), 256);
	// The sizes follow from the 512 by 256 squares: 512 * 256 = 131072 centres, 513 * 257 = 131841
	// corners and 256 * 128 = 32768 slope entries.
	EXPECT_EQ(skirmishAiCallback_Map_getHeightMap(AIId, nullptr, 0), 131072);
	EXPECT_EQ(skirmishAiCallback_Map_getCornersHeightMap(AIId, nullptr, 0), 131841);
	EXPECT_EQ(skirmishAiCallback_Map_getSlopeMap(AIId, nullptr, 0), 32768);

	// Two entries more than the maximum of 10 leave room to see that the copy stops in time.
	std::vector<float> heights(12, -7.0f);
	EXPECT_EQ(skirmishAiCallback_Map_getHeightMap(AIId, heights.data(), 10), 10);
	const float* synced = readMap->GetCenterHeightMapSynced();
	EXPECT_EQ(std::vector<float>(heights.begin(), heights.begin() + 10), std::vector<float>(synced, synced + 10));
	EXPECT_EQ(heights[10], -7.0f);
	// A negative maximum comes straight back as the result, and the buffer keeps its contents.
	EXPECT_EQ(skirmishAiCallback_Map_getHeightMap(AIId, heights.data(), -5), -5);
	EXPECT_EQ(heights[0], synced[0]);

	// The buffer holds exactly the map's size although 200000 is passed as the maximum, so the
	// copy must be limited by the map.
	std::vector<float> all(131072);
	EXPECT_EQ(skirmishAiCallback_Map_getHeightMap(AIId, all.data(), 200000), 131072);
	EXPECT_EQ(all.back(), synced[131071]);
}
