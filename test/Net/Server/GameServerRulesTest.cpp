/*
 * Feeds hand-built packets to a running game server and checks what the other participants receive
 * and which state the server keeps. Most tests share a fixture that starts a server, attaches an
 * in-process host and three scripted clients, and empties their queues; the last three tests start
 * their own worlds from other scripts. Packets go either straight into ProcessPacket, where the
 * caller names the sender, or through a client's Push followed by a round of the world. Reading a
 * queue also empties it, so each check covers just the traffic since the previous read, and tests
 * flush between steps to keep them apart.
 */
#include "ServerTestSupport.h"

#include "Net/Protocol/CommandMessage.h"
#include "Net/Transport/LocalConnection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using servertest::CScriptedConnection;
using servertest::Contains;
using servertest::FieldAt;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// The player argument is the sender the packet claims. It is independent of the sender passed to
// ProcessPacket, which lets a test make the two disagree.
PacketPtr Command(uint8_t player)
{
	const float params[3] = {1.0f, 2.0f, 3.0f};
	return CBaseNetProtocol::Get().SendCommand(player, 10, 0, 0, 3, params);
}

// As with Command, the player here is the claimed sender, written into the packed message.
PacketPtr TextCommand(int player, const std::string& line)
{
	return PacketPtr(CommandMessage(line, player).Pack());
}

/// Ann hosts (in-process, player 0, team 0); Bob (1, team 1) and Cid (2, team 2) are
/// allies on scripted connections, Sam (3) watches. Players choose start positions.
class GameServerRules : public testing::Test {
protected:
	// The list gives the ally team of each team in order, so teams 1 and 2 share ally team 1. The
	// alliance cases rely on this: for Bob, ally team 1 is his own and 0 is foreign.
	void SetUp() override
	{
		Open(servertest::Script(Players(), {0, 1, 1}, "StartPosType=2;[MODOPTIONS]{fixedallies=0;}"));
	}

	// The position in this list is the player number, which the tests use as literals and as the
	// index into clients. Sam carries team 0 although he only watches, so the start position case
	// can name a team that matches his entry and still be refused.
	static std::vector<servertest::SPlayer> Players() { return {{"Ann"}, {"Bob", 1}, {"Cid", 2}, {"Sam", 0, true}}; }

	// Starts the server, attaches the host, then joins the others. The names must be joined in the
	// order of Players(), because the number returned by Join is dropped and the position in
	// clients stands in for it. A failed assertion leaves this function early, with clients still
	// unfilled.
	void Open(const std::string& script)
	{
		server = &world.Start(script);
		hostEnd = std::make_unique<netcode::CLocalConnection>();
		server->AddLocalClient("Ann", servertest::Version, servertest::Platform);
		ASSERT_EQ(server->GetLocalClientPlayer(), 0);
		// Slot 0 is a null placeholder that keeps index and player number equal. The host has no
		// scripted connection, so his packets are read with HostReceived().
		clients.assign(1, nullptr);
		for (const char* name : {"Bob", "Cid", "Sam"})
			clients.push_back(world.Join(name).first);
		// Joining produces traffic of its own; dropping it lets every test start from empty
		// queues.
		Flush();
	}

	/// Forgets what everyone received so far.
	void Flush()
	{
		HostReceived();
		for (size_t i = 1; i < clients.size(); ++i)
			clients[i]->Take();
	}
	// Drains the host's connection until it returns a null packet.
	std::vector<PacketPtr> HostReceived()
	{
		std::vector<PacketPtr> received;
		while (PacketPtr p = hostEnd->GetData())
			received.push_back(std::move(p));
		return received;
	}
	/// What a scripted player received since the last look.
	std::vector<PacketPtr> Received(int player) { return clients[player]->Take(); }

	// Declared first and therefore destroyed last, after the connections below.
	servertest::CServerWorld world;
	// Refers to the server returned by world.Start and is null until Open has run.
	CGameServer* server = nullptr;
	std::unique_ptr<netcode::CLocalConnection> hostEnd;
	std::vector<std::shared_ptr<CScriptedConnection>> clients;
};
} // namespace

