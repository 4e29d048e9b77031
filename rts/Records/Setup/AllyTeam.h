// One ally team as the start script describes it: its start box (fractions of
// the map), the ally teams it treats as allies (one-way bits) and the other keys
// of its section. Built by the start-script reader, held by the team handler,
// saved with the game. Synced once the simulation holds it; main thread only.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <string>
#include <vector>

class AllyTeam {
public:
	CR_DECLARE_STRUCT(AllyTeam)

	using CustomValueMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	AllyTeam() { customValues.reserve(8); }

	/// Applies one key of the ally team's section (keys arrive lower case): the four start-box
	/// edges are read as floats, every other key is kept as a custom value.
	void SetValue(const std::string& key, const std::string& value);

	/// The whole map by default.
	float startRectTop = 0.0f;
	float startRectBottom = 1.0f;
	float startRectLeft = 0.0f;
	float startRectRight = 1.0f;
	/// Bit b set: this ally team treats ally team b as an ally.
	std::vector<bool> allies;
	CustomValueMap customValues;
};
