/*
 * Covers the player table and what hangs on it: reading players from script keys, the teams a
 * player may order, adding and replacing records, order statistics, the local player's identity
 * and messages to a team. The fixture loads four teams in two ally teams into the global team
 * handler and resets the shared globals before and after each test. Resetting gu also empties the
 * player table, so tests that need players add them or load them from a setup. Several tests hold
 * pointers or references into the table across additions and resets, because other code relies on
 * those staying valid.
 */
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
/// The value under the key; a failure and a default value when it is missing.
template <typename Map, typename Key> typename Map::mapped_type At(const Map& map, const Key& key)
{
	const auto it = map.find(key);
	if (it == map.end()) {
		ADD_FAILURE() << "missing key";
		return {};
	}
	return it->second;
}
/// Four teams: 0 and 1 in ally team 0, 2 and 3 in ally team 1.
class PlayersTest : public testing::Test {
protected:
	void SetUp() override
	{
		gs->godMode = 0;
		gu->ResetState();
		netSelections.netSelected.clear();
		CGameSetup setup;
		setup.teamStartingData.assign(4, TeamBase());
		// Integer division puts teams 0 and 1 in ally team 0 and teams 2 and 3 in ally team 1.
		for (int t = 0; t < 4; ++t)
			setup.teamStartingData[t].teamAllyteam = t / 2;
		setup.allyStartingData.assign(2, AllyTeam());
		// Each ally team is allied with itself only, so no team counts as a friend across the two
		// sides.
		for (int a = 0; a < 2; ++a) {
			setup.allyStartingData[a].allies.assign(2, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		setup.maxUnitsPerTeam = 100;
		// Set before the teams are loaded, so that the table holds just the four teams from the
		// setup.
		gs->useLuaGaia = false;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
	}
	void TearDown() override
	{
		gs->godMode = 0;
		teamHandler.ResetState();
		gu->ResetState();
	}

	// Sorts a copy, so the expected lists do not depend on the order in which the player keeps its
	// teams.
	static std::vector<int> Sorted(const CPlayer& p)
	{
		std::vector<int> teams(p.controlledTeams.begin(), p.controlledTeams.end());
		std::sort(teams.begin(), teams.end());
		return teams;
	}
};
} // namespace

TEST(PlayerBase, KeysAreRecognisedByTheirHashAlone)
{
	// The values are pinned because SetValue finds its fields by this hash. If the hash changed, a
	// known key would no longer reach its field.
	const std::pair<const char*, int32_t> hashes[] = {
	    {"name", 2090536006},        {"rank", 2090679793},      {"team", 2090755596},
	    {"isfromdemo", -1502763110}, {"spectator", -253532582}, {"countrycode", -199799148},
	};
	for (const auto& [key, hash] : hashes)
		EXPECT_EQ(StartScriptNumbers::HashKey(key), hash) << key;

	PlayerBase p;
	// A key that matches no field is kept as a custom value and the field stays at its default of
	// -1.
	p.SetValue("Team", "2");
	EXPECT_EQ(p.team, -1) << "a capital letter is another key";
	EXPECT_EQ(At(p.customValues, "Team"), "2");
	// Text that is no number reads as 0, so the field changes instead of keeping -1.
	p.SetValue("team", "x");
	EXPECT_EQ(p.team, 0);
	p.SetValue("", "v");
	EXPECT_EQ(At(p.customValues, ""), "v");
	p.SetValue("password", "a");
	p.SetValue("password", "b");
	EXPECT_EQ(At(p.customValues, "password"), "b");

	// The text is read as a number and any nonzero result is true. "yes" and the empty text read
	// as 0 and so give false.
	const std::pair<const char*, bool> flags[] = {{"1", true},  {"2", true},    {"-1", true},
	                                              {"0", false}, {"yes", false}, {"", false}};
	for (const auto& [value, expected] : flags) {
		PlayerBase q;
		q.SetValue("spectator", value);
		q.SetValue("isfromdemo", value);
		EXPECT_EQ(q.spectator, expected) << value;
		EXPECT_EQ(q.isFromDemo, expected) << value;
	}
}

TEST_F(PlayersTest, GodModesDecideTheControlledTeams)
{
	struct Case {
		int godMode;
		bool spectator;
		int team;
		std::vector<int> teams;
	};
	// Without god mode a player has its own team and a spectator none. Mode 1 gives the teams of
	// the own ally team, mode 2 the own team and those of the other side, and mode 3 both. Team 40
	// does not exist, so nothing is added to the player's own number. In mode 1 spectating makes
	// no difference: a spectator on team 3 gets 2 and 3.
	const Case cases[] = {
	    {0, true, 1, {}},     {0, false, 2, {2}},       {1, false, 0, {0, 1}},
	    {1, true, 3, {2, 3}}, {2, false, 0, {0, 2, 3}}, {3, false, 1, {-2, 0, 1, 2, 3}},
	    {1, true, 40, {40}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.godMode);
		gs->godMode = c.godMode;
		CPlayer p;
		p.spectator = c.spectator;
		p.team = c.team;
		p.SetControlledTeams();
		EXPECT_EQ(Sorted(p), c.teams);
	}
}

TEST_F(PlayersTest, TheNetworkSelectionsCheckOrdersAgainstTheTable)
{
	gs->godMode = 1; // a player orders its ally team's teams
	CPlayer player;
	player.playerNum = 1;
	player.team = 2;
	player.SetControlledTeams();
	// Number 1 goes into an empty table, so a placeholder for number 0 is added with it and the
	// count below is 2.
	playerHandler.AddPlayer(player);
	const INetOrderPlayers& table = netSelections.Players();
	EXPECT_EQ(table.NumPlayers(), 2);
	EXPECT_EQ(table.TeamOf(1), 2);
	EXPECT_EQ(table.TeamOf(2), -1) << "no such player";
	EXPECT_TRUE(table.ControlsTeam(1, 3));
	EXPECT_FALSE(table.ControlsTeam(1, 0));
	EXPECT_FALSE(table.ControlsTeam(7, 2));

	// The selections keep a reference to the table, so a reset has to empty the same object and
	// not put another in its place.
	playerHandler.ResetState();
	EXPECT_EQ(&netSelections.Players(), &table) << "a reset table is still the one asked";
	EXPECT_EQ(table.NumPlayers(), 0);
}

TEST_F(PlayersTest, AddingPlayersFillsTheGapsAndStaysWithinTheTable)
{
	playerHandler.AddPlayer([] {
		CPlayer p;
		p.playerNum = 1;
		p.name = "Bob";
		return p;
	}());
	ASSERT_EQ(playerHandler.NumPlayers(), 2);
	// Kept across the next addition, which grows the table from two records to six.
	const CPlayer* first = playerHandler.Player(0);

	CPlayer late;
	late.playerNum = 5;
	late.name = "Late";
	late.team = 2;
	playerHandler.AddPlayer(late);
	ASSERT_EQ(playerHandler.NumPlayers(), 6);
	EXPECT_EQ(playerHandler.Player(0), first) << "records never move";
	// Numbers 2 to 4 were skipped by the jump to 5. Their placeholders are spectators, so they
	// take no part in the game, and each controller must point at the record in the table, not at
	// the object it was copied from.
	for (int j = 2; j < 5; ++j) {
		const CPlayer& p = *playerHandler.Player(j);
		EXPECT_EQ(p.name, "unknown");
		EXPECT_TRUE(p.spectator);
		EXPECT_EQ(p.team, 0);
		EXPECT_EQ(p.playerNum, j);
		EXPECT_EQ(p.fpsController.owner, &p);
	}
	EXPECT_EQ(netSelections.netSelected.size(), 6u) << "one network selection per number";
	EXPECT_EQ(playerHandler.Player(5)->name, "Late");
	EXPECT_EQ(playerHandler.Player(5)->fpsController.owner, playerHandler.Player(5));
	EXPECT_EQ(playerHandler.Player("Late"), 5);
	EXPECT_EQ(playerHandler.Player("late"), -1);

	// The number is the identity: adding 5 again overwrites the record where it stands, new name
	// included, and adds nothing.
	late.name = "Back";
	playerHandler.AddPlayer(late);
	EXPECT_EQ(playerHandler.NumPlayers(), 6) << "a rejoin replaces the record";
	EXPECT_EQ(playerHandler.Player(5)->name, "Back");

	// A refused number must throw before the table grows; the count is checked again after the
	// loop.
	for (const int number : {-1, 251, 100000}) {
		CPlayer bad;
		bad.playerNum = number;
		EXPECT_THROW(playerHandler.AddPlayer(bad), content_error) << number;
	}
	EXPECT_EQ(playerHandler.NumPlayers(), 6);
	EXPECT_EQ(playerHandler.Player(6), nullptr);
	EXPECT_EQ(playerHandler.Player(-1), nullptr);
}

TEST_F(PlayersTest, AnOrderGivenThroughTheInterfaceCountsForItsPlayerAlone)
{
	for (const int number : {0, 1}) {
		CPlayer p;
		p.playerNum = number;
		playerHandler.AddPlayer(p);
	}
	gu->myPlayerNum = 1;
	// The loopback sink takes the orders inside the process, so no connection is needed.
	selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());
	selectedUnitsHandler.selectedUnits.insert(5);
	selectedUnitsHandler.selectedUnits.insert(9);

