// The game object's load sequence on prepared game data (archives mounted,
// the world's first services built, the local player known): content errors
// collected per step with the steps that must run still running, a saved game
// (a handler double) loaded in its two Lua phases, the quit and host-replay
// branches, the view's steps in their written order (a recording view), a view
// step that throws, the teardown, and what the Lua handles read of the game.
#include "GameHostFixture.h"
#include "RecordingGameView.h"

#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaSynced/LuaHandle.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Path/IPathManager.h"
#include "World/SimWorld.h"
#include "System/Exceptions.h"
#include "System/ExitCode.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {
/// A game beside the fixture whose definitions do not run.
const std::map<std::string, std::string> brokenGame = {
    {"games/broken.qdd/modinfo.lua", "return {name = 'Broken Defs', version = '1', modtype = 1}"},
    {"games/broken.qdd/gamedata/defs.lua", "error('no definitions today')"},
};

/// A saved game that records what the load asks of it.
class CSaveDouble : public ILoadSaveHandler {
public:
	explicit CSaveDouble(std::vector<std::string>& calls_, bool failGame = false) : calls(calls_), failGame(failGame) {}
	ESaveOutcome SaveGame(const std::string&) override { return ESaveOutcome::Failed; }
	bool LoadGameStartInfo(const std::string&) override { return true; }
	void LoadGame() override
	{
		calls.push_back("LoadGame");
		if (failGame)
			throw content_error("the saved state is damaged");
	}
	void LoadAIData() override { calls.push_back("LoadAIData"); }

private:
	std::vector<std::string>& calls;
	bool failGame;
};

class GameLoadTest : public testing::Test {
protected:
	GameLoadTest() : host(brokenGame) {}

	/// What the pre-game leaves before the load screen: the game data of the script taken in,
	/// the archives mounted, the local player 0; the pre-game itself deleted.
	void Prepare(const std::map<std::string, std::string>& keys = {}, const std::string& extra = "")
	{
		auto setup = std::make_shared<ClientSetup>();
		setup->isHost = true;
		setup->hostIP = "localhost";
		std::deque<std::shared_ptr<const netcode::RawPacket>> inbox = {CGameHostFixture::GameDataMessage(
		    CGameHostFixture::Script(keys, extra), CGameHostFixture::SkipMarker(), CGameHostFixture::SkipMarker())};
		SPreGameSeams seams;
		seams.inlineTasks = true;
		seams.receive = [&inbox]() -> std::shared_ptr<const netcode::RawPacket> {
			if (inbox.empty())
				return nullptr;
			auto next = inbox.front();
			inbox.pop_front();
			return next;
		};
		pregame = new CPreGame(setup, seams);
		pregame->Update();
		modArchive = pregame->GetModArchive();
		delete pregame;
		gu->SetMyPlayer(0);
	}

	/// Has a load screen construct and load the game on this thread, as the pre-game does.
	CGame* LoadGame(std::unique_ptr<ILoadSaveHandler> save = nullptr)
	{
		CLoadScreen::CreateInstance(gameSetup->MapFileName(), modArchive, std::move(save));
		return game;
	}

	CGameHostFixture host;
	std::string modArchive;
	CLogCapture capture;
};
} // namespace

