// The binary saved game (".qsf"): its format marker, the engine version, the start script, the map
// names, the entity snapshot, the synced Lua states of gaia and the rules, every
// registered simulation object and the skirmish AIs' blocks, in one gzip file.
// Saving runs on the main thread and hands compression and writing to a
// background task; loading runs in three stages on the pre-game's task and the
// game-load thread. Files come from strangers: damage is reported with the file
// and the section, never read past. Unsynced driver of synced state.
#pragma once

#include "Interface/Save/DrawnStateSave.h"
#include "Interface/Save/LoadSaveHandler.h"

#include <cstdint>
#include <sstream>
#include <string>

class CCregLoadSaveHandler : public ILoadSaveHandler {
public:
	/// `drawn`: what the program draws of the game, saved and read back beside it.
	explicit CCregLoadSaveHandler(const SDrawnStateSave& drawn = {}) : drawn(drawn) {}

	ESaveOutcome SaveGame(const std::string& path) override;
	/// Reads the file into memory and its start information; true when its engine
	/// version is this engine's. A damaged file, or one of an earlier save format,
	/// logs the error and gives false.
	bool LoadGameStartInfo(const std::string& path) override;
	/// Throws content_error naming the file and the section for a damaged save, and
	/// the refusal for a save of an earlier format.
	void LoadGame() override;
	/// Throws content_error naming the file and the section for a damaged save.
	void LoadAIData() override;

	/// The whole save stream of the running game (what SaveGame compresses).
	std::string WriteSaveStream();
	/// LoadGameStartInfo on an inflated save stream; `path` names it in messages.
	bool ReadStartInfo(std::string stream, const std::string& path);

private:
	SDrawnStateSave drawn;
	std::stringstream readStream;
	std::string fileName;
	/// The refusal of the file read last when it is of an earlier save format.
	std::string earlierFormat;
	/// The sync checker's values the game package held, put back as the load ends.
	std::uint32_t loadedChecksum = 0;
	std::uint32_t loadedPrevChecksum = 0;
	bool loadedLockStep = false;
	/// Whether the save is of format 3 (SaveFileFormat::OlderFormatMarker).
	bool olderFormat = false;
};
