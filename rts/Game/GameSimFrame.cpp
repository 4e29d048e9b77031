// One simulation frame: a fixed list of named steps that every client runs in
// the same order, so that all of them stay identical. A step whose service the
// world has not built (a test's partial world) does nothing. The first steps
// and the last ones run outside the profiling timer "Sim", the middle ones
// inside it; among the first are the unsynced ones that follow each frame
// (sound, the AIs, the view's unit groups, the local direct control).
#include "Game/Game.h"

#include "ExternalAI/EngineOutHandler.h"
#include "Game/GameView.h"
#include "Interface/Groups/GroupHandler.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Interface/WaitCommands.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/Sound/ISound.h"
#include "Game/Sync/DumpState.h"
#include "System/Sync/FPUCheck.h"
#include "System/Sync/SyncChecker.h"
#include "System/TimeProfiler.h"
#include "lib/lua/include/LuaUser.h"

#include <algorithm>
#include <cmath>
#include <optional>

// The section that LogFrameChecksum names in its LOG_SL call.
LOG_REGISTER_SECTION_GLOBAL("Sync")

namespace {
// Steps ask this where a null test cannot tell: smoothGround, projectileHandler and teamHandler
// are reached with a dot, so there is no pointer to compare.
bool Built(ESimService service)
{
	return SimWorld::IsBuilt(service);
}

/// The timer's hash, its name registered with the profiler on first use.
uint32_t TimerHash(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}

/// Opens and closes the frame's profiling timers as the steps move between them: "Sim"
/// around the simulation proper, "Sim::GameFrame" and "Sim::Script" inside it.
class CFrameTimers {
public:
	// Called before each step with that step's timer. Going from SimGameFrame to Sim ends only the
	// inner timer and leaves "Sim" running, so "Sim" covers the whole middle of the frame as one
	// span; going to None ends both.
	void Enter(ESimFrameTimer timer)
	{
		// Static, so the three names are registered once, although SimFrame makes a new
		// CFrameTimers for each frame.
		static const uint32_t simHash = TimerHash("Sim");
		static const uint32_t gameFrameHash = TimerHash("Sim::GameFrame");
		static const uint32_t scriptHash = TimerHash("Sim::Script");
		// Neighbouring steps with the same timer share one running span: the garbage collection
		// and GameFrame call-ins are measured together as "Sim::GameFrame".
		if (timer == current)
			return;
		// The inner timer ends before "Sim" can, which keeps the two properly nested.
		inner.reset();
		if (timer == ESimFrameTimer::None)
			sim.reset();
		else if (!sim)
			sim.emplace(simHash, false, true);
		if (timer == ESimFrameTimer::SimGameFrame)
			inner.emplace(gameFrameHash);
		else if (timer == ESimFrameTimer::SimScript)
			inner.emplace(scriptHash);
		current = timer;
	}
	// Matters when the steps stop under an open timer, for instance because one throws: inner ends
	// here, then sim ends with the members.
	~CFrameTimers() { inner.reset(); }

private:
	ESimFrameTimer current = ESimFrameTimer::None;
	std::optional<ScopedTimer> sim;
	std::optional<ScopedTimer> inner;
};

void LocalDirectControl()
{
	if (CPlayer* player = playerHandler.Player(gu->myPlayerNum); player != nullptr)
		player->fpsController.SendStateUpdate();
}

// Three updates under one step name, each with its own guard, so a missing map does not keep the
// smooth mesh or the map damage from updating.
void MapUpdate()
{
	if (readMap != nullptr)
		readMap->Update();
	if (Built(ESimService::SmoothMesh))
		smoothGround.UpdateSmoothMesh();
	if (mapDamage != nullptr)
		mapDamage->Update();
}

// Measures from the lastFrameTime step to here, so DumpState counts towards the duration while the
// steps ahead of lastFrameTime do not.
void FrameTiming(CGame& game)
{
	game.lastSimFrameTime = tarnel_time::GetTime();
	const float durationMs = (game.lastSimFrameTime - game.lastFrameTime).ToMilliSecsf();
	const float old = gu->avgSimFrameTime.load(std::memory_order_relaxed);
	// A moving average that takes 5% of the difference each frame: with 10 ms stored and a frame
	// of 30 ms, 10 + 20 * 0.05 gives 11 ms. It never drops below 0.01. The load and the store are
	// separate operations, so a second writer in between would lose its value.
	gu->avgSimFrameTime.store(std::max(old + (durationMs - old) * 0.05f, 0.01f), std::memory_order_relaxed);
}
} // namespace

