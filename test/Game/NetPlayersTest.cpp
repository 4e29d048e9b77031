// The messages that change players, teams, alliances, resources and start
// positions: sharing resources and units, giving away and resigning,
// alliances, start positions, direct control and new players, with the
// numbers from a message checked before they index a table.
#include "NetClientTestUtil.h"

#include "Sim/Objects/SolidObject.h"

#include <limits>

namespace {
class NetPlayersTest : public CNetClientTest {
protected:
	// Returns the live team, so what a test writes here is what the message handlers work on.
	CTeam& Team(int t) { return *teamHandler.Team(t); }
	CPlayer& Player(int n) { return *playerHandler.Player(n); }
};
} // namespace

TEST_F(NetPlayersTest, ASharedAmountIsWhatTheTeamHoldsAndRulesAllow)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct {
		uint8_t toTeam;
		float metal, energy;
		bool allowed;
		float moved[2];
		const char* logged;
	} cases[] = {
	    {1, 500.0f, -5.0f, true, {200.0f, 0.0f}, nullptr},
	    {2, 50.0f, 30.0f, true, {50.0f, 30.0f}, nullptr},
	    {1, 50.0f, 30.0f, false, {0.0f, 0.0f}, nullptr},
	    {1, nan, 30.0f, true, {0.0f, 0.0f}, "[Game::ClientReadNet][NETMSG_SHARE] invalid amount from player 0"},
	    {200, 50.0f, 30.0f, true, {0.0f, 0.0f}, "[Game::ClientReadNet][NETMSG_SHARE] invalid team-number 200"},
	};
	for (const auto& c : cases) {
		// Every case begins with team 0 holding 200 metal and 300 energy and all others empty.
		// Without clearing the totals and statistics as well, the sums of earlier cases would show
		// in the checks.
		for (int t = 0; t < 3; ++t) {
			Team(t).res = {(t == 0) ? 200.0f : 0.0f, (t == 0) ? 300.0f : 0.0f};
			Team(t).resSent = Team(t).resReceived = SResourcePack();
			Team(t).GetCurrentStats() = TeamStatistics();
		}
		// The probe answers for the game rules. When it refuses, nothing moves, but the message
		// was valid and is still counted.
		probe->allowTransfers = c.allowed;
		const int before = TotalTraffic();
		Run({Proto().SendShare(0, c.toTeam, 0, c.metal, c.energy)});
		// Asking for 500 metal moves the 200 the team holds, and -5 energy moves nothing; a
		// negative amount must not draw from the receiver. If one amount is no number, the other
		// is not moved either.
		EXPECT_FLOAT_EQ(Team(0).res.metal, 200.0f - c.moved[0]) << int(c.toTeam) << " " << c.metal;
		EXPECT_FLOAT_EQ(Team(0).res.energy, 300.0f - c.moved[1]);
		EXPECT_FLOAT_EQ(Team(0).resSent.metal, c.moved[0]);
		EXPECT_FLOAT_EQ(Team(0).GetCurrentStats().energySent, c.moved[1]);
		// Team 200 does not exist, so the receiver's side can be looked at only for the three real
		// teams.
		if (c.toTeam < 3) {
			EXPECT_FLOAT_EQ(Team(c.toTeam).res.metal, c.moved[0]);
			EXPECT_FLOAT_EQ(Team(c.toTeam).resReceived.energy, c.moved[1]);
			EXPECT_FLOAT_EQ(Team(c.toTeam).GetCurrentStats().metalReceived, c.moved[0]);
		}
		if (c.logged != nullptr) {
			EXPECT_TRUE(Logged(c.logged));
			EXPECT_EQ(TotalTraffic(), before);
		} else {
			// 12 bytes: the id, player, team and unit flag take one each, the two amounts four
			// each. Messages refused for bad numbers add nothing.
			EXPECT_EQ(TotalTraffic(), before + 12);
		}
	}
}

TEST_F(NetPlayersTest, SharedUnitsSkipControlledDeadAndCrashingOnes)
{
	// Five units, of which only the first meets every condition. Each of the others breaks exactly
	// one, so a dropped check shows as one unit changing its team.
	CUnit* plain = Spawn("tank", 100, 100, 0);
	CUnit* steered = Spawn("tank", 140, 100, 0);
	CUnit* dead = Spawn("tank", 180, 100, 0);
	CUnit* crashing = Spawn("tank", 220, 100, 0);
	CUnit* foreign = Spawn("tank", 260, 100, 2);
	steered->fpsControlPlayer = &Player(0);
	dead->isDead = true;
	crashing->physicalState |= CSolidObject::PHYS_CRASHING;
	// The selection is set directly, so it can hold another team's unit and an id that belongs to
	// no unit. Sharing has to check each entry itself.
	netSelections.NetSelect({plain->id, steered->id, dead->id, crashing->id, foreign->id, 31000}, 0);

	// The flag of 1 asks for the selected units; both amounts are 0, so no resources are involved.
	Run({Proto().SendShare(0, 1, 1, 0.0f, 0.0f)});
	EXPECT_EQ(plain->team, 1);
	EXPECT_EQ(steered->team, 0);
	EXPECT_EQ(dead->team, 0);
	EXPECT_EQ(crashing->team, 0);
	EXPECT_EQ(foreign->team, 2);
	// The whole selection is dropped, including the units that stayed behind.
	EXPECT_TRUE(netSelections.NetSelection(0)->empty());

	// Put back so that nothing after the test body meets a unit still marked as steered or dead.
	steered->fpsControlPlayer = nullptr;
	dead->isDead = false;
}

