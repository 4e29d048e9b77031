// The game's view over whole games in this process: a recording view in the
// program's place sees a hosted game's load steps, then the running game's
// update and frame steps pass by pass, then the teardown's, in their written
// order; and the same for the replay that game recorded, played back.
#include "GameHostFixture.h"
#include "RecordingGameView.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {
const std::vector<std::string> LoadSteps = {"GameCreated",        "LoadMapRendering", "LoadIcons",
                                            "PreLoadRendering",   "LoadInMapDraw",    "PostLoadRendering",
                                            "LoadInterface(new)", "LoadLuaUI",        "GameActivated"};
const std::vector<std::string> KillSteps = {"KillDocuments", "KillLuaUI",     "KillLuaGL",
                                            "KillMisc",      "KillRendering", "KillInterface"};
/// What the game's update (its messages, frames and timed jobs) may call between passes.
const std::vector<std::string> UpdateSteps = {"SimFrame", "CollectGarbage", "StartCountdown", "GameSetupDone",
                                              "AddWord",  "RemoveWord",     "GameOver"};
/// One main-loop pass of the running game, after its update: the unsynced update's two
/// steps (with or without a new simulation frame), then the frame.
const std::vector<std::string> FrameSteps = {"BeginFrame", "DrawGenesis", "DrawWorld", "DrawScreen", "EndFrame"};

/// The step's name without its argument.
std::string Step(const std::string& call)
{
	return call.substr(0, call.find('('));
}

/// What is wrong with the running game's calls (from the activation on), or nothing: each
/// pass gives UpdateInterface, UpdateDrawing and the frame's steps in order, and between
/// passes only UpdateSteps come.
std::string CheckPasses(const std::vector<std::string>& calls, size_t from, int& passes, int& newFrames)
{
	size_t i = from;
	while (i < calls.size()) {
		const std::string step = Step(calls[i]);
		if (std::find(UpdateSteps.begin(), UpdateSteps.end(), step) != UpdateSteps.end()) {
			++i;
			continue;
		}
		if (step != "UpdateInterface")
			return "at call " + std::to_string(i) + ": " + calls[i] + " outside a pass";
		if (i + 1 >= calls.size() || Step(calls[i + 1]) != "UpdateDrawing")
			return "at call " + std::to_string(i) + ": the pass has no UpdateDrawing";
		newFrames += (calls[i + 1] == "UpdateDrawing(new)") ? 1 : 0;
		for (size_t k = 0; k < FrameSteps.size(); ++k) {
			if (i + 2 + k >= calls.size() || calls[i + 2 + k] != FrameSteps[k])
				return "at call " + std::to_string(i + 2 + k) + ": expected " + FrameSteps[k];
		}
		i += 2 + FrameSteps.size();
		++passes;
	}
	return "";
}

class GameViewTest : public testing::Test {
protected:
	GameViewTest() { CGameSetup::forceOnlyLocal = true; }
	~GameViewTest() override { CGameSetup::forceOnlyLocal = false; }

	/// Runs the active game until it ran `frames` simulation frames, then checks its view's
	/// calls: the load steps in order, the passes, the teardown.
	void PlayAndCheck(int frames)
	{
		ASSERT_TRUE(host.RunUntilGameActive());
		ASSERT_FALSE(gu->globalQuit.load());
		ASSERT_TRUE(host.RunUntil([frames] { return gs->frameNum >= frames; }));

		const std::vector<std::string> calls = view.Calls();
		EXPECT_EQ(view.CallsAmong(LoadSteps), LoadSteps);
		// A load on the main thread draws the loading screen from inside its steps.
		const auto created = std::find(calls.begin(), calls.end(), "GameCreated");
		const auto activated = std::find(calls.begin(), calls.end(), "GameActivated");
		EXPECT_NE(std::find(created, activated, "DrawLoadScreen(present)"), activated);
		int passes = 0;
		int newFrames = 0;
		EXPECT_EQ(CheckPasses(calls, static_cast<size_t>(activated - calls.begin()) + 1, passes, newFrames), "");
		EXPECT_GT(passes, 0);
		EXPECT_GT(newFrames, 0) << "the drawing followed new simulation frames";
		EXPECT_GE(view.Count("SimFrame"), static_cast<size_t>(frames)) << "one unit-group step a frame";

		view.Clear();
		DeleteGameObjects();
		EXPECT_EQ(view.CallsAmong(KillSteps), KillSteps);
	}

	CGameHostFixture host;
	CRecordingGameView view;
};
} // namespace

TEST_F(GameViewTest, AHostedGameAndItsReplayCallTheViewInTheWrittenOrder)
{
	CLogCapture capture;
	{
		SCOPED_TRACE("the hosted game");
		host.Host(CGameHostFixture::Script({{"FixedRNGSeed", "3"}}));
		PlayAndCheck(30);
	}
	std::smatch recorded;
	const std::string log = capture.AllText();
	ASSERT_TRUE(std::regex_search(log, recorded, std::regex(R"re(recording demo to "([^"]+)")re"))) << log;
	const std::string replay = recorded[1].str();
	ASSERT_TRUE(std::filesystem::exists(replay)) << replay;

	SCOPED_TRACE("its replay");
	view.Clear();
	auto setup = std::make_shared<ClientSetup>();
	setup->isHost = true;
	setup->myPlayerName = "Viewer";
	pregame = new CPreGame(setup);
	pregame->AsyncExecute(&CPreGame::LoadDemoFile, replay);
	PlayAndCheck(10);
}
