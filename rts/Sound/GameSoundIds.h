// The sound side's reading of the names the game data gives its sounds: the definitions'
// sound entries (CommonDefHandler's list, by index) and the unit scripts' sound names,
// resolved to ids of the running sound system on first use and kept. Main thread only.
#pragma once

#include <cstddef>
#include <string>

namespace GameSoundIds {
/// A definition's sound name: a file path with a sound extension, a sound item, or a
/// file under sounds/ (.wav added without an extension); 0, with a warning unless the
/// name is empty, when there is none.
int OfDefinitionName(const std::string& name);
/// The id of the definition entry at `index`, resolved once per entry; 0 beyond the list.
int OfDefinitionEntry(std::size_t index);
/// A unit script's sound name: a sound item of that name, else sounds/NAME.wav.
int OfScriptName(const std::string& name);
/// Forgets every id, as a new game's data or a new sound system needs.
void Forget();
} // namespace GameSoundIds
