// The simulation frame's fixed order of steps, its timing and checksum lines,
// the game's timed jobs and the lag test, over the unit world of the message
// loop's tests.
#include "NetClientTestUtil.h"

#include "Game/JobDispatcher.h"
#include "Game/SyncedCode.h"
#include "LuaHosting/LuaParser.h"
#include "lib/lua/include/LuaUser.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {
/// The frame and timing call-ins the frame sends.
class CFrameProbe : public CEventClient {
public:
	CFrameProbe() : CEventClient("FrameProbe", 2, false)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		for (const char* e : {"GameFrame", "GameFramePost", "DbgTimingInfo", "CollectGarbage"})
			EXPECT_TRUE(eventHandler.InsertEvent(this, e)) << e;
	}
	~CFrameProbe() override { eventHandler.RemoveClient(this); }

	void GameFrame(int frameNum) override { frames.push_back(frameNum); }
	void GameFramePost(int frameNum) override { postFrames.push_back(frameNum); }
	void DbgTimingInfo(DbgTimingInfoType type, tarnel_time, tarnel_time) override { timings.push_back(type); }
	void CollectGarbage(bool) override { ++collections; }

	std::vector<int> frames;
	std::vector<int> postFrames;
	std::vector<DbgTimingInfoType> timings;
	int collections = 0;
};

class GameFrameTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		CNetClientTest::SetUp();
		gs->frameNum = -1;
	}
	/// Every step does nothing but the two that keep the frame's times.
	void OnlyTiming()
	{
		for (SSimFrameStep& step : game->simFrameSteps) {
			const std::string name = step.name;
			if (name != "lastFrameTime" && name != "lastSimFrameTime")
				step.run = [](CGame&) {};
		}
	}
	CFrameProbe frames;
};

TEST_F(GameFrameTest, TheStepsRunInTheirFixedOrderInsideTheSyncedMarker)
{
	const std::vector<std::string> expected = {"good_fpu_control_registers",
	                                           "DumpRNG",
	                                           "frameNum",
	                                           "CSyncChecker::NewGameFrame",
	                                           "lastFrameTime",
	                                           "tarnel_lua_alloc_update_stats",
	                                           "waitCommandsAI.Update",
	                                           "CGeometricObjects::Update",
	                                           "ISound::NewFrame",
	                                           "CEngineOutHandler::Update",
	                                           "CGroupHandler::Update",
	                                           "FPSUnitController::SendStateUpdate",
	                                           "unitHandler.UpdatePreFrame",
	                                           "featureHandler.UpdatePreFrame",
	                                           "CEventHandler::CollectGarbage",
	                                           "CEventHandler::GameFrame",
	                                           "CGameHelper::Update",
	                                           "CReadMap::Update",
	                                           "unitHandler.Update",
	                                           "pathManager->Update",
	                                           "projectileHandler.Update",
	                                           "featureHandler.Update",
	                                           "CUnitScriptEngine::Tick",
	                                           "unitHandler.UpdatePostAnimation",
	                                           "EnvResourceHandler::Update",
	                                           "losHandler->Update",
	                                           "CInterceptHandler::Update",
	                                           "CTeamHandler::GameFrame",
	                                           "CPlayerHandler::GameFrame",
	                                           "CEventHandler::GameFramePost",
	                                           "DumpState",
	                                           "lastSimFrameTime",
	                                           "CEventHandler::DbgTimingInfo"};
	std::vector<std::string> names;
	std::vector<std::string> ran;
	std::vector<int> frameSeen;
	for (SSimFrameStep& step : game->simFrameSteps) {
		names.push_back(step.name);
		step.run = [&, name = std::string(step.name), original = step.run](CGame& g) {
			EXPECT_GT(ScopedSyncedCode::Get(), 0) << name;
			ran.push_back(name);
			frameSeen.push_back(gs->frameNum);
			original(g);
		};
	}
	EXPECT_EQ(names, expected);

	game->SimFrame();
	EXPECT_EQ(ran, expected);
	EXPECT_EQ(ScopedSyncedCode::Get(), 0);
	// The frame number moves before anything but the floating-point check and the draw trace,
	// which opens on the previous frame's number.
	EXPECT_EQ(frameSeen[2], -1);
	EXPECT_EQ(frameSeen[3], 0);
	EXPECT_EQ(frames.frames, (std::vector<int>{0}));
	EXPECT_EQ(frames.postFrames, (std::vector<int>{0}));
	EXPECT_EQ(frames.timings, (std::vector<DbgTimingInfoType>{DbgTimingInfoType::SimFrame}));
	// The view's unsynced step of the frame; drawing's own updates wait for the unsynced update.
	EXPECT_EQ(view->Calls(), (std::vector<std::string>{"SimFrame"}));
}

