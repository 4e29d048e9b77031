// The game setup record: everything a start script says about a game (map and
// game, host options, players, skirmish AIs, teams, ally teams, options,
// mutators and unit restrictions), read by `Init` and checked and renumbered
// there. Every participant rebuilds the same record from the same text.
// `gameSetup` always points at a valid record: the local one, or the reset
// dummy after a failed or empty load. Written by one load at a time (the
// pre-game's task thread), read-only afterwards from any thread.
#pragma once

#include "Records/Setup/AllyTeam.h"
#include "Records/Setup/PlayerBase.h"
#include "Records/Setup/SkirmishAIData.h"
#include "Records/Setup/TeamBase.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MapParser;
class TdfParser;

class CGameSetup {
	CR_DECLARE_STRUCT(CGameSetup)

	using OptionMap = emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>>;
	using NumberMap = emilib::HashMap<int, int, tarnel::synced_hash<int>>;
	using Checksum = uint8_t[64];
	using NameSet = std::set<std::string>;

	CGameSetup() { ResetState(); }
	CGameSetup(const CGameSetup&) = delete;
	CGameSetup& operator=(const CGameSetup&) = delete;
	CGameSetup(CGameSetup&& other) noexcept { *this = std::move(other); }
	CGameSetup& operator=(CGameSetup&& other) noexcept;

	/// True when the current record is not the dummy and holds a script.
	static bool ScriptLoaded();
	/// Of the current record.
	static const OptionMap& GetMapOptions();
	static const OptionMap& GetModOptions();
	static const std::vector<PlayerBase>& GetPlayerStartingData();
	static const std::vector<TeamBase>& GetTeamStartingData();
	static const std::vector<AllyTeam>& GetAllyStartingData();

	/// Loads the script into the local record and makes it current (the dummy when the
	/// text has no GAME section); when hosting, also writes it to "_script.txt". A
	/// content_error leaves the current record as it was.
	static bool LoadReceivedScript(const std::string& script, bool isHost);
	/// A saved game's script: loaded only while the dummy is current.
	static bool LoadSavedScript(const std::string& file, const std::string& script);

	/// The map's file inside its archive.
	std::string MapFileName() const;

	void ResetState();
	/// Fills an empty record from the script. False when the text has no GAME section;
	/// throws content_error for the faults of the text.
	bool Init(const std::string& script);
	/// Gives every team its start number and, for the fixed and random types, its start
	/// position from the map. `shuffleStream` replaces the random shuffle's stream selector
	/// (by default the generator's own address, which varies between runs).
	void LoadStartPositions(bool withoutMap, std::optional<uint64_t> shuffleStream = std::nullopt);
	/// Opens the map's information and calls `callback` for team indices 0, 1, ... below
	/// numTeams until it returns false; throws content_error when the map cannot be read.
	void LoadStartPositionsFromMap(int numTeams, const std::function<bool(MapParser&, int)>& callback) const;

	/// Set once from the command line before any script is read.
	static inline bool forceOnlyLocal = false;

	uint32_t fixedRNGSeed;
	bool initBlank;
	bool fixedAllies;
	bool useLuaGaia;
	bool luaDevMode;
	bool noHelperAIs;
	bool ghostedBuildings;
	bool disableMapDamage;
	bool onlyLocal;
	bool hostDemo;
	bool recordDemo;
	/// Archive checksum slots the reader leaves alone.
	Checksum dsMapHash;
	Checksum dsModHash;
	/// Seconds.
	uint32_t gameStartDelay;
	uint32_t numDemoPlayers;
	int32_t maxUnitsPerTeam;
	float maxSpeed;
	float minSpeed;
	/// 0 fixed, 1 random, 2 chosen in game, 3 chosen before the game.
	uint32_t startPosType;

	std::string mapName;
	std::string modName;
	std::string gameID;
	/// The whole script as received; not empty once a script was loaded.
	std::string setupText;
	std::string reloadScript;
	std::string demoName;

	/// Section number as written to list index.
	NumberMap playerRemap;
	NumberMap teamRemap;
	NumberMap allyteamRemap;

	std::vector<PlayerBase> playerStartingData;
	std::vector<TeamBase> teamStartingData;
	std::vector<AllyTeam> allyStartingData;
	std::vector<SkirmishAIData> skirmishAIStartingData;
	std::vector<std::string> mutatorsList;

	/// Unit definition name (exact case) to the most units of it one team may own.
	emilib::HashMap<std::string, int, tarnel::synced_hash<std::string>> restrictedUnits;

	OptionMap mapOptions;
	OptionMap modOptions;

private:
	void ReadGameKeys(const TdfParser& file);
	void LoadPlayers(const TdfParser& file, NameSet& names);
	void LoadSkirmishAIs(const TdfParser& file, NameSet& names);
	void LoadTeams(const TdfParser& file);
	void LoadAllyTeams(const TdfParser& file);
	void RemapPlayers();
	void RemapTeams();
	void RemapAllyteams();
	void LoadMutators(const TdfParser& file);
	void LoadUnitRestrictions(const TdfParser& file);
	void ResolveGame(const TdfParser& file);
};

/// The record successful loads move into; current from program start.
extern CGameSetup gLocalGameSetup;
/// Always reset; current after a failed or empty load.
extern CGameSetup gDummyGameSetup;
/// Never null.
extern const CGameSetup* gameSetup;
