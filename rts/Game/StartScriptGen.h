// Start scripts the engine writes itself when it starts without a lobby.
// Reads the "name" setting and the archive catalogue; main thread. Unsynced.
#pragma once

#include <string>

namespace StartScriptGen {
/// A one-player game hosting the game and map as typed on the command line
/// (resolved to archive names), marked as a minimal setup.
std::string CreateMinimalSetup(const std::string& game, const std::string& map);
} // namespace StartScriptGen