TEST_F(GameFrameTest, TheAverageFrameTimeMovesByAFactorAndKeepsAFloor)
{
	OnlyTiming();
	gu->avgSimFrameTime = 100.0f;
	game->SimFrame();
	// 100 moves 5% towards the frame's own duration. The duration is the frame's measure, not
	// a guess: a loaded machine or a first frame that builds the profiler takes milliseconds.
	const float durationMs = (game->lastSimFrameTime - game->lastFrameTime).ToMilliSecsf();
	EXPECT_GE(durationMs, 0.0f);
	EXPECT_NEAR(gu->avgSimFrameTime.load(), 100.0f + (durationMs - 100.0f) * 0.05f, 1e-3f);
	gu->avgSimFrameTime = 0.001f;
	game->SimFrame();
	// The floor holds the average at 0.01 for any frame shorter than about a fifth of a millisecond.
	const float secondMs = (game->lastSimFrameTime - game->lastFrameTime).ToMilliSecsf();
	EXPECT_NEAR(gu->avgSimFrameTime.load(), std::max(0.001f + (secondMs - 0.001f) * 0.05f, 0.01f), 1e-6f);
	EXPECT_GE(gu->avgSimFrameTime.load(), 0.01f);
	gu->avgSimFrameTime = 0.001f;
}

TEST_F(GameFrameTest, LuaAllocationCountersResetOnEveryThirtiethFrame)
{
	for (int frame = 0; frame <= 61; ++frame) {
		// Some allocations through the engine's Lua allocator before each frame.
		LuaParser parser("return {a = {1, 2, 3}, b = 'text'}", "", 0);
		ASSERT_TRUE(parser.Execute());
		game->SimFrame();
		SLuaAllocState stats;
		tarnel_lua_alloc_get_stats(&stats);
		if (frame % 30 == 0)
			EXPECT_EQ(stats.numLuaAllocs.load(), 0u) << frame;
		else
			EXPECT_GT(stats.numLuaAllocs.load(), 0u) << frame;
	}
}

TEST_F(GameFrameTest, ChecksumLinesForEveryThirtiethFrameAndTheLastOne)
{
	OnlyTiming();
	game->simFrameSteps[2].run = [](CGame&) { ++gs->frameNum; };
	for (int frame = 0; frame <= 61; ++frame)
		game->SimFrame();
	game.reset();
	std::vector<std::string> lines;
	for (const std::string& text : capture.Texts()) {
		if (text.rfind("[Sync] [Game::SimFrame] frame=", 0) == 0)
			lines.push_back(text.substr(0, text.find(" checksum=")));
	}
	// in their own section, which the players' console leaves to the log
	EXPECT_EQ(lines, (std::vector<std::string>{"[Sync] [Game::SimFrame] frame=0", "[Sync] [Game::SimFrame] frame=30",
	                                           "[Sync] [Game::SimFrame] frame=60", "[Sync] [Game::SimFrame] frame=61"}));
}

TEST_F(GameFrameTest, TheLagTestIgnoresPausesAndGuardsTheSpeed)
{
	game->lastFrameTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(1000);
	struct Case {
		bool paused;
		float speed;
		float latencyMs;
		bool lagging;
	};
	for (const Case& c :
	     {Case{false, 1.0f, 500.0f, true}, Case{false, 1.0f, 5000.0f, false}, Case{false, 4.0f, 3000.0f, true},
	      Case{true, 1.0f, 1.0f, false}, Case{false, 0.0f, 5000.0f, false},
	      Case{false, std::numeric_limits<float>::quiet_NaN(), 500.0f, true}}) {
		gs->paused = c.paused;
		gs->speedFactor = c.speed;
		EXPECT_EQ(game->IsSimLagging(c.latencyMs), c.lagging) << c.paused << " " << c.speed << " " << c.latencyMs;
	}
}

