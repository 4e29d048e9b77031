// Unit categories: each distinct category word of the unit definitions (and of
// their weapons' target filters) gets one bit of a 32-bit mask, in the order
// the words are first seen; at most 32 get a bit. One instance for the running
// game, created when the game object is built and saved with the game.
// Synced; main thread (or the loading thread while definitions load).
#pragma once

#include "System/HashMap.h"
#include "System/StaticInstance.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <string>
#include <vector>

class CCategoryHandler : public TStaticInstance<CCategoryHandler> {
	CR_DECLARE_STRUCT(CCategoryHandler)

public:
	static constexpr int MaxCategories = 32;

	// CreateInstance prepares the instance for a new game: no names, the next name gets bit 0.
	static CCategoryHandler* Instance() { return GetInstance(); }
	/// Forgets every name (at the end of a game).
	static void RemoveInstance() { FreeInstance(); }

	void Init();
	void Kill();

	/// The bit of one name (trimmed, any case), registering it when new; 0 for a blank
	/// name and for every name after the 32nd.
	unsigned int GetCategory(std::string name);
	/// The OR of the bits of the space-separated names.
	unsigned int GetCategories(std::string names);
	/// The names whose bits are set in `bits`, in increasing bit order.
	std::vector<std::string> GetCategoryNames(unsigned int bits) const;

private:
	/// Lower-cased, trimmed name to its bit (0 for names that came too late).
	emilib::HashMap<std::string, unsigned int, tarnel::synced_hash<std::string>> categories;
	/// Names registered so far; the next one gets bit 1 << firstUnused.
	int firstUnused = 0;
};
