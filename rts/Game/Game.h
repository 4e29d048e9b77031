// The running game: the controller the main loop drives once the load screen
// has loaded it. It is built from the map and the game archive (and a saved
// game, or none), loads in eight logged steps (the simulation's through the
// world's root, SimWorld) and tears everything down again in the reverse
// order; while it runs, it takes the server's messages frame by frame. One
// instance at a time, global `game`. `Load` runs on the game-load
// thread or on the main thread, everything else on the main thread; the load
// steps run inside the synced-code marker where they build synced state.
#pragma once

#include "Interface/GameController.h"
#include "Game/JobDispatcher.h"
#include "System/HashMap.h"
#include "System/Misc/TarnelTime.h"
#include "System/creg/Creg.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Action;
class ChatMessage;
class ILoadSaveHandler;
class LuaParser;

class CGame;
class CGameInputHost;
class CPlayer;
class IGameView;

/// A save the main loop performs at the start of its next pass: a file name and the save
/// arguments; an empty name means none is pending.
struct SSaveFileData {
	std::string name;
	std::string args;
};
extern SSaveFileData globalSaveFileData;

/// What the unsynced update computes for drawing: frame timing, the interpolation offset
/// between simulation frames, the draw-frame counter and rate, and the window's state.
/// The shell links no renderer, so these live here and the window side takes them over.
struct SGameDrawState {
	/// The fraction of a simulation frame passed since the last one.
	float timeOffset = 0.0f;
	float lastTimeOffset = 0.0f;
	float lastFrameTimeMs = 0.0f;
	tarnel_time lastFrameStart;
	float weightedSpeedFactor = 0.0f;
	/// Never 0 once counting: wraps to 1.
	uint32_t drawFrame = 1;
	float FPS = 0.0f;
	bool active = true;
	bool dualScreenMode = false;
};

/// The profiling timer a step of the simulation frame runs inside.
enum class ESimFrameTimer { None, Sim, SimGameFrame, SimScript };

/// One named step of the simulation frame.
struct SSimFrameStep {
	const char* name;
	ESimFrameTimer timer;
	std::function<void(CGame&)> run;
};

class CGame : public CGameController {
	// No registered class derives from it or is its base: the struct form, whose
	// record covers the controller base (its virtual table) as an ignored block.
	CR_DECLARE_STRUCT(CGame)

public:
	/// Reads the game's rules, the map's information and the sides; throws content_error
	/// when the side data cannot be read.
	CGame(const std::string& mapFileName, const std::string& modFileName, std::unique_ptr<ILoadSaveHandler> saveFile);
	~CGame() override;
	CGame(const CGame&) = delete;
	CGame& operator=(const CGame&) = delete;

	/// The whole load sequence; collects content errors (never throws them), sets loadDone.
	void Load(const std::string& mapFileName);

	void LoadMap(const std::string& mapFileName);
	void LoadDefs(LuaParser* defsParser);
	/// The sound system reads "gamedata/sounds.lua"; the chat sound is its "IncomingChat".
	void LoadSoundDefs();
	void PreLoadSimulation(LuaParser* defsParser);
	void PreLoadRendering();
	void PostLoadSimulation(LuaParser* defsParser);
	void PostLoadRendering();
	void LoadInterface();
	void LoadFinalize();
	void LoadLua(bool onlySynced, bool onlyUnsynced);
	void LoadSkirmishAIs();
	/// The timed jobs of the running game.
	void AddTimedJobs();

	/// The game starts: the local player's team becomes current.
	void StartPlaying();
	/// After a saved game was read.
	void PostLoad();

	void KillLua(bool dtor);
	void KillMisc();
	void KillRendering();
	void KillInterface();
	void KillSimulation();

