// The running game's actions, chat and end over the message loop's fixture:
// what the local player sends, how received chat and synced actions are shown
// or run, the chat input line's geometry, the script reload's refusals and the
// end of a game with its lost-link case.
#include "NetClientTestUtil.h"

#include "ExternalAI/EngineOutHandler.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/ConsoleHistory.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/ScanCodes.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/GameServer.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/World/GlobalSynced.h"
#include "System/ExitCode.h"
#include "Sound/TestSoundSystem.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {
/// An executor that records what it ran.
class CRecordingUnsynced : public IUnsyncedActionExecutor {
public:
	CRecordingUnsynced(const std::string& command, std::vector<std::string>& ran, bool cheat = false)
	    : IUnsyncedActionExecutor(command, "records", cheat), ran(ran)
	{
	}
	// Joins the word and its arguments with a bar, so "/ab 1 2" is recorded as "ab|1 2" and a
	// wrong split between the two would show.
	bool Execute(const UnsyncedAction& action) const override
	{
		ran.push_back(action.GetAction().command + "|" + action.GetAction().extra);
		return true;
	}

private:
	// A reference, so that the const Execute can still append to it. It leads to the fixture's
	// vector, which outlives the executors because TearDown destroys their registries first.
	std::vector<std::string>& ran;
};

class CRecordingSynced : public ISyncedActionExecutor {
public:
	CRecordingSynced(const std::string& command, std::vector<std::string>& ran, bool cheat)
	    : ISyncedActionExecutor(command, "records", cheat), ran(ran)
	{
	}
	bool Execute(const SyncedAction& action) const override
	{
		// Records who sent the action, because a synced action runs on behalf of a player who may
		// not be the local one.
		ran.push_back(action.GetAction().command + " by " + std::to_string(action.GetPlayerID()));
		return true;
	}

private:
	std::vector<std::string>& ran;
};

/// The synced fallback and the game-over call-in.
class CEndProbe : public CEventClient {
public:
	CEndProbe() : CEventClient("EndProbe", 3, true)
	{
		// The client is added before it asks for its call-ins by name. A name the handler doesn't
		// take fails the test here rather than leaving the lists silently empty.
		eventHandler.AddClient(this);
		for (const char* e : {"SyncedActionFallback", "GameOver"})
			EXPECT_TRUE(eventHandler.InsertEvent(this, e)) << e;
	}
	~CEndProbe() override { eventHandler.RemoveClient(this); }
	bool SyncedActionFallback(const std::string& line, int playerID) override
	{
		fallbacks.push_back(line + " by " + std::to_string(playerID));
		return true;
	}
	void GameOver(const std::vector<unsigned char>& winners) override { gameOvers.push_back(winners); }

	std::vector<std::string> fallbacks;
	std::vector<std::vector<unsigned char>> gameOvers;
};

/// The chat lines the AIs are given.
class CChatToAIs : public CEngineOutHandler {
public:
	// Installs itself as the receiver for the AIs and removes itself in the destructor, so a local
	// object catches just the messages handled during its scope.
	CChatToAIs() { CEngineOutHandler::Create(this); }
	~CChatToAIs() override { CEngineOutHandler::Destroy(); }
	void SendChatMessage(const std::string& message, int fromPlayer) override
	{
		lines.push_back(std::to_string(fromPlayer) + " " + message);
	}
	std::vector<std::string> lines;
};

// Creates both command registries for each test without filling them. A test adds its own
// recording executors, or calls AddDefaultActionExecutors when it needs the built-in actions.
class GameChatTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		CNetClientTest::SetUp();
		UnsyncedGameCommands::CreateInstance();
		SyncedGameCommands::CreateInstance();
		gs->cheatEnabled = false;
		gs->frameNum = 0;
		gu->spectating = false;
		gameTextInput = GameControllerTextInput();
		probe2 = std::make_unique<CEndProbe>();
	}
	void TearDown() override
	{
		// The probe unsubscribes before the base class tears the game down, so nothing that
		// happens in that teardown reaches it.
		probe2.reset();
		UnsyncedGameCommands::DestroyInstance();
		SyncedGameCommands::DestroyInstance();
		gs->cheatEnabled = false;
		gu->spectating = false;
		// Some tests hang hooks on this global input line that capture their own locals by
		// reference. Replacing the whole object drops those hooks before anything can call them
		// with the locals gone.
		gameTextInput = GameControllerTextInput();
		CNetClientTest::TearDown();
	}
	/// The chat lines the client sent since the last call.
	std::vector<ChatMessage> SentChat()
	{
		std::vector<ChatMessage> chat;
		// Sent() hands over what has piled up and starts afresh, so packets of other kinds are
		// used up here too. A test that wants both kinds has to read Sent() itself.
		for (const PacketPtr& p : Sent()) {
			if (p->data[0] == NETMSG_CHAT)
				chat.emplace_back(p);
		}
		return chat;
	}
	/// The lines at Notice or above since the test cleared the capture.
	std::vector<std::string> Shown()
	{
		std::vector<std::string> lines;
		for (const SCapturedRecord& r : capture.Records()) {
			// Leaves out the lower levels, so debug output along the way can't upset a comparison
			// with the exact lines a player sees.
			if (r.level >= LOG_LEVEL_NOTICE)
				lines.push_back(r.text);
		}
		return lines;
	}
	std::vector<std::string> ran;
	std::unique_ptr<CEndProbe> probe2;
};

