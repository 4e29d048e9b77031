// The players' table: its sort types and names, the orders they give (inactive
// players last, the local player leading the spectators, equal keys in number
// order), the colour channels of CPU usage and ping, and the table's lines:
// inactive players left out, over-long lines cut on whole characters and
// colours, nothing while the game's rules forbid the table.
#include "Game/Players/PlayerRoster.h"

#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
/// Teams 0 and 1 in ally team 0, team 2 in ally team 1; player p on team p (spectators on 0).
class PlayerRosterTest : public testing::Test {
protected:
	void SetUp() override
	{
		gu->ResetState();
		gs->frameNum = 10;
		CGameSetup setup;
		setup.teamStartingData.assign(3, TeamBase());
		for (int t = 0; t < 3; ++t)
			setup.teamStartingData[t].teamAllyteam = (t < 2) ? 0 : 1;
		setup.allyStartingData.assign(2, AllyTeam());
		for (int a = 0; a < 2; ++a) {
			setup.allyStartingData[a].allies.assign(2, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		setup.maxUnitsPerTeam = 100;
		gs->useLuaGaia = false;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
		playerHandler.ResetState();
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		roster = PlayerRoster();
	}
	void TearDown() override
	{
		playerHandler.ResetState();
		teamHandler.ResetState();
		modInfo.allowEnginePlayerlist = true;
		gs->frameNum = 0;
	}
	void Add(const std::string& name, int team, bool spectator = false, bool active = true, float cpu = 0.0f,
	         int ping = 0)
	{
		CPlayer p;
		p.playerNum = playerHandler.NumPlayers();
		p.name = name;
		p.team = team;
		p.spectator = spectator;
		p.active = active;
		p.cpuUsage = cpu;
		p.ping = ping;
		playerHandler.AddPlayer(p);
	}
	PlayerRoster roster;
};
} // namespace

TEST_F(PlayerRosterTest, SortTypesAreChosenByLetterOrCode)
{
	struct Case {
		const char* text;
		bool result;
		PlayerRoster::SortType type;
	};
	roster.SetSortTypeByCode(PlayerRoster::TeamID);
	for (const Case& c : {Case{"ping", true, PlayerRoster::PlayerPing}, Case{"3", true, PlayerRoster::PlayerName},
	                      Case{"7", false, PlayerRoster::PlayerName}, Case{"Allies", true, PlayerRoster::Allies},
	                      Case{"C", true, PlayerRoster::PlayerCPU}, Case{"x", false, PlayerRoster::Disabled},
	                      Case{"t", true, PlayerRoster::TeamID}, Case{"", false, PlayerRoster::Disabled}}) {
		EXPECT_EQ(roster.SetSortTypeByName(c.text), c.result) << c.text;
		EXPECT_EQ(roster.GetSortType(), c.type) << c.text;
	}
	EXPECT_TRUE(roster.SetSortTypeByCode(PlayerRoster::PlayerCPU));
	EXPECT_STREQ(roster.GetSortName(), "CPU Usage");
}

TEST_F(PlayerRosterTest, OrdersPutInactivePlayersLastAndKeepEqualKeysInNumberOrder)
{
	Add("me", 0, true);                             // 0: the local player, spectating
	Add("Bob", 2, false, true, 0.5f, 300);          // 1: an enemy
	Add("gone", 1, false, false);                   // 2: left the game
	Add("bob", 1, false, true, std::nanf(""), 100); // 3: an ally
	Add("watcher", 0, true, true, 0.5f, 300);       // 4: another spectator
	struct Case {
		int type;
		std::vector<int> order;
	};
	for (const Case& c :
	     {Case{PlayerRoster::Allies, {3, 1, 0, 4, 2}}, Case{PlayerRoster::TeamID, {0, 4, 3, 1, 2}},
	      Case{PlayerRoster::PlayerName, {1, 3, 0, 4, 2}}, Case{PlayerRoster::PlayerCPU, {0, 1, 4, 3, 2}},
	      Case{PlayerRoster::PlayerPing, {0, 3, 1, 4, 2}}}) {
		roster.SetSortTypeByCode(c.type);
		EXPECT_EQ(roster.GetIndices(true, false), c.order) << roster.GetSortName();
	}
}

TEST_F(PlayerRosterTest, ChannelsClampAndScale)
{
	struct Case {
		float value;
		uint8_t byte;
	};
	// ping 250: red (250 - 250) / 375, green (1000 - 250) / 375; ping 625: both 1; cpu 0.375: both 1
	for (const Case& c : {Case{0.0f, 2}, Case{2.0f, 255}, Case{1.0f, 255}, Case{0.5f, 127}, Case{-3.0f, 2},
	                      Case{std::numeric_limits<float>::quiet_NaN(), 2}})
		EXPECT_EQ(PlayerRoster::Channel(c.value), c.byte) << c.value;
}

TEST_F(PlayerRosterTest, TheTableLeavesOutInactivePlayersAndCutsLinesOnWholeCharacters)
{
	Add("me", 0, false, true, 0.375f, 250);
	Add("gone", 1, false, false);
	std::string longName;
	for (int i = 0; i < 100; ++i)
		longName += "\xc3\xa9"; // two bytes each
	Add(longName, 2, false, true, 0.0f, 625);
	const std::string text = roster.MakeText(0);
	std::vector<std::string> lines;
	for (size_t at = 0; at <= text.size();) {
		const size_t end = std::min(text.find('\n', at), text.size());
		lines.push_back(text.substr(at, end - at));
		at = end + 1;
	}
	ASSERT_EQ(lines.size(), 3u) << "the header, me and the long-named enemy";
	EXPECT_NE(lines[1].find("me"), std::string::npos);
	// 0.375: CPU red and green 255; ping 250: red 2, green 255
	EXPECT_NE(lines[1].find("\xff\xff\xff\x02"
	                        "38%"),
	          std::string::npos);
	EXPECT_NE(lines[1].find("\xff\x02\xff\x02"
	                        "250ms"),
	          std::string::npos);
	EXPECT_LE(lines[2].size(), 127u);
	// the cut lands between two characters of the name
	const size_t nameStart = lines[2].find("\xc3\xa9");
	ASSERT_NE(nameStart, std::string::npos);
	EXPECT_EQ((lines[2].size() - nameStart) % 2, 0u);

	// an inline colour is never split by the cut
	const std::string coloured = std::string(125, 'a') + "\xff\x10\x20\x30" + "b";
	EXPECT_EQ(PlayerRoster::CutLine(coloured, 127), std::string(125, 'a'));

	modInfo.allowEnginePlayerlist = false;
	EXPECT_TRUE(roster.MakeText(0).empty());
	modInfo.allowEnginePlayerlist = true;
	roster.SetSortTypeByCode(PlayerRoster::Disabled);
	EXPECT_TRUE(roster.MakeText(0).empty());
}