TEST_F(GameServerRules, EachMessageIsRelayedRebuiltOrRefused)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// One packet and its expected effect. If relayed is set, an observer must get an identical
	// copy. The announced text must be the only system text the observer sees, and an empty one
	// means there must be none. The privately text must be among the texts the sender gets. The
	// last field labels failures.
	struct Case {
		int sender;
		PacketPtr packet;
		bool relayed;
		std::string announced;
		std::string privately;
		const char* why;
	};
	// All rows run in this order against one server, so state changed by an accepted packet is
	// still there for later rows.
	const Case cases[] = {
	    {2, Command(3), false, "Got message 11 from 2 claiming to be from 3", "", "an order in another player's name"},
	    {2, Command(2), true, "", "", "an order in the sender's own name"},
	    {2, TextCommand(1, "say hi"), false, "", "", "a text command in another's name is dropped silently"},
	    {1, TextCommand(1, "kick al"), false, "Player 1 is not allowed to execute command kick", "",
	     "server commands only from the host"},
	    {1, TextCommand(1, "say hi"), true, "", "", "other text commands go to everyone"},
	    {1, proto.SendUserSpeed(1, NaN), false, "Player Bob sent invalid UserSpeed: not a finite number", "",
	     "a speed that is no number"},
	    {1, proto.SendCPUUsage(NaN), false, "Player Bob sent invalid CPUUsage: not a finite number", "",
	     "a load that is no number"},
	    {1, proto.SendShare(1, 2, 0, Inf, 5.0f), false, "Player Bob sent invalid Share: not a finite number", "",
	     "infinite metal"},
	    {1, proto.SendShare(1, 2, 0, 10.0f, 5.0f), true, "", "", "a share"},
	    {1, proto.SendSetShare(1, 1, 0.5f, NaN), false, "Player Bob sent invalid SetShare: not a finite number", "",
	     "a share level that is no number"},
	    {1, proto.SendStartPos(1, 1, 1, NaN, 0.0f, 5.0f), false,
	     "Player Bob sent invalid StartPos: not a finite number", "", "a position that is no number"},
	    {1, proto.SendStartPos(1, 9, 1, 1.0f, 0.0f, 5.0f), false, "Invalid teamID 9 in NETMSG_STARTPOS from player 1",
	     "", "a team that does not exist stops at its announcement"},
	    {1, proto.SendStartPos(1, 2, 1, 1.0f, 0.0f, 5.0f), false, "Player 1 sent spoofed NETMSG_STARTPOS with teamID 2",
	     "", "another player's team"},
	    {3, proto.SendStartPos(3, 0, 1, 1.0f, 0.0f, 5.0f), false, "Player 3 sent spoofed NETMSG_STARTPOS with teamID 0",
	     "", "a spectator has no start position"},
	    {1, proto.SendStartPos(1, 1, 1, 1.0f, 0.0f, 5.0f), true, "", "", "the sender's own team"},
	    {1, proto.SendGameStateDump(5), false, "Player Bob may not request a game state dump", "",
	     "every client would write a dump file"},
	    {0, proto.SendGameStateDump(5), true, "", "", "the host may ask for dumps"},
	    {3, proto.SendDirectControl(3), false, "Error: spectator Sam tried direct-controlling a unit", "",
	     "spectators steer no units"},
	    {1, proto.SendDirectControl(1), true, "", "", "a player steers a unit"},
	    {1, proto.SendAIStateChanged(1, 255, SKIRMAISTATE_DEAD), false,
	     "Bob (1) tried to change the state of an AI (255) controlling team -1 to state 60 illegally", "",
	     "AI id 255 names no AI"},
	    {1, proto.SendAICreated(1, 0, 1, "Bot"), false,
	     "[GameServer::ProcessPacket][NETMSG_AI_CREATED] player 1 not allowed to use /aicontrol", "",
	     "AIs are not created in game unless the host allows it"},
	    {3, proto.SendUserSpeed(3, 2.0f), false, "", "Spectators cannot change game speed", "a spectator's speed"},
	    {1, proto.SendSetAllied(1, 1, 1), false, "Player Bob tried to send spoofed alliance message", "",
	     "an alliance with the sender's own ally team"},
	    {1, proto.SendSetAllied(1, 0, 1), true, "", "", "an alliance"},
	    {1, proto.SendTeamDied(1, 1), false, "", "", "only the host reports dead teams"},
	    {1, std::make_shared<netcode::RawPacket>(4, NETMSG_RESERVED), false, "Unhandled net msg (72) in server from 1",
	     "", "a message the server has no rule for"},
	    {1, proto.SendKeyFrame(3), false, "", "", "frame echoes stay with the server"},
	    {1, proto.SendPlayerName(1, "Bob\x1b[2J"), false,
	     "Player 1 sent invalid PlayerName: User name contains control characters", "",
	     "a name that would steer every client's terminal"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The first byte of a packet is its message id, which is used to find the relayed copy.
		const uint8_t msgID = c.packet->data[0];
		server->ProcessPacket(c.sender, c.packet);
		// The observer is Cid, or Bob when Cid sends. It is thus never the sender, whose queue is
		// read separately, and never the host, who has no entry in clients.
		const int observer = (c.sender == 2) ? 1 : 2;
		const std::vector<PacketPtr> seen = Received(observer);
		const std::vector<PacketPtr> senderSaw = (c.sender == 0) ? HostReceived() : Received(c.sender);

		const auto relayed = WithId(seen, msgID);
		EXPECT_EQ(relayed.size(), c.relayed ? 1u : 0u);
		// A failed EXPECT does not stop the test, so the size is checked again before the first
		// element is used.
		if (c.relayed && relayed.size() == 1) {
			EXPECT_EQ(std::vector<uint8_t>(relayed[0]->data, relayed[0]->data + relayed[0]->length),
			          std::vector<uint8_t>(c.packet->data, c.packet->data + c.packet->length));
		}
		// The text after << is evaluated only when the check fails, so front() is not reached on
		// an empty list.
		if (c.announced.empty())
			EXPECT_TRUE(SystemTexts(seen).empty()) << SystemTexts(seen).front();
		else
			EXPECT_EQ(SystemTexts(seen), std::vector<std::string>{c.announced});
		// Since announced is empty in the row that uses this, the check above also proves that the
		// text was not sent to everyone.
		if (!c.privately.empty()) {
			EXPECT_TRUE(Contains(SystemTexts(senderSaw), c.privately));
		}
		// Players who were neither observer nor sender still hold packets from this row, which
		// would otherwise show up in a later one.
		Flush();
	}
}

