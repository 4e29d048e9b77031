// What this participant needs to join or host a game: the server's address and
// port, the name and password to join with, whether this process hosts, and a
// saved game or replay to load. Filled from the start script (or the command
// line) by the application object and shared with the pre-game, the client
// link and the game server. Main thread while it is filled, read-only after.
// Unsynced.
#pragma once

#include "System/ZlibUtil.h"

#include <cstdint>
#include <string>
#include <vector>

class ClientSetup {
public:
	/// The address and port from HostIPDefault and HostPortDefault.
	ClientSetup();

	/// Reads the GAME section's connection keys; SourcePort, AutohostIP and AutohostPort
	/// go into the settings' overlay for this run only. Throws content_error for a text
	/// without a GAME section.
	void LoadFromStartScript(const std::string& setup);
	/// An empty name becomes "UnnamedPlayer"; blanks become underscores.
	void SanityCheck();

	std::string myPlayerName;
	/// Secret: sent in connection attempts, never logged.
	std::string myPasswd;
	std::string saveFile;
	std::string demoFile;
	std::string hostIP;
	int hostPort = 0;
	bool isHost = false;
	/// Shown instead of the server's address while waiting.
	std::string showServerName;
};

/// The self-description a client sends once it knows its player number.
namespace ClientData {
/// The settings that differ from their defaults and the engine and platform, compressed.
std::vector<uint8_t> GetCompressed();
/// The text of a received description; empty when it does not inflate (to at most maxBytes).
std::string GetUncompressed(const std::vector<uint8_t>& data, size_t maxBytes = zlib::DefaultInflateLimitBytes);
} // namespace ClientData