	selectedUnitsHandler.GiveCommand(Command(CMD_STOP), true);
	selectedUnitsHandler.GiveCommand(Command(CMD_STOP), true);
	// an order a script gives through the selection is not the player's own
	selectedUnitsHandler.GiveCommand(Command(CMD_STOP), false);
	// Two own orders to two selected units each make 2 commands and 4 unit commands. The third
	// order is left out of both counts.
	const PlayerStatistics& mine = playerHandler.Player(1)->currentStats;
	EXPECT_EQ(mine.numCommands, 2);
	EXPECT_EQ(mine.unitCommands, 4);
	EXPECT_EQ(playerHandler.Player(0)->currentStats.numCommands, 0);
	// The handler is global, so the selection and the looped-back orders would otherwise reach the
	// next test.
	selectedUnitsHandler.selectedUnits.clear();
	selectedUnitsHandler.Loopback().Clear();
}

TEST_F(PlayersTest, AResetTableStartsWithoutTheLastGamesNetworkSelections)
{
	CPlayer player;
	player.playerNum = 2;
	playerHandler.AddPlayer(player);
	// Leaves ids 7 and 8 with player 0, which the new table must not show after the reset.
	netSelections.NetSelect({7, 8}, 0);

	gu->ResetState();
	playerHandler.AddPlayer(player);
	ASSERT_EQ(netSelections.netSelected.size(), 3u) << "one network selection per number";
	for (int j = 0; j < 3; ++j)
		EXPECT_TRUE(netSelections.NetSelection(j)->empty()) << j;
}

