// The game object's life outside its load: construction, the start of play,
// the running controller's small form and the teardown.
#include "Game/Game.h"

#include "ExternalAI/EngineOutHandler.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Game/GameHooks.h"
#include "Game/GameInputHost.h"
#include "Game/GameView.h"
#include "Game/IVideoCapturing.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Game/LoadScreen.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/Players/PlayerRoster.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaRules.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "LuaSynced/SerializeLuaState.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Rules/SideParser.h"
#include "World/SimWorld.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/creg/Creg.h"

#include <string>
#include <utility>

CONFIG(bool, GameEndOnConnectionLoss).defaultValue(true);
CONFIG(bool, ShowFPS).contentWritable(true).defaultValue(false).description("Displays current framerate.");
CONFIG(bool, ShowClock)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Displays a clock on the top-right corner of the screen showing the elapsed time of the current "
                 "game.");
CONFIG(bool, ShowSpeed).contentWritable(true).defaultValue(false).description("Displays current game speed.");
CONFIG(int, ShowPlayerInfo).contentWritable(true).defaultValue(1).headlessValue(0);
CONFIG(float, GuiOpacity)
    .contentWritable(true)
    .defaultValue(0.8f)
    .minimumValue(0.0f)
    .maximumValue(1.0f)
    .description("Sets the opacity of the built-in Tarnel UI. Generally has no effect on LuaUI widgets. Can be set "
                 "in-game using shift+, to decrease and shift+. to increase.");
CONFIG(std::string, InputTextGeo).contentWritable(true).defaultValue("");
CONFIG(int, SmoothTimeOffset)
    .defaultValue(0)
    .headlessValue(0)
    .description("Enables frametimeoffset smoothing, 0 = off (old version), -1 = forced 0.5,  1-20 smooth, "
                 "recommended = 2-3");

// Set early in both constructors and cleared in the destructor. Callbacks that can outlive a game
// go through this pointer and test it first.
CGame* game = nullptr;

// A saved game keeps the frame, the game time, the interface switches, the game's
// id and the speed and collector settings; the rest is rebuilt by the load. Every
// other member is covered, as zeros, so that the record spans the whole object.
void CGame::_ConstructInstance(void* memory)
{
	::new (memory) CGame(std::string(), std::string(), nullptr);
}
// Runs the destructor only. The memory stays with whoever handed it to the placement new above.
void CGame::_DestructInstance(void* instance)
{
	static_cast<CGame*>(instance)->~CGame();
}
// The base class and the former key receiver are entered by hand as ignored blocks of bytes. A new
// member of the class needs an entry here too, saved or ignored, or the record no longer covers
// the whole object.
CR_BIND_REGISTRY(CGame, nullptr, creg::CF_None, &CGame::_ConstructInstance, &CGame::_DestructInstance)
CR_REG_METADATA(CGame,
                (cregClass->AddMember("CGameController", creg::IType::CreateIgnoredType(sizeof(CGameController)), 0,
                                      alignof(CGameController), creg::CM_None),
                 CR_MEMBER(lastSimFrame), CR_IGNORED(lastNumQueuedSimFrames), CR_IGNORED(numDrawFrames),
                 CR_IGNORED(frameStartTime), CR_IGNORED(lastSimFrameTime), CR_IGNORED(lastDrawFrameTime),
                 CR_IGNORED(lastFrameTime), CR_IGNORED(lastReadNetTime), CR_IGNORED(lastNetPacketProcessTime),
                 CR_IGNORED(lastReceivedNetPacketTime), CR_IGNORED(lastSimFrameNetPacketTime),
                 CR_IGNORED(lastUnsyncedUpdateTime), CR_IGNORED(skipLastDrawTime), CR_IGNORED(updateDeltaSeconds),
                 CR_MEMBER(totalGameTime), CR_IGNORED(chatSound), CR_MEMBER(hideInterface), CR_IGNORED(loadDone),
                 CR_IGNORED(gameOver), CR_IGNORED(gameDrawMode), CR_MEMBER(showFPS), CR_MEMBER(showClock),
                 CR_MEMBER(showSpeed), CR_IGNORED(playerTraffic), CR_MEMBER(noSpectatorChat), CR_MEMBER(gameID),
                 CR_IGNORED(skipping), CR_MEMBER(playing), CR_IGNORED(paused), CR_IGNORED(msgProcTimeLeft),
                 CR_IGNORED(consumeSpeedMult), CR_MEMBER(speedControl), CR_MEMBER(luaGCControl),
                 CR_IGNORED(jobDispatcher), CR_IGNORED(saveFileHandler),
                 // Not kept by any saved game: this engine's own bookkeeping.
                 CR_IGNORED(simFrameSteps), CR_IGNORED(drawState), CR_IGNORED(lastRunFrame),
                 CR_IGNORED(lastRunChecksum), CR_IGNORED(lastLoggedChecksumFrame),
                 CR_IGNORED(lastQueuedFramesUpdateTime), CR_IGNORED(lastProcUsageUpdateTime),
                 CR_IGNORED(simRateWindowStarted), CR_IGNORED(simRateWindowFrame), CR_IGNORED(simRateWindowStart),
                 CR_IGNORED(modFileName), CR_IGNORED(loadErrors), CR_IGNORED(ownsWorld), CR_IGNORED(viewLoadFailed),
                 CR_IGNORED(inputHost),
                 // The key receiver moved to the view; its entry keeps the saved games' layout checksum.
                 cregClass->AddMember("gameInputReceiver", creg::IType::CreateIgnoredType(sizeof(void*)), 0,
                                      alignof(void*), creg::CM_None),
                 CR_POSTLOAD(PostLoad)))

