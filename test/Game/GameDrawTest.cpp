// The running game's unsynced update and drawing over a recording view: the
// screen texts, the interpolation offset, game time while paused, the Lua out-
// of-memory reports, the text input routing, the view's steps of a frame in
// their order and the inactive window's pause.
#include "NetClientTestUtil.h"

#include "ExternalAI/AIHost.h"
#include "Game/GameControllerTextInput.h"
#include "Game/Players/PlayerRoster.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/World/GlobalSynced.h"
#include "System/ExitCode.h"
#include "System/Platform/ErrorHandler.h"

#include <string>
#include <vector>

namespace {
// Records the text offered to the "TextInput" event and answers with a preset value. The
// destructor takes the probe out of the event handler again, so the handler keeps no pointer to a
// probe that has left a test's scope.
class CTextProbe : public CEventClient {
public:
	CTextProbe() : CEventClient("TextProbe", 2, false)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "TextInput"));
	}
	~CTextProbe() override { eventHandler.RemoveClient(this); }
	bool TextInput(const std::string& text) override
	{
		seen.push_back(text);
		return take;
	}
	// True claims the text, which then does not reach the game's input line.
	bool take = false;
	// Filled whether or not the text is taken, so a test can tell "offered" from "claimed".
	std::vector<std::string> seen;
};

class GameDrawTest : public CNetClientTest {
protected:
	// The text input and the quit flag are globals that outlive a test: one test leaves "ab" in
	// the input line, another leaves globalQuit set. Both are put back before the base class tears
	// down.
	void TearDown() override
	{
		gameTextInput = GameControllerTextInput();
		gu->globalQuit = false;
		CNetClientTest::TearDown();
	}
};

TEST_F(GameDrawTest, ClockRateAndSpeedTexts)
{
	// The clock counts 30 frames a second: 107999 frames are just under 3600 s and show 59:59,
	// 108000 are the full hour and bring in the hours field. 3 * 108000 + 1830 is three hours and
	// 61 s, hence 03:01:01.
	struct Case {
		int frame;
		float speed;
		const char* clock;
		const char* speedText;
		float green;
	};
	game->showClock = game->showFPS = game->showSpeed = true;
	game->drawState.FPS = 59.6f;
	// The speed text is coloured by its distance from this wanted speed: 0.99 still counts as on
	// target and keeps full green, 0.98 falls to 0.25.
	gs->wantedSpeedFactor = 1.0f;
	for (const Case& c :
	     {Case{0, 1.0f, "00:00", "1.00", 1.0f}, Case{107999, 1.0f, "59:59", "1.00", 1.0f},
	      Case{108000, 0.5f, "01:00:00", "0.50", 0.25f}, Case{3 * 108000 + 1830, 0.99f, "03:01:01", "0.99", 1.0f},
	      Case{1800, 0.98f, "01:00", "0.98", 0.25f}}) {
		gs->frameNum = c.frame;
		gs->speedFactor = c.speed;
		const std::vector<CGame::SWidgetText> texts = game->InterfaceWidgetTexts();
		// An assertion, since the lines below index the list. The order is clock, frame rate,
		// speed; the rate is rounded, so 59.6 reads 60.
		ASSERT_EQ(texts.size(), 3u);
		EXPECT_EQ(texts[0].text, c.clock) << c.frame;
		EXPECT_EQ(texts[0].y, 0.94f);
		EXPECT_EQ(texts[1].text, "60");
		EXPECT_EQ(texts[1].color[2], 0.25f);
		EXPECT_EQ(texts[2].text, c.speedText);
		EXPECT_EQ(texts[2].color[1], c.green) << c.speed;
	}
	game->showFPS = false;
	EXPECT_EQ(game->InterfaceWidgetTexts().size(), 2u);
	// Hiding the interface overrides the single switches: the clock and speed are still on here.
	game->hideInterface = true;
	EXPECT_TRUE(game->InterfaceWidgetTexts().empty());
}

