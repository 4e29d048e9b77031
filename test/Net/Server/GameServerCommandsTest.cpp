/*
 * Runs the server's text commands against a four-player game and reads the outcome from what the
 * clients receive, from the server's state and from the log. CCommandGame builds that game; Run
 * hands a line to the server, which acts on it at once, while messages pushed by clients need a
 * round of the world to be read. Sam, the spectator, serves as the witness, because whatever goes
 * to everyone reaches him too. Most tables build a new game for each case, since kicks, mutes and
 * speed limits outlast the command that set them.
 */
#include "ServerTestSupport.h"

#include "Net/Protocol/Action.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Transport/LocalConnection.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using servertest::CScriptedConnection;
using servertest::Contains;
using servertest::FieldAt;
using servertest::PacketPtr;
using servertest::SystemTexts;
using servertest::WithId;

namespace {
/// Alan hosts in-process (player 0); Bob (1) and ALbert (2) play on scripted
/// connections, Sam (3) watches. The game has not started.
class CCommandGame {
public:
	// The flag decides whether adduser may add names the script does not list.
	explicit CCommandGame(bool whiteList = true)
	{
		world.Set("WhiteListAdditionalPlayers", whiteList);
		// The speed cases rely on these limits: a refused command leaves the maximum at 3 and the
		// minimum at 0.05.
		server = &world.Start(servertest::Script({{"Alan"}, {"Bob", 1}, {"ALbert", 2}, {"Sam", 0, true}}, {0, 1, 2},
		                                         "GameStartDelay=0;[MODOPTIONS]{maxspeed=3;minspeed=0.05;}"));
		hostEnd = std::make_unique<netcode::CLocalConnection>();
		server->AddLocalClient("Alan", servertest::Version, servertest::Platform);
		// Alan has no scripted connection. The empty entry keeps the index equal to the player
		// number, so loops over ends must begin at 1.
		ends.push_back(nullptr);
		for (const char* name : {"Bob", "ALbert", "Sam"})
			ends.push_back(world.Join(name).first);
		Flush();
	}

	/// Everyone finishes loading: the game starts.
	void Start()
	{
		// Each player has to send its own name under its own number. The server starts once all
		// four have done so and a round has read them.
		CBaseNetProtocol& proto = CBaseNetProtocol::Get();
		hostEnd->SendData(proto.SendPlayerName(0, "Alan"));
		for (int i = 1; i <= 3; ++i)
			ends[i]->Push(proto.SendPlayerName(uint8_t(i), server->GetParticipants()[i].name));
		world.Rounds(1);
		ASSERT_TRUE(server->HasGameStarted());
		Flush();
	}

	void Flush()
	{
		// The in-process end hands out one packet at a time and null when it is empty.
		while (hostEnd->GetData() != nullptr) {}
		for (size_t i = 1; i < ends.size(); ++i)
			ends[i]->Take();
	}

	// Takes effect before it returns, so tests can look at the result without running a round.
	void Run(const std::string& line) { server->PushAction(Action(line), true); }

	/// What Sam received since the last look.
	std::vector<PacketPtr> Seen() { return ends[3]->Take(); }

	servertest::CServerWorld world;
	CGameServer* server = nullptr;
	std::unique_ptr<netcode::CLocalConnection> hostEnd;
	std::vector<std::shared_ptr<CScriptedConnection>> ends;
};

/// The player numbers of the PLAYERLEFT messages among the packets.
std::vector<int> LeftPlayers(const std::vector<PacketPtr>& packets)
{
	std::vector<int> left;
	for (const PacketPtr& p : WithId(packets, NETMSG_PLAYERLEFT)) {
		// Checked here so that a player who left for another reason cannot pass as kicked.
		EXPECT_EQ(p->data[2], 2) << "kicked";
		left.push_back(p->data[1]);
	}
	return left;
}

/// The commands relayed to the clients among the packets: "word extra" from the sender.
std::vector<std::string> Relayed(const std::vector<PacketPtr>& packets)
{
	std::vector<std::string> lines;
	for (const PacketPtr& p : WithId(packets, NETMSG_CCOMMAND)) {
		const CommandMessage msg(p);
		// A command without arguments keeps the blank after its word, as in "255:godmode ".
		lines.push_back(std::to_string(msg.GetPlayerID()) + ":" + msg.GetAction().command + " " + msg.GetAction().extra);
	}
	return lines;
}
} // namespace

