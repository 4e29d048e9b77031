// A process set up as the engine is before it hosts or joins a game: an
// isolated data directory holding the base content and the definition
// fixture game (test/data/games/deftest.qdd), the settings, the archive
// catalogue and the VFS, the Lua memory pools and reset globals. Tests drive
// the active controller's Update and Draw as the main loop does; the fixture
// deletes every controller, the game link, the server and the world again.
// Main test thread only.
#pragma once

#include "Net/Protocol/GameData.h"
#include "Net/Transport/RawPacket.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "TestTempDir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CGameHostFixture {
public:
	/// Writes the files (paths below the data directory) before the archives are scanned.
	explicit CGameHostFixture(const std::map<std::string, std::string>& dataFiles = {});
	~CGameHostFixture();
	CGameHostFixture(const CGameHostFixture&) = delete;
	CGameHostFixture& operator=(const CGameHostFixture&) = delete;

	/// A start script of a hosted game of the fixture on a blank map, with these GAME
	/// keys added or replaced ("" removes one), the host as player 0 in team 0 and the extra
	/// sections inside GAME.
	static std::string Script(const std::map<std::string, std::string>& gameKeys = {},
	                          const std::string& extraSections = "");

	/// Hosts the script in this process (the pre-game's hosting task, the in-process server).
	void Host(const std::string& script);
	/// Runs the main loop's passes until `done` or the time is up; whether `done` came true.
	bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));
	/// Until the game is the active controller (or the quit flag is raised).
	bool RunUntilGameActive();

	/// The game data message of the script with these checksums and seed; makes the blank map
	/// the script names first, as a hosting server would have.
	static std::shared_ptr<const netcode::RawPacket> GameDataMessage(const std::string& script,
	                                                                 const GameData::Checksum& mapChecksum,
	                                                                 const GameData::Checksum& modChecksum,
	                                                                 int32_t seed = 1);
	/// The checksum that skips the comparison: 0x80, then zeros.
	static GameData::Checksum SkipMarker();

	std::string DataDir() const { return root.Dir() + "data/"; }

private:
	const CScopedEnvironment environment{"HOME", "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
	                                     "TARNEL_ISOLATED"};
	CTempDir root;
	const std::filesystem::path cwd;
};

/// Deletes the game, the load screen, the pre-game, the game link and the server, and
/// kills the world, as the application does between games.
void DeleteGameObjects();