TEST_F(GameDrawTest, TheGamesAIHostAnswersWhatTheGameViewShowsTheAIs)
{
	ASSERT_NE(aiHost, &nullAIHost) << "the game offers its AIs a host";
	CRecordingGameView::SShownToAIs& shown = view->shownToAIs;
	shown.debugDrawing = true;
	shown.mouse = float3(1.0f, 2.0f, 3.0f);
	// The sphere's far edge decides: 50 + 10 = 60 lies below 100 and is seen, 95 + 10 = 105 is
	// not, though its centre is.
	shown.inViewBelowX = 100.0f;
	shown.drawerOn = true;
	SAIDebugDrawRecord record;
	record.mode = 6;
	record.texHandle = 40;

	EXPECT_TRUE(aiHost->DebugDrawing());
	EXPECT_EQ(aiHost->MouseMapPos(), std::optional<float3>(float3(1.0f, 2.0f, 3.0f)));
	EXPECT_TRUE(aiHost->SphereInView(float3(50.0f, 0.0f, 0.0f), 10.0f));
	EXPECT_FALSE(aiHost->SphereInView(float3(95.0f, 0.0f, 0.0f), 10.0f)) << "the view's own answer, radius and all";
	EXPECT_TRUE(aiHost->DebugDrawEnabled());
	EXPECT_EQ(aiHost->DebugDraw(3, record), 41) << "the view's drawer answers the handle";
	EXPECT_EQ(shown.drawnTeams, std::vector<int>{3});

	// A program without a view (the headless one) shows the AIs nothing and drops their drawing.
	IGameView::SetInstance(nullptr);
	// The same host object now gives other answers, so it looks the view up on each call.
	// DebugDraw hands back the record's own handle, 40, where the view's drawer answered 41.
	EXPECT_FALSE(aiHost->DebugDrawing());
	EXPECT_EQ(aiHost->MouseMapPos(), std::nullopt);
	EXPECT_FALSE(aiHost->SphereInView(float3(50.0f, 0.0f, 0.0f), 10.0f));
	EXPECT_FALSE(aiHost->DebugDrawEnabled());
	EXPECT_EQ(aiHost->DebugDraw(3, record), 40);
	IGameView::SetInstance(view.get());
}

TEST_F(GameDrawTest, ThePlayerListStartsInTheSetOrderOrHidden)
{
	struct Case {
		int setting;
		PlayerRoster::SortType sort;
	} cases[] = {{0, PlayerRoster::Disabled},
	             {3, PlayerRoster::PlayerName},
	             {5, PlayerRoster::PlayerPing},
	             {9, PlayerRoster::Allies},
	             {-1, PlayerRoster::Allies}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.setting);
		// Each case starts from Allies, so it cannot pass on the order the case before it left.
		// The settings 9 and -1 must end on Allies too.
		playerRoster.SetSortTypeByCode(PlayerRoster::Allies);
		configHandler->Set("ShowPlayerInfo", c.setting);
		game->ReadScreenSettings();
		EXPECT_EQ(playerRoster.GetSortType(), c.sort);
	}
	playerRoster.SetSortTypeByCode(PlayerRoster::Allies);
}

TEST_F(GameDrawTest, TimeOffsetSmoothing)
{
	// 30 simulation frames a second, 16 ms a drawn frame: F = 0.48.
	struct Case {
		// Zero returns the raw offset unchanged. For the positive settings C is 1 - 0.025 x
		// smoothing: 0.95 for 2, 0.875 for 5.
		int smoothing;
		bool newFrame;
		float raw;
		float last;
		float expected;
	};
	// With -1 the raw 0.3 plays no part. On a new frame, 0.6 + 0.48 passes 1 and gives F, while
	// 0.5 + 0.48 does not and gives 0. Without one, the step is 0.9 x F = 0.432, added to a last
	// offset of 0.5 but replacing one of 0.4. The final case would reach 0.825 x 0.48 + 1.2 =
	// 1.596 and is held at 1.3.
	for (const Case& c : {
	         Case{0, false, 0.25f, 0.2f, 0.25f},
	         Case{0, true, 0.7f, 0.9f, 0.7f},
	         Case{5, false, 0.25f, 0.2f, 0.875f * 0.48f + 0.2f},
	         // C = 0.95: without a new frame the offset is lifted to C x F above the last one...
	         Case{2, false, 0.25f, 0.2f, 0.95f * 0.48f + 0.2f},
	         // ...and with one it is pulled to (F + last - 1) x C when that is ahead.
	         Case{2, true, 0.1f, 0.9f, (0.48f + 0.9f - 1.0f) * 0.95f},
	         Case{2, true, 0.5f, 0.9f, 0.5f},
	         Case{-1, true, 0.3f, 0.6f, 0.48f},
	         Case{-1, true, 0.3f, 0.5f, 0.0f},
	         Case{-1, false, 0.3f, 0.5f, 0.432f + 0.5f},
	         Case{-1, false, 0.3f, 0.4f, 0.432f},
	         Case{7, false, 0.0f, 1.2f, 1.3f},
	     }) {
		EXPECT_FLOAT_EQ(CGame::SmoothTimeOffset(c.raw, c.last, 30.0f, 16.0f, c.newFrame, c.smoothing), c.expected)
		    << c.smoothing << " " << c.newFrame << " " << c.raw << " " << c.last;
	}
}