TEST(GameServerCommands, KickAndSpecMatchANamePrefixOrANumber)
{
	struct Case {
		const char* line;
		std::vector<int> left;
		std::string announced;
		const char* why;
	};
	// Names match by prefix in any letter case, in the order of the player numbers. So "al" finds
	// Alan, and the kick ends there instead of moving on to ALbert. Numbers too large for an int
	// are clamped, which is why 99999999999 is reported as 2147483647.
	const Case cases[] = {
	    {"kick al", {}, "", "the first match is the host, who is never kicked"},
	    {"kick ALB", {2}, "Player ALbert left the game: kicked", "a prefix in any letter case"},
	    {"kick b", {1}, "Player Bob left the game: kicked", "the first name beginning with it"},
	    {"kick zed", {}, "", "no match"},
	    {"kick", {}, "", "no argument"},
	    {"kickbynum 3", {3}, "Spectator Sam left the game: kicked", "by number"},
	    {"kickbynum 9", {}, "Attempt to kick user 9 who is not connected", "nobody there"},
	    {"kickbynum -1", {}, "Attempt to kick user -1 who is not connected", "never a slot"},
	    {"kickbynum 99999999999", {}, "Attempt to kick user 2147483647 who is not connected", "beyond int"},
	    {"spec al", {}, "Player Alan resigned from the game: forced spec", "spec spares not the host"},
	    {"specbynum 3", {}, "Attempt to spec user 3 who is spectating already", "a spectator"},
	    {"specbynum 7", {}, "Attempt to spec user 7 who is not connected", "nobody there"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CCommandGame game;
		game.Run(c.line);
		// Starts with an empty entry for Alan, so that got is indexed by player number like ends.
		std::vector<std::vector<PacketPtr>> got(1);
		for (size_t i = 1; i < game.ends.size(); ++i)
			got.push_back(game.ends[i]->Take());
		// Sam's packets are used even where he is the one kicked: the news of his leaving reaches
		// him as well.
		EXPECT_EQ(LeftPlayers(got[3]), c.left);
		const std::vector<std::string> texts = SystemTexts(got[3]);
		EXPECT_EQ(texts.empty() ? "" : texts.back(), c.announced);
		for (const int num : c.left)
			EXPECT_EQ(WithId(got[num], NETMSG_QUIT).size(), 1u) << "told to go";
	}

	CCommandGame game;
	game.Run("kickbynum 1");
	// Bob's slot still exists after the first kick, but he is leaving, and that must count as not
	// connected.
	game.Run("kickbynum 1");
	EXPECT_TRUE(Contains(SystemTexts(game.Seen()), "Attempt to kick user 1 who is not connected")) << "already leaving";
	game.Run("spec bob");
	EXPECT_EQ(SystemTexts(game.Seen()), (std::vector<std::string>{"Attempt to spec user 1 who is not connected"}));
	game.Run("spec ALbert");
	EXPECT_EQ(WithId(game.Seen(), NETMSG_TEAM).size(), 1u) << "resigned";
	// The participants belong to the server, so they are read under its lock.
	const auto lock = game.server->Lock();
	EXPECT_TRUE(game.server->GetParticipants()[2].spectator);
}

TEST(GameServerCommands, MuteSilencesChatAndDrawingApart)
{
	struct Case {
		const char* line;
		bool chatRelayed;
		bool drawRelayed;
		const char* warning;
	};
	// The first flag is for chat and the second for drawing; with neither given, both are muted.
	// "mute BO 0 1" thus lets chat through and stops drawing. A faulty line must change nothing,
	// so there both messages still reach Sam.
	const Case cases[] = {
	    {"mute bob", false, false, nullptr},
	    {"mute BO 0 1", true, false, nullptr},
	    {"mute bob yes no", false, true, nullptr},
	    {"mutebynum 1 1 0", false, true, nullptr},
	    {"mute bob 1 1 1", true, true, "[PushAction] incorrect arguments, usage: /mute <player-name> [chatmute] [drawmute]"},
	    {"mute", true, true, "[PushAction] missing argument, usage: /mute <player-name> [chatmute] [drawmute]"},
	    {"mutebynum", true, true, "[PushAction] missing argument, usage: /mutebynum <player-id> [chatmute] [drawmute]"},
	    {"mutebynum -1", true, true, "[MutePlayer] invalid playerNum -1"},
	    {"mute nobody", true, true, nullptr},
	};
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		CLogCapture log;
		CCommandGame game;
		game.Start();
		game.Run(c.line);
		// Bob sends one chat line and one map point, and the single round below handles both, so
		// each is expected either once or not at all.
		game.ends[1]->Push(std::shared_ptr<const netcode::RawPacket>(ChatMessage(1, ChatMessage::TO_EVERYONE, "hi").Pack()));
		game.ends[1]->Push(proto.SendMapDrawPoint(1, 10.0f, 20.0f, "here", false));
		game.world.Rounds(1);
		const std::vector<PacketPtr> seen = game.Seen();
		EXPECT_EQ(WithId(seen, NETMSG_CHAT).size(), c.chatRelayed ? 1u : 0u);
		EXPECT_EQ(WithId(seen, NETMSG_MAPDRAW).size(), c.drawRelayed ? 1u : 0u);
		if (c.warning != nullptr)
			EXPECT_NE(log.AllText().find(c.warning), std::string::npos) << log.AllText();
	}
}