namespace {
/// The rules' game over ends this game (the message to the server, the replay's record).
void EndFromRules(const std::vector<unsigned char>& winners)
{
	// The rules call this through a plain function pointer kept in shared state, so it has to find
	// the game through the global.
	if (game != nullptr)
		game->GameEnd(winners);
}

// Clears a game over left by an earlier game and marks the state as running before it connects the
// end callback.
void InstallRulesEnd()
{
	LuaSyncedGameState::SState& state = LuaSyncedGameState::Get();
	state.running = true;
	state.gameOver = false;
	state.gameEnd = &EndFromRules;
}

void RemoveRulesEnd()
{
	LuaSyncedGameState::SState& state = LuaSyncedGameState::Get();
	// Only this file's own callback is taken out; one that somebody else installed stays in place.
	if (state.gameEnd == &EndFromRules)
		state.gameEnd = nullptr;
	state.gameOver = false;
}
} // namespace

// Builds a game that owns its world. The global, the key binding, the rules' callback and the
// hooks come first, then the settings, then the content, which may throw. The command registries
// and the input line follow only after the content has loaded, so the failure path need not undo
// them.
CGame::CGame(const std::string& mapFileName, const std::string& modFileName_,
             std::unique_ptr<ILoadSaveHandler> saveFile)
    : modFileName(modFileName_), saveFileHandler(std::move(saveFile)),
      inputHost(std::make_unique<CGameInputHost>(*this))
{
	InitTimes();
	game = this;
	GameView().BindGameKeys(inputHost.get());
	InstallRulesEnd();
	GameHooks::Install();

	// The last argument writes to the overlay, so the value holds for this run and is not
	// persisted: 0 for a view that draws, 1 for one that does not.
	configHandler->Set("Headless", GameView().Draws() ? 0 : 1, true);
	ReadScreenSettings();
	GameView().GameCreated();
	ParseInputTextGeometry(configHandler->GetString("InputTextGeo"));

	// The world's first services (globals, teams) came with the game data.
	try {
		// The mod's rules, the map's info and the sides are read in this order. A failed side load
		// is turned into an exception so that all three leave through the same cleanup.
		modInfo.Init(modFileName);
		mapInfo = new CMapInfo(mapFileName, gameSetup->mapName);
		if (!sideParser.Load())
			throw content_error(sideParser.errorLog);
	} catch (...) {
		// A game that failed to be built is no game: nothing may point at it.
		delete mapInfo;
		// The destructor does not run for an object whose constructor throws, so what it would
		// have taken back has to be undone here before the exception goes on.
		mapInfo = nullptr;
		game = nullptr;
		RemoveRulesEnd();
		GameHooks::Reset();
		throw;
	}

	SyncedGameCommands::CreateInstance();
	UnsyncedGameCommands::CreateInstance();
	ConnectInputLine();
}

// Wires the input line to the running game and to the map label prompt. The lambdas capture
// nothing and look at the globals on each call, so they stay callable after KillInterface has set
// the map drawer to null: then no label is wanted and nothing is sent.
void CGame::ConnectInputLine()
{
	// Through the globals: the input line outlives this game.
	gameTextInput.hooks.processCommandText = [](const std::string& text) {
		// Without a game the text is reported as not processed.
		return game != nullptr && game->ProcessCommandText(text);
	};
	gameTextInput.hooks.isWaitingForLabel = [] { return inMapDrawer != nullptr && inMapDrawer->IsWantLabel(); };
	gameTextInput.hooks.clearWaitingForLabel = [] {
		if (inMapDrawer != nullptr)
			inMapDrawer->ClearWantLabel();
	};
	gameTextInput.hooks.sendWaitingInput = [](const std::string& label) {
		if (inMapDrawer != nullptr)
			inMapDrawer->SendWaitingInput(label);
	};
}