// A player alone on a team hands over its units and leaves it without a leader. With a second
// player there, the units stay and the giver only becomes a spectator.
TEST_F(NetPlayersTest, GivingAwayATeamDependsOnItsOtherControllers)
{
	const struct {
		const char* what;
		bool secondPlayer;
		bool unitsMoved;
		bool spectator;
		int leader;
	} cases[] = {
	    {"the sole player", false, true, false, -1},
	    {"one of two players", true, false, true, 0},
	};
	for (const auto& c : cases) {
		// The first case leaves the leader at -1, so it is set again for the second.
		Team(0).leader = 0;
		if (c.secondPlayer) {
			Player(1).team = 0;
			// Assigning the team directly does not update who controls what. Without this call the
			// handler could still take player 0 for the sole controller.
			CPlayer::UpdateControlledTeams();
		}
		CUnit* unit = Spawn("tank", 100, 100, 0);
		const int before = Traffic(0, NETMSG_TEAM);
		Run({Proto().SendGiveAwayEverything(0, 2, 0)});
		EXPECT_EQ(unit->team, c.unitsMoved ? 2 : 0) << c.what;
		EXPECT_EQ(Player(0).spectator, c.spectator) << c.what;
		EXPECT_EQ(Team(0).leader, c.leader) << c.what;
		// Both outcomes are booked the same way, as one message of 5 bytes.
		EXPECT_EQ(Traffic(0, NETMSG_TEAM), before + 5) << c.what;
	}
	// A receiving team of 7 must be refused before it is used as an index.
	Run({Proto().SendGiveAwayEverything(0, 7, 0)});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][TEAMMSG_GIVEWAY] invalid team-numbers {7,0}"));
}

TEST_F(NetPlayersTest, ResigningCountsOnlyOnceTheGameRuns)
{
	Team(0).leader = 0;
	// Before the start the resignation changes nothing, yet its 5 bytes are counted.
	Run({Proto().SendResign(0)});
	EXPECT_FALSE(Player(0).spectator);
	EXPECT_EQ(Traffic(0, NETMSG_TEAM), 5);

	game->playing = true;
	// Gives the team a second active player, so that the leadership has somebody to pass to.
	Player(1).team = 0;
	Run({Proto().SendResign(0)});
	EXPECT_TRUE(Player(0).spectator);
	EXPECT_EQ(Team(0).leader, 1) << "the team's other active player leads";

	// The raw message carries an action number the handler does not know, and the other names a
	// team that does not exist. Both are logged with what was wrong.
	Run({Raw({NETMSG_TEAM, 1, 9, 0, 0}), Proto().SendJoinTeam(1, 17)});
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_TEAM] unknown team-action 9 from player 1"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][TEAMMSG_JOIN_TEAM] invalid team-number 17"));
}

TEST_F(NetPlayersTest, AlliancesChangeOneDirectionOfValidAllyTeams)
{
	// The sender's own ally team and one outside the table: neither may change an alliance.
	Run({Proto().SendSetAllied(0, 0, 1), Proto().SendSetAllied(0, 200, 1)});
	EXPECT_TRUE(Logged("Alliance: Player 0 sent out wrong allyTeam index in alliance message"));
	EXPECT_FALSE(teamHandler.IsAlly(0, 1));

	// Player 2 belongs to ally team 1, so the two messages set the two directions separately.
	Run({Proto().SendSetAllied(0, 1, 1), Proto().SendSetAllied(2, 0, 1)});
	EXPECT_TRUE(teamHandler.IsAlly(0, 1));
	EXPECT_TRUE(teamHandler.IsAlly(1, 0));
	EXPECT_TRUE(Logged("Alliance: you have allied allyteam 1."));
	EXPECT_TRUE(Logged("Alliance: allyteam 1 has allied with you."));
	// Two calls for four messages: the refused ones above told nobody of a change.
	EXPECT_EQ(probe->calls, (std::vector<std::string>{"TeamChanged 0", "TeamChanged 2"}));

	Run({Proto().SendSetAllied(2, 0, 0)});
	EXPECT_FALSE(teamHandler.IsAlly(1, 0));
	EXPECT_TRUE(teamHandler.IsAlly(0, 1)) << "the other side keeps its view";
	EXPECT_EQ(TotalTraffic(), 0);
}