TEST(GameServerCommands, SwitchesLimitsAndTheGameClock)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	struct Case {
		std::vector<std::string> lines;
		std::function<void(CCommandGame&)> check;
		const char* why;
	};
	// Asks for a pause as an ordinary player, because nopause is about what clients may do.
	const auto pausedByBob = [&](CCommandGame& g) {
		g.ends[1]->Push(proto.SendPause(1, 1));
		g.world.Rounds(1);
		return g.server->IsPaused();
	};
	// The inner function runs after this one has returned, so it must hold the request by value.
	// It asks for a speed as sender 255, the server, and returns what the limits left of it: 5
	// under a maximum of 3 gives 3.
	const auto userSpeedAfter = [](float request) {
		return [request](CCommandGame& g) {
			g.server->UserSpeedChange(request, 255);
			return g.server->GetUserSpeed();
		};
	};
	// After "setminspeed 0" and "-inf" the speed 0.07 must still be reachable, which shows that
	// the minimum was neither removed nor raised. "setminspeed 9" is cut to the maximum of 3 and
	// lifts the current speed there without any request.
	const Case cases[] = {
	    {{"nopause 1"}, [&](CCommandGame& g) { EXPECT_FALSE(pausedByBob(g)); }, "not pausable"},
	    {{"nopause 1", "nopause"}, [&](CCommandGame& g) { EXPECT_TRUE(pausedByBob(g)); }, "toggled back"},
	    {{"nopause"}, [&](CCommandGame& g) { EXPECT_FALSE(pausedByBob(g)); }, "toggled"},
	    {{"setmaxspeed 0.1"}, [&](CCommandGame& g) { EXPECT_FLOAT_EQ(userSpeedAfter(5.0f)(g), 3.0f); },
	     "0.1 is not above 0.2"},
	    {{"setmaxspeed 2"}, [&](CCommandGame& g) { EXPECT_FLOAT_EQ(userSpeedAfter(5.0f)(g), 2.0f); }, "a new maximum"},
	    {{"setmaxspeed nan"}, [&](CCommandGame& g) { EXPECT_FLOAT_EQ(userSpeedAfter(5.0f)(g), 3.0f); }, "no number"},
	    {{"setminspeed 0.5"}, [&](CCommandGame& g) { EXPECT_FLOAT_EQ(userSpeedAfter(0.1f)(g), 0.5f); }, "a minimum"},
	    {{"setminspeed 0", "setminspeed -inf"},
	     [&](CCommandGame& g) { EXPECT_FLOAT_EQ(userSpeedAfter(0.07f)(g), 0.07f); },
	     "a minimum that would stop the clock"},
	    {{"setminspeed 9"}, [&](CCommandGame& g) { EXPECT_FLOAT_EQ(g.server->GetUserSpeed(), 3.0f); },
	     "the minimum at most the maximum; the speed follows at once"},
	    {{"pause 1"}, [](CCommandGame& g) { EXPECT_TRUE(g.server->IsPaused()); }, "pause"},
	    {{"pause 1", "pause"}, [](CCommandGame& g) { EXPECT_FALSE(g.server->IsPaused()); }, "pause toggled"},
	    {{"cheat 1", "nospecdraw", "godmode"},
	     [](CCommandGame& g) {
		     EXPECT_EQ(Relayed(g.Seen()), (std::vector<std::string>{"255:cheat 1", "255:nospecdraw ", "255:godmode "}));
	     },
	     "switches the clients need too"},
	    {{"kin*"},
	     [](CCommandGame& g) {
		     EXPECT_FALSE(g.server->IsQuitRequested());
		     // A word the server does not know goes on to the clients, which shows that the
		     // colliding one was compared by its letters too.
		     EXPECT_EQ(Relayed(g.Seen()), std::vector<std::string>{"255:kin* "});
	     },
	     "a word sharing the hash of kill is no kill"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CCommandGame game;
		game.Start();
		for (const std::string& line : c.lines)
			game.Run(line);
		c.check(game);
	}
	// Pins the hash so that a change to it shows up here. A letter weighs 33 times as much as the
	// one after it: "n" is 2 above "l", worth 66, and "*" is 66 below "l", so "kin*" and "kill"
	// come out equal.
	EXPECT_EQ(CGameServer::CommandHash("kick"), 0x7c9987e7u);
	EXPECT_EQ(CGameServer::CommandHash("kill"), 0x7c998911u);
	EXPECT_EQ(CGameServer::CommandHash("kin*"), CGameServer::CommandHash("kill"));
}