TEST_F(GameChatTest, ChatPrefixesPickTheDestination)
{
	struct Case {
		const char* text;
		int destination;
		const char* sent;
	};
	// The prefix counts in either case and needs its colon: "a" alone is plain chat to everyone
	// (254), while "a:" is an empty line to the allies (252). An unknown prefix such as "x:" stays
	// in the text.
	for (const Case& c : {Case{"a:", 252, ""}, Case{"a", 254, "a"}, Case{"x:hello", 254, "x:hello"},
	                      Case{"A:hi", 252, "hi"}, Case{"s:psst", 253, "psst"}, Case{"S:", 253, ""}}) {
		game->SendNetChat(c.text);
		const std::vector<ChatMessage> chat = SentChat();
		ASSERT_EQ(chat.size(), 1u) << c.text;
		EXPECT_EQ(chat[0].fromPlayer, 0);
		EXPECT_EQ(chat[0].destination, c.destination) << c.text;
		EXPECT_EQ(chat[0].msg, c.sent) << c.text;
	}
	game->SendNetChat("");
	// A destination given by the caller is used as it is. Together with the empty line before it,
	// these two calls leave exactly one message.
	game->SendNetChat("to one", 2);
	const std::vector<ChatMessage> chat = SentChat();
	ASSERT_EQ(chat.size(), 1u) << "nothing for an empty line";
	EXPECT_EQ(chat[0].destination, 2);
}

TEST_F(GameChatTest, CommandTextsAndServerCommands)
{
	{
		UnsyncedGameCommands* r = UnsyncedGameCommands::GetInstance();
		r->AddActionExecutor(r->AllocActionExecutor<CRecordingUnsynced>("ab", ran));
	}
	// None of these is a command: a lone slash, a word that only begins a registered one, a
	// doubled slash, the registered word without its slash, and an empty line.
	for (const char* text : {"/", "/a", "//x", "ab", ""})
		EXPECT_FALSE(game->ProcessCommandText(text)) << text;
	EXPECT_TRUE(ran.empty());
	EXPECT_TRUE(game->ProcessCommandText("/ab 1 2"));
	EXPECT_EQ(ran, (std::vector<std::string>{"ab|1 2"}));
	// Empties the sent packets, so the loop below can count exactly one for each line.
	Sent();

	// A joined client has no server of its own, yet every server command goes there.
	ASSERT_EQ(gameServer, nullptr);
	for (const char* line : {"kick player2", "spec", "nopause 1", "specbynum 2"}) {
		EXPECT_TRUE(game->ActionPressed(Action(line), false)) << line;
		const std::vector<PacketPtr> sent = Sent();
		ASSERT_EQ(sent.size(), 1u) << line;
		// Unpacking the packet again checks what the server would read, not just that something
		// was sent.
		const CommandMessage msg(sent[0]);
		EXPECT_EQ(msg.GetPlayerID(), 0);
		EXPECT_EQ(msg.GetAction().command, Action(line).command);
	}
	EXPECT_FALSE(game->ActionPressed(Action("Kick2"), false)) << "not a server command";
	EXPECT_TRUE(Sent().empty());
}

TEST_F(GameChatTest, CheatOnlyActionsAreRefusedWithoutCheats)
{
	{
		UnsyncedGameCommands* r = UnsyncedGameCommands::GetInstance();
		// The last argument marks the executor as needing cheats. The synced one below is marked
		// the same way, so both registries are checked for the refusal.
		r->AddActionExecutor(r->AllocActionExecutor<CRecordingUnsynced>("give", ran, true));
	}
	{
		SyncedGameCommands* r = SyncedGameCommands::GetInstance();
		r->AddActionExecutor(r->AllocActionExecutor<CRecordingSynced>("spawn", ran, true));
	}
	// Refused, the command goes on along the road; nothing else takes it here.
	EXPECT_FALSE(game->ActionPressed(Action("give 5"), false));
	game->ActionReceived(Action("spawn"), 1);
	EXPECT_TRUE(ran.empty());
	EXPECT_TRUE(Logged("Chat command /give (unsynced) cannot be executed (cheats required)!"));
	EXPECT_TRUE(Logged("Chat command /spawn (synced) cannot be executed (cheats required)!"));

	gs->cheatEnabled = true;
	// The upper-case word finds the executor registered in lower case, and the record shows the
	// lower-case form.
	game->ActionReceived(Action("SPAWN"), 2);
	EXPECT_EQ(ran, (std::vector<std::string>{"spawn by 2"}));
}

