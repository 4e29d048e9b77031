// The global list of definition sound entries that the weapon and unit
// definitions append to while they load: names and volumes only. The sound
// side, above the simulation, resolves the names (Sound/GameSoundIds.h).
// Filled on the game-loading path before any consumer runs; read on the main
// thread.
#pragma once

#include "Sim/Rules/GuiSoundSet.h"

#include <cstddef>
#include <string>

class CommonDefHandler {
public:
	/// Empties the list and adds the placeholder at index 0, so real entries start at 1.
	static void InitStatic();
	/// Logs how many entries were added; the list stays until the next InitStatic.
	static void KillStatic();

	/// Appends (name, unresolved, volume) and widens `set` to cover it; the entries of one
	/// set are contiguous only when they are added in a row.
	static void AddSoundSetData(GuiSoundSet& set, const std::string& name, float volume);
	/// The entry at `index`; throws std::out_of_range beyond the list.
	static GuiSoundSetData& GetSoundSetData(size_t index);
	static size_t SoundSetDataCount();
};

/// How the definition tables of unsynced Lua states learn an entry's sound id: the sound
/// side installs its resolver; without one an entry reads -1, unresolved.
struct SDefinitionSoundIds {
	int (*ofEntry)(size_t index) = nullptr;
};
