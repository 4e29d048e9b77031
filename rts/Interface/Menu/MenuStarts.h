// What the built-in menu asks of the program shell when the user starts
// something: the pre-game controller lives in the shell, above the menus, so
// the shell hands the menu these calls. Main thread only. Unsynced.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClientSetup;

struct SMenuStart {
	enum class Kind { TestGame, Demo, Save, Connect, StartScript };
	Kind kind = Kind::TestGame;
	/// The replay or save path ("demos/..." or "Saves/...").
	std::string path;
	/// A test game's start-script inputs: map, game, opponent script (empty: none) and player name.
	std::string map;
	std::string game;
	std::string script;
	std::string playerName;
	/// A whole start script the shell plays as one given on the command line.
	std::string startScript;
};

struct SMenuStartHooks {
	/// Whether a pre-game controller exists.
	std::function<bool()> hasPreGame;
	/// Makes the pre-game controller with the client setup (it becomes the active
	/// controller) and, for a test game, replay or save, starts its loading task.
	std::function<void(const std::shared_ptr<ClientSetup>&, const SMenuStart&)> startPreGame;
	/// The generated "Player vs. AI" script names in order; null: the installed AIs'.
	std::function<std::vector<std::string>()> testScripts;
	/// The skirmish AIs' short names the game's match offers as opponents; null: the installed ones.
	std::function<std::vector<std::string>()> skirmishAIs;
};