TEST(GameServerCommands, BeforeTheStartPauseDoesNothingAndForcestartStarts)
{
	CCommandGame game;
	game.Run("pause 1");
	EXPECT_FALSE(game.server->IsPaused());
	// Nobody has reported being loaded at this point, so only the command can have caused the
	// start.
	game.Run("forcestart");
	game.world.Rounds(1);
	EXPECT_TRUE(game.server->HasGameStarted());
}

TEST(GameServerCommands, KillStopsTheServer)
{
	CLogCapture log;
	CCommandGame game;
	game.Run("kill");
	EXPECT_TRUE(game.server->IsQuitRequested());
	EXPECT_NE(log.AllText().find("Server killed!"), std::string::npos);
}

TEST(GameServerCommands, OnlyTheHostsServerCommandsRunAndRelayedOnesComeFromTheServer)
{
	CCommandGame game;
	game.Start();
	// The same command comes from the host and from Bob. The host's is relayed under number 255
	// instead of his own 0; Bob's is refused with a text and not relayed.
	game.hostEnd->SendData(std::shared_ptr<const netcode::RawPacket>(CommandMessage("desync", 0).Pack()));
	game.ends[1]->Push(std::shared_ptr<const netcode::RawPacket>(CommandMessage("desync", 1).Pack()));
	game.world.Rounds(1);
	const std::vector<PacketPtr> seen = game.Seen();
	EXPECT_EQ(Relayed(seen), std::vector<std::string>{"255:desync "});
	EXPECT_TRUE(Contains(SystemTexts(seen), "Player 1 is not allowed to execute command desync"));
}

