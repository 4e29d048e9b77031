/*
 * Turns the text of a start script into a filled record. `Init` runs the steps in a fixed order:
 * the plain keys, then the lists of players, skirmish AIs, teams and ally teams, then the
 * remapping, and last the mutators, restrictions and game name. Section numbers may have gaps, so
 * the player, team and ally team loaders note which list index each number got, and the remap
 * passes rewrite the references between lists with those notes. Faults throw `content_error` and
 * leave the record partly filled, so it should be one that can be thrown away.
 */
#include "Records/Setup/GameSetup.h"

#include "Records/Setup/GameSetupScript.h"
#include "Records/Setup/StartScriptNumbers.h"
#include "Records/GlobalConstants.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/ZarvoTags.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"

#include <fmt/format.h>

using namespace GameSetupScript;

namespace {
/// The longest name NETMSG_PLAYERNAME carries (a one-byte size covering id, size, number,
/// name and its terminating zero).
constexpr size_t MaxPlayerNameBytes = 251;

// The number is not padded, and sections are found by exact name: for 3 this gives "player3", so a
// section written as "player03" is not found.
std::string Numbered(const char* prefix, int n)
{
	return prefix + std::to_string(n);
}
} // namespace

bool CGameSetup::Init(const std::string& script)
{
	if (!setupText.empty())
		throw content_error("initializing a non-empty GameSetup instance");

	// Stored before parsing, so a record whose load failed also refuses a second `Init` until it
	// is reset.
	setupText = script;
	const TdfParser file(script.data(), script.size());
	const Section* game = Sub(file.GetRootSection(), "game");
	if (game == nullptr)
		return false;

	ReadGameKeys(file);

	// Shared by players and AIs. Players go first and keep their names; an AI that collides is
	// renamed.
	NameSet names;
	LoadPlayers(file, names);
	LoadSkirmishAIs(file, names);
	LoadTeams(file);
	LoadAllyTeams(file);

	// The passes need the lists and maps complete, and may run only once: a translated index would
	// be looked up again as if it were a section number.
	RemapPlayers();
	RemapTeams();
	RemapAllyteams();

	LoadMutators(file);
	LoadUnitRestrictions(file);
	ResolveGame(file);
	return true;
}

void CGameSetup::ReadGameKeys(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	const Section* modOpts = Sub(game, "modoptions");
	const auto modOpt = [modOpts](const char* key, const char* def) { return Get(modOpts, key, def); };

	const int mapSeed = Read<int>(Get(game, "mapseed"));
	// A written initblank wins over the seed: mapseed=7 alone gives true, but with initblank=0 it
	// gives false.
	initBlank = ReadBool(Has(game, "initblank") ? Get(game, "initblank") : (mapSeed != 0 ? "1" : "0"));
	fixedRNGSeed = Read<uint32_t>(Get(game, "fixedrngseed"));
	gameID = Get(game, "gameid");
	modName = Get(game, "gametype");
	mapName = Get(game, "mapname");
	demoName = Get(game, "demofile");
	hostDemo = !demoName.empty();
	// The 4 applies only when the key is absent; a value that is not a number reads as 0.
	gameStartDelay = Has(game, "gamestartdelay") ? Read<uint32_t>(Get(game, "gamestartdelay")) : 4;
	recordDemo = ReadBool(Has(game, "recorddemo") ? Get(game, "recorddemo") : "1");

	// Flags are read as numbers, so a word such as "true" counts as false.
	useLuaGaia = ReadBool(modOpt("luagaia", "1"));
	luaDevMode = ReadBool(modOpt("luadevmode", "0"));
	noHelperAIs = ReadBool(modOpt("nohelperais", "0"));
	maxUnitsPerTeam = Read<int32_t>(modOpt("maxunits", "32000"));
	disableMapDamage = ReadBool(modOpt("disablemapdamage", "0"));
	ghostedBuildings = ReadBool(modOpt("ghostedbuildings", "1"));
	maxSpeed = Read<float>(modOpt("maxspeed", "20."));
	minSpeed = Read<float>(modOpt("minspeed", "0.1"));
	fixedAllies = ReadBool(modOpt("fixedallies", "1"));

	const auto copyOptions = [](const Section* section, OptionMap& options) {
		if (section == nullptr)
			return;
		options.clear();
		for (const auto& [key, value] : section->values)
			options[key] = value;
	};
	copyOptions(Sub(game, "mapoptions"), mapOptions);
	// The whole section is copied, including the keys already read into fields above.
	copyOptions(modOpts, modOptions);

	// Read as unsigned, then taken as signed: a negative number wraps and lands at 0.
	const int32_t posType = static_cast<int32_t>(Read<uint32_t>(Get(game, "startpostype")));
	// For example, 7 becomes 3, while -2 reads as 4294967294, turns back into -2 and becomes 0.
	startPosType = static_cast<uint32_t>(std::clamp(posType, 0, 3));
}