TEST_F(PlayersTest, StatisticsTravelAsTwentyLittleEndianBytes)
{
	// Five different values, so two swapped fields would show up in the bytes. Two leading bytes
	// and five integers of four bytes make 22.
	PlayerStatistics stats;
	stats.numCommands = 1;
	stats.unitCommands = 2;
	stats.mousePixels = 3;
	stats.mouseClicks = 4;
	stats.keyPresses = 5;
	const auto packet = CBaseNetProtocol::Get().SendPlayerStat(3, stats);
	const std::vector<uint8_t> expected = {29, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
	EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->length), expected);
}

TEST_F(PlayersTest, TheLocalPlayerTakesItsTeamFromTheTable)
{
	CGameSetup setup;
	setup.playerStartingData.resize(3);
	setup.playerStartingData[0].team = 2;
	setup.playerStartingData[1].spectator = true;
	setup.playerStartingData[1].team = 0;
	// Only teams 0 to 3 exist. The entry loads without complaint and fails when it becomes the
	// local player.
	setup.playerStartingData[2].team = 7;
	gu->LoadFromSetup(&setup);
	ASSERT_EQ(playerHandler.NumPlayers(), 3);

	gu->SetMyPlayer(0);
	EXPECT_EQ(gu->myTeam, 2);
	EXPECT_EQ(gu->myAllyTeam, 1);
	EXPECT_EQ(gu->myPlayingTeam, 2);
	EXPECT_FALSE(gu->spectating);
	EXPECT_EQ(gu->GetMyPlayer(), playerHandler.Player(0));

	// Clears the playing team 2 left by player 0, otherwise the -1 expected for the spectator
	// could not appear.
	gu->ResetState();
	gu->LoadFromSetup(&setup);
	gu->SetMyPlayer(1);
	EXPECT_EQ(gu->myTeam, 0);
	EXPECT_EQ(gu->myAllyTeam, 0);
	EXPECT_TRUE(gu->spectating && gu->spectatingFullView && gu->spectatingFullSelect);
	EXPECT_EQ(gu->myPlayingTeam, -1) << "a spectator keeps the playing team";

	// The local player's number and team are written before the team is checked, so the caller
	// finds the new values after the exception.
	try {
		gu->SetMyPlayer(2);
		ADD_FAILURE() << "no exception";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Invalid MyTeam in player setup");
	}
	EXPECT_EQ(gu->myPlayerNum, 2) << "the fields set before the check stay";
	EXPECT_EQ(gu->myTeam, 7);

	gu->ResetState();
	EXPECT_EQ(gu->myTeam, 1);
	EXPECT_EQ(gu->myAllyTeam, 1);
	EXPECT_EQ(gu->myPlayingAllyTeam, -1);
	EXPECT_EQ(playerHandler.NumPlayers(), 0);
	// The full capacity has to survive a reset: growing a vector past its capacity moves its
	// records and would break every pointer into the table.
	EXPECT_GE(playerHandler.players.capacity(), size_t(CPlayerHandler::MaxPlayers));
}

