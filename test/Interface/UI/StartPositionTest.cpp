/*
 * Runs the start position chooser and the pre-game overlay on a flat map, with the rest of the
 * game supplied by hooks that read the variables below. A test changes those variables or the
 * game's globals, presses or draws, then reads the messages sent and the marks erased. Both
 * objects can delete themselves during a press or a draw. Tests therefore check the static
 * selector and instance pointers afterwards and do not touch an object that has gone.
 */
#include "Records/Setup/GameSetup.h"
#include "Interface/UI/GameSetupDrawer.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/StartPosSelecter.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapTestUtil.h"
#include "PanelNetEnv.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr int ViewX = 1000;
constexpr int ViewY = 1000;

// The hooks are lambdas without captures, so what they record or report lives at namespace scope.
// The fixture's constructor resets all four for each test.
std::vector<float3> erased;
std::vector<SPanelPlayer> hookPlayers;
bool hookLoadDone = true;
bool hookHostsServer = false;

// One decoded message. In these tests ready is 1 after a press on the ready button and 2 when
// readiness was forced.
struct SStartPos {
	int player, team, ready;
	float3 pos;
};

// Takes all waiting messages and decodes them, so a call also serves to discard what was sent so
// far. The layout is type, player, team and ready, one byte each, then three floats at offsets 4,
// 8 and 12, 16 bytes in all. Any other message type fails the test here.
std::vector<SStartPos> StartPositions(ScopedPanelNet& net)
{
	std::vector<SStartPos> out;
	for (const std::vector<std::uint8_t>& b : net.Sent()) {
		EXPECT_EQ(b.size(), 16u);
		EXPECT_EQ(b[0], NETMSG_STARTPOS);
		SStartPos p{b[1], b[2], b[3], float3()};
		std::memcpy(&p.pos.x, b.data() + 4, 4);
		std::memcpy(&p.pos.y, b.data() + 8, 4);
		std::memcpy(&p.pos.z, b.data() + 12, 4);
		out.push_back(p);
	}
	return out;
}

/// A flat 128 x 128 map under a camera looking straight down at (100, 500, 100).
class StartPositionTest : public CLoadedMapTest {
protected:
	StartPositionTest()
	{
		// Every height sample is 0, so clicks are expected to hit the ground at y = 0.
		LoadMap(MakeMapSpec(
		    128, 128, [](int, int) { return uint16_t(0); }, 0.0f, 100.0f));
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = ViewX;
		globalRendering->viewSizeY = globalRendering->winSizeY = ViewY;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = 1.0f / ViewX;
		globalRendering->pixelY = 1.0f / ViewY;
		net.emplace();
		// A negative frame means that the game has not started; once it runs, the chooser removes
		// itself.
		gs->frameNum = -1;
		modInfo.useStartPositionSelecter = true;
		// Straight down from the camera at (100, 500, 100), so a click hits (100, 0, 100).
		mouseHandler.cursorDir = float3(0.0f, -1.0f, 0.0f);
		mouse = &mouseHandler;
		erased.clear();
		hookPlayers = {SPanelPlayer{"me", 0, true, false, false, {}}};
		hookLoadDone = true;
		hookHostsServer = false;
		SPanelHooks& h = panelHooks;
		// The hooks read the variables at each call, so a test can change the answer after the
		// chooser or overlay was made.
		h.loadDone = [] { return hookLoadDone; };
		h.cameraPos = [] { return float3(100.0f, 500.0f, 100.0f); };
		h.farPlaneDist = [] { return 4000.0f; };
		h.sendErase = [](const float3& pos) { erased.push_back(pos); };
		h.players = [] { return hookPlayers; };
		h.hostsServer = [] { return hookHostsServer; };
		gLocalGameSetup.ResetState();
		// With 2 the position is chosen in the game and enabling the overlay creates a chooser.
		// Tests that want the overlay alone set 0.
		gLocalGameSetup.startPosType = 2;
		gameSetup = &gLocalGameSetup;
	}
	~StartPositionTest() override
	{
		GameSetupDrawer::Disable();
		// Deleting null does nothing, so this also covers tests whose chooser has already gone. It
		// comes before the network, the rendering globals and the map are taken down.
		delete CStartPosSelecter::selector;
		// The handler is a member of the fixture, so the global pointer is cleared before it is
		// destroyed.
		mouse = nullptr;
		gs->frameNum = 0;
		net.reset();
		CGlobalRendering::KillStatic();
		CInputReceiver::CollectGarbage();
		UnloadMap();
	}
	/// Window pixels of a view-fraction point.
	static std::pair<int, int> Pixel(float fx, float fy) { return {int(fx * ViewX), int((1.0f - fy) * ViewY)}; }
	/// A press on the map, away from the ready button.
	bool PressMap(CStartPosSelecter& chooser, int button = 1)
	{
		// The pixel only keeps the press off the ready button. The point on the map comes from
		// mouseHandler.cursorDir, which is why the same pixel can give different points.
		const auto [x, y] = Pixel(0.2f, 0.2f);
		return chooser.MousePress(x, y, button);
	}
	bool PressReady(CStartPosSelecter& chooser)
	{
		// This refers to a box inside the chooser, which the press may delete, so the pixel is
		// worked out before the press.
		const TRectangle<float>& b = chooser.GetReadyButton();
		const auto [x, y] = Pixel((b.x1 + b.x2) * 0.5f, (b.y1 + b.y2) * 0.5f);
		return chooser.MousePress(x, y, 1);
	}