TEST_F(GameChatTest, UnknownSyncedActionsFallBackOnlyAfterTheStartAndFromPlayers)
{
	// A negative frame number means that the game hasn't started, and the same action from the
	// same player is then dropped.
	gs->frameNum = -1;
	game->ActionReceived(Action("luarule x"), 1);
	EXPECT_TRUE(probe2->fallbacks.empty());
	gs->frameNum = 5;
	game->ActionReceived(Action("luarule x"), 1);
	// The players are 0 to 2, so 3 is the first number without one. The destination number 254 is
	// no sender either, and -1 must not be used as an index.
	for (const int bad : {3, 250, 254, -1})
		game->ActionReceived(Action("luarule y"), bad);
	// The server's own commands carry 255.
	game->ActionReceived(Action("luarule s"), 255);
	// What a command message carries: the word and its arguments, no typed line.
	const CommandMessage received(PacketPtr(CommandMessage(Action("luarule z 2"), 2).Pack()));
	// Passing through a packed message matters because the fallback has to rebuild the line from
	// the word and its arguments: "luarule" and "z 2" become "luarule z 2".
	game->ActionReceived(received.GetAction(), received.GetPlayerID());
	EXPECT_EQ(probe2->fallbacks, (std::vector<std::string>{"luarule x by 1", "luarule s by 255", "luarule z 2 by 2"}));
}

TEST_F(GameChatTest, ReceivedChatIsShownAsItsDestinationAllows)
{
	// One row is one message together with the circumstances that decide its fate: who sends it,
	// to whom, whether either side spectates, and whether spectator chat is muted. The
	// destinations 0 to 2 are whispers to that player, 252 to 254 the groups.
	struct Case {
		int from;
		int destination;
		bool localSpectating;
		bool senderSpectating;
		bool senderFromReplay;
		bool noSpectatorChat;
		const char* shown; ///< null: nothing shown
	};
	// Player 0 is local on team 0; player 1 on team 1 is its ally, player 2 on team 2 is not.
	const Case cases[] = {
	    {1, 252, false, false, false, false, "<player1> Allies: hi"},
	    {2, 252, false, false, false, false, nullptr},
	    {2, 252, true, false, false, false, "<player2> Allies: hi"},
	    {1, 253, false, false, false, false, nullptr},
	    {0, 253, false, false, false, false, "<player0> Spectators: hi"},
	    {1, 254, false, false, false, false, "<player1> hi"},
	    {1, 254, false, true, false, false, "[player1] hi"},
	    {1, 254, false, true, false, true, nullptr},
	    {1, 254, true, true, false, true, "[player1] Spectators: hi"},
	    {1, 0, false, false, false, false, "<player1> Private: hi"},
	    {1, 0, true, false, false, false, nullptr},
	    {0, 1, false, false, false, false, "You whispered player1: hi"},
	    {1, 2, false, true, true, false, "[player1 (replay)]  whispered player2: hi"},
	    {1, 2, false, false, false, false, nullptr},
	    {1, 3, false, false, false, false, nullptr},
	    {255, 254, false, false, false, false, "> hi"},
	    {255, 253, true, false, false, false, "> Spectators: hi"},
	    {255, 0, false, false, false, false, nullptr},
	    {3, 254, false, false, false, false, nullptr},
	    {-1, 254, false, false, false, false, nullptr},
	};
	for (const Case& c : cases) {
		// All the circumstances are set again for each row, so the rows don't depend on their
		// order.
		gu->spectating = c.localSpectating;
		game->noSpectatorChat = c.noSpectatorChat;
		for (int p = 0; p < 3; ++p) {
			// The flags go to the sender alone and are cleared on the other two players, which
			// also undoes the row before.
			playerHandler.Player(p)->spectator = (p == c.from) && c.senderSpectating;
			playerHandler.Player(p)->isFromDemo = (p == c.from) && c.senderFromReplay;
		}
		capture.Clear();
		// Both catchers are made anew for each row, so their lists start empty and hold this
		// message's effects alone.
		CChatToAIs ais;
		CTestSoundSystem sound;
		// A recognisable sound id, so the check below can tell the chat sound from any other.
		game->chatSound = 7;
		game->HandleChatMsg(ChatMessage(c.from, c.destination, "hi"));
		const std::vector<std::string> shown = Shown();
		const std::string label = std::to_string(c.from) + " to " + std::to_string(c.destination);
		if (c.shown == nullptr) {
			EXPECT_TRUE(shown.empty()) << label << ": " << (shown.empty() ? "" : shown[0]);
		} else {
			EXPECT_EQ(shown, (std::vector<std::string>{c.shown})) << label;
		}
		// Every message of a known sender reaches the AIs, shown or not.
		const bool known = c.from == 255 || (c.from >= 0 && c.from < 3);
		// A message from sender 3 or -1 is dropped before it gets to the AIs. One that is merely
		// hidden from this player still reaches them: player 2's line to its allies shows nothing
		// here but is passed on.
		EXPECT_EQ(ais.lines,
		          known ? std::vector<std::string>{std::to_string(c.from) + " hi"} : std::vector<std::string>{})
		    << label;
		// A line shown to this player comes with the chat sound; a whisper seen only in passing does not.
		const bool sounded = c.shown != nullptr && std::string(c.shown).find("whispered") == std::string::npos;
		ASSERT_EQ(sound.PlaysOn("UserInterface").size(), sounded ? 1u : 0u) << label;
		if (sounded) {
			EXPECT_EQ(sound.plays[0].soundId, 7) << label;
			EXPECT_EQ(sound.plays[0].volume, 5.0f) << label;
		}
	}
}