TEST_F(GameServerRules, PauseFollowsWhoMayPause)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	server->ProcessPacket(3, proto.SendPause(3, 1));
	EXPECT_FALSE(server->IsPaused());
	EXPECT_TRUE(WithId(Received(1), NETMSG_PAUSE).empty());
	EXPECT_EQ(SystemTexts(Received(3)), std::vector<std::string>{"Spectators cannot pause the game"});

	server->ProcessPacket(1, proto.SendPause(1, 1));
	EXPECT_TRUE(server->IsPaused()) << "players may pause a pausable game";
	EXPECT_EQ(WithId(Received(2), NETMSG_PAUSE).size(), 1u);
	// Sam's queue has not been read since the accepted pause, and the check below wants it
	// completely empty.
	Flush();

	// The game is still paused at this point, so the packets that follow ask to resume, and a
	// refusal shows as IsPaused() staying true.
	server->SetGamePausable(false);
	server->ProcessPacket(1, proto.SendPause(1, 0));
	server->ProcessPacket(3, proto.SendPause(3, 0));
	EXPECT_TRUE(server->IsPaused()) << "in a game that is not pausable others are ignored";
	EXPECT_TRUE(Received(2).empty());
	EXPECT_TRUE(Received(3).empty()) << "silently";
	server->ProcessPacket(0, proto.SendPause(0, 0));
	EXPECT_FALSE(server->IsPaused()) << "the host still may";
}