TEST_F(GameDrawTest, PausedTheModGameTimeStopsButTheGameTimeGoes)
{
	gu->gameTime = gu->modGameTime = 0.0f;
	const tarnel_time start = tarnel_time::GetTime();
	// This first update sets the time the next ones are measured from. The times are passed in, so
	// the test does not wait on the real clock.
	game->UpdateUnsynced(start);
	gs->paused = true;
	// A speed of 2 tells the two clocks apart: game time must still move by 0.1 s for 100 ms,
	// unscaled.
	gs->speedFactor = 2.0f;
	const float gameTime = gu->gameTime;
	const float modTime = gu->modGameTime;
	game->UpdateUnsynced(start + tarnel_time::FromMilliSecs(100));
	EXPECT_NEAR(gu->gameTime - gameTime, 0.1f, 1e-4f);
	EXPECT_EQ(gu->modGameTime, modTime);
	EXPECT_EQ(game->drawState.timeOffset, 0.0f) << "the capturer's offset while paused";
	gs->paused = false;
	game->UpdateUnsynced(start + tarnel_time::FromMilliSecs(200));
	// Measured from before the pause: the paused 100 ms add nothing, the next 100 ms count double.
	EXPECT_NEAR(gu->modGameTime - modTime, 0.2f, 1e-4f);
	gs->speedFactor = 1.0f;
}

TEST_F(GameDrawTest, OutOfMemoryReportsGoLineByLine)
{
	Sent();
	game->SendLuaOutOfMemoryReport("[OOM] a\n[OOM] b\n[OOM] c without newline");
	std::vector<std::string> fatal;
	for (const SCapturedRecord& r : capture.Records()) {
		if (r.level == LOG_LEVEL_FATAL)
			fatal.push_back(r.text.substr(r.text.find(": ") + 2));
	}
	EXPECT_EQ(fatal, (std::vector<std::string>{"[OOM] a", "[OOM] b", "[OOM] c without newline"}));
	std::vector<std::string> sent;
	for (const PacketPtr& p : Sent()) {
		ASSERT_EQ(p->data[0], NETMSG_LOGMSG);
		// Reading starts at offset 3, past the message type checked above and the two bytes after
		// it.
		netcode::UnpackPacket unpack(p, 3);
		// The player starts at 9 so that the expected 0 can only come from the packet.
		uint8_t player = 9, level = 0;
		std::string text;
		unpack >> player >> level >> text;
		EXPECT_EQ(player, 0);
		EXPECT_EQ(level, 60);
		sent.push_back(text);
	}
	EXPECT_EQ(sent, fatal);
	EXPECT_FALSE(gu->globalQuit.load());
	game->SendLuaOutOfMemoryReport("[OOM] synced=0\n");
	EXPECT_FALSE(gu->globalQuit.load());
	EXPECT_EQ(tarnel::exitCode.load(), 0);
	// The marker is on the second line, so every line has to be looked at, not just the first.
	game->SendLuaOutOfMemoryReport("x\n[OOM] synced=1 handle=LuaRules\n");
	EXPECT_TRUE(gu->globalQuit.load());
	EXPECT_EQ(tarnel::exitCode.load(), TarnelFatalExitStatus) << "a synced out-of-memory stop is no success";
	// TearDown does not reset the exit code, so it is cleared here for the tests that follow.
	tarnel::exitCode.store(0);
}