TEST_F(GameChatTest, InputGeometryTakesFourFiniteNumbersOrTheDefault)
{
	// Sets values that differ from the defaults, so the loop below can tell a refused text from
	// one that fell back to the default.
	game->ParseInputTextGeometry("0.1 0.2 0.3 0.4");
	EXPECT_EQ(configHandler->GetString("InputTextGeo"), "0.1 0.2 0.3 0.4");
	// Three numbers, a non-finite number in any place and decimal commas are all refused. The
	// first and last fields are checked after each, since a parser that stored values as it went
	// would have changed the first.
	for (const char* bad : {"bad", "0.5 0.5 0.5", "nan 1 1 1", "0.5 inf 0.5 0.5", "0,5 0,5 0,5 0,5", ""}) {
		game->ParseInputTextGeometry(bad);
		EXPECT_EQ(gameTextInput.inputPosX, 0.1f) << bad;
		EXPECT_EQ(gameTextInput.inputSizeY, 0.4f) << bad;
	}
	EXPECT_EQ(configHandler->GetString("InputTextGeo"), "0.1 0.2 0.3 0.4");
	game->ParseInputTextGeometry("default");
	EXPECT_EQ(gameTextInput.inputPosX, 0.26f);
	EXPECT_EQ(gameTextInput.inputPosY, 0.73f);
	EXPECT_EQ(gameTextInput.inputSizeX, 0.02f);
	EXPECT_EQ(gameTextInput.inputSizeY, 0.028f);
	// The default is written to the setting as numbers, not as the word.
	EXPECT_EQ(configHandler->GetString("InputTextGeo"), "0.26 0.73 0.02 0.028");
}

TEST_F(GameChatTest, ScriptReloadRefusals)
{
	struct Case {
		bool cheats;
		const char* name;
		const char* warning;
	};
	// The first row has a valid name but no cheats, so its warning shows that the cheat check
	// comes before the name is looked at.
	for (const Case& c : {Case{false, "tank", "[Game::ReloadCOB] can only be used if cheating is enabled"},
	                      Case{true, "", "[Game::ReloadCOB] missing UnitDef name"},
	                      Case{true, "nosuch", "[Game::ReloadCOB] unknown UnitDef name: \"nosuch\""}}) {
		gs->cheatEnabled = c.cheats;
		capture.Clear();
		game->ReloadCOB(c.name, 0);
		// The whole log is compared, so a refusal that warned and then went on to a second
		// complaint would fail.
		EXPECT_EQ(capture.Texts(), (std::vector<std::string>{std::string("Warning: ") + c.warning}));
	}
	// With cheats on, a known definition's scripts go to the script engine, which has no
	// COB file of the tank's to reload.
	CUnitScriptEngine::InitStatic();
	capture.Clear();
	game->ReloadCOB("tank", 0);
	CUnitScriptEngine::KillStatic();
	EXPECT_NE(capture.AllText().find("[UnitScriptEngine::ReloadScripts] unknown COB script for unit \"tank\""),
	          std::string::npos)
	    << capture.AllText();
}

TEST_F(GameChatTest, TheGameEndsOnceWithItsMessageAndCallIn)
{
	// The first result stands. The second call names other winners, yet neither the call-in nor
	// the message repeats, and the recorded winners stay {1, 0}.
	game->GameEnd({1, 0});
	game->GameEnd({0});
	EXPECT_TRUE(game->IsGameOver());
	EXPECT_EQ(probe2->gameOvers, (std::vector<std::vector<unsigned char>>{{1, 0}}));
	std::vector<PacketPtr> overs;
	for (const PacketPtr& p : Sent()) {
		if (p->data[0] == NETMSG_GAMEOVER)
			overs.push_back(p);
	}
	ASSERT_EQ(overs.size(), 1u);
	// Three bytes precede the winners, and the second of them is the length of the whole message:
	// 3 + 2 = 5.
	EXPECT_EQ(std::vector<uint8_t>(overs[0]->data, overs[0]->data + overs[0]->length),
	          (std::vector<uint8_t>{NETMSG_GAMEOVER, 5, 0, 1, 0}));
}

