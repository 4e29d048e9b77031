// The global list of definition sound entries that the weapon and unit
// definitions append to while they load, and the lazy resolution of a sound
// name to a sound-system id. Filled on the game-loading path before any
// consumer runs; read, and resolved (the entries' ids), on the main thread.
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

	/// The sound-system id of a definition's sound name; 0 (with a warning unless the
	/// name is empty) when no such sound exists.
	static int LoadSoundFile(const std::string& name);
	/// The id of the entry at `index`, resolved through LoadSoundFile on first use only.
	static int GetSoundId(size_t index);
};
