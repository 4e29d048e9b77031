// Start scripts the engine writes itself when it starts without a lobby: the
// one-player game of the command line and the single-player menu's game against
// an opponent. Reads the "name" setting, the archive catalogue and the AI test
// scripts; main thread. Unsynced.
#pragma once

#include "System/TdfParser.h"

#include <functional>
#include <string>

class SkirmishAIData;

namespace StartScriptGen {
/// The AI record of a player-versus-AI test-script title; null when the title
/// names no such script.
using TestScriptLookup = std::function<const SkirmishAIData*(const std::string& title)>;

/// Adds the one-player tree (game, player 0, team 0, ally team 0) for the map and
/// game names as given to the root, creating GAME or adding to it.
void CreateMinimalSetupSections(TdfParser::TdfSection& root, const std::string& mapName, const std::string& gameName);

/// A one-player game hosting the game and map as typed on the command line
/// (resolved to archive names), marked as a minimal setup.
std::string CreateMinimalSetup(const std::string& game, const std::string& map);

/// The local player against an opponent: a test-script title (that AI, named
/// "Enemy"), an AI short name, or empty for a second human slot. The player's name
/// always comes from the "name" setting; `callerPlayerName` is not used.
std::string CreateDefaultSetup(const std::string& map, const std::string& game, const std::string& opponent,
                               const std::string& callerPlayerName);
/// The same, with the test scripts looked up through `lookup` instead of the installed AIs.
std::string CreateDefaultSetup(const std::string& map, const std::string& game, const std::string& opponent,
                               const std::string& callerPlayerName, const TestScriptLookup& lookup);
} // namespace StartScriptGen
