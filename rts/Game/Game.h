// The running game: the controller the main loop drives once the load screen
// has loaded it. It is built from the map and the game archive (and a saved
// game, or none), loads in eight logged steps (the simulation's through the
// world's root, SimWorld) and tears everything down again in the reverse
// order. One instance at a time, global `game`. `Load` runs on the game-load
// thread or on the main thread, everything else on the main thread; the load
// steps run inside the synced-code marker where they build synced state.
#pragma once

#include "Game/GameController.h"
#include "System/Misc/TarnelTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

	bool IsLoadDone() const { return loadDone.load(); }
	bool IsPlaying() const { return playing; }
	/// The texts the last load collected from content errors, in step order.
	const std::vector<std::string>& GetLoadErrors() const { return loadErrors; }

	int lastSimFrame = -1;
	int lastNumQueuedSimFrames = -1;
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

private:
	/// The messages of the running game; this form starts the game and drops the rest.
	void ClientReadNet();
	/// Whether a map was loaded (a failed map step leaves none).
	bool HaveMap() const;

	std::string modFileName;
	std::unique_ptr<ILoadSaveHandler> saveFileHandler;
	std::vector<std::string> loadErrors;
	std::atomic<bool> loadDone{false};
	std::atomic<bool> gameOver{false};
};

/// The game while one exists, else null.
extern CGame* game;