// Time comes from the world's clock, so the gaps are exact. Counted from the start, drawings
// arrive every 10 ms up to 270 ms, then at 300 ms and 350 ms. The first 26 pass, the 27th and the
// one at 300 ms are dropped, and the last passes again.
TEST_F(GameServerRules, MapDrawingFloodsAreCut)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	int relayed = 0;
	for (int i = 1; i <= 27; ++i) {
		world.clock.AdvanceMs(10);
		server->ProcessPacket(1, proto.SendMapErase(1, float(i), 5.0f));
		relayed += static_cast<int>(WithId(Received(2), NETMSG_MAPDRAW).size());
		// The running total grows with each drawing up to 26 and then stands still: for i = 27 the
		// expected value is still 26.
		EXPECT_EQ(relayed, std::min(i, 26)) << "drawing " << i;
	}
	world.clock.AdvanceMs(30);
	server->ProcessPacket(1, proto.SendMapErase(1, 1.0f, 5.0f));
	EXPECT_TRUE(WithId(Received(2), NETMSG_MAPDRAW).empty()) << "still the same flood";
	world.clock.AdvanceMs(50);
	server->ProcessPacket(1, proto.SendMapErase(1, 1.0f, 5.0f));
	EXPECT_EQ(WithId(Received(2), NETMSG_MAPDRAW).size(), 1u) << "a pause of 50 ms ends it";
}

TEST_F(GameServerRules, SyncResponsesAreStoredAndEverySixtiethFrameRelayedOnce)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	server->ProcessPacket(0, proto.SendStartPlaying(0));
	world.Rounds(1, 4001);
	ASSERT_TRUE(server->HasGameStarted());
	// The host keeps up, or the frame clock waits for it.
	for (int round = 0; round < 1000; ++round) {
		hostEnd->SendData(proto.SendKeyFrame(server->GetServerFrame()));
		world.Rounds(1);
	}
	// Frames 120 and 121, used below, must already exist, or the responses would be refused for
	// being in the future.
	ASSERT_GT(server->GetServerFrame(), 130);
	Flush();

	// 121 is no multiple of 60, so the response is stored and confirms the frame but is not passed
	// on.
	server->ProcessPacket(1, proto.SendSyncResponse(1, 121, 0xabc));
	EXPECT_TRUE(WithId(Received(2), NETMSG_SYNCRESPONSE).empty());
	EXPECT_EQ(server->GetParticipants()[1].syncResponses.at(121), 0xabcu);
	EXPECT_EQ(server->GetParticipants()[1].lastConfirmedFrame, 121);

	// 120 is 2 * 60 and is relayed even though the later frame 121 was confirmed first.
	server->ProcessPacket(1, proto.SendSyncResponse(1, 120, 0xdef));
	EXPECT_EQ(WithId(Received(2), NETMSG_SYNCRESPONSE).size(), 1u);
	EXPECT_EQ(server->GetParticipants()[1].lastConfirmedFrame, 121) << "the confirmed frame never goes back";
	// Each of these three names a multiple of 60, so the frame number alone would allow relaying.
	// The first repeats 120, the second lies before the 120 already relayed, and the third is far
	// ahead of the server's frame.
	server->ProcessPacket(1, proto.SendSyncResponse(1, 120, 0xdef));
	server->ProcessPacket(1, proto.SendSyncResponse(1, 60, 0xdef));
	server->ProcessPacket(1, proto.SendSyncResponse(1, 600000, 0xdef));
	EXPECT_TRUE(WithId(Received(2), NETMSG_SYNCRESPONSE).empty())
	    << "once per frame, never backwards, never for a frame that does not exist yet";
	EXPECT_EQ(server->GetParticipants()[1].lastConfirmedFrame, 121);
}

TEST_F(GameServerRules, GameOverWithoutWinnersKeepsTheEarlierOnes)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	server->ProcessPacket(1, proto.SendGameOver(1, {0, 2}));
	server->ProcessPacket(2, proto.SendGameOver(2, {}));
	// Sam sent neither message, so he serves as a neutral observer; the second entry is the answer
	// to Cid's empty list.
	const auto overs = WithId(Received(3), NETMSG_GAMEOVER);
	ASSERT_EQ(overs.size(), 2u);
	// The expected bytes are the message id, the total length 5, the sender 2 and the winners 0
	// and 2 taken from Bob's message. Cid's packet is therefore rebuilt, not passed on as it came.
	EXPECT_EQ(std::vector<uint8_t>(overs[1]->data, overs[1]->data + overs[1]->length),
	          (std::vector<uint8_t>{NETMSG_GAMEOVER, 5, 2, 0, 2}));
}

