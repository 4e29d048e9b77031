// Saved games: the handler that writes one, and the handler that reads one
// back (its start script first, the simulation state and the AIs' data once
// the game loads). The handler is chosen by the file's extension; until the
// saved-game formats exist every handler writes nothing and reads no start
// information, so a save is "unusable" unless the player allows unreadable
// saves. A loading handler is created on the pre-game's loading task, then
// owned by the game and used on the loading thread; a saving one lives for
// one save on the main thread. Unsynced.
#pragma once

#include <memory>
#include <string>

class ILoadSaveHandler {
public:
	virtual ~ILoadSaveHandler() = default;

	/// The handler of the file's format (lower-cased extension "qsf" or "qlsf"); any
	/// other extension is logged and gets a handler that reads nothing.
	static std::unique_ptr<ILoadSaveHandler> CreateHandler(const std::string& path);
	/// Writes the running game to `path` (relative to the writable data directory,
	/// which is the working directory). An existing file is kept unless `args` is
	/// exactly "-y". False when nothing was attempted; true once a handler ran,
	/// whose own failures are only logged.
	static bool CreateSave(const std::string& path, const std::string& args);

	/// Writes the running game; failures are logged, never thrown.
	virtual void SaveGame(const std::string& path) = 0;

	/// Reads the start information, the start script among it; false when it cannot.
	virtual bool LoadGameStartInfo(const std::string& path) = 0;
	/// Restores the simulation (the caller holds the load lock).
	virtual void LoadGame() = 0;
	/// Restores the skirmish AIs' own data.
	virtual void LoadAIData() = 0;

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
	void SaveGame(const std::string& /*path*/) override {}
	bool LoadGameStartInfo(const std::string& /*path*/) override { return false; }
	void LoadGame() override {}
	void LoadAIData() override {}
};
