// Saved games: the handler that reads one back (its start script first, the
// simulation state and the AIs' data once the game loads). The handler is
// chosen by the file's extension; until the saved-game formats exist every
// handler reads no start information, so a save is "unusable" unless the
// player allows unreadable saves. Created on the pre-game's loading task,
// then owned by the game and used on the loading thread. Unsynced.
#pragma once

#include <memory>
#include <string>

class ILoadSaveHandler {
public:
	virtual ~ILoadSaveHandler() = default;

	/// The handler of the file's format (lower-cased extension "qsf" or "qlsf"); any
	/// other extension is logged and gets a handler that reads nothing.
	static std::unique_ptr<ILoadSaveHandler> CreateHandler(const std::string& path);

	/// Reads the start information, the start script among it; false when it cannot.
	virtual bool LoadGameStartInfo(const std::string& path) = 0;
	/// Restores the simulation (the caller holds the load lock).
	virtual void LoadGame() = 0;
	/// Restores the skirmish AIs' own data.
	virtual void LoadAIData() = 0;

	/// The start script the save holds; empty until LoadGameStartInfo read one.
	const std::string& GetScriptText() const { return scriptText; }

protected:
	std::string scriptText;
};

/// Reads nothing and restores nothing.
class DummyLoadSaveHandler : public ILoadSaveHandler {
public:
	bool LoadGameStartInfo(const std::string& /*path*/) override { return false; }
	void LoadGame() override {}
	void LoadAIData() override {}
};
