// What this client needs to join or host a game: player name, password, the
// host's address and port, whether it hosts, and a replay or save to start
// from. Filled from the start script by the pre-game; read by the client link.
// A plain record owned by the pre-game; main thread. Unsynced.
#pragma once

#include <string>

struct ClientSetup {
	std::string myPlayerName;
	/// Secret: sent in connection attempts, never logged.
	std::string myPasswd;
	std::string hostIP;
	int hostPort = 8452;
	bool isHost = false;
	std::string demoFile;
	std::string saveFile;
};
