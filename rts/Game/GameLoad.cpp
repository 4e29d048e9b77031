// The game's load sequence: eight logged steps, each catching the content
// errors of its own work so that the steps that must always run still do and
// every error reaches the one report at the end. The simulation's services are
// built by the world's root (SimWorld) in its written order; the drawing and
// interface steps are the game view's (which does nothing in the headless
// program), the sound definitions the sound system's.
#include "Game/Game.h"
#include "Game/GameHooks.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/ConsoleHistory.h"
#include "Game/GameCommands.h"
#include "Game/GameControllerTextInput.h"
#include "Game/GameView.h"
#include "Interface/Groups/GroupHandler.h"
#include "Game/LoadScreen.h"
#include "Game/ModelPreload.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "Game/WordCompletion.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaParser.h"
#include "LuaSynced/LuaRules.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaTable.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "System/Threading/LoadLock.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/GeometricObjects.h"
#include "Sim/Rules/ModInfo.h"
#include "World/SimWorld.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Exceptions.h"
#include "System/ExitCode.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Sound/ISound.h"
#include "System/Threading/Threading.h"
#include "System/TimeProfiler.h"

#include <clocale>
#include <cstdio>
#include <functional>

// the load's steps and texts: for the log, kept off a player's console
LOG_REGISTER_SECTION_GLOBAL("Load")

namespace {
/// Every command as "/name ", every player and every unit type for "/give".
void FillWordCompletion()
{
	wordCompletion.Init();
	for (int p = 0; p < playerHandler.NumPlayers(); ++p)
		wordCompletion.AddWordRaw(playerHandler.Player(p)->name, false, false, false);
	for (const UnitDef& def : unitDefHandler->GetUnitDefsVec()) {
		if (!def.name.empty())
			wordCompletion.AddWordRaw(def.name + " ", false, true, false);
	}
	const auto addCommands = [](auto* registry) {
		if (registry == nullptr)
			return;
		for (const auto& [name, executor] : registry->GetSortedActionExecutors())
			wordCompletion.AddWordRaw("/" + name + " ", true, false, false);
	};
	addCommands(SyncedGameCommands::GetInstance());
	addCommands(UnsyncedGameCommands::GetInstance());
	for (const std::string& name : GameView().ConsoleCommands())
		wordCompletion.AddWordRaw("/" + name + " ", true, false, false);
	wordCompletion.Sort();
	wordCompletion.Filter();
}

/// The defaults, synced then unsynced; "Take" follows this game's rules also on kept registries.
void LoadActionExecutors()
{
	if (SyncedGameCommands* synced = SyncedGameCommands::GetInstance()) {
		synced->AddDefaultActionExecutors();
		synced->SetTakeRegistered(modInfo.allowTake);
	}
	if (UnsyncedGameCommands* unsynced = UnsyncedGameCommands::GetInstance()) {
		unsynced->AddDefaultActionExecutors();
		unsynced->SetTakeRegistered(modInfo.allowTake);
	}
}

void LoadInputInterface()
{
	LoadActionExecutors();
	// The program fills the key names when it starts; a game run without it (a host's test) has none yet.
	if (keyCodes.GetNameToCode().empty()) {
		keyCodes.Reset();
		scanCodes.Reset();
	}
	GameView().LoadKeyBindings();
	gameConsoleHistory.Init();
	gameTextInput.isPromptMode = false;
	gameTextInput.inputText.clear();
	gameTextInput.cursorPos = 0;
	FillWordCompletion();
	selectedUnitsHandler.Init(playerHandler.NumPlayers());
	InitGroupHandlers(teamHandler.TeamCount());
}

constexpr const char* FallbackDefs =
    "return {UnitDefs = {}, FeatureDefs = {}, WeaponDefs = {}, ArmorDefs = {}, MoveDefs = {}}";

void LoadMessage(const std::string& text, bool replaceLast = false)
{
	if (CLoadScreen* screen = CLoadScreen::GetInstance())
		screen->SetLoadMessage(text, replaceLast);
}

/// What one step of the load collected.
struct SLoadState {
	std::vector<std::string>& errors;
	bool forcedQuit = false;

	/// Runs the step; a content error is listed and logged for the step and forces the quit.
	bool Run(int step, const std::function<void()>& body)
	{
		try {
			body();
			Watchdog::ClearTimer(WDT_LOAD);
			return true;
		} catch (const content_error& ex) {
			errors.emplace_back(ex.what());
			LOG_L(L_ERROR, "[Game::%s][%d] forced quit with exception \"%s\"", "Load", step, ex.what());
			forcedQuit = true;
			Watchdog::ClearTimer(WDT_LOAD);
			return false;
		}
	}
};

std::string JoinErrors(const std::vector<std::string>& errors)
{
	std::string text = "Errors:\n";
	for (size_t i = 0; i < errors.size(); ++i)
		text += (i == 0 ? "" : "\n") + errors[i];
	return text;
}
} // namespace

