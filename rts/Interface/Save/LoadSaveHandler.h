// Saved games: the handler that writes one, and the handler that reads one
// back (its start script first, the simulation state and the AIs' data once
// the game loads). The handler is chosen by the file's extension: ".qsf" holds
// the whole simulation, ".qlsf" what the game's Lua writes. A loading handler
// is created on the pre-game's loading task, then owned by the game and used on
// the loading thread; a saving one lives for one save on the main thread.
// Unsynced.
#pragma once

#include "Interface/Save/DrawnStateSave.h"

#include <memory>
#include <string>

/// How far a save got when SaveGame returned.
enum class ESaveOutcome {
	/// Nothing usable was written (the reason is logged).
	Failed,
	/// The file is complete.
	Written,
	/// A background writer finishes the file and reports it.
	Writing,
};

class ILoadSaveHandler {
public:
	virtual ~ILoadSaveHandler() = default;

	/// The handler of the file's format (lower-cased extension "qsf" or "qlsf"); any
	/// other extension is logged and gets a handler that reads nothing. `drawn` is what the
	/// program draws of the game (a binary save keeps it beside the game); none by default.
	static std::unique_ptr<ILoadSaveHandler> CreateHandler(const std::string& path, const SDrawnStateSave& drawn = {});
	/// Writes the running game to `path` (relative to the writable data directory,
	/// which is the working directory). An existing file is kept unless `args` is
	/// exactly "-y". False when the save failed or was refused (the reason is
	/// logged); "saved game to file" is logged once the file is complete.
	static bool CreateSave(const std::string& path, const std::string& args, const SDrawnStateSave& drawn = {});
	/// Where a save named by the player is looked for: the name itself when it
	/// exists, otherwise below "Saves/" (of any data directory, once located).
	static std::string FindSaveFile(const std::string& path);

	/// Writes the running game; failures are logged, never thrown.
	virtual ESaveOutcome SaveGame(const std::string& path) = 0;

	/// Reads the start information, the start script among it; false when it cannot.
	virtual bool LoadGameStartInfo(const std::string& path) = 0;
	/// Restores the simulation (the caller holds the load lock).
	virtual void LoadGame() = 0;
	/// Restores the skirmish AIs' own data.
	virtual void LoadAIData() = 0;
	/// The save holds the synced Lua states: the game loads the synced halves without
	/// their code and the save fills them. Otherwise the Lua code starts as in a new game.
	virtual bool RestoresLuaStates() const { return true; }

	/// The start script the save holds; empty until LoadGameStartInfo read one.
	const std::string& GetScriptText() const { return scriptText; }

	/// The map the saved game ran on, set by CreateSave; the formats keep it twice.
	std::string mapName;
	std::string mapNameCopy;

protected:
	std::string scriptText;
};

/// Writes nothing, reads nothing and restores nothing.
class DummyLoadSaveHandler : public ILoadSaveHandler {
public:
	ESaveOutcome SaveGame(const std::string& /*path*/) override { return ESaveOutcome::Failed; }
	bool LoadGameStartInfo(const std::string& /*path*/) override { return false; }
	void LoadGame() override {}
	void LoadAIData() override {}
};