void CGameSetup::LoadPlayers(const TdfParser& file, NameSet& names)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	playerStartingData.clear();
	playerRemap.clear();
	numDemoPlayers = 0;

	// Missing numbers are skipped, not fatal: with only player0 and player3 the list has two
	// entries and the remap holds 0 to 0 and 3 to 1.
	for (int j = 0; j < MAX_PLAYERS; ++j) {
		const Section* section = Sub(game, Numbered("player", j));
		if (section == nullptr)
			continue;

		PlayerBase data;
		for (const auto& [key, value] : SortedValues(*section))
			data.SetValue(key, value);

		if (data.name.empty())
			throw content_error(fmt::format("GameSetup: No name given for Player {}", j));
		// Counts bytes, so a name in UTF-8 may reach the limit with fewer characters.
		if (data.name.size() > MaxPlayerNameBytes)
			throw content_error(
			    fmt::format("GameSetup: Player {} has a name longer than {} bytes", j, MaxPlayerNameBytes));
		if (!names.insert(data.name).second)
			throw content_error(fmt::format("GameSetup: Player {} has name {} which is already taken", j, data.name));

		numDemoPlayers += data.isFromDemo ? 1 : 0;
		// Taken before the push, when the size still equals the index the new entry will get.
		playerRemap[j] = static_cast<int>(playerStartingData.size());
		playerStartingData.push_back(std::move(data));
	}

	// The sections found decide the count; a different NumPlayers only warns.
	unsigned numPlayers = 0;
	if (file.GetValue(numPlayers, "GAME\\NumPlayers") && numPlayers != playerStartingData.size())
		LOG_L(L_WARNING, "%llu players in GameSetup script (NumPlayers says %i)",
		      static_cast<unsigned long long>(playerStartingData.size()), static_cast<int>(numPlayers));
}

void CGameSetup::LoadSkirmishAIs(const TdfParser& file, NameSet& names)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	skirmishAIStartingData.clear();

	for (int i = 0; i < MAX_PLAYERS; ++i) {
		const Section* section = Sub(game, Numbered("ai", i));
		if (section == nullptr)
			continue;

		SkirmishAIData data;
		// -1 stands for a missing key, so a script that writes -1 gets the same error.
		data.team = StartScriptNumbers::ToInt(Get(section, "team", "-1"));
		data.hostPlayer = StartScriptNumbers::ToInt(Get(section, "host", "-1"));
		data.shortName = Get(section, "shortname");
		data.version = Get(section, "version");

		if (data.team == -1)
			throw content_error("missing AI.Team in GameSetup script");
		if (data.hostPlayer == -1)
			throw content_error("missing AI.Host in GameSetup script");
		if (data.shortName.empty())
			throw content_error("missing AI.ShortName in GameSetup script");

		if (const Section* options = Sub(section, "options"); options != nullptr) {
			for (const auto& [key, value] : SortedValues(*options)) {
				data.options[key] = value;
				// Keeps the keys in sorted order beside the options themselves.
				data.optionKeys.push_back(key);
			}
		}

		const std::string name = Get(section, "name", data.name);
		data.name = name;
		// The suffix goes on the original name each time: if "Bot" is taken it tries "Bot_0", then
		// "Bot_1", not "Bot_0_1".
		for (int n = 0; names.count(data.name) != 0; ++n)
			data.name = name + "_" + std::to_string(n);

		names.insert(data.name);
		skirmishAIStartingData.push_back(std::move(data));
	}
}