	ScopedConfig config;
	// Optional, so that it is created after the rendering globals are set up and destroyed before
	// they are killed, independent of member order.
	std::optional<ScopedPanelNet> net;
	CMouseHandler mouseHandler;
	/// What the overlay and the choosers made here reach of the game.
	SPanelHooks panelHooks;
};
} // namespace

TEST_F(StartPositionTest, OnlyLeftClicksOfALoadedGameAreTaken)
{
	auto* chooser = new CStartPosSelecter(panelHooks);
	EXPECT_FALSE(PressMap(*chooser, 3)) << "right";
	EXPECT_FALSE(PressMap(*chooser, 2)) << "middle";
	hookLoadDone = false;
	EXPECT_FALSE(PressMap(*chooser)) << "still loading";
	hookLoadDone = true;
	modInfo.useStartPositionSelecter = false;
	EXPECT_FALSE(PressMap(*chooser)) << "the rules disable the chooser";
	modInfo.useStartPositionSelecter = true;
	// One check for all the refused presses above: none of them may have sent a position.
	EXPECT_TRUE(StartPositions(*net).empty());
	EXPECT_EQ(CStartPosSelecter::selector, chooser);
}

TEST_F(StartPositionTest, ClicksSendTheHitPointAndEraseOnlyTheirOwnMark)
{
	auto* chooser = new CStartPosSelecter(panelHooks);
	ASSERT_TRUE(PressMap(*chooser));
	EXPECT_TRUE(erased.empty()) << "the origin may hold another player's drawing";
	std::vector<SStartPos> sent = StartPositions(*net);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].ready, CStartPosSelecter::NotReady);
	EXPECT_EQ(sent[0].player, 0);
	EXPECT_EQ(sent[0].team, 0);
	EXPECT_NEAR(sent[0].pos.x, 100.0f, 0.01f);
	EXPECT_NEAR(sent[0].pos.y, 0.0f, 0.01f);
	EXPECT_NEAR(sent[0].pos.z, 100.0f, 0.01f);

	// Falling 500 at 0.8 per unit of length takes a ray of 625, which moves x by 0.6 * 625 = 375,
	// from 100 to 475.
	mouseHandler.cursorDir = float3(0.6f, -0.8f, 0.0f);
	ASSERT_TRUE(PressMap(*chooser));
	ASSERT_EQ(erased.size(), 1u);
	EXPECT_NEAR(erased[0].x, 100.0f, 0.01f) << "the first point goes";
	sent = StartPositions(*net);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_NEAR(sent[0].pos.x, 100.0f + 500.0f * 0.75f, 0.5f);

	// A ray going up never meets the ground. The press is still consumed, but it sends nothing and
	// leaves the earlier mark in place.
	mouseHandler.cursorDir = float3(0.0f, 1.0f, 0.0f);
	EXPECT_TRUE(PressMap(*chooser)) << "a miss is taken";
	EXPECT_TRUE(StartPositions(*net).empty());
	EXPECT_EQ(erased.size(), 1u);
}