TEST_F(GameChatTest, MoreWinnersThanTheMessageHoldsAreDroppedNotThrown)
{
	// The length has to fit in one byte. With three bytes in front, 255 - 3 = 252 winners fit, and
	// of the 300 given here 48 are dropped.
	const std::vector<unsigned char> winners(300, 1);
	EXPECT_NO_THROW(game->GameEnd(winners));
	EXPECT_TRUE(game->IsGameOver());
	EXPECT_TRUE(Logged("300 winning ally teams, the game-over message takes 252: 48 dropped"));
	const std::vector<PacketPtr> sent = Sent();
	ASSERT_FALSE(sent.empty());
	EXPECT_EQ(sent[0]->length, 255u);
	// Cutting the message short doesn't hold back the call-in, which still comes once.
	EXPECT_EQ(probe2->gameOvers.size(), 1u);
}

TEST_F(GameChatTest, ALostLinkEndsTheGameOrGoesOnLocally)
{
	// This setting turns the lost link into a warning. The next test leaves it alone and sees the
	// game end.
	configHandler->Set("GameEndOnConnectionLoss", false);
	// The link's other end is gone (two in-process ends at most), as the server is.
	server.reset();
	// The second argument says that the link was lost. No winners are known then, so the list is
	// empty.
	game->GameEnd({}, true);
	EXPECT_FALSE(game->IsGameOver());
	EXPECT_TRUE(Logged("[GameEnd] lost connection to server; continuing game"));
	EXPECT_TRUE(probe2->gameOvers.empty());
	// A later game over is still processed.
	game->GameEnd({0});
	// The ignored loss must not have marked the game as ended, or this real result would have been
	// swallowed as a second one.
	EXPECT_TRUE(game->IsGameOver());
	EXPECT_EQ(probe2->gameOvers.size(), 1u);
}

TEST_F(GameChatTest, ALostLinkEndsTheGameByDefaultWithoutAMessage)
{
	game->GameEnd({}, true);
	EXPECT_TRUE(game->IsGameOver());
	EXPECT_TRUE(Logged("[GameEnd] lost connection to the host; terminating game"));
	EXPECT_FALSE(Logged("winning ally teams")) << "there is no result to report";
	EXPECT_EQ(tarnel::exitCode.load(), 1001) << "the program ends as failed";
	// The exit code belongs to the whole process. Left at 1001, it would reach tests that had
	// nothing to do with this failure.
	tarnel::exitCode.store(0);
	EXPECT_EQ(probe2->gameOvers.size(), 1u);
	for (const PacketPtr& p : Sent())
		EXPECT_NE(p->data[0], NETMSG_GAMEOVER);
}

TEST_F(GameChatTest, ASaveRequestReplacesThePendingOne)
{
	// Saving only notes the request in a global, where the newer one takes over completely: the
	// "-y" of the first doesn't leak into the second.
	game->Save("first.qsf", "-y");
	game->Save("second.qsf", "");
	EXPECT_EQ(globalSaveFileData.name, "second.qsf");
	EXPECT_EQ(globalSaveFileData.args, "");
	// Clears the global request, so it isn't still pending when a later test runs.
	globalSaveFileData = {};
}
} // namespace

