// The archive saved game (".qlsf"): a zip holding what the game's Lua writes
// in its Save call-in, the start script, each skirmish AI's data and the
// terrain's changes since the map loaded. A game loaded from it starts anew
// from the script; the terrain, the Lua state and the AIs' data are then
// handed back. Saving on the main thread; loading on the pre-game's task and
// the game-load thread. Unsynced driver of synced state.
#pragma once

#include "Interface/Save/LoadSaveHandler.h"

#include <memory>
#include <string>

class IArchive;

class CLuaLoadSaveHandler : public ILoadSaveHandler {
public:
	CLuaLoadSaveHandler();
	~CLuaLoadSaveHandler() override;

	ESaveOutcome SaveGame(const std::string& path) override;
	/// Throws content_error "Unable to open savegame" when the file is no zip archive.
	bool LoadGameStartInfo(const std::string& path) override;
	void LoadGame() override;
	void LoadAIData() override;
	/// The game's Lua code starts anew and reads its entries in the Load call-in.
	bool RestoresLuaStates() const override { return false; }

	/// The terrain words of the running map: each corner's height bits XOR its
	/// bits when the map loaded (0 where it never changed).
	static std::string HeightMapWords();
	/// Restores the terrain from such words; false (logged) for words of the wrong
	/// length or that would give a height that is not finite, which change nothing.
	static bool ApplyHeightMapWords(const std::string& words, const std::string& file);

private:
	std::string LoadEntireFile(const std::string& name);

	std::string filename;
	std::unique_ptr<IArchive> loadArchive;
};