TEST_F(GameLoadTest, ContentErrorsAreCollectedWhileTheStepsThatMustRunStillRun)
{
	const struct {
		const char* what;
		const char* gameType;
		bool failingSave;
		std::vector<std::string> errors;
		std::vector<const char*> stepsRun;
		std::vector<const char*> stepsSkipped;
	} cases[] = {
	    {"definitions that do not run: steps 2, 3 and 7 on the empty fallback",
	     "Broken Defs 1",
	     false,
	     {"Defs-Parser: "},
	     {"[Game::Load][1] forced quit with exception \"Defs-Parser: ", "[Game::Load][2] globalQuit=0 forcedQuit=1",
	      "[Game::Load][3] globalQuit=0 forcedQuit=1", "[Game::Load][7] globalQuit=0 forcedQuit=1"},
	     {"[Game::Load][4]", "[Game::Load][5]", "[Game::Load][6]", "[Game::Load][8]"}},
	    {"the same with a damaged save: both errors listed",
	     "Broken Defs 1",
	     true,
	     {"Defs-Parser: ", "the saved state is damaged"},
	     {"[Game::Load][1] forced quit with exception", "[Game::Load][7] forced quit with exception"},
	     {"[Game::Load][4]", "[Game::Load][8]"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare({{"GameType", c.gameType}});
		std::vector<std::string> saveCalls;
		std::unique_ptr<ILoadSaveHandler> save;
		if (c.failingSave)
			save = std::make_unique<CSaveDouble>(saveCalls, true);
		CLogCapture load;
		LoadGame(std::move(save));

		const std::string log = load.AllText();
		for (const char* line : c.stepsRun)
			EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
		for (const char* line : c.stepsSkipped)
			EXPECT_EQ(log.find(line), std::string::npos) << line;
		ASSERT_EQ(game->GetLoadErrors().size(), c.errors.size());
		std::string box = "[Quenor: caught content_error(s)] Errors:\n";
		for (size_t i = 0; i < c.errors.size(); ++i) {
			EXPECT_EQ(game->GetLoadErrors()[i].rfind(c.errors[i], 0), 0u) << game->GetLoadErrors()[i];
			box += (i == 0 ? "" : "\n") + game->GetLoadErrors()[i];
		}
		const std::vector<std::string> texts = load.Texts();
		EXPECT_EQ(
		    std::count_if(texts.begin(), texts.end(),
		                  [](const std::string& t) { return t.find("caught content_error(s)") != std::string::npos; }),
		    1);
		EXPECT_NE(log.find(box), std::string::npos) << log;
		EXPECT_EQ(tarnel::exitCode.load(), 1002);
		EXPECT_TRUE(gu->globalQuit.load());
		EXPECT_TRUE(game->IsLoadDone());

		DeleteGameObjects();
		gu->globalQuit.store(false);
		tarnel::exitCode.store(0);
	}
}

TEST_F(GameLoadTest, SavedGameLoadsLuaInTwoPhasesAroundTheRestore)
{
	Prepare();
	std::vector<std::string> saveCalls;
	std::vector<std::string> messages;
	CLogCapture load;
	LoadGame(std::make_unique<CSaveDouble>(saveCalls));
	for (const std::string& text : load.Texts()) {
		if (text.rfind("Loading ", 0) == 0 || text.find("[LoadScreen") != std::string::npos)
			messages.push_back(text);
	}
	const std::string log = load.AllText();
	const size_t syncedRules = log.find("Loading Synced LuaRules");
	const size_t restore = log.find("Loading Saved Game");
	const size_t unsyncedRules = log.find("Loading Unsynced LuaRules");
	const size_t ais = log.find("Loading Skirmish AIs");
	ASSERT_NE(syncedRules, std::string::npos) << log;
	EXPECT_LT(syncedRules, restore);
	EXPECT_LT(restore, unsyncedRules);
	EXPECT_LT(unsyncedRules, ais) << "a save reloads the AIs even without local ones";
	EXPECT_EQ(log.find("Loading LuaUI"), log.rfind("Loading LuaUI")) << "LuaUI once, after the restore";
	EXPECT_GT(log.find("Loading LuaUI"), restore);
	EXPECT_EQ(saveCalls, (std::vector<std::string>{"LoadGame", "LoadAIData"}));
	EXPECT_EQ(log.find("forced quit"), std::string::npos) << log;
}

TEST_F(GameLoadTest, QuitBeforeTheRestoreTakesThePreloadBranch)
{
	Prepare();
	std::vector<std::string> saveCalls;
	gu->globalQuit.store(true);
	LoadGame(std::make_unique<CSaveDouble>(saveCalls));
	EXPECT_TRUE(game->IsLoadDone());
	EXPECT_EQ(saveCalls, (std::vector<std::string>{"LoadAIData"})) << "the state is not restored";
	EXPECT_EQ(capture.AllText().find("Loading Saved Game"), std::string::npos);
	EXPECT_EQ(tarnel::exitCode.load(), 0) << "a quit is no load failure";
}

TEST_F(GameLoadTest, LocalSkirmishAIsLoadUnlessTheGameIsAHostedReplay)
{
	const std::string ai = "\t[AI0]\n\t{\n\t\tName=Bot;\n\t\tShortName=X;\n\t\tTeam=0;\n\t\tHost=0;\n\t}\n";
	const struct {
		const char* what;
		std::map<std::string, std::string> keys;
		bool loadsAIs;
	} cases[] = {
	    {"a game hosted from a replay", {{"DemoFile", "demos/some.qdfz"}}, false},
	    // Last: no AI "Bot" is installed, so the step now ends the load with an error naming it.
	    {"the same game with an AI of this player", {}, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		Prepare(c.keys, ai);
		CLogCapture load;
		LoadGame();
		EXPECT_EQ(load.AllText().find("Loading Skirmish AIs") != std::string::npos, c.loadsAIs) << load.AllText();
		EXPECT_EQ(load.AllText().find("the skirmish AI \"X\" of team 0 is not installed") != std::string::npos,
		          c.loadsAIs)
		    << load.AllText();
		DeleteGameObjects();
	}
}

namespace {
const std::vector<std::string> ViewLoadSteps = {"GameCreated",        "LoadMapRendering", "LoadIcons",
                                                "PreLoadRendering",   "LoadInMapDraw",    "PostLoadRendering",
                                                "LoadInterface(new)", "LoadLuaUI"};
const std::vector<std::string> ViewKillSteps = {"KillDocuments", "KillLuaUI",     "KillLuaGL",
                                                "KillMisc",      "KillRendering", "KillInterface"};
} // namespace

TEST_F(GameLoadTest, TheViewsStepsComeInTheWrittenOrder)
{
	CRecordingGameView view;
	Prepare();
	LoadGame();
	EXPECT_EQ(view.CallsAmong(ViewLoadSteps), ViewLoadSteps);
	EXPECT_EQ(game->GetLoadErrors().size(), 0u);

	// The teardown gives back what the load built, the world's globals with it.
	view.Clear();
	delete game;
	EXPECT_EQ(view.CallsAmong(ViewKillSteps), ViewKillSteps);
	EXPECT_EQ(game, nullptr);
	EXPECT_EQ(readMap, nullptr);
	EXPECT_EQ(mapInfo, nullptr);
	EXPECT_EQ(pathManager, &nullPathManager);
	EXPECT_FALSE(SimWorld::IsBuilt(ESimService::Globals));
}

// What the Lua handles the shell builds read of the game: the loaded game's draw mode and
// the actions its input receiver matched last, which the key call-ins pass on; nothing
// once the game is gone.
TEST_F(GameLoadTest, TheLuaHandlesReadTheLoadedGame)
{
	CRecordingGameView view;
	Prepare();
	LoadGame();
	ASSERT_NE(game, nullptr);
	const SLuaGameView lua = GameHooks::LuaGameView();
	EXPECT_TRUE(lua.hasGame());
	EXPECT_EQ(lua.lastActionList(), &view.GameKeyActions());
	game->gameDrawMode = 3;
	EXPECT_EQ(lua.gameDrawMode(), 3);
	EXPECT_EQ(lua.miniMapSize(), (std::array<int, 2>{})) << "the game has no minimap";
	delete game;
	EXPECT_FALSE(lua.hasGame());
	EXPECT_EQ(lua.lastActionList(), nullptr);
	EXPECT_EQ(lua.gameDrawMode(), 0);
}

TEST_F(GameLoadTest, ASavedGameLoadsTheInterfaceWithoutTheStartOverlay)
{
	CRecordingGameView view;
	Prepare();
	std::vector<std::string> saveCalls;
	LoadGame(std::make_unique<CSaveDouble>(saveCalls));
	EXPECT_EQ(view.Count("LoadInterface(saved)"), 1u);
	EXPECT_EQ(view.Count("LoadInterface(new)"), 0u);
}

TEST_F(GameLoadTest, AViewStepThatThrowsEndsTheLoadWithItsError)
{
	const struct {
		const char* step;
		const char* loadStep;
	} cases[] = {
	    {"LoadMapRendering", "[Game::Load][1] forced quit"},
	    {"PreLoadRendering", "[Game::Load][2] forced quit"},
	    {"LoadInterface", "[Game::Load][4] forced quit"},
	    {"LoadLuaUI", "[Game::Load][6] forced quit"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.step);
		CRecordingGameView view;
		view.throwIn = c.step;
		Prepare();
		CLogCapture load;
		LoadGame();

		ASSERT_NE(game, nullptr);
		EXPECT_TRUE(game->IsLoadDone());
		ASSERT_EQ(game->GetLoadErrors().size(), 1u);
		const std::string error = game->GetLoadErrors()[0];
		EXPECT_EQ(error.rfind(std::string("the game's view failed to load (") + c.step + "): the test view refuses", 0),
		          0u)
		    << error;
		EXPECT_NE(load.AllText().find(c.loadStep), std::string::npos) << load.AllText();
		EXPECT_EQ(tarnel::exitCode.load(), 1002);
		EXPECT_TRUE(gu->globalQuit.load());
		// The load screen's next pass hands over to no one.
		ASSERT_NE(CLoadScreen::GetInstance(), nullptr);
		CLoadScreen::GetInstance()->Update();
		EXPECT_EQ(CLoadScreen::GetInstance(), nullptr);
		EXPECT_NE(activeController, game) << "a game whose load failed never runs";
		EXPECT_EQ(view.Count("GameActivated"), 0u);
		// No view step after the one that threw: the view built nothing to go on with.
		const std::vector<std::string> steps = view.CallsAmong(ViewLoadSteps);
		ASSERT_FALSE(steps.empty());
		EXPECT_EQ(steps.back().rfind(c.step, 0), 0u) << steps.back();

		// What was built goes again, the view's share with it.
		view.Clear();
		DeleteGameObjects();
		EXPECT_EQ(view.CallsAmong(ViewKillSteps), ViewKillSteps);
		EXPECT_EQ(readMap, nullptr);
		EXPECT_FALSE(SimWorld::IsBuilt(ESimService::Globals));
		gu->globalQuit.store(false);
		tarnel::exitCode.store(0);
	}
}
