// The pre-game controller's handling of the server's messages, fed message by
// message instead of from the link (the link still sends), and its hosting
// tasks: the player-number hand-over, the game data with its checks and
// reports, the client's replay, joined players, quits, time-outs, keys and the
// waiting screen.
#include "GameHostFixture.h"

#include "Game/Game.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Records/Keys/KeyInput.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Exceptions.h"
#include "System/ExitCode.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "System/Platform/ErrorHandler.h"
#include "System/TdfParser.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

// An empty list becomes a packet with a null pointer and length 0, which is how the tests feed in
// a zero-length message.
PacketPtr Bytes(std::vector<uint8_t> bytes)
{
	if (bytes.empty())
		return std::make_shared<netcode::RawPacket>(nullptr, 0);
	return std::make_shared<netcode::RawPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Drives the global pregame object by hand: a test fills the inbox, calls Update or Drain, and
// then looks at the log, the global state or what was sent. The host fixture supplies the scripts,
// the game data and the data directory.
class PreGameTest : public testing::Test {
protected:
	/// A pre-game that takes its messages from `inbox`; hosting unless told otherwise.
	CPreGame* Start(bool isHost = true, bool inlineTasks = true)
	{
		auto setup = std::make_shared<ClientSetup>();
		setup->isHost = isHost;
		setup->hostIP = isHost ? "localhost" : "127.0.0.1";
		setup->hostPort = isHost ? 8452 : 39999;
		setup->myPlayerName = "Host";
		SPreGameSeams seams;
		// Tasks run inline by default, which makes their results predictable. The test of messages
		// that arrive during a task turns this off.
		seams.inlineTasks = inlineTasks;
		if (captureSent)
			seams.send = [this](PacketPtr packet) { sent.push_back(std::move(packet)); };
		// Hands out one message per call, in the order they were queued. A null pointer means that
		// nothing has arrived yet.
		seams.receive = [this]() -> PacketPtr {
			if (inbox.empty())
				return nullptr;
			PacketPtr next = inbox.front();
			inbox.pop_front();
			return next;
		};
		// The controller is held by a global raw pointer. It is gone after the hand-over to the
		// game or DeleteGameObjects, so tests that start several times clear it in between.
		pregame = new CPreGame(setup, seams);
		return pregame;
	}

	// The map checksum defaults to the marker that skips the comparison; tests about differing
	// archives pass their own.
	PacketPtr FixtureData(const std::map<std::string, std::string>& keys = {},
	                      GameData::Checksum map = CGameHostFixture::SkipMarker())
	{
		return CGameHostFixture::GameDataMessage(CGameHostFixture::Script(keys), map, CGameHostFixture::SkipMarker());
	}

	/// Runs the controller's updates until the inbox is empty and no task runs.
	void Drain()
	{
		// An update may hand over to the game and clear pregame, so the pointer is tested before
		// it is used. The limit of 5000 rounds, each with a pause of a millisecond, ends the loop
		// even when a task never finishes. Exceptions from Update pass through to the test.
		for (int i = 0; i < 5000 && pregame != nullptr && (!inbox.empty() || pregame->HasPendingAsyncTask()); ++i) {
			pregame->Update();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}

	CGameHostFixture host;
	std::deque<PacketPtr> inbox;
	/// Set before Start: what the pre-game sends goes to `sent` instead of the link.
	bool captureSent = false;
	std::vector<PacketPtr> sent;
};
} // namespace

TEST_F(PreGameTest, PlayerNumberIsCheckedAgainstTheGameDataAndHandsOverToTheGame)
{
	Start();
	// The number comes before any game data, so there is no player table to check it against. The
	// exception is caught for its text and thrown again so that its type is checked too.
	inbox.push_back(CBaseNetProtocol::Get().SendSetPlayerNum(0));
	EXPECT_THROW(
	    {
		    try {
			    pregame->Update();
		    } catch (const content_error& e) {
			    EXPECT_STREQ(e.what(), "No game data received from server");
			    throw;
		    }
	    },
	    content_error);

	// The script yields one player, number 0, so number 1 is the first one past the table. The
	// controller is still usable after the exception above.
	inbox = {FixtureData(), CBaseNetProtocol::Get().SendSetPlayerNum(1)};
	try {
		Drain();
		ADD_FAILURE() << "a player number past the table passed";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Invalid player number received from server");
	}
	ASSERT_EQ(playerHandler.NumPlayers(), 1);

	CLogCapture capture;
	// The refused number did no lasting harm to the start: a valid one now completes it. Update
	// itself replaces the controller with the game, so pregame must not be used after this call.
	inbox = {CBaseNetProtocol::Get().SendSetPlayerNum(0)};
	pregame->Update();
	EXPECT_EQ(pregame, nullptr);
	ASSERT_NE(game, nullptr);
	EXPECT_TRUE(game->IsLoadDone());
	EXPECT_EQ(activeController, game);
	EXPECT_NE(capture.AllText().find("received local player number 0 (team 0, allyteam 0), creating LoadScreen"),
	          std::string::npos);
}

TEST_F(PreGameTest, ChecksumsAreComparedUnlessMarkedAndReportedEitherWay)
{
	// Only a player who allows it lets the host turn the comparison off.
	configHandler->Set("HonourHostChecksumSkip", true, true);
	// The marker case expects zeros as the client's checksum, since the comparison is left out.
	// The other case gives the host's copy the leading bytes 1, 2, 3, which the local map does not
	// have, and loading goes on all the same.
	const struct {
		const char* what;
		GameData::Checksum map;
		bool warns;
		bool clientZero;
	} cases[] = {
	    {"the marker skips the comparison", CGameHostFixture::SkipMarker(), false, true},
	    {"a differing map warns and loads on", GameData::Checksum{1, 2, 3}, true, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CLogCapture capture;
		// Every case needs its own controller; DeleteGameObjects at the end of the loop makes room
		// for the next.
		Start();
		inbox = {FixtureData({}, c.map)};
		Drain();
		ASSERT_NE(pregame, nullptr);
		EXPECT_EQ(capture.AllText().find("differs from the host's copy") != std::string::npos, c.warns)
		    << capture.AllText();
		const std::string report = CPreGame::GetMapChecksumMsg();
		// A search with rfind from position 0 can match only at the very start, so this checks how
		// the report begins.
		EXPECT_EQ(report.rfind("[PreGame::GameDataReceived][map-checksums]\n\tserver=", 0), 0u) << report;
		// A checksum of 64 bytes is written as 128 hex digits.
		EXPECT_EQ(report.find("\tclient=" + std::string(128, '0')) != std::string::npos, c.clientZero) << report;
		// The game archive carries the marker in both cases, so its client checksum stays zero
		// whatever the map does.
		EXPECT_NE(std::string(CPreGame::GetModChecksumMsg()).find("client=" + std::string(128, '0')),
		          std::string::npos);
		DeleteGameObjects();
	}
}

TEST_F(PreGameTest, ADifferingArchiveIsNamedToEveryoneOnce)
{
	const struct {
		const char* what;
		GameData::Checksum map;
		bool named;
	} cases[] = {
	    {"a differing map", GameData::Checksum{1, 2, 3}, true},
	    {"the same copies (the marker skips the map)", CGameHostFixture::SkipMarker(), false},
	};
	configHandler->Set("HonourHostChecksumSkip", true, true);
	// Has to be set before Start, which reads it once to decide whether the send hook is
	// installed.
	captureSent = true;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		sent.clear();
		Start();
		// The player number goes in as well, so the start runs up to the hand-over and a report
		// sent at any step on the way is caught.
		inbox = {FixtureData({}, c.map), CBaseNetProtocol::Get().SendSetPlayerNum(0)};
		Drain();
		std::vector<std::string> texts;
		for (const PacketPtr& p : sent) {
			// Other messages are sent too. The text of a system message starts at byte 4 and ends
			// with a null byte.
			if (p->data[0] == NETMSG_SYSTEMMSG)
				texts.emplace_back(reinterpret_cast<const char*>(p->data + 4));
		}
		ASSERT_EQ(texts.size(), c.named ? 1u : 0u);
		if (c.named) {
			// The bytes 1, 2, 3 as hex are 010203, and 122 zeros fill the rest of the 128 digits.
			const std::string hosts = "010203" + std::string(122, '0');
			EXPECT_TRUE(texts[0].starts_with("player Host has a different copy of ")) << texts[0];
			EXPECT_TRUE(texts[0].ends_with(", the host's " + hosts + "): the game will desync")) << texts[0];
			EXPECT_NE(texts[0].find(".qva (checksum "), std::string::npos) << "the map archive's file: " << texts[0];
		}
		DeleteGameObjects();
	}
}

TEST_F(PreGameTest, ReplayRecordingFollowsTheScriptOnlyForTheHost)
{
	const struct {
		// The script's RecordDemo value counts for the host alone. The third case gives a joining
		// client the same "0" that stops the host, and it still records.
		const char* what;
		bool isHost;
		const char* recordDemo;
		bool records;
	} cases[] = {
	    {"a host told not to record", true, "0", false},
	    {"a host told to record", true, "1", true},
	    {"a joining client records whatever the script says", false, "0", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CLogCapture capture;
		Start(c.isHost);
		inbox = {FixtureData({{"RecordDemo", c.recordDemo}})};
		Drain();
		ASSERT_NE(pregame, nullptr);
		EXPECT_EQ(pregame->GetWantDemo(), c.records);
		EXPECT_EQ(capture.AllText().find("[PreGame::GameDataReceived] recording demo to") != std::string::npos,
		          c.records)
		    << capture.AllText();
		DeleteGameObjects();
	}
}

TEST_F(PreGameTest, MalformedAndUnknownMessagesAreLoggedAndSkipped)
{
	Start();
	// The player table and the teams have to be there first, since the joining messages below are
	// checked against them.
	inbox = {FixtureData()};
	Drain();

	// Each packet comes with the log line it must leave. The three-byte ones break off inside the
	// message, so unpacking them throws and the handler logs it. The two refused players are well
	// formed but name a number or a team that does not exist. The valid join stands last because
	// it changes the table.
	const struct {
		const char* what;
		PacketPtr packet;
		const char* line;
	} cases[] = {
	    {"zero length", Bytes({}), "[PreGame::UpdateClientNet] zero-length packet (header: -1)"},
	    {"unknown id", Bytes({200, 1}), "[PreGame::UpdateClientNet] unknown packet type (header: 200)"},
	    {"short player-joined", Bytes({75, 3, 0}), "[PreGame::UpdateClientNet][NETMSG_CREATE_NEWPLAYER] exception"},
	    {"short quit", Bytes({3, 3, 0}), "[PreGame::UpdateClientNet][NETMSG_{QUIT,REJECT_CONNECT}] exception"},
	    {"short rejection", Bytes({66, 3, 0}), "[PreGame::UpdateClientNet][NETMSG_{QUIT,REJECT_CONNECT}] exception"},
	    {"a player number past the table", CBaseNetProtocol::Get().SendCreateNewPlayer(251, false, 0, "Far"),
	     "refused player 251 with team 0"},
	    {"a team that does not exist", CBaseNetProtocol::Get().SendCreateNewPlayer(3, false, 7, "Lost"),
	     "refused player 3 with team 7"},
	    {"a player joins", CBaseNetProtocol::Get().SendCreateNewPlayer(2, true, 0, "Late"),
	     "[PreGame::UpdateClientNet] added new player \"Late\" with number 2 to team 0 (#active=3)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// A capture per case, so the expected line has to come from this packet.
		CLogCapture capture;
		inbox = {c.packet};
		// One update reads the one packet, and the controller must still be there afterwards: a
		// bad message does not end the start.
		pregame->Update();
		EXPECT_NE(capture.AllText().find(c.line), std::string::npos) << capture.AllText();
		ASSERT_NE(pregame, nullptr);
	}
	// Number 2 joins a table that held only number 0, so number 1 is filled in as well.
	EXPECT_EQ(playerHandler.NumPlayers(), 3) << "only the last player was added (with an unknown one before it)";
}

TEST_F(PreGameTest, APlayerJoiningBeforeTheGameDataIsCheckedWithIt)
{
	// A replay's host hears of its watcher before the game data: the teams are not known then.
	const struct {
		// The join is accepted unseen and its team is checked when the game data arrives. Team 0
		// then passes, while team 9 makes the game data itself fail.
		const char* what;
		uint8_t team;
		const char* failure;
	} cases[] = {
	    {"a watcher on a team of the game", 0, nullptr},
	    {"a team the game data lacks", 9, "Invalid team in game-data"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CLogCapture capture;
		Start();
		// The order in the inbox is the point of this test: the join is read first.
		inbox = {CBaseNetProtocol::Get().SendCreateNewPlayer(1, true, c.team, "Watcher (spec)"), FixtureData()};
		if (c.failure == nullptr) {
			Drain();
			ASSERT_EQ(playerHandler.NumPlayers(), 2) << capture.AllText();
			EXPECT_EQ(playerHandler.Player(1)->name, "Watcher (spec)");
			EXPECT_TRUE(playerHandler.Player(1)->spectator);
		} else {
			try {
				Drain();
				ADD_FAILURE() << "the game data took a player of a team it lacks";
			} catch (const content_error& e) {
				EXPECT_STREQ(e.what(), c.failure);
			}
		}
		// Holds for both cases: the early join must not be turned away on its own, even when its
		// team later proves wrong.
		EXPECT_EQ(capture.AllText().find("refused player 1"), std::string::npos) << capture.AllText();
		DeleteGameObjects();
	}
}

TEST_F(PreGameTest, MessagesArrivingDuringTheGameDataTaskWaitForItInOrder)
{
	CLogCapture capture;
	// The game data task runs apart from the updates here, so messages can really arrive while it
	// is at work.
	Start(true, false);
	inbox = {FixtureData(), CBaseNetProtocol::Get().SendCreateNewPlayer(1, true, 0, "Second"), Bytes({201})};
	// This update takes the game data and starts the task. The join and the unknown packet stay
	// queued, since the join needs the teams that the task loads.
	pregame->Update();
	EXPECT_EQ(inbox.size(), 2u) << "nothing is read while the task runs";
	Drain();
	const std::string log = capture.AllText();
	// The timer logs when its scope ends, so this line marks the end of the task. The positions in
	// the log then give the order of the three events.
	const size_t data = log.find("[~ScopedOnceTimer][PreGame::GameDataReceived]");
	const size_t joined = log.find("added new player \"Second\"");
	const size_t unknown = log.find("unknown packet type (header: 201)");
	// A line that was not found has the position npos, the largest possible value, so the first
	// two are checked before anything is compared.
	ASSERT_NE(data, std::string::npos);
	ASSERT_NE(joined, std::string::npos) << "the team of the joined player exists once the data is in";
	EXPECT_LT(data, joined);
	EXPECT_LT(joined, unknown);
}

TEST_F(PreGameTest, TimeOutWithoutAMenuQuitsWith1001)
{
	// The limit is a global setting, so it is put back right after the one update that needs it.
	const int saved = globalConfig.initialNetworkTimeout;
	globalConfig.initialNetworkTimeout = 1;
	CLogCapture capture;
	Start(false);
	// Waits 1.1 seconds against a limit of 1 second, with nothing in the inbox, so the next update
	// finds the connection timed out.
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	pregame->Update();
	globalConfig.initialNetworkTimeout = saved;
	EXPECT_EQ(tarnel::exitCode.load(), 1001);
	EXPECT_TRUE(gu->globalQuit.load());
	EXPECT_NE(capture.AllText().find("[PreGame::UpdateClientNet] server connection timeout"), std::string::npos);
}

TEST_F(PreGameTest, ARefusalEndsTheStartWithItsReason)
{
	// A quit and a rejection take the same way out: both end the start with the same text, and the
	// host's reason goes into the log and into the error.
	const struct {
		PacketPtr message;
		const char* why;
	} cases[] = {
	    {CBaseNetProtocol::Get().SendQuit("Connection rejected: your version 1.0-a, the host's 1.0-b"),
	     "the refusal of a connection"},
	    {CBaseNetProtocol::Get().SendRejectConnect("Connection rejected: your version 1.0-a, the host's 1.0-b"),
	     "the reply to a failed attempt"},
	};
	// Makes a fatal error come out of Update as an exception, which the test can catch. The
	// setting is global and is turned off again after the loop.
	ErrorHandler::SetRethrowFatalErrors(true);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		Start(false);
		inbox = {c.message};
		try {
			pregame->Update();
			ADD_FAILURE() << "the start went on";
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), "server requested quit or rejected connection: Connection rejected: your version "
			                       "1.0-a, the host's 1.0-b");
		}
		EXPECT_NE(capture.AllText().find("(reason \"Connection rejected: your version 1.0-a, the host's 1.0-b\")"),
		          std::string::npos);
		// The exception left the controller in place, so it is deleted here and the pointer
		// cleared before the next Start.
		delete pregame;
		pregame = nullptr;
	}
	ErrorHandler::SetRethrowFatalErrors(false);
}

TEST_F(PreGameTest, AJoinThatWaitedUntilTheGameEndedEndsWithStatus0AndTheReason)
{
	CLogCapture capture;
	Start(false);
	// The game-over message ahead of the quit makes the difference: a quit alone is raised as an
	// error, while here it is an ordinary end with exit status 0. A single update reads both
	// messages.
	inbox = {CBaseNetProtocol::Get().SendGameOver(255, {0}),
	         CBaseNetProtocol::Get().SendQuit("Game has ended while the rejoin waited (winning ally teams: 0)")};
	pregame->Update();
	EXPECT_TRUE(gu->globalQuit.load());
	EXPECT_EQ(tarnel::exitCode.load(), 0);
	EXPECT_NE(capture.AllText().find("[PreGame::UpdateClientNet] the game ended before this client could join: Game "
	                                 "has ended while the rejoin waited (winning ally teams: 0)"),
	          std::string::npos)
	    << capture.AllText();
}

TEST_F(PreGameTest, EscapeHintsAndShiftEscapeQuits)
{
	CLogCapture capture;
	Start();
	// The mask ~0 covers every modifier, so a key state left by something else cannot turn the
	// plain escape into shift+escape.
	KeyInput::SetKeyModState(~0, false);
	pregame->KeyPressed(27, 0, false);
	EXPECT_NE(capture.AllText().find("press shift+escape to abort loading or exit"), std::string::npos);
	EXPECT_FALSE(gu->globalQuit.load());

	// The same key with shift held now quits. The modifier state is shared, so it is cleared again
	// right after the key press.
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	pregame->KeyPressed(27, 0, false);
	KeyInput::SetKeyModState(~0, false);
	EXPECT_TRUE(gu->globalQuit.load());
	EXPECT_NE(capture.AllText().find("[PreGame::KeyPressed] user exited"), std::string::npos);
	EXPECT_EQ(tarnel::exitCode.load(), 0);
}

TEST_F(PreGameTest, WaitingScreenSaysWhatItWaitsFor)
{
	Start();
	// The lines can be read without drawing anything, which is what lets this test run headless.
	std::vector<CPreGame::SDrawLine> lines = pregame->GetDrawLines();
	ASSERT_EQ(lines.size(), 6u);
	EXPECT_EQ(lines[0].text, "Waiting for game to start");
	EXPECT_TRUE(lines[0].centred);
	EXPECT_EQ(lines[1].text, "Connecting to: Localhost");
	EXPECT_EQ(lines[2].text, "User name: Host");
	EXPECT_EQ(lines[3].text, "Press SHIFT + ESC to quit");
	// Only the start of this line is fixed; the rest may change without breaking the test.
	EXPECT_EQ(lines[4].text.rfind("Quenor ", 0), 0u);
	EXPECT_EQ(lines[5].size, 0.6f);
	EXPECT_FALSE(pregame->Draw()) << "headless: nothing drawn";
}

TEST_F(PreGameTest, HostingTasksStartTheServerOrRefuse)
{
	const struct {
		const char* what;
		std::map<std::string, std::string> keys;
		const char* error;
	} cases[] = {
	    {"no map", {{"MapName", ""}}, "No map selected in startscript"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CLogCapture capture;
		Start();
		// A failure inside the task does not come out here but at the next poll, which is why the
		// call stands outside the try block.
		pregame->AsyncExecute(&CPreGame::LoadSetupScript, CGameHostFixture::Script(c.keys));
		try {
			// The result is not used. The call is made because it rethrows what the task threw.
			pregame->HasPendingAsyncTask();
			ADD_FAILURE() << "hosted";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
		// The missing map has to be noticed before any archive is mounted and before a server
		// exists, so a refused start leaves nothing behind.
		EXPECT_EQ(capture.AllText().find("AddMapArchivesToVFS"), std::string::npos) << "nothing is mounted before";
		EXPECT_EQ(gameServer, nullptr);
		DeleteGameObjects();
	}
}

TEST_F(PreGameTest, UnusableSaveQuitsWith1004UnlessBadSavesAreAllowed)
{
	Start();
	// No such file exists in the fixture's data directory, so the load fails in both halves of the
	// test.
	pregame->AsyncExecute(&CPreGame::LoadSaveFile, host.DataDir() + "Saves/missing.qsf");
	// By default an unusable save is no exception: the update sets exit code 1004 and asks the
	// program to quit.
	pregame->Update();
	EXPECT_EQ(tarnel::exitCode.load(), 1004);
	EXPECT_TRUE(gu->globalQuit.load());
	DeleteGameObjects();

	// The quit flag and the exit code are global and would still show the first half's failure.
	gu->globalQuit.store(false);
	tarnel::exitCode.store(0);
	configHandler->Set("LoadBadSaves", true, true);
	Start();
	pregame->AsyncExecute(&CPreGame::LoadSaveFile, host.DataDir() + "Saves/missing.qsf");
	// Hosted from the script the save holds: none, so no map.
	try {
		// With bad saves allowed the start goes on with what was read. The script is empty, so it
		// fails at the missing map, and the exit code stays 0.
		pregame->Update();
		ADD_FAILURE() << "an empty script was hosted";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "No map selected in startscript");
	}
	EXPECT_EQ(tarnel::exitCode.load(), 0);
	// Turns the setting off again for the tests that follow.
	configHandler->Set("LoadBadSaves", false, true);
}

TEST_F(PreGameTest, RewrittenReplayScriptServesTheReplay)
{
	// The sample mixes keys to be replaced, keys to be dropped and one option to be kept. It has a
	// player section with a number and one without, and MaxSpeed and minspeed differ in case to
	// show that case does not matter.
	const std::string recorded = "[GAME]\n{\n\tMapName=Old Map;\n\tGameType=Old Game;\n\tHostIP=10.0.0.1;\n\t"
	                             "HostPort=8452;\n\tAutohostPort=8453;\n\tSourcePort=0;\n\tOnlyLocal=1;\n\t"
	                             "[PLAYER0]\n\t{\n\t\tName=A;\n\t}\n\t[PLAYER]\n\t{\n\t\tName=B;\n\t}\n\t"
	                             "[MODOPTIONS]\n\t{\n\t\tMaxSpeed=3;\n\t\tminspeed=0.5;\n\t\tother=1;\n\t}\n}\n";
	const std::string text = CPreGame::RewriteDemoScript(recorded, "New Map", "New Game", "demos/x.qdfz");
	// The result is parsed again instead of being compared as text, so its layout and key order
	// are free to change.
	TdfParser parsed(text.c_str(), text.size());
	EXPECT_EQ(parsed.SGetValueDef("", "game\\mapname"), "New Map");
	EXPECT_EQ(parsed.SGetValueDef("", "game\\gametype"), "New Game");
	EXPECT_EQ(parsed.SGetValueDef("", "game\\demofile"), "demos/x.qdfz");
	// A missing key returns the default, so "-" means that the key is gone. The address, the ports
	// and the speed limits belong to the recorded game and must not steer the replay.
	for (const char* gone : {"hostip", "hostport", "autohostport", "sourceport", "onlylocal", "modoptions\\maxspeed",
	                         "modoptions\\minspeed"})
		EXPECT_FALSE(parsed.SectionExist("game") && parsed.SGetValueDef("-", std::string("game\\") + gone) != "-")
		    << gone;
	// Dropping the two speed limits must leave the other options of that section alone.
	EXPECT_EQ(parsed.SGetValueDef("", "game\\modoptions\\other"), "1");
	// Marks the players of the recording, so that they can be told from those who join to watch.
	EXPECT_EQ(parsed.SGetValueDef("", "game\\player0\\isfromdemo"), "1");
	EXPECT_EQ(parsed.SGetValueDef("-", "game\\player\\isfromdemo"), "-") << "\"player\" alone is no player";
}