void CGame::Load(const std::string& mapFileName)
{
	Threading::SetGameLoadThread();
	Watchdog::RegisterThread(WDT_LOAD, true);
	// The pregame filled the player table on a thread the bus does not serve.
	CPlayerHandler::HearOrders();

	auto defsParser = std::make_unique<LuaParser>("gamedata/defs.lua", "Mb", "Mmeb", true, false);
	LuaParser fallbackParser(FallbackDefs, "Mmeb", 0, true, true);
	LuaParser* parser = defsParser.get();
	loadErrors.clear();
	SLoadState state{loadErrors};
	const int threaded = Threading::IsMainThread() ? 0 : 1;

	LOG_SL("Load", L_NOTICE, "[Game::%s][1] globalQuit=%d threaded=%d", "Load", gu->globalQuit.load(), threaded);
	if (!state.Run(1, [&] {
		    LoadMap(mapFileName);
		    LoadDefs(parser);
	    })) {
		fallbackParser.Execute();
		parser = &fallbackParser;
	}

	LOG_SL("Load", L_NOTICE, "[Game::%s][2] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(), state.forcedQuit);
	state.Run(2, [&] {
		PreLoadSimulation(parser);
		PreLoadRendering();
	});
	LOG_SL("Load", L_NOTICE, "[Game::%s][3] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(), state.forcedQuit);
	state.Run(3, [&] {
		PostLoadSimulation(parser);
		ModelPreload::PreloadDefinitionModels();
		PostLoadRendering();
	});

	if (!state.forcedQuit) {
		LOG_SL("Load", L_NOTICE, "[Game::%s][4] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(), state.forcedQuit);
		if (state.Run(4, [&] { LoadInterface(); })) {
			LOG_SL("Load", L_NOTICE, "[Game::%s][5] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(),
			      state.forcedQuit);
			if (state.Run(5, [&] { LoadFinalize(); })) {
				LOG_SL("Load", L_NOTICE, "[Game::%s][6] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(),
				      state.forcedQuit);
				// A save that holds the synced states gets empty synced halves to fill.
				state.Run(6,
				          [&] { LoadLua(saveFileHandler != nullptr && saveFileHandler->RestoresLuaStates(), false); });
			}
		}
	}

	LOG_SL("Load", L_NOTICE, "[Game::%s][7] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(), state.forcedQuit);
	state.Run(7, [&] {
		if (!gu->globalQuit.load() && saveFileHandler != nullptr) {
			LoadMessage("Loading Saved Game");
			{
				const auto lock = CLoadLock::GetScopedLock();
				saveFileHandler->LoadGame();
			}
			if (saveFileHandler->RestoresLuaStates())
				LoadLua(false, true);
		} else {
			const ScopedSyncedCode synced;
			const auto lock = CLoadLock::GetScopedLock();
			eventHandler.GamePreload();
			eventHandler.CollectGarbage(true);
		}
		{
			const ScopedSyncedCode synced;
			if (HaveMap())
				readMap->UpdateHeightBounds();
			// A restored finder already holds the saved costs and the updates it still had
			// queued; running those now would put it ahead of the game that saved.
			const bool restoredFinder = saveFileHandler != nullptr && saveFileHandler->RestoresLuaStates();
			if (pathManager != nullptr && !restoredFinder)
				pathManager->PostFinalizeRefresh();
		}

		char text[512];
		const char* locale = std::setlocale(LC_ALL, nullptr);
		std::snprintf(text, sizeof(text), "[Game::%s][lua{Rules,Gaia}={%p,%p}][locale=\"%s\"]", "Load",
		              static_cast<const void*>(luaRules), static_cast<const void*>(luaGaia),
		              (locale != nullptr) ? locale : "");
		if (clientNet != nullptr)
			clientNet->Send(CBaseNetProtocol::Get().SendLogMsg(uint8_t(gu->myPlayerNum), L_INFO, text));
	});

	if (!state.forcedQuit) {
		LOG_SL("Load", L_NOTICE, "[Game::%s][8] globalQuit=%d forcedQuit=%d", "Load", gu->globalQuit.load(), state.forcedQuit);
		state.Run(8, [&] { LoadSkirmishAIs(); });
	}

	Watchdog::DeregisterThread(WDT_LOAD);
	AddTimedJobs();

	if (state.forcedQuit)
		tarnel::exitCode.store(1002);
	// The report must not end the process: 1002 is what the program returns.
	if (!loadErrors.empty())
		LOG_L(L_ERROR, "[%s] %s", "Quenor: caught content_error(s)", JoinErrors(loadErrors).c_str());
	// Quit first: whoever sees the load done also sees the quit.
	if (state.forcedQuit)
		gu->globalQuit.store(true);
	loadDone.store(true);
}

void CGame::LoadMap(const std::string& mapFileName)
{
	const ScopedOnceTimer timer("Game::LoadMap");
	const ScopedSyncedCode synced;
	LoadMessage("Parsing Map Information");
	IMapDrawing* drawing = nullptr;
	LoadView("LoadMapRendering", [&drawing](IGameView& view) { drawing = view.LoadMapRendering(); });
	SimWorld::LoadMap(mapFileName, drawing);
}

void CGame::LoadDefs(LuaParser* defsParser)
{
	const ScopedSyncedCode synced;
	{
		const ScopedOnceTimer timer("Game::LoadDefs (GameData)");
		LoadMessage("Loading GameData Definitions");

		defsParser->SetupLua(true, true);
		// The synced read API's functions the definitions may call.
		defsParser->GetTable("Tarnel");
		defsParser->AddFunc("GetModOptions", LuaSyncedRead::GetModOptions);
		defsParser->AddFunc("GetMapOptions", LuaSyncedRead::GetMapOptions);
		defsParser->EndTable();

		if (!defsParser->Execute())
			throw content_error("Defs-Parser: " + defsParser->GetErrorLog());
		const LuaTable root = defsParser->GetRoot();
		if (!root.IsValid())
			throw content_error("Error loading gamedata definitions");
		for (const char* table : {"UnitDefs", "FeatureDefs", "WeaponDefs", "ArmorDefs", "MoveDefs"}) {
			if (!root.SubTable(table).IsValid())
				throw content_error(std::string("Error loading ") + table);
		}
	}

	LoadMessage("Loading Radar Icons");
	{
		const auto lock = CLoadLock::GetScopedLock();
		LoadView("LoadIcons", [](IGameView& view) { view.LoadIcons(); });
	}

	const ScopedOnceTimer timer("Game::LoadDefs (Sound)");
	LoadMessage("Loading Sound Definitions");
	LoadSoundDefs();
}

void CGame::LoadSoundDefs()
{
	LuaParser soundDefs("gamedata/sounds.lua", "Mb", "Mb", false, false);
	soundDefs.SetupLua(false, true);
	soundDefs.GetTable("Tarnel");
	soundDefs.AddFunc("GetModOptions", LuaSyncedRead::GetModOptions);
	soundDefs.AddFunc("GetMapOptions", LuaSyncedRead::GetMapOptions);
	soundDefs.EndTable();
	ISound* sound = ISound::GetInstance();
	ISound::LoadSoundDefs(&soundDefs);
	chatSound = sound->GetSoundId("IncomingChat");
}

void CGame::PreLoadSimulation(LuaParser* defsParser)
{
	const ScopedSyncedCode synced;
	LoadMessage("Creating Smooth Height Mesh");
	// Without a map there is nothing to build the world on.
	if (!HaveMap())
		return;
	LoadMessage("Creating QuadField & CEGs");
	SimWorld::PreLoad(defsParser);
	explGenHandler.Init();
}

void CGame::PreLoadRendering()
{
	const auto lock = CLoadLock::GetScopedLock();
	// The lines AIs and debugging marks draw are synced state: every program has them.
	delete geometricObjects;
	geometricObjects = new CGeometricObjects();
	LoadView("PreLoadRendering", [](IGameView& view) { view.PreLoadRendering(); });
}

void CGame::PostLoadSimulation(LuaParser* defsParser)
{
	const ScopedSyncedCode synced;
	if (!HaveMap())
		return;

	LoadMessage("Loading Weapon Definitions");
	LoadMessage("Loading Unit Definitions");
	LoadMessage("Loading Feature Definitions");
	// the path finders' texts (their caches, their threads) are the load's too
	SimWorld::PostLoad(defsParser, &CLoadScreen::ShowLoadText, &ClientNetLink());
	explGenHandler.LoadDefinitionGenerators();

	LoadMessage("Initializing Map Features");
	featureDefHandler->LoadFeatureDefsFromMap();
	if (saveFileHandler == nullptr)
		featureHandler->LoadFeaturesFromMap();
	unitDefHandler->SanitizeUnitDefs();

	envResHandler.curTidalStrength = mapInfo->map.tidalStrength;
	envResHandler.LoadWind(mapInfo->atmosphere.minWind, mapInfo->atmosphere.maxWind);

	// Unsynced: every client keeps the marks, the headless one too, so that it counts their traffic.
	delete inMapDrawerModel;
	inMapDrawerModel = new CInMapDrawModel();
	delete inMapDrawer;
	inMapDrawer = new CInMapDraw();
	LoadView("LoadInMapDraw", [](IGameView& view) { view.LoadInMapDraw(); });
}

void CGame::PostLoadRendering()
{
	LoadView("PostLoadRendering", [](IGameView& view) { view.PostLoadRendering(); });
}

void CGame::LoadInterface()
{
	const auto lock = CLoadLock::GetScopedLock();
	const bool newGame = (saveFileHandler == nullptr);
	LoadInputInterface();
	LoadView("LoadInterface", [newGame](IGameView& view) { view.LoadInterface(newGame); });
}

void CGame::LoadView(const char* step, const std::function<void(IGameView&)>& call)
{
	// A view that failed once built nothing the later steps could build on.
	if (viewLoadFailed)
		return;
	try {
		call(GameView());
	} catch (const std::exception& ex) {
		viewLoadFailed = true;
		// Reported as the load step's content error: the load ends with it named.
		throw content_error(std::string("the game's view failed to load (") + step + "): " + ex.what());
	}
}

void CGame::LoadFinalize()
{
	LoadMessage("[LoadFinalize] finalizing PFS");
	long long finalizeTime = 0;
	uint32_t checksum = 0;
	{
		const ScopedSyncedCode synced;
		if (pathManager != nullptr) {
			finalizeTime = static_cast<long long>(pathManager->Finalize());
			checksum = pathManager->GetPathCheckSum();
		}
	}
	char text[128];
	std::snprintf(text, sizeof(text), "[LoadFinalize] finalized PFS (%lldms, checksum %08x)", finalizeTime, checksum);
	LoadMessage(text);

	updateDeltaSeconds = 0.0f;
	lastSimFrameTime = lastDrawFrameTime = lastReadNetTime = tarnel_time::GetTime();
}

void CGame::LoadLua(bool onlySynced, bool onlyUnsynced)
{
	const char* prefix = onlySynced ? "Synced " : (onlyUnsynced ? "Unsynced " : "");
	{
		const ScopedSyncedCode synced;
		CLuaHandle::SetDevMode(gameSetup->luaDevMode);
		// What took effect: the setting AllowLuaDevMode may have refused the start script's request.
		LOG_SL("Load", L_NOTICE, "[Game::%s] Lua developer mode %sabled", "LoadLua",
		       CLuaHandle::GetDevMode() ? "en" : "dis");

		LoadMessage(std::string("Loading ") + prefix + "LuaRules");
		if (onlyUnsynced && luaRules != nullptr)
			luaRules->InitUnsynced();
		else
			CLuaRules::LoadFreeHandler(onlySynced, LuaUnsyncedHalf::Make, GameHooks::LuaGameView());

		LoadMessage(std::string("Loading ") + prefix + "LuaGaia");
		if (onlyUnsynced && luaGaia != nullptr)
			luaGaia->InitUnsynced();
		else
			CLuaGaia::LoadFreeHandler(onlySynced, LuaUnsyncedHalf::Make, GameHooks::LuaGameView());
	}

	if (onlySynced)
		return;
	LoadMessage("Loading LuaUI");
	const auto lock = CLoadLock::GetScopedLock();
	LoadView("LoadLuaUI", [](IGameView& view) { view.LoadLuaUI(); });
}

void CGame::LoadSkirmishAIs()
{
	if (gameSetup->hostDemo)
		return;
	const std::vector<size_t> localAIs = skirmishAIHandler.GetSkirmishAIsByPlayer(gu->myPlayerNum);
	if (localAIs.empty() && saveFileHandler == nullptr)
		return;

	const ScopedOnceTimer timer("Game::LoadSkirmishAIs");
	LoadMessage("Loading Skirmish AIs");
	const bool savedGame = (saveFileHandler != nullptr);
	for (const size_t id : localAIs)
		skirmishAIHandler.CreateLocalSkirmishAI(id, savedGame);
	if (savedGame) {
		saveFileHandler->LoadAIData();
		for (const size_t id : localAIs)
			skirmishAIHandler.PostLoadSkirmishAI(id);
	}
}
