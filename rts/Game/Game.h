// The running game: the controller the main loop drives once the load screen
// has loaded it. It is built from the map and the game archive (and a saved
// game, or none), loads in eight logged steps (the simulation's through the
// world's root, SimWorld) and tears everything down again in the reverse
// order; while it runs, it takes the server's messages frame by frame. One
// instance at a time, global `game`. `Load` runs on the game-load
// thread or on the main thread, everything else on the main thread; the load
// steps run inside the synced-code marker where they build synced state.
#pragma once

#include "Game/GameController.h"
#include "System/HashMap.h"
#include "System/Misc/TarnelTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Action;
class ChatMessage;
class ILoadSaveHandler;
class LuaParser;

class CGame : public CGameController {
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

	bool Update() override;
	bool Draw() override;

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
	void SimFrame();
	void GameEnd(const std::vector<unsigned char>& winningAllyTeams, bool timeout = false);
	void HandleChatMsg(const ChatMessage& msg);
	void ActionReceived(const Action& action, int playerNum);

	bool IsGameOver() const { return gameOver.load(std::memory_order_acquire); }
	bool IsLoadDone() const { return loadDone.load(); }
	bool IsPlaying() const { return playing; }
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
	/// The frame of the last state dump the server asked for.
	int lastStateDumpFrame = -1;

protected:
	/// A game over a world its caller built and tears down (message tests and fuzzing):
	/// no archive is read and the destructor leaves the world alone.
	struct SCallerWorld {};
	explicit CGame(SCallerWorld);

private:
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
};

/// The game while one exists, else null.
extern CGame* game;