// The order of this list is the order of execution, and later entries rely on earlier ones: every
// step after frameNum sees the new frame's number, and FrameTiming needs the start time that the
// lastFrameTime step took. The lambdas capture nothing; they reach the game through their argument
// and the rest through globals.
std::vector<SSimFrameStep> CGame::DefaultSimFrameSteps()
{
	using T = ESimFrameTimer;
	return {
	    {"good_fpu_control_registers", T::None, [](CGame&) { good_fpu_control_registers("CGame::SimFrame"); }},
	    // the trace opens on the previous frame's number: its draws are this frame's
	    {"DumpRNG", T::None, [](CGame&) { DumpRNG(-1, -1); }},
	    {"frameNum", T::None, [](CGame&) { ++gs->frameNum; }},
	    {"CSyncChecker::NewGameFrame", T::None, [](CGame&) { CSyncChecker::NewGameFrame(); }},
	    {"lastFrameTime", T::None, [](CGame& g) { g.lastFrameTime = tarnel_time::GetTime(); }},
	    {"tarnel_lua_alloc_update_stats", T::None,
	     [](CGame&) { tarnel_lua_alloc_update_stats(static_cast<int>((gs->frameNum % 30) == 0)); }},
	    {"waitCommandsAI.Update", T::None,
	     [](CGame& g) {
		     if (!g.skipping)
			     waitCommandsAI.Update();
	     }},
	    {"CGeometricObjects::Update", T::None,
	     [](CGame&) {
		     if (geometricObjects != nullptr)
			     geometricObjects->Update();
	     }},
	    {"ISound::NewFrame", T::None, [](CGame&) { ISound::GetInstance()->NewFrame(); }},
	    {"CEngineOutHandler::Update", T::None, [](CGame&) { CEngineOutHandler::GetInstance()->Update(); }},
	    {"CGroupHandler::Update", T::None,
	     [](CGame&) {
		     for (CGroupHandler& handler : uiGroupHandlers)
			     handler.Update();
		     GameView().SimFrame();
	     }},
	    {"FPSUnitController::SendStateUpdate", T::None, [](CGame&) { LocalDirectControl(); }},
	    {"unitHandler.UpdatePreFrame", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Units))
			     unitHandler->UpdatePreFrame();
	     }},
	    {"featureHandler.UpdatePreFrame", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Features))
			     featureHandler->UpdatePreFrame();
	     }},
	    {"CEventHandler::CollectGarbage", T::SimGameFrame,
	     [](CGame& g) {
		     // With luaGCControl at 1 this step does nothing and the timed job in AddTimedJobs
		     // collects instead.
		     if (g.luaGCControl == 0)
			     eventHandler.CollectGarbage(false);
	     }},
	    {"CEventHandler::GameFrame", T::SimGameFrame, [](CGame&) { eventHandler.GameFrame(gs->frameNum); }},
	    {"CGameHelper::Update", T::Sim,
	     [](CGame&) {
		     if (helper != nullptr)
			     helper->Update();
	     }},
	    {"CReadMap::Update", T::Sim, [](CGame&) { MapUpdate(); }},
	    {"unitHandler.Update", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Units))
			     unitHandler->Update();
	     }},
	    {"pathManager->Update", T::Sim, [](CGame&) { pathManager->Update(); }},
	    {"projectileHandler.Update", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Projectiles))
			     projectileHandler.Update();
	     }},
	    {"featureHandler.Update", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Features))
			     featureHandler->Update();
	     }},
	    {"CUnitScriptEngine::Tick", T::SimScript,
	     [](CGame&) {
		     if (unitScriptEngine != nullptr)
			     unitScriptEngine->Tick(33);
	     }},
	    {"unitHandler.UpdatePostAnimation", T::SimScript,
	     [](CGame&) {
		     if (Built(ESimService::Units))
			     unitHandler->UpdatePostAnimation();
	     }},
	    {"EnvResourceHandler::Update", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Globals))
			     envResHandler.Update();
	     }},
	    {"losHandler->Update", T::Sim,
	     [](CGame&) {
		     if (losHandler != nullptr)
			     losHandler->Update();
	     }},
	    {"CInterceptHandler::Update", T::Sim, [](CGame&) { interceptHandler.Update(false); }},
	    {"CTeamHandler::GameFrame", T::Sim,
	     [](CGame&) {
		     if (Built(ESimService::Teams))
			     teamHandler.GameFrame(gs->frameNum);
	     }},
	    {"CPlayerHandler::GameFrame", T::Sim, [](CGame&) { playerHandler.GameFrame(gs->frameNum); }},
	    {"CEventHandler::GameFramePost", T::Sim, [](CGame&) { eventHandler.GameFramePost(gs->frameNum); }},
	    {"DumpState", T::None, [](CGame&) { DumpState(-1, -1, 1, std::nullopt, std::nullopt, false); }},
	    {"lastSimFrameTime", T::None, FrameTiming},
	    {"CEventHandler::DbgTimingInfo", T::None,
	     [](CGame& g) {
		     // Has to follow FrameTiming, which sets lastSimFrameTime; any earlier it would report
		     // the previous frame's end with this frame's start.
		     eventHandler.DbgTimingInfo(DbgTimingInfoType::SimFrame, g.lastFrameTime, g.lastSimFrameTime);
	     }},
	};
}

