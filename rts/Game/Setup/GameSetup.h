// The start script's game setup, as far as map loading and the teams need it:
// the map's name, the blank-map switch, the map and game options, and the
// teams and ally teams with the unit limit and start-position type. One instance,
// owned by the pre-game, reached through `gameSetup` (null when no game is
// being set up). Written before the game loads, read-only afterwards; any
// thread may read it then.
#pragma once

#include "Game/Setup/AllyTeam.h"
#include "Game/Setup/TeamBase.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>
#include <vector>

class TdfParser;

class CGameSetup {
public:
	using OptionMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;

	// Out of line, beside the team reading: only programs that build a setup link the
	// registered team records.
	CGameSetup();
	~CGameSetup();
	CGameSetup(const CGameSetup&) = delete;
	CGameSetup& operator=(const CGameSetup&) = delete;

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

	// Teams and ally teams of the start script.

	/// Reads "GAME\MODOPTIONS\MaxUnits" and "LuaGaia", "GAME\StartPosType", then the
	/// teams and ally teams, and renumbers each team's ally team to its list index. Throws
	/// content_error for a team whose ally team has no section.
	void LoadTeamSetup(const TdfParser& file);
	/// One `TeamBase` per existing section "GAME\TEAM0" to "GAME\TEAM254", in number order.
	void LoadTeams(const TdfParser& file);
	/// One `AllyTeam` per existing section "GAME\ALLYTEAM0" to "GAME\ALLYTEAM254", with
	/// its own and its listed allies' bits set.
	void LoadAllyTeams(const TdfParser& file);

	/// Each team's unit limit is at most this (the reader's default is 32000).
	int maxUnitsPerTeam = 0;
	/// 0 to 3; 2: start positions are chosen in game.
	int startPosType = 0;
	/// "LuaGaia": the game has a gaia team.
	bool useLuaGaia = true;
	std::vector<TeamBase> teamStartingData;
	std::vector<AllyTeam> allyStartingData;
	/// Section number as written to list index.
	emilib::HashMap<int, int, tarnel::synced_hash<int>> teamRemap;
	emilib::HashMap<int, int, tarnel::synced_hash<int>> allyteamRemap;

	/// Unit definition name to the most units of it allowed in this game; names that are
	/// not listed are not restricted.
	emilib::HashMap<std::string, int, tarnel::synced_hash<std::string>> restrictedUnits;
};

extern const CGameSetup* gameSetup;
