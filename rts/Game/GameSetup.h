// The start script's game setup, as far as map loading needs it: the map's
// name, the blank-map switch and the map and game options. One instance,
// owned by the pre-game, reached through `gameSetup` (null when no game is
// being set up). Written before the game loads, read-only afterwards; any
// thread may read it then.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>

class CGameSetup {
public:
	using OptionMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	/// Option key to value, both as the start script gives them.
	const OptionMap& GetMapOptions() const { return mapOptions; }
	const OptionMap& GetModOptions() const { return modOptions; }

	/// The map archive's name.
	std::string mapName;
	/// "GAME\InitBlank": generate a flat map under `mapName` instead of loading one.
	bool initBlank = false;
	/// "GAME\ModOptions\DisableMapDamage": explosions leave the terrain as it is.
	bool disableMapDamage = false;

	OptionMap mapOptions;
	OptionMap modOptions;

	/// Unit definition name to the most units of it allowed in this game; names that are
	/// not listed are not restricted.
	emilib::HashMap<std::string, int, tarnel::synced_hash<std::string>> restrictedUnits;
};

extern const CGameSetup* gameSetup;