TEST_F(StartPositionTest, ReadySendsTheBestKnownPositionAndRemovesTheChooser)
{
	// The first three flags say what the chooser knows or is told; an empty expected value means
	// that no message may go out.
	struct SCase {
		bool teamPos;
		bool clicked;
		bool forced;
		std::optional<SStartPos> expected;
		const char* why;
	};
	const SCase cases[] = {
	    {true, false, false, SStartPos{0, 0, 1, float3(200.0f, 0.0f, 300.0f)}, "the team's start position"},
	    {false, true, false, SStartPos{0, 0, 1, float3(100.0f, 0.0f, 100.0f)}, "the clicked point"},
	    {false, false, true, SStartPos{0, 0, 2, float3()}, "forced with nothing"},
	    {false, false, false, std::nullopt, "nothing known: nothing sent"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// A position of all zeros counts as not known, which the last two cases depend on.
		teamHandler.Team(0)->startPos = c.teamPos ? float3(200.0f, 0.0f, 300.0f) : float3();
		auto* chooser = new CStartPosSelecter(panelHooks);
		if (c.clicked) {
			ASSERT_TRUE(PressMap(*chooser));
			// Discards the message of the click itself, so that only the one from readiness is
			// counted below.
			StartPositions(*net);
		}
		// A press that sends also deletes the chooser and returns false. With nothing known the
		// chooser stays and takes the press, so the result is true.
		if (c.forced)
			EXPECT_TRUE(chooser->Ready(true));
		else
			EXPECT_EQ(PressReady(*chooser), !c.expected.has_value()) << "false once the chooser is gone";
		const std::vector<SStartPos> sent = StartPositions(*net);
		if (!c.expected) {
			EXPECT_TRUE(sent.empty());
			EXPECT_EQ(CStartPosSelecter::selector, chooser);
			// This chooser is still alive and has to go before the next case creates its own.
			delete chooser;
			continue;
		}
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].ready, c.expected->ready);
		EXPECT_NEAR(sent[0].pos.x, c.expected->pos.x, 0.01f);
		EXPECT_NEAR(sent[0].pos.z, c.expected->pos.z, 0.01f);
		// The chooser pointer is dangling by now, so only the static pointer is looked at.
		EXPECT_EQ(CStartPosSelecter::selector, nullptr);
	}
}

TEST_F(StartPositionTest, SpectatorsAndStartedGamesRemoveTheChooserUnsent)
{
	// No pointer is kept because drawing as a spectator deletes the object; the constructor has
	// stored it in selector.
	new CStartPosSelecter(panelHooks);
	gu->spectating = true;
	CStartPosSelecter::selector->Draw();
	EXPECT_EQ(CStartPosSelecter::selector, nullptr);
	// Reset so that the second removal can only come from the running game.
	gu->spectating = false;

	auto* chooser = new CStartPosSelecter(panelHooks);
	gs->frameNum = 5;
	EXPECT_FALSE(PressMap(*chooser)) << "the game runs: the chooser goes";
	EXPECT_EQ(CStartPosSelecter::selector, nullptr);
	EXPECT_TRUE(StartPositions(*net).empty());
}

namespace {
/// Answers the GameSetup call-in as a game's Lua interface would.
class CGameSetupClient : public CEventClient {
public:
	CGameSetupClient(bool handles, bool setReady)
	    : CEventClient("[GameSetupClient]", 1, false), handles(handles), setReady(setReady)
	{
		// Registered for exactly the lifetime of the object, so the braces in the tests decide
		// which draw it answers.
		eventHandler.AddClient(this);
	}
	~CGameSetupClient() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "GameSetup"; }
	bool GameSetup(const std::string& state, bool& ready,
	               const std::vector<std::pair<int, std::string>>& states) override
	{
		lastState = state;
		// Stored before ready is overwritten, so this is the value the overlay offered and not the
		// reply.
		offeredReady = ready;
		lastStates = states;
		if (setReady)
			ready = true;
		return handles;
	}
	bool handles, setReady;
	bool offeredReady = false;
	std::string lastState;
	std::vector<std::pair<int, std::string>> lastStates;
};
} // namespace