	/// Timed jobs, the network link and its messages, the connection watch and the Lua
	/// out-of-memory reports; with a view that draws nothing, a game over raises the quit flag.
	bool Update() override;
	/// The unsynced update, then the view's frame; false when nothing was drawn (a view
	/// that draws nothing, an inactive window between its 30-second frames).
	bool Draw() override;
	/// The unsynced update at currentTime; true while skipping (never).
	bool UpdateUnsynced(tarnel_time currentTime);
	/// The input line never sends: a finished chat line leaves from here (and joins the
	/// history), as does a finished map label.
	void SendInputLine();
	/// The input line runs typed commands through the game and sends labels of the map drawings.
	static void ConnectInputLine();
	/// The interpolation offset for SmoothTimeOffset `smoothing` from the raw one.
	static float SmoothTimeOffset(float timeOffset, float lastTimeOffset, float simFPS, float avgFrameTimeMs,
	                              bool newSimFrame, int smoothing);
	/// One text of the screen widgets: the clock, the draw rate and the game speed.
	struct SWidgetText {
		std::string text;
		float color[4];
		/// Relative to the screen; every text is right-aligned at x = 0.99.
		float y;
	};
	/// The chat and label input line, while it is open.
	void DrawInputText() const;
	/// What the screen's widgets print, in order; none while the interface is hidden.
	std::vector<SWidgetText> InterfaceWidgetTexts() const;

	/// To the game's key receiver, whose answer nobody needs: always 0.
	int KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	int KeyReleased(int keyCode, int scanCode) override;
	/// The key receiver, through which the mouse handler also reaches the bound actions.
	const std::vector<Action>& GetLastActionList() const;
	bool KeyMapChanged() override;
	/// RmlUi, then Lua, then the chat input line; what one takes goes nowhere else.
	bool TextInput(const std::string& utf8Text) override;
	bool TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length) override;
	void ResizeEvent() override;
	/// Logs each line of the Lua allocator's report at Fatal and sends it to the server; a
	/// synced state out of memory raises the quit flag.
	void SendLuaOutOfMemoryReport(std::string_view text);

	// The server's messages, within the frame budget and time limit of one update
	// (NetCommands*.cpp).
	void ClientReadNet();
	void UpdateNumQueuedSimFrames();
	void UpdateNetMessageProcessingTimeLeft();
	/// Milliseconds one ClientReadNet may spend.
	float GetNetMessageProcessingTimeLimit() const;
	/// The frame messages waiting in the link, up to maxFrames; answers the progress and
	/// ping messages it passes and takes them out of the link.
	unsigned GetNumQueuedSimFrameMessages(unsigned maxFrames) const;
	/// The processor-usage report to the server, at most once a second.
	void SendClientProcUsage();
	void AddTraffic(int playerNum, int packetCode, int length);

	// The simulation's side of the loop (GameSimFrame.cpp).
	/// One simulation frame: the steps of simFrameSteps in order, inside the synced-code
	/// marker; logs the frame's checksum on every 30th frame.
	void SimFrame();
	/// The frame's steps in the order every client runs them.
	static std::vector<SSimFrameStep> DefaultSimFrameSteps();
	/// Logs the checksum of the last frame run unless it was logged already (the end of a game).
	void LogFrameChecksum();
	/// The game speed as a divisor: 1 in place of 0 or a speed that is not finite.
	static float SafeSpeedFactor();
	/// Whether the last frame ran longer ago than latencyMs at the current speed; never while paused.
	bool IsSimLagging(float latencyMs) const;
	/// Once: the game-over message (at most 252 winners), the GameOver call-in and the
	/// replay's statistics; a lost link (timeout) may instead go on as a local game.
	void GameEnd(const std::vector<unsigned char>& winningAllyTeams, bool timeout = false);
	/// Shows a received chat line as its destination allows and passes it to the AIs.
	void HandleChatMsg(const ChatMessage& msg);
	/// A synced action from a command message of player playerNum.
	void ActionReceived(const Action& action, int playerNum);

	// Actions and chat (GameActions.cpp).
	bool ActionPressed(const Action& action, bool isRepeat);
	/// ActionPressed, else the raw line offered to Lua as a chat line of player 0.
	bool ProcessAction(const Action& action, bool isRepeat);
	bool ActionReleased(const Action& action);
	/// "/word ..." runs the action; false for anything else, "/" with one letter and "//...".
	bool ProcessCommandText(const std::string& text);
	/// destination -1: "a:" to allies, "s:" to spectators, else to everyone.
	void SendNetChat(std::string message, int destination = -1);
	/// "default" or four finite numbers: the chat input line's position and size.
	void ParseInputTextGeometry(const std::string& geometry);
	/// The screen texts' switches, the speed control and the player list's order from the settings.
	void ReadScreenSettings();
	void ReloadCOB(const std::string& unitDefName, int playerNum);
	/// The client's side of a replay's fast-forward, which the server runs.
	void StartSkip(int toFrame);
	void EndSkip();
	/// Asks the main loop to save at the start of its next pass.
	void Save(std::string fileName, std::string saveArgs);

	bool IsGameOver() const { return gameOver.load(std::memory_order_acquire); }
	bool IsLoadDone() const { return loadDone.load(); }
	/// The game was restored from a saved game (its synced generator among it).
	bool IsLoadedFromSave() const { return saveFileHandler != nullptr; }
	/// The texts the last load collected from content errors, in step order.
	const std::vector<std::string>& GetLoadErrors() const { return loadErrors; }

	int lastSimFrame = -1;
	int lastNumQueuedSimFrames = 0;
	unsigned numDrawFrames = 0;
	tarnel_time frameStartTime;
	tarnel_time lastSimFrameTime;
	tarnel_time lastDrawFrameTime;
	tarnel_time lastFrameTime;
	tarnel_time lastReadNetTime;
	tarnel_time lastNetPacketProcessTime;
	tarnel_time lastReceivedNetPacketTime;
	tarnel_time lastSimFrameNetPacketTime;
	tarnel_time lastUnsyncedUpdateTime;
	tarnel_time skipLastDrawTime;
	float updateDeltaSeconds = 0.0f;
	float totalGameTime = 0.0f;
	int chatSound = -1;
	bool hideInterface = false;
	bool showFPS = true;
	bool showClock = true;
	bool showSpeed = true;
	bool skipping = false;
	bool playing = false;
	bool paused = false;
	bool noSpectatorChat = false;
	float msgProcTimeLeft = 0.0f;
	float consumeSpeedMult = 1.0f;
	int speedControl = -1;
	int luaGCControl = 0;
	uint8_t gameID[16] = {};

	/// Read and changed by tests (a recorder in place of a step); fixed otherwise.
	std::vector<SSimFrameStep> simFrameSteps = DefaultSimFrameSteps();
	JobDispatcher jobDispatcher;
	SGameDrawState drawState;
	/// 1 from the unsynced update's interface steps until the end of the draw.
	int gameDrawMode = 0;
	/// The last frame run, its checksum and the last frame whose checksum was logged.
	int lastRunFrame = -1;
	uint32_t lastRunChecksum = 0;
	int lastLoggedChecksumFrame = -1;

	/// Bytes received, in total and per message id, of one sender.
	struct PlayerTrafficInfo {
		int total = 0;
		emilib::HashMap<int, int> packets;
	};
	/// By sender: player numbers, -1 for the server's own messages.
	emilib::HashMap<int, PlayerTrafficInfo> playerTraffic;
	/// When the queued-frame estimate and the processor-usage report were last refreshed.
	tarnel_time lastQueuedFramesUpdateTime;
	tarnel_time lastProcUsageUpdateTime;