TEST_F(GameServerRules, PingsGetOneAnswerIn20Milliseconds)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	// Every call empties Bob's queue, so each count covers only the pings since the previous call.
	const auto answers = [&] { return WithId(Received(1), NETMSG_PING).size(); };
	server->ProcessPacket(1, proto.SendPing(1, 7, 100.0f));
	EXPECT_EQ(answers(), 1u);
	world.clock.AdvanceMs(19);
	server->ProcessPacket(1, proto.SendPing(1, 8, 119.0f));
	EXPECT_EQ(answers(), 0u);
	// This is 21 ms after the answered ping but just 2 ms after the ignored one. The answer shows
	// that an ignored ping does not restart the wait.
	world.clock.AdvanceMs(2);
	server->ProcessPacket(1, proto.SendPing(1, 9, 121.0f));
	EXPECT_EQ(answers(), 1u);
	EXPECT_TRUE(WithId(Received(2), NETMSG_PING).empty()) << "answers go to the sender alone";
}

TEST_F(GameServerRules, ATeamDiesOncePerHumanPlayer)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	server->ProcessPacket(1, proto.SendJoinTeam(1, 2));
	EXPECT_EQ(server->GetParticipants()[1].team, 1) << "changing teams needs cheats";
	Flush();

	// Bob is the only player of team 1, so one report goes out. He becomes a spectator and the
	// team is left inactive and without a leader.
	server->ProcessPacket(0, proto.SendTeamDied(0, 1));
	EXPECT_EQ(WithId(Received(2), NETMSG_TEAM).size(), 1u);
	EXPECT_TRUE(server->GetParticipants()[1].spectator);
	EXPECT_FALSE(server->GetTeams()[1].active);
	EXPECT_EQ(server->GetTeams()[1].leader, -1);

	// Bob no longer plays for the team, so repeating the message finds nobody to report.
	server->ProcessPacket(0, proto.SendTeamDied(0, 1));
	EXPECT_TRUE(WithId(Received(2), NETMSG_TEAM).empty()) << "no players left to report";
}

// Bob, Cid and Dan never connect here, yet each counts as a player of team 1 and gets a report of
// his own.
TEST(GameServerRulesTeams, ThreePlayersOfADeadTeamAreReportedThreeTimes)
{
	servertest::CServerWorld world;
	CGameServer& server =
	    world.Start(servertest::Script({{"Ann"}, {"Bob", 1}, {"Cid", 1}, {"Dan", 1}}, {0, 1}));
	auto host = std::make_shared<CScriptedConnection>();
	ASSERT_EQ(server.BindConnection(host, "Ann", "", servertest::Version, servertest::Platform, true, false, 0), 0);
	// Drops what binding the connection produced, so that the count below holds only the reports.
	host->Take();
	server.ProcessPacket(0, CBaseNetProtocol::Get().SendTeamDied(0, 1));
	EXPECT_EQ(WithId(host->Take(), NETMSG_TEAM).size(), 3u);
}