// Takes a single clock reading for all the stamps, so differences between them start at zero
// instead of at small random values.
void CGame::InitTimes()
{
	const tarnel_time now = tarnel_time::GetTime();
	frameStartTime = lastSimFrameTime = lastDrawFrameTime = lastFrameTime = now;
	lastReadNetTime = lastNetPacketProcessTime = lastReceivedNetPacketTime = now;
	lastSimFrameNetPacketTime = lastUnsyncedUpdateTime = skipLastDrawTime = now;
	lastQueuedFramesUpdateTime = lastProcUsageUpdateTime = now;
	drawState.lastFrameStart = simRateWindowStart = now;
}

void CGame::ReadScreenSettings()
{
	showFPS = configHandler->Get<bool>("ShowFPS");
	showClock = configHandler->Get<bool>("ShowClock");
	showSpeed = configHandler->Get<bool>("ShowSpeed");
	// This setting is a number, not a switch: it selects the roster's sort order.
	playerRoster.SetSortTypeByCode(configHandler->Get<int>("ShowPlayerInfo"));
	speedControl = configHandler->Get<int>("SpeedControl");
}

// For a world that belongs to the caller. It loads no content and creates neither command
// registries nor input line hooks, and the cleared ownsWorld makes the destructor leave that world
// alone.
CGame::CGame(SCallerWorld) : ownsWorld(false), inputHost(std::make_unique<CGameInputHost>(*this))
{
	InitTimes();
	game = this;
	GameView().BindGameKeys(inputHost.get());
	InstallRulesEnd();
	GameHooks::Install();
}

// Takes a game down in one of two ways. With a caller's world only the connections made by the
// constructor are removed. With its own world the parts go from the outside in: documents, Lua,
// commands, rendering, interface and last the simulation they refer to.
CGame::~CGame()
{
	LogFrameChecksum();
	RemoveRulesEnd();
	// The input host is a member and dies with this object, so the view must let go of it first.
	GameView().BindGameKeys(nullptr);
	if (!ownsWorld) {
		GameHooks::Reset();
		// Compared first, because another game may have taken over the global in the meantime.
		if (game == this)
			game = nullptr;
		if (activeController == this)
			activeController = nullptr;
		return;
	}
	{
		// The teardown runs synced services' code, so the whole block is marked as synced.
		const ScopedSyncedCode synced;
		LOG_L(L_NOTICE, "[Game::%s][1]", "~CGame");
		GameView().KillDocuments();

		KillLua(true);
		KillMisc();
		KillRendering();
		KillInterface();
		KillSimulation();
		GameHooks::Reset();

		LOG_L(L_NOTICE, "[Game::%s][2]", "~CGame");
		// Released here explicitly, still within the synced block; as a plain member it would go
		// only after the destructor's body.
		saveFileHandler.reset();
		LOG_L(L_NOTICE, "[Game::%s][3]", "~CGame");
	}
	if (game == this)
		game = nullptr;
	if (activeController == this)
		activeController = nullptr;
}

// Ends the Lua states in a fixed order: the load screen, the interface's Lua, gaia, the rules, and
// then the Lua drawing support, which has to outlast the handles. The parameter only shows up in
// the log lines.
void CGame::KillLua(bool dtor)
{
	LOG_L(L_NOTICE, "[Game::%s][0] dtor=%d loadscreen=%p", "KillLua", dtor,
	      static_cast<const void*>(CLoadScreen::GetInstance()));
	CLoadScreen::DeleteInstance();

	LOG_L(L_NOTICE, "[Game::%s][1] dtor=%d", "KillLua", dtor);
	GameView().KillLuaUI();

	{
		const ScopedSyncedCode synced;
		LOG_L(L_NOTICE, "[Game::%s][2] dtor=%d luaGaia=%p", "KillLua", dtor, static_cast<const void*>(luaGaia));
		CLuaGaia::FreeHandler();
		LOG_L(L_NOTICE, "[Game::%s][3] dtor=%d luaRules=%p", "KillLua", dtor, static_cast<const void*>(luaRules));
		CLuaRules::FreeHandler();
		// The game parameters are static and would otherwise carry over into the next game.
		CSplitLuaHandle::gameParams.clear();
	}

	LOG_L(L_NOTICE, "[Game::%s][4] dtor=%d", "KillLua", dtor);
	GameView().KillLuaGL();
	LOG_L(L_NOTICE, "[Game::%s][5] dtor=%d", "KillLua", dtor);
	creg::UnregisterAllCFunctions();
}

