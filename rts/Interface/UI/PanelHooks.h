// What the in-game panels reach in the program shell above them: the game's
// load state, play time and saving, the camera, the map drawings and the player
// table. The windowed game view hands its own to each panel it makes; the
// defaults answer as if no game ran. Main thread. Unsynced.
#pragma once

#include "Records/Setup/PlayerStatistics.h"
#include "System/float3.h"

#include <string>
#include <vector>

/// One player of the player table as the panels show it.
struct SPanelPlayer {
	std::string name;
	int team = 0;
	bool active = false;
	bool spectator = false;
	bool readyToStart = false;
	PlayerStatistics currentStats;
};

struct SPanelHooks {
	/// The game has finished loading.
	bool (*loadDone)() = [] { return false; };
	/// The active camera's position.
	float3 (*cameraPos)() = [] { return float3(); };
	/// The active camera's far-plane distance; 0 without a camera.
	float (*farPlaneDist)() = [] { return 0.0f; };
	/// Sends an erase of the map drawings around the point.
	void (*sendErase)(const float3& pos) = [](const float3&) {};
	/// Every player of the player table, in player-number order.
	std::vector<SPanelPlayer> (*players)() = [] { return std::vector<SPanelPlayer>(); };
	/// This process hosts the game server.
	bool (*hostsServer)() = [] { return false; };
	/// Asks the game to save itself to the file.
	void (*save)(const std::string& fileName, const std::string& saveArgs) = [](const std::string&,
	                                                                            const std::string&) {};
	/// Seconds of play so far.
	float (*totalGameTime)() = [] { return 0.0f; };
};
