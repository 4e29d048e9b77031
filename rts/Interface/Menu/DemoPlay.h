// The match a person starts from the built-in menu: the bundled demo game and
// map, the opponent and level they choose, and the start script that plays it,
// written exactly as the play command writes its own, so that the menu and the
// command start the same match. Plain functions; any thread. Unsynced.
#pragma once

#include "System/Option.h"

#include <string>
#include <vector>

namespace DemoPlay {
/// The content the build bundles and the run and play commands use.
inline constexpr const char* Game = "Tarnel Demo v1";
inline constexpr const char* Map = "Demo Highlands v1";
/// The game's list option that sets its scripted opponent's level.
inline constexpr const char* LevelOption = "difficulty";
/// The play command's seed: the menu's match is the same one.
inline constexpr int Seed = 20261219;

struct SChoice {
	std::string game = Game;
	std::string map = Map;
	/// A skirmish AI's short name; empty: the game's own scripted opponent.
	std::string opponent;
	/// A choice of the level option; empty: the option is not written.
	std::string level;
	std::string playerName;
};

/// The start script of one person on the first side against the opponent on the
/// second. Characters that would end a value or open a section (";", "{", "}",
/// "[", "]", "=" and line breaks) are dropped from the names first.
std::string StartScript(const SChoice& choice);

/// The name as StartScript writes it.
std::string ScriptSafeName(const std::string& name);

/// The choices of the game's level option in the game's order; empty when the
/// game has none, or the option is no list.
std::vector<OptionListItem> Levels(const std::vector<Option>& gameOptions);
} // namespace DemoPlay