TEST_F(GameFrameTest, TheGarbageJobCollectsWhenTheGameAsksOrFramesStop)
{
	game->AddTimedJobs();
	ASSERT_EQ(game->jobDispatcher.NumJobs(), 2u);
	struct Case {
		int gcControl;
		int quietMs;
		float speed;
		int collections;
	};
	// 5000 / (30 x speed) milliseconds without a frame: 167 at speed 1, 83 at speed 2.
	for (const Case& c : {Case{0, 0, 1.0f, 0}, Case{1, 0, 1.0f, 1}, Case{0, 400, 1.0f, 1}, Case{0, 120, 1.0f, 0},
	                      Case{0, 120, 2.0f, 1}, Case{0, 120, 0.0f, 0}}) {
		gs->speedFactor = c.speed;
		game->luaGCControl = c.gcControl;
		game->lastSimFrameNetPacketTime = tarnel_time::GetTime() - tarnel_time::FromMilliSecs(c.quietMs);
		frames.collections = 0;
		game->jobDispatcher.Update(game->jobDispatcher.Top()->runAt + 1.0e6);
		EXPECT_EQ(frames.collections, c.collections) << c.gcControl << " " << c.quietMs << " " << c.speed;
	}
}

struct SJobRun {
	JobDispatcher dispatcher;
	std::vector<std::string> runs;
	void Add(const char* name, float rate, bool fixedRate, int runsLeft = -1)
	{
		dispatcher.AddJob({[this, name, runsLeft]() mutable {
			                   runs.push_back(name);
			                   return runsLeft < 0 || --runsLeft > 0;
		                   },
		                   0.0, rate, true, fixedRate, name});
	}
};

TEST(JobDispatcherTest, RatesFixedRatesAndEndingJobs)
{
	SJobRun jobs;
	jobs.Add("free", 10.0f, false);
	jobs.Add("fixed", 10.0f, true);
	jobs.Add("twice", 1000.0f, false, 2);
	jobs.dispatcher.Update(0.0);
	EXPECT_EQ(jobs.runs.size(), 3u);
	// 350 ms later: the free job runs once, the fixed one catches up on 100, 200 and 300;
	// the job that returned false on its second run never comes back.
	jobs.runs.clear();
	jobs.dispatcher.Update(350.0);
	EXPECT_EQ(std::count(jobs.runs.begin(), jobs.runs.end(), "free"), 1);
	EXPECT_EQ(std::count(jobs.runs.begin(), jobs.runs.end(), "fixed"), 3);
	EXPECT_EQ(std::count(jobs.runs.begin(), jobs.runs.end(), "twice"), 1);
	jobs.runs.clear();
	jobs.dispatcher.Update(10000.0);
	EXPECT_EQ(std::count(jobs.runs.begin(), jobs.runs.end(), "twice"), 0);
	EXPECT_EQ(jobs.dispatcher.NumJobs(), 2u);
}

TEST(JobDispatcherTest, SlowUpdatesRunAFreeJobOncePerUpdateEvenAfterHours)
{
	SJobRun jobs;
	jobs.Add("gc", 30.0f, false);
	// Ten hours in, updates every 50 ms, then a rate of one per millisecond: whole
	// milliseconds still count.
	const double start = 10.0 * 3600.0 * 1000.0;
	for (int i = 0; i < 5; ++i)
		jobs.dispatcher.Update(start + 50.0 * i);
	EXPECT_EQ(jobs.runs.size(), 5u);

	SJobRun fast;
	fast.Add("ms", 1000.0f, false);
	fast.dispatcher.Update(start);
	fast.dispatcher.Update(start + 0.5);
	EXPECT_EQ(fast.runs.size(), 1u) << "not due before a whole millisecond passed";
	fast.dispatcher.Update(start + 1.0);
	EXPECT_EQ(fast.runs.size(), 2u);
}

TEST(JobDispatcherTest, ARateOfZeroDoesNotSpinWithinOneUpdate)
{
	for (const float rate : {0.0f, std::numeric_limits<float>::infinity()}) {
		SJobRun jobs;
		jobs.Add("odd", rate, true);
		jobs.dispatcher.Update(0.0);
		jobs.dispatcher.Update(0.5);
		EXPECT_EQ(jobs.runs.size(), 1u) << rate;
	}
}
} // namespace