// Runs whatever simFrameSteps holds, in order, then records the finished frame for the checksum
// log and for CGame::Update, which reads lastRunFrame when a replay ends.
void CGame::SimFrame()
{
	{
		const ScopedSyncedCode synced;
		// Declared after the synced scope, so the timers close while that scope is still open.
		CFrameTimers timers;
		for (const SSimFrameStep& step : simFrameSteps) {
			timers.Enter(step.timer);
			step.run(*this);
		}
	}
	// Frame number and checksum are taken together after the last step, so the pair describes one
	// complete frame.
	lastRunFrame = gs->frameNum;
	lastRunChecksum = CSyncChecker::g_checksum;
	// Frames 0, 30 and 60 log here; a replay that stops at frame 47 gets its line from
	// CGame::Update.
	if ((lastRunFrame % 30) == 0)
		LogFrameChecksum();
}

// Two callers can ask for the same frame: if a replay ends at frame 60, SimFrame has already
// logged it, and the comparison keeps a second call from printing it again. A negative frame
// number logs nothing.
void CGame::LogFrameChecksum()
{
	if (lastRunFrame < 0 || lastLoggedChecksumFrame == lastRunFrame)
		return;
	lastLoggedChecksumFrame = lastRunFrame;
	// for the log and the scripts that compare runs, not for the players' console
	LOG_SL("Sync", L_NOTICE, "[Game::%s] frame=%d checksum=%08x", "SimFrame", lastRunFrame, lastRunChecksum);
}

// The callers divide by this value, so zero, negative, infinite and NaN speeds all become 1.
// Infinity would pass the comparison with zero, hence the separate finite test.
float CGame::SafeSpeedFactor()
{
	const float speed = gs->speedFactor;
	return (std::isfinite(speed) && speed > 0.0f) ? speed : 1.0f;
}

// Compares the real time since the last frame began with a limit that shrinks as the game runs
// faster: a latency of 500 ms at speed 2 allows 250 ms. A paused game is not lagging, however old
// its last frame is.
bool CGame::IsSimLagging(float latencyMs) const
{
	if (gs->paused)
		return false;
	const float sinceFrameMs = static_cast<float>((tarnel_time::GetTime() - lastFrameTime).ToMilliSecsi());
	return sinceFrameMs > latencyMs / SafeSpeedFactor();
}

// Hands the dispatcher, which CGame::Update drives, its recurring jobs. The first one captures
// this, so the game must outlive it.
void CGame::AddTimedJobs()
{
	jobDispatcher.AddJob({[this] {
		                      // The silence after which frames count as absent: about 167 ms at
		                      // speed 1, 83 ms at speed 2 and 333 ms at half speed.
		                      const float quietMs = 5000.0f / (30.0f * SafeSpeedFactor());
		                      const float sinceFrameMs =
		                          (tarnel_time::GetTime() - lastSimFrameNetPacketTime).ToMilliSecsf();
		                      // Without frames the frame's own collection does not run either.
		                      if (luaGCControl == 1 || sinceFrameMs > quietMs)
			                      eventHandler.CollectGarbage(false);
		                      // Outside the condition: the view collects on each run of the job,
		                      // even when the frames do the Lua collection.
		                      GameView().CollectGarbage();
		                      return true;
	                      },
	                      0.0, 30.0f, true, false, "EventHandler::CollectGarbage"});
	jobDispatcher.AddJob({[] {
		                      CTimeProfiler::GetInstance().Update();
		                      return true;
	                      },
	                      0.0, 1.0f, true, false, "Profiler::Update"});
}