TEST(GameServerCommands, SkipTargetsAreFramesOrSecondsAbsoluteOrAhead)
{
	constexpr int32_t Max = std::numeric_limits<int32_t>::max();
	struct Case {
		const char* arg;
		int32_t expect;
	};
	// An "f" counts in frames, otherwise the number is seconds at 30 frames each, and a plus adds
	// to the current frame, here 1000. So "10" gives 300 and "+2" gives 1000 + 60 = 1060. Negative
	// or unreadable input gives 0. "f+2147483000" would pass the largest int32 once 1000 is added,
	// so the sum is clamped instead of wrapping.
	const Case cases[] = {
	    {"f+300", 1300}, {"10", 300}, {"f50", 50}, {"+2", 1060}, {"", 0}, {"f", 0}, {"-5", 0},
	    {"f99999999999", Max}, {"+99999999999", Max}, {"f+2147483000", Max}, {"abc", 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CGameServer::SkipTarget(c.arg, 1000), c.expect) << c.arg;

	CCommandGame game;
	game.Start();
	// The command must leave the frame number alone in a live game.
	const int frame = game.server->GetServerFrame();
	game.Run("skip f+300");
	EXPECT_EQ(game.server->GetServerFrame(), frame) << "no replay is served";
}

TEST(GameServerCommands, AddUserWhenAllowedWithoutLoggingThePassword)
{
	{
		// With the white list off, the command changes nothing: the four scripted players remain
		// and no client hears of a new one.
		CCommandGame closed(false);
		closed.Run("adduser Zed secret");
		EXPECT_TRUE(WithId(closed.Seen(), NETMSG_CREATE_NEWPLAYER).empty());
		EXPECT_EQ(closed.server->GetParticipants().size(), 4u);
	}

	CLogCapture log;
	CCommandGame game;
	// With neither optional argument given, the new user becomes a spectator on team 0.
	game.Run("adduser Zed secret");
	const std::vector<PacketPtr> created = WithId(game.Seen(), NETMSG_CREATE_NEWPLAYER);
	ASSERT_EQ(created.size(), 1u);
	ASSERT_EQ(game.server->GetParticipants().size(), 5u);
	const GameParticipant& zed = game.server->GetParticipants()[4];
	EXPECT_EQ(zed.name, "Zed");
	EXPECT_TRUE(zed.spectator);
	EXPECT_EQ(zed.team, 0);
	EXPECT_FALSE(game.server->CheckPlayerPassword(4, "other"));
	EXPECT_TRUE(game.server->CheckPlayerPassword(4, "secret"));

	// The 0 makes Yan a player, and 2 is the team.
	game.Run("adduser Yan pw2 0 2");
	EXPECT_FALSE(game.server->GetParticipants()[5].spectator);
	EXPECT_EQ(game.server->GetParticipants()[5].team, 2);
	// The script has teams 0 to 2, so this user is refused and the count stays at 6.
	game.Run("adduser Xi pw3 0 7");
	EXPECT_EQ(game.server->GetParticipants().size(), 6u) << "no team 7";
	// For a name already in the game the command replaces the password and adds nobody.
	game.Run("adduser Bob newpw");
	EXPECT_TRUE(game.server->CheckPlayerPassword(1, "newpw"));
	// A missing password brings up the usage text checked at the end.
	game.Run("adduser Wu");
	game.Run("adduser \x1b[31mV pw4");

	// Read after the last command, so the search covers what accepted and refused lines alike have
	// logged.
	const std::string text = log.AllText();
	for (const char* secret : {"secret", "pw2", "pw3", "newpw", "pw4"})
		EXPECT_EQ(text.find(secret), std::string::npos) << secret;
	EXPECT_EQ(text.find('\x1b'), std::string::npos) << "names are escaped";
	EXPECT_NE(text.find("failed to add player/spectator password, usage: /adduser <player-name> <password> "
	                    "[spectator] [team]"),
	          std::string::npos);
}
