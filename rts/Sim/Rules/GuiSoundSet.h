// The sounds of one definition event (a weapon's firing, a unit's selection):
// an inclusive range of indices into the global list of definition sound
// entries kept by CommonDefHandler. Plain value, part of the definitions;
// read-only once they are loaded.
#pragma once

#include <cstdint>
#include <string>

/// One entry of the global list.
struct GuiSoundSetData {
	/// The sound name as the definition gives it; the sound side resolves it.
	std::string name;
	float volume = 0.0f;
};

struct GuiSoundSet {
	bool IsEmpty() const { return lastIndex < firstIndex; }
	uint64_t NumSounds() const { return IsEmpty() ? 0 : (lastIndex - firstIndex + 1); }

	uint64_t firstIndex = uint64_t(1) << 31;
	uint64_t lastIndex = 0;
};