TEST_F(NetPlayersTest, StartPositionsFromPlayersAndTheServer)
{
	const float inf = std::numeric_limits<float>::infinity();
	// 255 is the server, which may place a team without being in the player table.
	Run({Proto().SendStartPos(255, 1, 1, 200.0f, 0.0f, 300.0f)});
	EXPECT_EQ(Team(1).startPos.x, 200.0f);
	EXPECT_FALSE(Player(1).readyToStart) << "the server marks nobody ready";
	// 16 bytes: four single-byte fields and three floats of four bytes.
	EXPECT_EQ(Traffic(255, NETMSG_STARTPOS), 16);

	// One good position followed by three bad ones. Those carry other coordinates, so the 250
	// checked below also shows that none of them was stored.
	Run({Proto().SendStartPos(1, 1, 1, 250.0f, 0.0f, 300.0f), Proto().SendStartPos(1, 1, 1, inf, 0.0f, 0.0f),
	     Proto().SendStartPos(1, 40, 1, 0.0f, 0.0f, 0.0f), Proto().SendStartPos(99, 1, 1, 0.0f, 0.0f, 0.0f)});
	EXPECT_EQ(Team(1).startPos.x, 250.0f);
	EXPECT_TRUE(Player(1).readyToStart);
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_STARTPOS] invalid position from player 1"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_STARTPOS] invalid team-number 40"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_STARTPOS] invalid player-number 99"));
	EXPECT_EQ(Traffic(1, NETMSG_STARTPOS), 16);
}

TEST_F(NetPlayersTest, PlayerRecordsFromTheServer)
{
	// Set before the direct control message arrives, since a spectator's request is to be turned
	// down.
	Player(2).spectator = true;
	PlayerStatistics stats;
	stats.keyPresses = 12;
	Run({Proto().SendDirectControl(2), Proto().SendPlayerInfo(1, 0.5f, 120), Proto().SendPlayerStat(1, stats),
	     Proto().SendPlayerName(1, "new\nname"), Proto().SendPlayerName(30, "x"), Proto().SendPlayerLeft(2, 1),
	     Proto().SendSetShare(1, 2, 0.5f, 0.25f), Proto().SendSetShare(1, 9, 0.5f, 0.25f),
	     Proto().SendPlayerInfo(77, 0.5f, 1), Proto().SendDirectControlUpdate(88, 0, 0, 0)});
	EXPECT_EQ(Traffic(2, NETMSG_DIRECT_CONTROL), 0) << "a spectator steers nothing";
	EXPECT_EQ(Player(1).cpuUsage, 0.5f);
	EXPECT_EQ(Player(1).ping, 120);
	EXPECT_EQ(Player(1).currentStats.keyPresses, 12);
	// The name is stored exactly as received; escaping belongs to the log output and not to the
	// record.
	EXPECT_EQ(Player(1).name, "new\nname");
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_PLAYERNAME] exception \"Invalid player number\""));
	EXPECT_FALSE(Player(2).active);
	EXPECT_EQ(Team(2).resShare.metal, 0.5f);
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_SETSHARE] invalid team-number 9"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_PLAYERINFO] invalid player-number 77"));
	EXPECT_TRUE(Logged("Invalid player number (88) in NETMSG_DC_UPDATE"));
	// Only the valid message of each kind counts. The player info is 2 + 4 + 4 = 10 bytes, the
	// leaving message 3.
	EXPECT_EQ(Traffic(1, NETMSG_PLAYERINFO) + Traffic(1, NETMSG_PLAYERSTAT) + Traffic(2, NETMSG_PLAYERLEFT),
	          10 + 22 + 3);
}

TEST_F(NetPlayersTest, NewPlayersMustFitTheTableAndATeam)
{
	// One player who fits, one whose number is past the table and one whose team does not exist.
	Run({Proto().SendCreateNewPlayer(5, false, 1, "late\x1b[2Jcomer"), Proto().SendCreateNewPlayer(251, true, 0, "x"),
	     Proto().SendCreateNewPlayer(6, true, 9, "y")});
	// Numbers 0 to 5 make six players. This is an assertion because the next lines read player 5,
	// who must exist.
	ASSERT_EQ(playerHandler.NumPlayers(), 6);
	EXPECT_EQ(Player(5).team, 1);
	EXPECT_EQ(Player(5).name, "late\x1b[2Jcomer");
	EXPECT_TRUE(Logged("[Game::ClientReadNet] added new player late\\x1b[2Jcomer with number 5 to team 1"));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_CREATE_NEWPLAYER] exception \"Invalid player number\""));
	EXPECT_TRUE(Logged("[Game::ClientReadNet][NETMSG_CREATE_NEWPLAYER] exception \"Invalid team number\""));
	EXPECT_EQ(probe->calls, (std::vector<std::string>{"PlayerAdded 5", "TeamChanged 1"}));
	// The length of the accepted message alone, so the two refused ones were not booked.
	EXPECT_EQ(Traffic(-1, NETMSG_CREATE_NEWPLAYER),
	          int(Proto().SendCreateNewPlayer(5, false, 1, "late\x1b[2Jcomer")->length));
}