TEST_F(StartPositionTest, OverlayStatusLineFollowsCountdownReadinessAndHost)
{
	// With 0 no chooser is created, which leaves the status to the players, the host and the
	// countdown.
	gLocalGameSetup.startPosType = 0;
	GameSetupDrawer::Enable(panelHooks);
	GameSetupDrawer* overlay = GameSetupDrawer::instance;
	ASSERT_NE(overlay, nullptr);
	GameSetupDrawer::Enable(panelHooks);
	EXPECT_EQ(GameSetupDrawer::instance, overlay) << "a second Enable keeps the first overlay";
	EXPECT_EQ(CStartPosSelecter::selector, nullptr) << "start positions are not chosen in game";

	EXPECT_EQ(overlay->StatusLine(), "Waiting for players") << "nothing to choose";
	hookPlayers[0].readyToStart = true;
	EXPECT_EQ(overlay->StatusLine(), "Waiting for players");
	// Only the host is offered the forced start; the ready player alone did not change the line.
	hookHostsServer = true;
	EXPECT_EQ(overlay->StatusLine(), "Waiting for players, press <none> to force start");
	// Milliseconds are cut to whole seconds: 2999 shows 2, and still does if up to 999 ms pass
	// before the line is read.
	GameSetupDrawer::StartCountdown(2999);
	EXPECT_EQ(overlay->StatusLine(), "Starting in 2");
}

TEST_F(StartPositionTest, OverlayGoesWhenTheCountdownEnds)
{
	gLocalGameSetup.startPosType = 0;
	GameSetupDrawer::Enable(panelHooks);
	GameSetupDrawer::StartCountdown(1000);
	const std::int64_t savedStart = tarnel_time::xs;
	// Moving the clock's reference point two seconds back makes two seconds seem to have passed,
	// which ends the one-second countdown without waiting. It is restored straight after the draw
	// so that later tests keep the real time.
	tarnel_time::xs -= 2000000000;
	GameSetupDrawer::instance->Draw();
	tarnel_time::xs = savedStart;
	EXPECT_EQ(GameSetupDrawer::instance, nullptr);
}

TEST_F(StartPositionTest, OverlayOffersTheStateToLuaAndObeysItsReady)
{
	// One player for each reported state: present but not ready, absent, and a spectator, who is
	// listed as ready.
	hookPlayers = {SPanelPlayer{"me", 0, true, false, false, {}}, SPanelPlayer{"away", 1, false, false, false, {}},
	               SPanelPlayer{"watcher", 0, true, true, false, {}}};
	GameSetupDrawer::Enable(panelHooks);
	ASSERT_NE(CStartPosSelecter::selector, nullptr) << "start positions are chosen in game";
	{
		// Sets ready but returns false, so the overlay must ignore the reply.
		CGameSetupClient lua(false, true);
		GameSetupDrawer::instance->Draw();
		EXPECT_FALSE(lua.offeredReady) << "a chooser exists";
		EXPECT_EQ(lua.lastState, "Choose start pos");
		EXPECT_EQ(lua.lastStates,
		          (std::vector<std::pair<int, std::string>>{{0, "notready"}, {1, "missing"}, {2, "ready"}}));
		ASSERT_NE(CStartPosSelecter::selector, nullptr) << "a handler that returns false changes nothing";
		EXPECT_TRUE(CStartPosSelecter::selector->readyButtonShown);
	}
	{
		// Handles the call without setting ready: the chooser stays, but without its own button.
		CGameSetupClient lua(true, false);
		GameSetupDrawer::instance->Draw();
		ASSERT_NE(CStartPosSelecter::selector, nullptr);
		EXPECT_FALSE(CStartPosSelecter::selector->readyButtonShown) << "Lua draws the pre-game screen";
	}
	EXPECT_TRUE(StartPositions(*net).empty());
	{
		// Handled and ready together act like forced readiness, which sends the message and
		// removes the chooser.
		CGameSetupClient lua(true, true);
		GameSetupDrawer::instance->Draw();
	}
	EXPECT_EQ(CStartPosSelecter::selector, nullptr);
	const std::vector<SStartPos> sent = StartPositions(*net);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].ready, CStartPosSelecter::ReadyForced);
	// Nobody has clicked and the team has no position, so the forced message carries the origin.
	EXPECT_EQ(sent[0].pos, float3());
}