protected:
	/// A game over a world its caller built and tears down (message tests and fuzzing):
	/// no archive is read and the destructor leaves the world alone.
	struct SCallerWorld {};
	explicit CGame(SCallerWorld);

private:
	/// Reconnects when the link asks to, ends the game when the server went silent.
	void WatchConnection();
	/// Nobody watches: raises the quit flag after the game over or a served replay's last frame.
	void EndUnwatched(bool replayEnded);
	void ReportLuaOutOfMemory();
	void UpdateFrameTiming(tarnel_time currentTime);
	void UpdateTimeOffset(tarnel_time currentTime, bool newSimFrame);
	void FinishDraw(tarnel_time drawStart);
	/// A step of the load that the view takes; what the view throws ends the load as the
	/// content error of the calling step, and no later view step of the load runs.
	void LoadView(const char* step, const std::function<void(IGameView&)>& call);
	void ShowPlayerChat(const CPlayer& sender, int destination, const std::string& text);

	/// The simulation-rate window: its first frame and start time.
	bool simRateWindowStarted = false;
	int simRateWindowFrame = 0;
	tarnel_time simRateWindowStart;
	/// Every time stamp of the game: now.
	void InitTimes();
	/// Whether a map was loaded (a failed map step leaves none).
	bool HaveMap() const;

	std::string modFileName;
	std::unique_ptr<ILoadSaveHandler> saveFileHandler;
	std::vector<std::string> loadErrors;
	std::atomic<bool> loadDone{false};
	std::atomic<bool> gameOver{false};
	bool ownsWorld = true;
	/// A view step of the load threw.
	bool viewLoadFailed = false;
	std::unique_ptr<CGameInputHost> inputHost;
};

/// The game while one exists, else null.
extern CGame* game;