// Rewrites team leaders and AI hosts from section numbers to player indices. With player0 and
// player3 present, leader 3 becomes 1 and leader 2 throws.
void CGameSetup::RemapPlayers()
{
	for (size_t j = 0; j < teamStartingData.size(); ++j) {
		TeamBase& team = teamStartingData[j];
		const auto it = playerRemap.find(team.leader);
		if (it == playerRemap.end())
			throw content_error(fmt::format("GameSetup: Team {} has invalid leader: {}", j, team.leader));
		team.leader = it->second;
	}
	for (SkirmishAIData& ai : skirmishAIStartingData) {
		const auto it = playerRemap.find(ai.hostPlayer);
		if (it == playerRemap.end())
			throw content_error("invalid AI.Host in GameSetup script");
		ai.hostPlayer = it->second;
	}
}

void CGameSetup::RemapTeams()
{
	for (size_t k = 0; k < playerStartingData.size(); ++k) {
		PlayerBase& player = playerStartingData[k];
		// A spectator's team is never looked up, so whatever the script gave is accepted and
		// replaced by 0.
		if (player.spectator) {
			player.team = 0;
			continue;
		}
		const auto it = teamRemap.find(player.team);
		if (it == teamRemap.end())
			throw content_error(fmt::format("GameSetup: Player {} belong to wrong team: {}", k, player.team));
		player.team = it->second;
	}
	for (SkirmishAIData& ai : skirmishAIStartingData) {
		const auto it = teamRemap.find(ai.team);
		if (it == teamRemap.end())
			throw content_error("invalid AI.Team in GameSetup script");
		ai.team = it->second;
	}
}

// Only teams need this pass, as `LoadAllyTeams` already stores its alliances by list index.
void CGameSetup::RemapAllyteams()
{
	for (TeamBase& team : teamStartingData) {
		const auto it = allyteamRemap.find(team.teamAllyteam);
		if (it == allyteamRemap.end())
			throw content_error("invalid Team.Allyteam in GameSetup script");
		team.teamAllyteam = it->second;
	}
}

void CGameSetup::LoadMutators(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	mutatorsList.clear();
	for (int n = 0;; ++n) {
		const std::string mutator = Get(game, Numbered("mutator", n));
		// The first missing or empty key ends the list: with mutator0 and mutator2 only the first
		// is read.
		if (mutator.empty())
			break;
		mutatorsList.push_back(mutator);
	}
}

void CGameSetup::ResolveGame(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	modName = GetZarvoPackageFromTag(modName);

	bool archiveOnlyLocal = false;
	// Without a scanner (tools and tests reading a bare text) the name stays as written.
	if (archiveScanner != nullptr) {
		modName = archiveScanner->GameHumanNameFromArchive(modName);
		// Looks the archive up by the name resolved just above, so the order matters.
		archiveOnlyLocal = archiveScanner->GetArchiveData(modName).GetInfoValueBool("onlyLocal");
	}
	// The script's key overrides the archive's flag in both directions; the command line's flag
	// below can only turn the result on.
	onlyLocal = ReadBool(Has(game, "onlylocal") ? Get(game, "onlylocal") : (archiveOnlyLocal ? "1" : "0"));
	onlyLocal = onlyLocal || forceOnlyLocal;
}