TEST(GameServerRulesAIs, AGoneAIFreesItsIdAndItsHostsQueue)
{
	servertest::CServerWorld world;
	// The AI's team and its host differ on purpose: it plays in team 2, led by player 2, but runs
	// on player 1's machine. The test can then tell the leader's right to end the AI from the
	// host's queue for it.
	const std::string script = "[GAME]{MapName=Flat;[PLAYER0]{Name=Ann;Team=0;}[PLAYER1]{Name=Bob;Team=1;}"
	                           "[PLAYER2]{Name=Cid;Team=2;}[AI0]{Name=Bot;ShortName=B;Team=2;Host=1;}"
	                           "[TEAM0]{TeamLeader=0;AllyTeam=0;}[TEAM1]{TeamLeader=1;AllyTeam=1;}"
	                           "[TEAM2]{TeamLeader=2;AllyTeam=1;}[ALLYTEAM0]{}[ALLYTEAM1]{}}";
	CGameServer& server = world.Start(script);
	// Joined in script order, so Ann, Bob and Cid are players 0, 1 and 2, the numbers used
	// literally below.
	const auto [ann, annNum] = world.Join("Ann");
	const auto [bob, bobNum] = world.Join("Bob");
	const auto [cid, cidNum] = world.Join("Cid");
	ASSERT_TRUE(server.GetSkirmishAI(0).first);
	// linkData is keyed by AI id. Checking that the entry exists first gives the later check for
	// its absence a meaning.
	ASSERT_EQ(server.GetParticipants()[1].linkData.count(0), 1u);
	ann->Take();

	// Cid leads the AI's team; Bob runs it.
	server.ProcessPacket(2, CBaseNetProtocol::Get().SendAIStateChanged(2, 0, SKIRMAISTATE_DEAD));
	EXPECT_EQ(WithId(ann->Take(), NETMSG_AI_STATE_CHANGED).size(), 1u);
	EXPECT_FALSE(server.GetSkirmishAI(0).first);
	EXPECT_EQ(server.GetParticipants()[1].linkData.count(0), 0u) << "the host's queue for the AI goes";
	EXPECT_EQ(server.ReserveSkirmishAIId(), 0) << "its id is free again";
	EXPECT_TRUE(server.GetTeams()[2].active) << "Cid still plays the team";

	// An order in the gone AI's name from its former host is refused before it is queued.
	bob->Push(CBaseNetProtocol::Get().SendAICommand(1, 0, 2, 5, 10, -1, 0, 0, 0, nullptr));
	// The order was pushed on Bob's connection rather than handed to ProcessPacket, so it takes a
	// round for the server to read it.
	world.Rounds(1);
	EXPECT_TRUE(WithId(ann->Take(), NETMSG_AICOMMAND).empty());
}

TEST(GameServerRulesAIs, AnAICheatIsRelayedOnlyInAGameOfOnePlayer)
{
	// Builds a cheat for AI 0 in the given player's name, so both halves of the test send the same
	// request.
	const auto cheat = [](uint8_t player) {
		return CBaseNetProtocol::Get().SendAICheat(player, 0, 1, AICHEAT_GIVE_METAL, 100.0f, 0, 0.0f, 0.0f, 0.0f);
	};
	{
		servertest::CServerWorld world;
		world.Start("[GAME]{MapName=Flat;[PLAYER0]{Name=Ann;Team=0;}[AI0]{Name=Bot;ShortName=B;Team=1;Host=0;}"
		            "[TEAM0]{TeamLeader=0;AllyTeam=0;}[TEAM1]{TeamLeader=0;AllyTeam=1;}[ALLYTEAM0]{}[ALLYTEAM1]{}}");
		const auto [ann, annNum] = world.Join("Ann");
		ann->Take();
		ann->Push(cheat(0));
		world.Rounds(1);
		EXPECT_EQ(WithId(ann->Take(), NETMSG_AICHEAT).size(), 1u) << "the AI's host alone: relayed";
	}
	// The same setup with one spectator added. Ann sends the very cheat that was relayed above, so
	// Bob's presence is what makes the difference.
	servertest::CServerWorld world;
	world.Start("[GAME]{MapName=Flat;[PLAYER0]{Name=Ann;Team=0;}[PLAYER1]{Name=Bob;Spectator=1;Team=0;}"
	            "[AI0]{Name=Bot;ShortName=B;Team=1;Host=0;}"
	            "[TEAM0]{TeamLeader=0;AllyTeam=0;}[TEAM1]{TeamLeader=0;AllyTeam=1;}[ALLYTEAM0]{}[ALLYTEAM1]{}}");
	const auto [ann, annNum] = world.Join("Ann");
	const auto [bob, bobNum] = world.Join("Bob");
	ann->Take();
	ann->Push(cheat(0));
	bob->Push(cheat(1));
	world.Rounds(1);
	const auto seen = ann->Take();
	EXPECT_TRUE(WithId(seen, NETMSG_AICHEAT).empty()) << "a watcher would see the host change the game";
	// The two refusals have different reasons: Ann hosts the AI but is not alone, while Bob does
	// not host AI 0 at all. The comparison also fixes their order and rules out further texts.
	EXPECT_EQ(SystemTexts(seen), (std::vector<std::string>{
	                                 "Player Ann sent invalid AICheat: cheats need a game of one player",
	                                 "Player Bob sent invalid SkirmishAI ID 0 in AICHEAT",
	                             }));
}