void CGame::KillMisc()
{
	LOG_L(L_NOTICE, "[Game::%s][1]", "KillMisc");
	GameView().KillMisc();
	// Stops a capture that is still running.
	IVideoCapturing::FreeInstance();
	LOG_L(L_NOTICE, "[Game::%s][2]", "KillMisc");
	// The world's root destroys the engine-out handler with the other synced services.
	LOG_L(L_NOTICE, "[Game::%s][3]", "KillMisc");
	// A reload keeps both registries for the next game.
	UnsyncedGameCommands::DestroyInstance(gu->globalReload.load());
	SyncedGameCommands::DestroyInstance(gu->globalReload.load());
}

void CGame::KillRendering()
{
	LOG_L(L_NOTICE, "[Game::%s][1]", "KillRendering");
	GameView().KillRendering();
	// Deleting null does nothing, so this also works when the objects were never created. The
	// pointer is reset because it is a global that outlives the game.
	delete geometricObjects;
	geometricObjects = nullptr;
}

void CGame::KillInterface()
{
	LOG_L(L_NOTICE, "[Game::%s][1]", "KillInterface");
	// Comes before the interface and the key bindings go, while there is still something to
	// receive the release.
	GameView().ReleaseEmulatedInput();
	GameView().KillInterface();
	GameView().KillKeyBindings();
	delete inMapDrawerModel;
	inMapDrawerModel = nullptr;
	// From here on the input line's label hooks find null and do nothing.
	delete inMapDrawer;
	inMapDrawer = nullptr;
	LOG_L(L_NOTICE, "[Game::%s][2]", "KillInterface");
}

void CGame::KillSimulation()
{
	LOG_L(L_NOTICE, "[Game::%s][1]", "KillSimulation");
	// The teams are among the world's services, so they have to be told before SimWorld::Kill
	// takes them away.
	for (int t = 0; t < teamHandler.TeamCount(); ++t)
		teamHandler.Team(t)->Died(false);
	LOG_L(L_NOTICE, "[Game::%s][2]", "KillSimulation");
	LOG_L(L_NOTICE, "[Game::%s][3]", "KillSimulation");
	// Every synced service, the map and the path manager with them, in the reverse of their order.
	SimWorld::Kill();
	explGenHandler.Kill();
	// Created by this game's constructor and not by the world, so it is deleted here, after the
	// services that may still read it.
	delete mapInfo;
	mapInfo = nullptr;
	LOG_L(L_NOTICE, "[Game::%s][4]", "KillSimulation");
}

// Turns a loaded game into a running one. The steps build on each other: the local team gives the
// ally team, the ally team gives the viewer of the heights, and only then is the view told to
// update its teams.
void CGame::StartPlaying()
{
	playing = true;
	lastReadNetTime = tarnel_time::GetTime();
	gu->startTime = gu->gameTime;
	if (clientNet != nullptr)
		clientNet->StartedPlaying();
	// The local player's number must already belong to a known player, as the result is used
	// directly.
	gu->myTeam = playerHandler.Player(gu->myPlayerNum)->team;
	gu->myAllyTeam = teamHandler.AllyTeamOf(gu->myTeam);
	// The unsynced heights follow what the local player sees.
	if (readMap != nullptr)
		readMap->SetViewer({gu->myAllyTeam, gu->spectatingFullView});
	GameView().GameSetupDone();
	GameView().UpdateTeams();
	// Done before the start event, so that its receivers find the start positions in place.
	teamHandler.SetDefaultStartPositions(gameSetup);
	// A game continued from a save skips the start event.
	if (saveFileHandler == nullptr)
		eventHandler.GameStart();
}

// Registered above as the step that runs after a saved game has been read. The view is told that
// the setup is done, the systems rebuild through their hooks, and a local server is given the
// restored frame number to continue from.
void CGame::PostLoad()
{
	GameView().GameSetupDone();
	Sim::systemUtils.RunHooks(SystemUtils::SystemUtils::PostLoad);
	if (gameServer != nullptr)
		gameServer->PostLoad(gs->frameNum);
}

// Asks the world whether its map service is built and does not look at the map pointer.
bool CGame::HaveMap() const
{
	return SimWorld::IsBuilt(ESimService::Map);
}