TEST_F(GameChatTest, PrivateChatNeedsAKnownPlayer)
{
	UnsyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
	// A fourth player makes 3 a valid number and 4 the first invalid one, so the limit is tested
	// right at its edge.
	CPlayer fourth;
	fourth.playerNum = 3;
	fourth.name = "player3";
	playerHandler.AddPlayer(fourth);
	struct Case {
		const char* line;
		int destination;
		const char* sent;
		const char* warning;
	};
	// A number is read up to its first other character, so "3x" means player 3. Spaces around the
	// text go, those inside it stay: "  hi  there " is sent as "hi  there". A whisper with a name
	// but no text sends nothing and gives no warning.
	const Case cases[] = {
	    {"WByNum 3 hi", 3, "hi", nullptr},
	    {"WByNum 3x hi", 3, "hi", nullptr},
	    {"wbynum  2   hi  there ", 2, "hi  there", nullptr},
	    {"WByNum x hi", -1, nullptr, "/WByNum: wrong syntax (which is '/WByNum %playerid')"},
	    {"WByNum", -1, nullptr, "/WByNum: wrong syntax (which is '/WByNum %playerid')"},
	    {"WByNum -1 hi", -1, nullptr, "Player-ID invalid: -1"},
	    // Past the players the numbers mean allies, spectators and everyone.
	    {"WByNum 4 hi", -1, nullptr, "Player-ID invalid: 4"},
	    {"WByNum 252 hi", -1, nullptr, "Player-ID invalid: 252"},
	    {"W player1 psst", 1, "psst", nullptr},
	    {"W player1", -1, nullptr, nullptr},
	    {"W nobody hi", -1, nullptr, "/w: Player not found: nobody"},
	    {"W", -1, nullptr, "/w: wrong syntax (which is '/w %playername')"},
	    {"Say a:hello", 252, "hello", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		capture.Clear();
		// The action counts as handled even when its arguments are wrong. Otherwise the command
		// would go on to the next taker after the warning.
		EXPECT_TRUE(game->ActionPressed(Action(c.line), false));
		const std::vector<ChatMessage> chat = SentChat();
		// Asserted before the message is read, since a row that expects nothing leaves the vector
		// empty.
		ASSERT_EQ(chat.size(), (c.sent != nullptr) ? 1u : 0u);
		if (c.sent != nullptr) {
			EXPECT_EQ(chat[0].destination, c.destination);
			EXPECT_EQ(chat[0].msg, c.sent);
		}
		if (c.warning != nullptr) {
			EXPECT_TRUE(Logged(c.warning));
		}
	}
}

TEST_F(GameChatTest, ConsoleActionsSetLogAndFeedTheHistory)
{
	UnsyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
	EXPECT_TRUE(game->ActionPressed(Action("Set KeysTestValue a b c"), false));
	EXPECT_EQ(configHandler->GetString("KeysTestValue"), "a b c");
	EXPECT_TRUE(game->ActionPressed(Action("TSet KeysTestValue overlay"), false));
	// The value from TSet is what a reader gets now, ahead of the "a b c" that Set stored just
	// before.
	EXPECT_EQ(configHandler->GetString("KeysTestValue"), "overlay");
	capture.Clear();
	EXPECT_TRUE(game->ActionPressed(Action("Set KeysTestValue"), false));
	EXPECT_TRUE(Logged("/Set: wrong syntax (which is '/Set %cfgtag %cfgvalue')"));
	// Key bindings and Lua's SendCommands run the action too: a key that widens what content
	// may do is set in the settings file only.
	for (const char* line : {"Set AllowLuaDevMode 1", "TSet AllowLuaDevMode 1"}) {
		SCOPED_TRACE(line);
		capture.Clear();
		// The action still reports success, so what shows the refusal is the unchanged value and
		// the message.
		EXPECT_TRUE(game->ActionPressed(Action(line), false));
		EXPECT_EQ(configHandler->GetString("AllowLuaDevMode"), "0");
		EXPECT_TRUE(Logged("key \"AllowLuaDevMode\" is read-only; only the settings file sets it"));
	}

	capture.Clear();
	EXPECT_TRUE(game->ActionPressed(Action("echo  some text"), false));
	EXPECT_TRUE(game->ActionPressed(Action("echo"), false));
	// The spaces in front of the text are dropped, and a bare echo prints an empty line instead of
	// complaining about its syntax.
	EXPECT_EQ(Shown(), (std::vector<std::string>{"some text", ""}));

	gameConsoleHistory.Init();
	EXPECT_TRUE(game->ActionPressed(Action("buffertext a:hello"), false));
	// The history keeps "a:hello" without its prefix, which says where a line goes and isn't part
	// of it.
	EXPECT_EQ(gameConsoleHistory.GetLines().back(), "hello");
	capture.Clear();
	EXPECT_TRUE(game->ActionPressed(Action("buffertext"), false));
	EXPECT_TRUE(Logged("/BufferText: wrong syntax"));

	capture.Clear();
	// The name is looked up regardless of case, and the answer shows the registered spelling.
	EXPECT_TRUE(game->ActionPressed(Action("CommandHelp SAY"), false));
	EXPECT_TRUE(Logged("/Say                             (unsynced)  Say something in (public) chat"));
	EXPECT_TRUE(game->ActionPressed(Action("CommandHelp Nothing"), false));
	EXPECT_TRUE(Logged("No chat command registered with name \"Nothing\" (case-insensitive)"));
}

TEST_F(GameChatTest, ChatActionsOpenTheLineWithTheRememberedDestination)
{
	UnsyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
	gameConsoleHistory.Init();
	struct Case {
		const char* action;
		const char* text;
	};
	// The order of the rows matters, because the destination is remembered from one to the next.
	// "Chat" reopens the line with "a:" since ChatAlly came before it, and the last "chat" opens
	// it empty since ChatAll did.
	for (const Case& c :
	     {Case{"ChatAlly", "a:"}, Case{"Chat", "a:"}, Case{"ChatSpec", "s:"}, Case{"ChatAll", ""}, Case{"chat", ""}}) {
		SCOPED_TRACE(c.action);
		// Set beforehand to show that opening the line by an action clears it. A flag left on
		// would swallow the first character typed.
		gameTextInput.skipNextChar = true;
		EXPECT_TRUE(game->ActionPressed(Action(c.action), false));
		EXPECT_TRUE(gameTextInput.isWriting);
		EXPECT_TRUE(gameTextInput.isPromptMode);
		EXPECT_FALSE(gameTextInput.skipNextChar);
		EXPECT_EQ(gameTextInput.promptText, "Say: ");
		EXPECT_EQ(gameTextInput.inputText, c.text);
		// The cursor stands behind the prefix, at 2 for "a:" and at 0 for an empty line, so typing
		// goes on after it.
		EXPECT_EQ(gameTextInput.cursorPos, static_cast<int>(std::string(c.text).size()));
	}

	// A typed command runs through the game; the line closes.
	gameTextInput.hooks.processCommandText = [](const std::string& text) { return ::game->ProcessCommandText(text); };
	// Replaces the text left by the loop, and Return below then runs it as a command through the
	// hook set above.
	gameTextInput.SetInputText("/echo typed");
	capture.Clear();
	EXPECT_TRUE(gameTextInput.HandleEditCommand("edit_return"));
	EXPECT_TRUE(Logged("typed"));
	EXPECT_FALSE(gameTextInput.isPromptMode);
	EXPECT_EQ(gameConsoleHistory.GetLines().back(), "/echo typed");

	EXPECT_FALSE(game->ActionPressed(Action("pastetext x"), false)) << "the line is closed";
	EXPECT_TRUE(game->ActionPressed(Action("InputTextGeo 0.1 0.2 0.3 0.4"), false));
	EXPECT_EQ(gameTextInput.inputPosX, 0.1f);
	capture.Clear();
	EXPECT_TRUE(game->ActionPressed(Action("InputTextGeo"), false));
	EXPECT_TRUE(Logged("/InputTextGeo: wrong syntax"));
}

// The whole path of a typed chat line: keys reach the bound actions through the game's key
// receiver, the open line takes the text and Return, and only the next update sends it.
TEST_F(GameChatTest, KeysTypeALineThatTheNextUpdateSends)
{
	UnsyncedGameCommands::GetInstance()->AddDefaultActionExecutors();
	gameConsoleHistory.Init();
	keyCodes.Reset();
	scanCodes.Reset();
	// Clears all modifier bits, so a key held in an earlier test can't turn Return into a
	// different binding.
	KeyInput::SetKeyModState(~0, false);
	keyBindings.Init();
	keyBindings.LoadDefaults();
	CPlayer* me = playerHandler.Player(gu->myPlayerNum);
	ASSERT_NE(me, nullptr);
	// The checks below count from here, because the player may already have key presses to its
	// name.
	const int pressesBefore = me->currentStats.keyPresses;
	constexpr int enterKey = 0x0D;
	constexpr int enterScan = 40;

	struct Case {
		const char* typed;
		int destination;
		const char* sent;
	};
	for (const Case& c :
	     {Case{"hello", 254, "hello"}, Case{"a:to allies", 252, "to allies"}, Case{"//slash", 254, "/slash"}}) {
		SCOPED_TRACE(c.typed);
		// The same key plays two parts: with the line closed it runs the bound chat action, and
		// with the line open it finishes the text.
		game->KeyPressed(enterKey, enterScan, false);
		ASSERT_TRUE(gameTextInput.isWriting) << "Return opens the line";
		game->KeyReleased(enterKey, enterScan);
		game->TextInput(c.typed);
		game->KeyPressed(enterKey, enterScan, false);
		game->KeyReleased(enterKey, enterScan);
		EXPECT_FALSE(gameTextInput.isWriting);
		EXPECT_TRUE(SentChat().empty()) << "the line itself never sends";

		// Return closes the line and leaves the text in place. The update finds a finished text,
		// sends it and clears the line, which is why the second update has nothing left to send.
		game->UpdateUnsynced(tarnel_time::GetTime());
		const std::vector<ChatMessage> chat = SentChat();
		ASSERT_EQ(chat.size(), 1u);
		EXPECT_EQ(chat[0].destination, c.destination);
		// A doubled slash is the way to say something that begins with a slash: "//slash" is sent
		// to everyone as "/slash" and isn't run as a command.
		EXPECT_EQ(chat[0].msg, c.sent);
		EXPECT_FALSE(gameTextInput.isPromptMode);
		EXPECT_EQ(gameTextInput.inputText, "");
		EXPECT_EQ(gameTextInput.cursorPos, 0);
		game->UpdateUnsynced(tarnel_time::GetTime());
		EXPECT_TRUE(SentChat().empty()) << "sent once";
	}
	EXPECT_EQ(gameConsoleHistory.GetLines().back(), "/slash") << "stored without its destination";
	// Three lines with two presses of Return each make six. Releases and typed text don't count.
	EXPECT_EQ(me->currentStats.keyPresses, pressesBefore + 6);
	// The last argument marks a repeat from a key held down.
	game->KeyPressed(0x61, 4, true);
	EXPECT_EQ(me->currentStats.keyPresses, pressesBefore + 6) << "repeats are not counted";

	// Keys the interface's documents take are counted, yet run nothing.
	view->documentsTakeKeys = true;
	game->KeyPressed(enterKey, enterScan, false);
	EXPECT_FALSE(gameTextInput.isWriting);
	// One more than before: the press is counted before the interface's documents take it.
	EXPECT_EQ(me->currentStats.keyPresses, pressesBefore + 7);
	keyBindings.Kill();
}

TEST_F(GameChatTest, AFinishedLabelLeavesOnlyWhileTheMapWaitsForIt)
{
	bool waiting = false;
	std::vector<std::string> labels;
	// The hooks refer to locals of this test, which holds up because TearDown replaces the input
	// line before anything else can call them.
	gameTextInput.hooks.isWaitingForLabel = [&waiting] { return waiting; };
	gameTextInput.hooks.sendWaitingInput = [&labels](const std::string& text) { labels.push_back(text); };
	gameTextInput.inputText = "a hill";
	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_TRUE(labels.empty()) << "no label is awaited";
	EXPECT_EQ(gameTextInput.inputText, "a hill");

	waiting = true;
	// The map is waiting now, but the line is still open, so a half-typed label must stay where it
	// is.
	gameTextInput.isWriting = true;
	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_TRUE(labels.empty()) << "still typing";

	gameTextInput.isWriting = false;
	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_EQ(labels, (std::vector<std::string>{"a hill"}));
	// The text is cleared as the label leaves. If it stayed, the next update would deliver the
	// same label again.
	EXPECT_EQ(gameTextInput.inputText, "");
	EXPECT_TRUE(SentChat().empty()) << "a label is no chat line";
}

// A label typed for a map point: the prompt opens the line, the key that opened it is not
// typed, Return finishes it and the next update sends the point once, as a map drawing.
TEST_F(GameChatTest, ALabelTypedForAMapPointIsSentAsItsDrawing)
{
	CGame::ConnectInputLine();
	// Collects the labels of the point drawings sent since the last look. Byte 3 tells a point
	// from the other drawings, and the label starts at byte 13 and runs to its terminating zero.
	// Reading uses up the sent packets, so a second call returns just the new ones.
	const auto sentPoints = [this] {
		std::vector<std::string> labels;
		for (const PacketPtr& p : Sent()) {
			if (p->data[0] != NETMSG_MAPDRAW || p->data[3] != MAPDRAW_POINT)
				continue;
			const std::string label(reinterpret_cast<const char*>(p->data + 13));
			labels.push_back(label);
		}
		return labels;
	};
	// Drawing is switched on first to show that the prompt ends it.
	inMapDrawer->drawingActive = true;
	IPresentationTargets::Get().PromptLabel(float3(96.0f, 10.0f, 48.0f));
	EXPECT_TRUE(inMapDrawer->IsWantLabel());
	EXPECT_FALSE(inMapDrawer->drawingActive);
	EXPECT_TRUE(gameTextInput.isWriting);
	EXPECT_EQ(gameTextInput.promptText, "Label: ");
	// The text input begins with the character of the key that opened the prompt. That "l" is
	// skipped, and "the ford" remains.
	game->TextInput("lthe ford");
	EXPECT_EQ(gameTextInput.inputText, "the ford") << "the opening key is not typed";
	EXPECT_TRUE(gameTextInput.HandleEditCommand("edit_return"));
	// Return finishes the label without sending it. As with chat, that is left to the next update.
	EXPECT_TRUE(sentPoints().empty());

	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_EQ(sentPoints(), (std::vector<std::string>{"the ford"}));
	EXPECT_FALSE(inMapDrawer->IsWantLabel());
	EXPECT_EQ(gameTextInput.inputText, "");
	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_TRUE(sentPoints().empty()) << "sent once";

	// Escape abandons the label: nothing waits, nothing is sent.
	IPresentationTargets::Get().PromptLabel(float3(1.0f, 0.0f, 1.0f));
	// The "x" is skipped as the opening key would be, so the line holds a text that Escape has to
	// throw away together with the wait for it.
	game->TextInput("xno");
	EXPECT_TRUE(gameTextInput.HandleEditCommand("edit_escape"));
	EXPECT_FALSE(inMapDrawer->IsWantLabel());
	game->UpdateUnsynced(tarnel_time::GetTime());
	EXPECT_TRUE(sentPoints().empty());

	// A label longer than the message holds is cut, not refused; a spectator draws only when allowed.
	inMapDrawer->SendPoint(float3(1.0f, 0.0f, 1.0f), std::string(300, 'x'), true);
	const std::vector<std::string> longOne = sentPoints();
	ASSERT_EQ(longOne.size(), 1u);
	// The message is held to 255 bytes. With 13 in front of the label and the terminating zero
	// behind it, 255 - 13 - 1 = 241 characters remain.
	EXPECT_EQ(longOne[0].size(), 241u);
	gu->spectating = true;
	inMapDrawer->SetSpecMapDrawingAllowed(false);
	inMapDrawer->SendPoint(float3(1.0f, 0.0f, 1.0f), "psst", false);
	// Erasing falls under the same permission as drawing, so neither call may leave a packet
	// behind.
	inMapDrawer->SendErase(float3(1.0f, 0.0f, 1.0f));
	EXPECT_TRUE(Sent().empty());
	inMapDrawer->SetSpecMapDrawingAllowed(true);
	inMapDrawer->SendPoint(float3(1.0f, 0.0f, 1.0f), "psst", false);
	// The same point goes out once the permission is given, which shows that the earlier silence
	// came from the permission and not from the point.
	EXPECT_EQ(sentPoints(), (std::vector<std::string>{"psst"}));
}