namespace {
/// Records the positions the interface is asked to remember for the last message.
class CMessageMarks : public CEventClient {
public:
	// This client subscribes to one event by name after joining the bus.
	CMessageMarks() : CEventClient("message marks", 0, false)
	{
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "LastMessagePosition");
	}
	void LastMessagePosition(const float3& pos) override { marks.push_back(pos); }
	std::vector<float3> marks;
};
} // namespace

TEST_F(PlayersTest, ATeamsMessageReachesOnlyTheLocalPlayerPlayingTheTeam)
{
	const struct {
		int myTeam;
		bool spectating;
		int team;
		bool shown;
		const char* why;
	} cases[] = {
	    {1, false, 1, true, "the local player's own team"},
	    {1, false, 2, false, "another team, allied or not"},
	    {1, true, 1, false, "a spectator plays no team"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		gu->myTeam = c.myTeam;
		gu->spectating = c.spectating;
		// Created anew for each case, so marks and log lines from the case before cannot count.
		CMessageMarks marks;
		CLogCapture capture;
		const float3 at(10.0f, 20.0f, 30.0f);
		// Only the first of the two messages carries a position, so a shown pair of messages
		// leaves exactly one mark.
		TellTeamPlayers(c.team, L_WARNING, "Mason: Capture failed", &at);
		TellTeamPlayers(c.team, L_INFO, "Tank: self-destruct in 3s");
		// At their levels: a warning says so.
		const std::vector<std::string> told = {"Warning: Mason: Capture failed", "Tank: self-destruct in 3s"};
		EXPECT_EQ(capture.Texts(), c.shown ? told : std::vector<std::string>());
		EXPECT_EQ(marks.marks, c.shown ? std::vector<float3>(1, at) : std::vector<float3>())
		    << "marked once, when given";
	}
}

TEST(GlobalUnsynced, TheGeneratorSeedComesFromBothClocks)
{
	struct Case {
		int64_t t;
		int64_t e;
		int64_t seed;
	};
	// The seed is t modulo 9007 * (e + 1), so 1000000 gives 223 for e = 0 and 9230 for e = 1. The
	// remainder takes the sign of t, so -5 stays -5. For e = -1 the divisor would be 0 and t is
	// returned as it is. For INT64_MAX the product is formed unsigned, where it wraps without
	// undefined behaviour, and turns into the lowest int64_t, which leaves t unchanged.
	const Case cases[] = {
	    {1000000, 0, 1000000 % 9007},
	    {1000000, 1, 1000000 % 18014},
	    {-5, 0, -5},
	    {1700000000, -1, 1700000000} /* divisor 0 */,
	    {1700000000, INT64_MAX, 1700000000 % static_cast<int64_t>(uint64_t(INT64_MAX) * 9007u + 9007u)},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CGlobalUnsynced::RNGSeed(c.t, c.e), c.seed) << c.t << " " << c.e;
}