TEST_F(GameDrawTest, TypedTextGoesToTheFirstTaker)
{
	CTextProbe lua;
	gameTextInput.isWriting = true;
	// The view is asked first: "rml" stops there and neither the Lua client nor the input line
	// sees it. Lua comes next, the input line last.
	view->takesText = [](const std::string& text) { return text == "rml"; };
	EXPECT_FALSE(game->TextInput("rml"));
	EXPECT_TRUE(lua.seen.empty());
	EXPECT_EQ(gameTextInput.inputText, "");

	// The input line takes the text but, as it always does, answers false.
	EXPECT_FALSE(game->TextInput("ab"));
	EXPECT_EQ(gameTextInput.inputText, "ab");
	EXPECT_EQ(lua.seen, (std::vector<std::string>{"ab"}));
	lua.take = true;
	EXPECT_FALSE(game->TextInput("cd"));
	EXPECT_EQ(gameTextInput.inputText, "ab");
	lua.take = false;
	// With nobody writing, text that no one claims is dropped.
	gameTextInput.isWriting = false;
	EXPECT_FALSE(game->TextInput("ef"));
	EXPECT_EQ(gameTextInput.inputText, "ab");
}

TEST_F(GameDrawTest, TheViewsFrameStepsComeInOrderAndTheInactiveWindowPauses)
{
	const std::vector<std::string> frame = {"UpdateInterface(new)",
	                                        "UpdateDrawing(new)",
	                                        "BeginFrame",
	                                        "DrawGenesis",
	                                        "DrawWorld",
	                                        "DrawScreen",
	                                        "EndFrame"};
	gs->frameNum = 10;
	game->showClock = true;
	EXPECT_TRUE(game->Draw());
	EXPECT_EQ(view->Calls(), frame);
	EXPECT_EQ(view->widgetTexts.size(), game->InterfaceWidgetTexts().size()) << "the screen shows the game's texts";
	EXPECT_FALSE(view->widgetTexts.empty());
	EXPECT_EQ(game->gameDrawMode, 0);

	// Paused, no new frame: the forced update of about 30 a second still counts as one.
	game->drawState.active = false;
	view->Clear();
	const tarnel_time before = tarnel_time::GetTime();
	EXPECT_FALSE(game->Draw());
	EXPECT_GE((tarnel_time::GetTime() - before).ToMilliSecsi(), 10);
	const std::vector<std::string> paused = view->Calls();
	// An assertion again, as the entries are indexed below.
	ASSERT_EQ(paused.size(), 4u);
	EXPECT_EQ(paused[1], "UpdateDrawing") << "no new simulation frame";
	EXPECT_EQ(paused[2], "BeginFrame");
	EXPECT_EQ(paused[3], "DrawGenesis") << "the inactive window skips the world and the screen";
	EXPECT_EQ(game->gameDrawMode, 1);

	// Moves the last drawn frame 31 s into the past instead of waiting for the 30 s to run out.
	// The window is still inactive.
	game->lastDrawFrameTime = tarnel_time::GetTime() - tarnel_time::FromSecs(31);
	view->Clear();
	EXPECT_TRUE(game->Draw());
	EXPECT_EQ(view->CallsAmong({"DrawWorld", "DrawScreen", "EndFrame"}),
	          (std::vector<std::string>{"DrawWorld", "DrawScreen", "EndFrame"}))
	    << "every 30 seconds the inactive window draws a frame";

	// A view that draws nothing gets the update steps only, and no frame is drawn.
	view->draws = false;
	view->Clear();
	// A new simulation frame makes both update steps report "(new)" whatever the time since the
	// last draw.
	gs->frameNum = 11;
	EXPECT_FALSE(game->Draw());
	EXPECT_EQ(view->Calls(), (std::vector<std::string>{"UpdateInterface(new)", "UpdateDrawing(new)"}));
	EXPECT_EQ(game->gameDrawMode, 0);
}
} // namespace
